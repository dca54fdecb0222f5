// The main dialog on a real X server (an Xvfb of the test's own, the xcb platform) while a handler
// holds the user-interface thread: it answers window-manager pings and repaints what is laid
// bare; input that came meanwhile is dropped, and timer ticks and a close wait until the handler
// has returned.
#include "app/ChipwrightDlg.h"
#include "framework/WinApp.h"
#include "platform/Clock.h"
#include "tests/app/DialogProbe.h"
#include "tests/app/SimRig.h"
#include "tests/support/DialogTest.h"
#include "tests/support/XClient.h"
#include "tests/support/qt/QtTestHooks.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

using namespace kqplatform;

namespace
{
CXvfb* g_pXvfb = nullptr;

QWidget* DlgWidget(const CWnd& dlg, int nID)
{
    return AfxQtGetWidget(DlgItem(dlg, nID));
}

const uint32_t MAGENTA = 0xff00ff;

std::string LastLine(const CChipwrightDlg& dlg)
{
    std::vector<std::string> lines = ListLines(dlg.m_lbStatus);
    return lines.empty() ? std::string() : lines.back();
}

// The main dialog, with a record of when its two long handlers run.
class CWatchedDlg : public CChipwrightDlg
{
public:
    std::vector<std::string> m_log; // "W" and "T" as a handler begins, "/W" and "/T" as it ends
    bool m_bNested = false;         // a handler began while another one ran

    int Count(const char* pszEntry) const
    {
        return static_cast<int>(std::count(m_log.begin(), m_log.end(), pszEntry));
    }

protected:
    void OnBnClickedWrite()
    {
        Enter("W");
        CChipwrightDlg::OnBnClickedWrite();
        Leave("/W");
    }
    void OnTimer(UINT_PTR nIDEvent)
    {
        Enter("T");
        CChipwrightDlg::OnTimer(nIDEvent);
        Leave("/T");
    }
    DECLARE_MESSAGE_MAP()

private:
    void Enter(const char* pszEntry)
    {
        m_bNested = m_bNested || m_nInside > 0;
        ++m_nInside;
        m_log.push_back(pszEntry);
    }
    void Leave(const char* pszEntry)
    {
        --m_nInside;
        m_log.push_back(pszEntry);
    }
    int m_nInside = 0;
};

BEGIN_MESSAGE_MAP(CWatchedDlg, CChipwrightDlg)
ON_BN_CLICKED(IDC_WRITE, &CWatchedDlg::OnBnClickedWrite)
ON_WM_TIMER()
END_MESSAGE_MAP()

// A virtual clock that runs a step at each pause and lets a little real time pass, so that the
// X server and Qt's event reader move on while the handler holds the thread.
class CStepClock : public CClock
{
public:
    void Pause(DWORD) override
    {
        ++m_nPauses;
        if (m_fnStep)
            m_fnStep(m_nPauses);
        if (m_nRealMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_nRealMs));
    }

    int m_nPauses = 0;
    int m_nRealMs = 0;
    std::function<void(int)> m_fnStep;
};

class KeepAlive : public testing::Test
{
protected:
    KeepAlive() : m_x(g_pXvfb->Display())
    {
        m_dir.Write("data.txt", "Example 1234 4 2 5 3 2011\n");
    }

    void SetUp() override { ASSERT_TRUE(m_x.Connected()); }

    // Waits until the dialog is on the screen, then lets the search find the programmer.
    void Connect(const CSimConfig& config = CSimConfig())
    {
        QWidget* pWindow = AfxQtGetWidget(m_dlg.m_hWnd);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pWindow));
        m_window = static_cast<xcb_window_t>(pWindow->winId());
        m_pSim = m_rig.Add(3, config);
        ASSERT_NE(m_pSim, nullptr);
        Tick(m_dlg);
        ASSERT_EQ(ComBox(m_dlg), "3");
        m_dlg.m_log.clear();
    }

    // Processes events until fnDone holds, for up to nMs.
    static bool ProcessUntil(const std::function<bool()>& fnDone, int nMs)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
        while (!fnDone() && std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return fnDone();
    }

    // The rectangle of a control in dialog coordinates.
    QRect ControlRect(int nID) const
    {
        QWidget* pControl = DlgWidget(m_dlg, nID);
        return QRect(pControl->mapTo(pControl->window(), QPoint(0, 0)), pControl->size());
    }

    CStepClock m_clock;
    CClockScope m_scope{m_clock};
    CSimRig m_rig;
    CMessageBoxTrap m_boxes;
    CTempWorkDir m_dir;
    CXClient m_x;
    CWatchedDlg m_dlg;
    CSimLine* m_pSim = nullptr;
    xcb_window_t m_window = 0;
};

