// Helpers for dialog tests on any backend.
#include "tests/support/DialogTest.h"

#include <cstdlib>
#include <ctime>
#include <ostream>
#include <stdexcept>
#include <unistd.h>

namespace
{
// Drives dialogs from inside their modal loop and reads back what their controls show through
// window messages. RunModal queues the test's work before the loop starts, while message boxes are
// answered by a hook that lives as long as its trap. List box spies share one window procedure,
// which finds its spy by window handle in the chain that starts here, newest first.
CListBoxSpy* g_pSpies = nullptr;
} // namespace

INT_PTR RunModal(CDialog& dlg, const std::function<void()>& fnWhileOpen)
{
    // Queued first because DoModal does not return until the dialog ends. Capturing by reference
    // works since this frame waits in DoModal meanwhile.
    RunSoon(
        [&dlg, &fnWhileOpen]()
        {
            HWND hWnd = dlg.m_hWnd;
            if (hWnd == nullptr || !IsWindow(hWnd))
                return;
            WaitForActive(hWnd);
            fnWhileOpen();
            // EndDialog hides the window at once; one that still shows was left open.
            if (dlg.m_hWnd == hWnd && IsWindowVisible(hWnd))
                dlg.EndDialog(static_cast<int>(RUN_MODAL_LEFT_OPEN));
        });
    return dlg.DoModal();
}

CMessageBoxTrap::CMessageBoxTrap()
{
    // The hook holds this trap's address, so the destructor must put the former hook back. Nested
    // traps have to end in reverse order.
    m_previous = AfxSetMessageBoxHook(
        [this](const CMessageBoxCall& call)
        {
            // Recorded before the callback, which can thus find its own call in m_calls. m_nAnswer
            // is read afterwards, so the callback can still choose the answer.
            m_calls.push_back(call);
            if (m_fnWhileOpen)
                m_fnWhileOpen(call);
            return m_nAnswer;
        });
}

CMessageBoxTrap::~CMessageBoxTrap()
{
    AfxSetMessageBoxHook(m_previous);
}

std::vector<std::string> CMessageBoxTrap::Texts() const
{
    std::vector<std::string> texts;
    for (const CMessageBoxCall& call : m_calls)
        texts.push_back(call.strText);
    return texts;
}

CTempWorkDir::CTempWorkDir()
{
    // With a null buffer getcwd allocates the result itself, hence the free below.
    char* pszCwd = getcwd(nullptr, 0);
    m_strPrevious = pszCwd != nullptr ? pszCwd : "/";
    free(pszCwd);
    if (Path().empty() || chdir(Path().c_str()) != 0)
        throw std::runtime_error("cannot enter a temporary working directory");
}

CTempWorkDir::~CTempWorkDir()
{
    // This runs before the base class destructor, so the process has left the temporary directory
    // by then.
    if (chdir(m_strPrevious.c_str()) != 0)
        perror("chdir");
}

HWND DlgItem(const CWnd& dlg, int nID)
{
    return ::GetDlgItem(dlg.m_hWnd, nID);
}

std::string WindowText(HWND hWnd)
{
    int nLength = GetWindowTextLength(hWnd);
    // One extra character holds the terminator, which the resize cuts off again: "OK" needs 3,
    // copies 2 and ends at length 2. An empty window text gives an empty string.
    std::string strText(static_cast<size_t>(nLength > 0 ? nLength : 0) + 1, '\0');
    int nCopied = GetWindowText(hWnd, &strText[0], static_cast<int>(strText.size()));
    strText.resize(static_cast<size_t>(nCopied > 0 ? nCopied : 0));
    return strText;
}

std::string DlgItemText(const CWnd& dlg, int nID)
{
    return WindowText(DlgItem(dlg, nID));
}

