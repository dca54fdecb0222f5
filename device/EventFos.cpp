// The event queue: records are allocated before the lock is taken and freed after it is released.
#include "device/EventFos.h"

#include "platform/WinTypes.h"

#include <new>

using namespace kqplatform;

// Keeps text events in a doubly linked list: AddMessage appends at m_pLast and PopMessage takes
// from m_pFirst. After construction, the ends and the links change only while m_csLock is held,
// and either both ends are null or neither is. A popped event leaves as a copy.
CEventFos::CEventFos() : szMessage{}, pNext(nullptr), pPrev(nullptr) {}

namespace
{
// Writes up to nMax characters and then a zero, so pszTo needs nMax + 1 bytes; a null source gives
// an empty string.
void CopyCut(char* pszTo, const char* pszFrom, int nMax)
{
    int i = 0;
    if (pszFrom)
        for (; i < nMax && pszFrom[i]; ++i)
            pszTo[i] = pszFrom[i];
    pszTo[i] = '\0';
}
} // namespace

CEventFosList::CEventFosList() : m_pFirst(nullptr), m_pLast(nullptr)
{
    InitializeCriticalSection(&m_csLock);
}

CEventFosList::~CEventFosList()
{
    // Clear takes the lock, so it must run before the lock is deleted.
    Clear();
    DeleteCriticalSection(&m_csLock);
}

int CEventFosList::AddMessage(const char* pszMessage, const char* pszSource)
{
    if (!pszMessage)
        return 0;
    CEventFos* pEvent = new (std::nothrow) CEventFos;
    if (!pEvent)
        return 0;

    EnterCriticalSection(&m_csLock);
    // Taken under the lock, so times along the queue never decrease.
    GetSystemTime(&pEvent->stTime);
    CopyCut(pEvent->szSource, pszSource, 10);
    CopyCut(pEvent->szMessage, pszMessage, 90);
    pEvent->pNext = nullptr;
    pEvent->pPrev = m_pLast;
    if (m_pLast)
        m_pLast->pNext = pEvent;
    else
        m_pFirst = pEvent;
    m_pLast = pEvent;
    LeaveCriticalSection(&m_csLock);
    return 1;
}

int CEventFosList::PopMessage(CEventFos& out)
{
    EnterCriticalSection(&m_csLock);
    CEventFos* pEvent = m_pFirst;
    if (!pEvent)
    {
        LeaveCriticalSection(&m_csLock);
        return 0;
    }
    out = *pEvent;
    // The assignment copied the links too; the caller's copy must not point into the list.
    out.pNext = nullptr;
    out.pPrev = nullptr;
    m_pFirst = pEvent->pNext;
    if (m_pFirst)
        m_pFirst->pPrev = nullptr;
    else
        m_pLast = nullptr;
    LeaveCriticalSection(&m_csLock);

    delete pEvent;
    return 1;
}

void CEventFosList::Clear()
{
    EnterCriticalSection(&m_csLock);
    CEventFos* pEvent = m_pLast;
    while (pEvent)
    {
        // Read before the delete, which takes the link with it.
        CEventFos* pOlder = pEvent->pPrev;
        delete pEvent;
        pEvent = pOlder;
    }
    m_pFirst = nullptr;
    m_pLast = nullptr;
    LeaveCriticalSection(&m_csLock);
}
