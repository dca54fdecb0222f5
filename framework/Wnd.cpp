// CCmdTarget and CWnd: message-map routing, the handle maps and the window calls.
#include "framework/Wnd.h"

#include "framework/DataExchange.h"
#include "framework/WinApp.h"
#include "framework/private/CoreHooks.h"

#include <memory>
#include <unordered_map>

namespace
{
// Messages enter at AfxWndProc, which finds the window's object in the permanent map and calls its
// WindowProc; from there they go through the message maps, then for commands to the application,
// and last to the default processing. A handle has at most one permanent object, set by Attach and
// removed by Detach, while FromHandle makes temporary objects for windows that have none. The
// message in progress is kept in g_current, so that a handler can call Default without passing its
// parameters on.
std::unordered_map<HWND, CWnd*>& PermanentMap()
{
    static std::unordered_map<HWND, CWnd*> s_map;
    return s_map;
}

// A temporary object goes with its window, or with the window's parent, which takes its
// children along.
struct CTemporary
{
    std::unique_ptr<CWnd> pWnd;
    // Read when the object is made, so the clean-up in OnNcDestroy need not ask a window that may
    // be gone.
    HWND hParent;
};

std::unordered_map<HWND, CTemporary>& TemporaryMap()
{
    static std::unordered_map<HWND, CTemporary> s_map;
    return s_map;
}

// The message being handled, for Default().
struct CCurrentMessage
{
    UINT nMessage;
    WPARAM wParam;
    LPARAM lParam;
};
CCurrentMessage g_current{0, 0, 0};
} // namespace

// The root of each map chain: its single entry has a null thunk, which ends the entry loop, and
// its null base ends the walk in RouteMessage.
const CMessageMap* CCmdTarget::GetThisMessageMap()
{
    static const CMessageMapEntry s_entries[] = {{0, 0, 0, 0, nullptr}};
    static const CMessageMap s_map = {nullptr, &s_entries[0]};
    return &s_map;
}

const CMessageMap* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

// Searches the most derived class's map first and then its bases, and stops at the first match, so
// a derived entry hides a base entry for the same message.
BOOL CCmdTarget::RouteMessage(UINT nMessage, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const UINT nCode = nMessage == WM_COMMAND ? HIWORD(wParam) : 0;
    const UINT nID = nMessage == WM_COMMAND ? LOWORD(wParam) : 0;
    for (const CMessageMap* pMap = GetMessageMap(); pMap != nullptr;
         pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr)
    {
        for (const CMessageMapEntry* pEntry = pMap->pEntries; pEntry->pfnThunk != nullptr; ++pEntry)
        {
            if (pEntry->nMessage != nMessage)
                continue;
            // A command entry covers a range of IDs: with nID 100 and nLastID 105, a click on 103
            // matches if the code is equal too.
            if (nMessage == WM_COMMAND &&
                (pEntry->nCode != nCode || nID < pEntry->nID || nID > pEntry->nLastID))
                continue;
            LRESULT lResult = pEntry->pfnThunk(this, wParam, lParam);
            if (pResult != nullptr)
                *pResult = lResult;
            return TRUE;
        }
    }
    return FALSE;
}

// The handler gets lParam 0 here, so it cannot learn the sending control's handle, and its result
// is dropped.
BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode)
{
    return RouteMessage(WM_COMMAND, MAKEWPARAM(nID, nCode), 0, nullptr);
}

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::~CWnd()
{
    if (m_hWnd != nullptr)
        Detach();
    CWinApp* pApp = AfxGetApp();
    if (pApp != nullptr && pApp->m_pMainWnd == this)
        pApp->m_pMainWnd = nullptr;
}

BOOL CWnd::Attach(HWND hWnd)
{
    if (hWnd == nullptr || m_hWnd != nullptr || PermanentMap().count(hWnd) != 0)
        return FALSE;
    m_hWnd = hWnd;
    PermanentMap()[hWnd] = this;
    // The permanent entry is already in place, and the temporary object's destructor runs Detach,
    // which removes an entry only if it points to itself; so the new link survives.
    TemporaryMap().erase(hWnd);
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND hWnd = m_hWnd;
    if (hWnd != nullptr && m_pfnSuper != nullptr)
    {
        // Only when no one has subclassed the window after this object.
        if (::GetWindowLongPtr(hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&AfxWndProc))
            ::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    }
    // Cleared even when the procedure was not given back, so later default processing no longer
    // calls it through this object.
    m_pfnSuper = nullptr;
    if (hWnd != nullptr)
    {
        auto it = PermanentMap().find(hWnd);
        if (it != PermanentMap().end() && it->second == this)
            PermanentMap().erase(it);
    }
    m_hWnd = nullptr;
    return hWnd;
}

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    if (!Attach(hWnd))
        return FALSE;
    LONG_PTR pfnOld =
        ::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc));
    // Zero means that no procedure was replaced; the link made by Attach is undone, so a failed
    // call leaves the object free for another window.
    if (pfnOld == 0)
    {
        Detach();
        return FALSE;
    }
    m_pfnSuper = reinterpret_cast<WNDPROC>(pfnOld);
    return TRUE;
}