TEST_F(KeepAlive, WriteRunAnswersPingsRepaintsWhatIsUncoveredAndDropsInputHoldsTicks)
{
    RunModal(m_dlg,
             [&]()
             {
                 Connect();
                 m_pSim->Pty().SetScript(1, 40, 0);
                 // Timer 1 ticks every 20 ms from now on: many ticks fall due during the run.
                 m_dlg.SetTimer(1, 20, nullptr);
                 const QRect write = ControlRect(IDC_WRITE);
                 const QRect all = AfxQtGetWidget(m_dlg.m_hWnd)->rect();
                 int nRootX = 0, nRootY = 0;
                 ASSERT_TRUE(m_x.ToRoot(m_window, 0, 0, nRootX, nRootY));

                 bool bPongInRun = false;
                 long nMagentaInRun = -1;
                 std::vector<std::string> logInRun;
                 m_clock.m_nRealMs = 15;
                 m_clock.m_fnStep = [&](int nPause)
                 {
                     if (m_dlg.Count("W") != 1)
                         return;
                     if (nPause == 3)
                     {
                         m_x.Ping(m_window, 7);
                         m_x.Cover(nRootX, nRootY, all.width(), all.height(), MAGENTA);
                         m_x.Click(m_window, write.center().x(), write.center().y());
                         // Return on the focused "Write" would start a run too.
                         m_x.Key(m_window, 36);
                     }
                     else if (nPause == 10)
                         m_x.Uncover();
                     else if (nPause == 30)
                     {
                         bPongInRun = m_x.WaitPong(7, 0);
                         std::vector<uint32_t> pixels =
                             m_x.Pixels(m_window, 0, 0, all.width(), all.height());
                         nMagentaInRun = pixels.empty()
                                             ? -1
                                             : std::count(pixels.begin(), pixels.end(), MAGENTA);
                         logInRun = m_dlg.m_log;
                     }
                 };
                 PressWrite(m_dlg);
                 EXPECT_EQ(LastLine(m_dlg), "***** OK! *****");

                 // While the run went on: the ping was answered and the dialog painted again
                 // where the other window had lain; neither the click nor a tick got through.
                 EXPECT_TRUE(bPongInRun);
                 EXPECT_EQ(nMagentaInRun, 0);
                 EXPECT_EQ(logInRun, std::vector<std::string>{"W"});
                 EXPECT_EQ(m_dlg.m_log, (std::vector<std::string>{"W", "/W"}));

                 // Afterwards the click and the key are gone: no second run; the ticks come
                 // again, one handler after the other.
                 m_clock.m_nRealMs = 0;
                 m_clock.m_fnStep = nullptr;
                 EXPECT_TRUE(ProcessUntil([&] { return m_dlg.Count("/T") >= 2; }, 5000));
                 EXPECT_EQ(m_dlg.Count("W"), 1);
                 EXPECT_FALSE(m_dlg.m_bNested);

                 // Input after the run is taken again.
                 m_x.Click(m_window, write.center().x(), write.center().y());
                 EXPECT_TRUE(ProcessUntil([&] { return m_dlg.Count("/W") == 2; }, 5000));
             });
}

TEST_F(KeepAlive, TicksAndCloseDuringRunArriveOnceAfterIt)
{
    CManualTimers timers;
    const INT_PTR nResult = RunModal(
        m_dlg,
        [&]()
        {
            Connect();
            m_pSim->Pty().SetScript(1, 20, 0);
            m_clock.m_nRealMs = 15;
            m_clock.m_fnStep = [&](int nPause)
            {
                if (nPause == 2 || nPause == 4 || nPause == 6)
                    AfxFireTimer(m_dlg.m_hWnd, 1);
                if (nPause == 5)
                    m_x.Close(m_window);
            };
            PressWrite(m_dlg);
            m_clock.m_fnStep = nullptr;
            EXPECT_EQ(LastLine(m_dlg), "***** OK! *****");
            EXPECT_EQ(m_dlg.m_log, (std::vector<std::string>{"W", "/W"}));
            EXPECT_TRUE(IsWindow(m_dlg.m_hWnd));

            // Three ticks fell due: one WM_TIMER, then the close.
            EXPECT_TRUE(ProcessUntil(
                [&]
                { return m_dlg.m_hWnd == nullptr || !AfxQtGetWidget(m_dlg.m_hWnd)->isVisible(); },
                2000));
            EXPECT_EQ(m_dlg.m_log, (std::vector<std::string>{"W", "/W", "T", "/T"}));
        });
    EXPECT_EQ(nResult, IDCANCEL);
}

