// A thread-safe first-in, first-out queue of short time-stamped text events.
#pragma once

#include "platform/BaseTypes.h"

class CEventFos
{
public:
    CEventFos();
    CEventFos(const CEventFos& other) = default;
    CEventFos& operator=(const CEventFos& other) = default;

    SYSTEMTIME stTime;  // UTC time the event was added
    char szSource[11];  // at most 10 characters
    char szMessage[91]; // at most 90 characters
    CEventFos* pNext;   // next newer record, null for the newest
    CEventFos* pPrev;   // next older record, null for the oldest
};

class CEventFosList
{
public:
    CEventFosList();
    virtual ~CEventFosList();
    // Two lists never share records or a lock.
    CEventFosList(const CEventFosList&) = delete;
    CEventFosList& operator=(const CEventFosList&) = delete;

    // Appends at the newest end; 0 for a null message or no memory.
    int AddMessage(const char* pszMessage, const char* pszSource);
    // Moves the oldest event into out; 0 when the queue is empty.
    int PopMessage(CEventFos& out);
    void Clear();

private:
    CEventFos* m_pFirst;
    CEventFos* m_pLast;
    kqplatform::CRITICAL_SECTION m_csLock;
};
