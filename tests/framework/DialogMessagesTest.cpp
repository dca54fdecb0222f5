// Messages posted from other threads, fonts, colours, focus notifications, showing and enabling
// controls: the framework's pieces for windows that show the work of worker threads.
#include "tests/framework/TestIds.h"
#include "tests/support/DialogTest.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace kqplatform;

namespace
{
const UINT WM_T_POSTED = WM_APP + 7;

class CPostDlg : public CDialog
{
public:
    CPostDlg() : CDialog(IDD_TEST) {}

    std::vector<WPARAM> m_posted;
    std::vector<std::thread::id> m_threads;
    int m_nTextFocus = 0;
    bool m_bInHandler = false;
    bool m_bPostedInHandler = false;
    std::function<void()> m_fnOnPush;
    HBRUSH m_hLabelBrush = nullptr;

protected:
    afx_msg LRESULT OnPosted(WPARAM wParam, LPARAM lParam)
    {
        EXPECT_EQ(lParam, static_cast<LPARAM>(wParam) * 2);
        m_posted.push_back(wParam);
        m_threads.push_back(std::this_thread::get_id());
        m_bPostedInHandler = m_bPostedInHandler || m_bInHandler;
        return 0;
    }
    afx_msg void OnEnSetfocusText() { ++m_nTextFocus; }
    afx_msg void OnBnClickedPush()
    {
        m_bInHandler = true;
        if (m_fnOnPush)
            m_fnOnPush();
        m_bInHandler = false;
    }
    afx_msg LRESULT OnCtlColorStatic(WPARAM wParam, LPARAM lParam)
    {
        if (reinterpret_cast<HWND>(lParam) != ::GetDlgItem(m_hWnd, IDC_T_LABEL) ||
            m_hLabelBrush == nullptr)
            return 0;
        ::SetTextColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
        ::SetBkColor(reinterpret_cast<HDC>(wParam), RGB(0, 120, 0));
        return reinterpret_cast<LRESULT>(m_hLabelBrush);
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPostDlg, CDialog)
ON_MESSAGE(WM_T_POSTED, &CPostDlg::OnPosted)
ON_CONTROL(EN_SETFOCUS, IDC_T_TEXT, &CPostDlg::OnEnSetfocusText)
ON_BN_CLICKED(IDC_T_PUSH, &CPostDlg::OnBnClickedPush)
ON_MESSAGE(WM_CTLCOLORSTATIC, &CPostDlg::OnCtlColorStatic)
END_MESSAGE_MAP()

// Runs the loop until pred holds, a few seconds at most.
template <typename TPred> bool RunUntil(TPred pred)
{
    for (int i = 0; i < 500 && !pred(); ++i)
        RunEventsFor(10);
    return pred();
}
} // namespace

TEST(DialogMessages, PostedMessagesComeInTheirOrderOnTheWindowsThreadFromAnyThread)
{
    CPostDlg dlg;
    RunModal(dlg,
             [&]()
             {
                 const HWND hWnd = dlg.m_hWnd;
                 std::vector<std::thread> threads;
                 // Two threads, each posting its own numbers in order.
                 for (int nThread = 0; nThread < 2; ++nThread)
                     threads.emplace_back(
                         [hWnd, nThread]()
                         {
                             for (WPARAM i = 0; i < 200; ++i)
                             {
                                 const WPARAM n = static_cast<WPARAM>(nThread) * 1000 + i;
                                 EXPECT_TRUE(::PostMessage(hWnd, WM_T_POSTED, n,
                                                           static_cast<LPARAM>(n) * 2));
                             }
                         });
                 for (std::thread& thread : threads)
                     thread.join();
                 ASSERT_TRUE(RunUntil([&]() { return dlg.m_posted.size() == 400; }))
                     << dlg.m_posted.size();
                 std::vector<WPARAM> last = {0, 1000};
                 std::vector<bool> seen = {false, false};
                 for (const WPARAM n : dlg.m_posted)
                 {
                     const size_t nThread = n / 1000;
                     if (seen[nThread])
                     {
                         EXPECT_EQ(n, last[nThread] + 1);
                     }
                     seen[nThread] = true;
                     last[nThread] = n;
                 }
                 for (const std::thread::id& id : dlg.m_threads)
                     EXPECT_EQ(id, std::this_thread::get_id());
             });
}

TEST(DialogMessages, APostedMessageWaitsUntilTheRunningHandlerHasReturned)
{
    CPostDlg dlg;
    dlg.m_fnOnPush = [&]()
    {
        const HWND hWnd = dlg.m_hWnd;
        std::thread([hWnd]() { ::PostMessage(hWnd, WM_T_POSTED, 5, 10); }).join();
        // The pause keeps the window answered (on Qt from the wait hook), and the message waits.
        CClock::Sleep(100);
        EXPECT_TRUE(dlg.m_posted.empty());
    };
    RunModal(dlg,
             [&]()
             {
                 dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_T_PUSH, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(::GetDlgItem(dlg.m_hWnd, IDC_T_PUSH)));
                 EXPECT_TRUE(RunUntil([&]() { return dlg.m_posted.size() == 1; }));
                 EXPECT_FALSE(dlg.m_bPostedInHandler);
             });
}