bool DlgItemChecked(const CWnd& dlg, int nID)
{
    // A third, indeterminate state reads as not checked.
    return SendMessage(DlgItem(dlg, nID), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::pair<int, int> EditSelection(HWND hEdit)
{
    DWORD dwSel = static_cast<DWORD>(SendMessage(hEdit, EM_GETSEL, 0, 0));
    // Start and end come packed in 16 bits each: 0x00050002 is the selection from 2 up to, but not
    // including, 5.
    return {static_cast<int>(LOWORD(dwSel)), static_cast<int>(HIWORD(dwSel))};
}

CDate CalendarDate(HWND hCalendar)
{
    // Zeroed so that a control that fills in nothing yields the date 0-0-0.
    SYSTEMTIME st{};
    SendMessage(hCalendar, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&st));
    return CDate{st.wYear, st.wMonth, st.wDay};
}

CDate Today(int* pnDayOfWeek)
{
    time_t now = time(nullptr);
    tm local = {};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    if (pnDayOfWeek != nullptr)
        *pnDayOfWeek = local.tm_wday;
    // tm counts years from 1900 and months from 0, so 124, 0, 5 becomes 2024-1-5.
    return CDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::ostream& operator<<(std::ostream& os, const CDate& date)
{
    return os << date.nYear << "-" << date.nMonth << "-" << date.nDay;
}

std::vector<std::string> ListLines(const CListBox& list)
{
    std::vector<std::string> lines;
    for (int i = 0; i < list.GetCount(); ++i)
    {
        // The reported length leaves out the terminator that GetText writes, so there is room for
        // it here and it is dropped below.
        std::string strLine(static_cast<size_t>(list.GetTextLen(i)) + 1, '\0');
        list.GetText(i, &strLine[0]);
        strLine.resize(strLine.size() - 1);
        lines.push_back(strLine);
    }
    return lines;
}

std::vector<std::string> ComboItems(const CComboBox& combo)
{
    std::vector<std::string> items;
    for (int i = 0; i < combo.GetCount(); ++i)
    {
        std::string strItem(static_cast<size_t>(combo.GetLBTextLen(i)) + 1, '\0');
        combo.GetLBText(i, &strItem[0]);
        strItem.resize(strItem.size() - 1);
        items.push_back(strItem);
    }
    return items;
}

void ClickCheckMark(HWND hButton)
{
    RECT rc{};
    GetClientRect(hButton, &rc);
    // Six pixels in from the left and halfway down: a client height of 20 gives y = 10.
    InputClickAt(hButton, 6, (rc.bottom - rc.top) / 2);
}

CListBoxSpy::CListBoxSpy(HWND hList) : m_hList(hList), m_pOuter(g_pSpies)
{
    // Linked in before the window procedure changes, so SpyProc can find this spy from the first
    // message on.
    g_pSpies = this;
    m_pfnPrevious = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(hList, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SpyProc)));
}

CListBoxSpy::~CListBoxSpy()
{
    // Restores the procedure only if the window still exists and SpyProc is still its current one;
    // otherwise a later subclass would be overwritten.
    if (IsWindow(m_hList) &&
        GetWindowLongPtr(m_hList, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&SpyProc))
        SetWindowLongPtr(m_hList, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnPrevious));
    // Drops the head of the chain, so spies must be destroyed in the reverse order of their
    // making.
    g_pSpies = m_pOuter;
}

LRESULT CListBoxSpy::SpyProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    CListBoxSpy* pSpy = g_pSpies;
    while (pSpy != nullptr && pSpy->m_hList != hWnd)
        pSpy = pSpy->m_pOuter;
    if (pSpy == nullptr)
        return DefWindowProc(hWnd, nMessage, wParam, lParam);
    // The list box acts first, because its result tells whether it took the line: errors are
    // negative. The text is then read from the caller's pointer, not from the list, so a line
    // deleted during the call is still recorded.
    LRESULT lResult = CallWindowProc(pSpy->m_pfnPrevious, hWnd, nMessage, wParam, lParam);
    if ((nMessage == LB_ADDSTRING || nMessage == LB_INSERTSTRING) && lParam != 0 && lResult >= 0)
        pSpy->m_lines.push_back(reinterpret_cast<const char*>(lParam));
    return lResult;
}