TEST_F(KeepAlive, SearchOverSilentPortAnswersPings)
{
    // The search waits for a programmer that stays silent: three reads of 500 ms on COM3.
    RunModal(m_dlg,
             [&]()
             {
                 QWidget* pWindow = AfxQtGetWidget(m_dlg.m_hWnd);
                 ASSERT_TRUE(QTest::qWaitForWindowExposed(pWindow));
                 m_window = static_cast<xcb_window_t>(pWindow->winId());
                 m_pSim = m_rig.Add(3);
                 ASSERT_NE(m_pSim, nullptr);
                 m_pSim->Pty().AddFault(
                     []
                     {
                         CSimFault fault;
                         std::string strError;
                         EXPECT_TRUE(CSimFault::Parse("silence", fault, strError)) << strError;
                         return fault;
                     }());

                 std::atomic<bool> bAnswered{false};
                 std::atomic<bool> bTickOver{false};
                 std::atomic<bool> bAnsweredInTick{false};
                 std::thread pinger(
                     [&]()
                     {
                         CXClient x(g_pXvfb->Display());
                         std::this_thread::sleep_for(std::chrono::milliseconds(300));
                         x.Ping(m_window, 9);
                         bAnswered = x.WaitPong(9, 5000);
                         bAnsweredInTick = bAnswered && !bTickOver;
                     });
                 Tick(m_dlg);
                 bTickOver = true;
                 pinger.join();
                 EXPECT_EQ(ComBox(m_dlg), "0");
                 EXPECT_TRUE(bAnswered);
                 EXPECT_TRUE(bAnsweredInTick);
             });
}
// Not a handler at work, but the one test here with a real X server: a panel that a window
// manager announces in _NET_WORKAREA (here along the left and the top) moves the dialog's centre.
TEST_F(KeepAlive, OpensCentredOnTheWorkAreaBesideAPanel)
{
    int cxScreen = 0, cyScreen = 0;
    m_x.ScreenSize(cxScreen, cyScreen);
    ASSERT_GT(cxScreen, 0);
    const QRect area(150, 60, cxScreen - 150, cyScreen - 60);
    m_x.SetWorkArea(area.x(), area.y(), area.width(), area.height());
    EXPECT_TRUE(ProcessUntil(
        [&] { return QGuiApplication::primaryScreen()->availableGeometry() == area; }, 3000));
    RunModal(
        m_dlg,
        [&]()
        {
            QWidget* pWindow = AfxQtGetWidget(m_dlg.m_hWnd);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(pWindow));
            int nRootX = 0, nRootY = 0;
            ASSERT_TRUE(
                m_x.ToRoot(static_cast<xcb_window_t>(pWindow->winId()), 0, 0, nRootX, nRootY));
            // Where the X server has the window: its centre within 2 pixels of the area's.
            EXPECT_LE(std::abs(2 * nRootX + pWindow->width() - (2 * area.x() + area.width())), 4);
            EXPECT_LE(std::abs(2 * nRootY + pWindow->height() - (2 * area.y() + area.height())), 4);
        });
    m_x.SetWorkArea(0, 0, 0, 0);
    ProcessUntil([&] { return QGuiApplication::primaryScreen()->availableGeometry().x() == 0; },
                 3000);
}
} // namespace

// Under LeakSanitizer: the xcb platform's D-Bus connection leaves a buffer of libdbus behind,
// which is none of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "--gtest_list_tests") == 0)
            return RUN_ALL_TESTS();
    CXvfb xvfb;
    if (xvfb.Display().empty())
    {
        fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    g_pXvfb = &xvfb;
    setenv("DISPLAY", xvfb.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    CWinApp app;
    if (!AfxWinInit(argc, argv))
        return 1;
    int nResult = RUN_ALL_TESTS();
    AfxWinTerm();
    g_pXvfb = nullptr;
    return nResult;
}