TEST(DialogMessages, FontsFocusNotificationsShowingAndEnabling)
{
    CPostDlg dlg;
    RunModal(dlg,
             [&]()
             {
                 const HWND hLabel = ::GetDlgItem(dlg.m_hWnd, IDC_T_LABEL);
                 // The dialog's font, which every control of the template gets.
                 const LRESULT lDialogFont = ::SendMessage(hLabel, WM_GETFONT, 0, 0);
                 EXPECT_NE(lDialogFont, 0);
                 EXPECT_EQ(::SendMessage(::GetDlgItem(dlg.m_hWnd, IDC_T_PUSH), WM_GETFONT, 0, 0),
                           lDialogFont);
                 LOGFONT lf = {};
                 lf.lfHeight = -30;
                 lf.lfWeight = FW_BOLD;
                 const HFONT hFont = ::CreateFontIndirect(&lf);
                 ASSERT_NE(hFont, nullptr);
                 ::SendMessage(hLabel, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), TRUE);
                 EXPECT_EQ(::SendMessage(hLabel, WM_GETFONT, 0, 0),
                           reinterpret_cast<LRESULT>(hFont));
                 ::SendMessage(hLabel, WM_SETFONT, 0, TRUE);
                 EXPECT_EQ(::SendMessage(hLabel, WM_GETFONT, 0, 0), 0);
                 EXPECT_TRUE(::DeleteObject(hFont));

                 const HWND hText = ::GetDlgItem(dlg.m_hWnd, IDC_T_TEXT);
                 ::SetFocus(::GetDlgItem(dlg.m_hWnd, IDC_T_NUMBER));
                 const int nBefore = dlg.m_nTextFocus;
                 ::SetFocus(hText);
                 EXPECT_TRUE(RunUntil([&]() { return dlg.m_nTextFocus == nBefore + 1; }));
                 InputKey(hText, KEY_TAB);
                 InputKey(hText, KEY_BACKTAB);
                 EXPECT_TRUE(RunUntil([&]() { return dlg.m_nTextFocus == nBefore + 2; }));

                 EXPECT_TRUE(::IsWindowVisible(hLabel));
                 EXPECT_TRUE(::ShowWindow(hLabel, SW_HIDE));
                 EXPECT_FALSE(::IsWindowVisible(hLabel));
                 EXPECT_FALSE(::ShowWindow(hLabel, SW_SHOW));
                 EXPECT_TRUE(::IsWindowVisible(hLabel));
                 const HWND hPush = ::GetDlgItem(dlg.m_hWnd, IDC_T_PUSH);
                 EXPECT_FALSE(::EnableWindow(hPush, FALSE));
                 EXPECT_FALSE(::IsWindowEnabled(hPush));
                 EXPECT_TRUE(::EnableWindow(hPush, FALSE));
                 EXPECT_TRUE(::EnableWindow(hPush, TRUE));
             });
}