LRESULT CWnd::AfxWndProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    CWnd* pWnd = FromHandlePermanent(hWnd);
    if (pWnd == nullptr)
        return ::DefWindowProc(hWnd, nMessage, wParam, lParam);
    return pWnd->WindowProc(nMessage, wParam, lParam);
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    auto it = PermanentMap().find(hWnd);
    return it == PermanentMap().end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (hWnd == nullptr)
        return nullptr;
    if (CWnd* pWnd = FromHandlePermanent(hWnd))
        return pWnd;
    // The index creates an empty slot for a new handle; later calls find it filled and return the
    // same object.
    CTemporary& temp = TemporaryMap()[hWnd];
    if (!temp.pWnd)
    {
        temp.pWnd = std::make_unique<CWnd>();
        temp.pWnd->m_hWnd = hWnd;
        temp.hParent = ::GetParent(hWnd);
    }
    return temp.pWnd.get();
}

void CWnd::OnNcDestroy()
{
    // Kept because Detach clears m_hWnd, and the steps below still need the handle.
    HWND hWnd = m_hWnd;
    Detach();
    AfxCoreWindowGone(hWnd);
    CWinApp* pApp = AfxGetApp();
    if (pApp != nullptr && pApp->m_pMainWnd == this)
        pApp->m_pMainWnd = nullptr;
    for (auto it = TemporaryMap().begin(); it != TemporaryMap().end();)
    {
        if (it->first == hWnd || it->second.hParent == hWnd)
            it = TemporaryMap().erase(it);
        else
            ++it;
    }
}

LRESULT CWnd::SendMessage(UINT nMessage, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessage(m_hWnd, nMessage, wParam, lParam);
}

void CWnd::SetWindowText(LPCTSTR lpszString)
{
    ::SetWindowText(m_hWnd, lpszString);
}

int CWnd::GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const
{
    return ::GetWindowText(m_hWnd, lpszStringBuf, nMaxCount);
}

int CWnd::GetWindowTextLength() const
{
    return ::GetWindowTextLength(m_hWnd);
}

CWnd* CWnd::GetDlgItem(int nID) const
{
    return FromHandle(::GetDlgItem(m_hWnd, nID));
}

int CWnd::GetDlgCtrlID() const
{
    return ::GetDlgCtrlID(m_hWnd);
}

CWnd* CWnd::SetFocus()
{
    return FromHandle(::SetFocus(m_hWnd));
}

BOOL CWnd::UpdateWindow()
{
    return ::UpdateWindow(m_hWnd);
}

BOOL CWnd::IsIconic() const
{
    return ::IsIconic(m_hWnd);
}

void CWnd::GetClientRect(LPRECT lpRect) const
{
    ::GetClientRect(m_hWnd, lpRect);
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon)
{
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer)
{
    return AfxCoreSetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent)
{
    return AfxCoreKillTimer(m_hWnd, nIDEvent);
}

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType)
{
    return AfxCoreMessageBox(m_hWnd, lpszText, lpszCaption ? lpszCaption : AfxGetAppName(), nType);
}

// The exchange object carries the direction into DoDataExchange and brings the failure mark back;
// a class without an override moves nothing and succeeds.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return !dx.m_bFailed;
}

void CWnd::DoDataExchange(CDataExchange*) {}

LRESULT CWnd::WindowProc(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    // Handlers can send messages that come through here again, so each level restores the outer
    // one. Otherwise Default, called after a nested WM_SETTEXT, would process that message instead
    // of its own.
    CCurrentMessage saved = g_current;
    g_current = {nMessage, wParam, lParam};
    LRESULT lResult = 0;
    if (!OnWndMsg(nMessage, wParam, lParam, &lResult))
        lResult = DefWindowProc(nMessage, wParam, lParam);
    g_current = saved;
    // Last, because handlers and the default processing still need the handle and the replaced
    // procedure. The result is a local, so no member is read after this call.
    if (nMessage == WM_NCDESTROY)
        OnNcDestroy();
    return lResult;
}

BOOL CWnd::OnWndMsg(UINT nMessage, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (RouteMessage(nMessage, wParam, lParam, pResult))
        return TRUE;
    // Commands the window does not handle go on to the application.
    if (nMessage == WM_COMMAND)
    {
        CWinApp* pApp = AfxGetApp();
        if (pApp != nullptr && pApp->OnCmdMsg(LOWORD(wParam), HIWORD(wParam)))
        {
            *pResult = 0;
            return TRUE;
        }
    }
    return FALSE;
}

LRESULT CWnd::DefWindowProc(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    // A subclassed window goes on to its replaced procedure, which keeps the control's own
    // behaviour for whatever the map left.
    if (m_pfnSuper != nullptr)
        return ::CallWindowProc(m_pfnSuper, m_hWnd, nMessage, wParam, lParam);
    return ::DefWindowProc(m_hWnd, nMessage, wParam, lParam);
}

LRESULT CWnd::Default()
{
    return DefWindowProc(g_current.nMessage, g_current.wParam, g_current.lParam);
}

// The base handlers pass the current message on, so an override that calls its base gets the
// default processing with the original parameters, not with changed ones.
void CWnd::OnPaint()
{
    Default();
}

void CWnd::OnSysCommand(UINT, LPARAM)
{
    Default();
}

void CWnd::OnTimer(UINT_PTR)
{
    Default();
}

HCURSOR CWnd::OnQueryDragIcon()
{
    return reinterpret_cast<HCURSOR>(Default());
}
