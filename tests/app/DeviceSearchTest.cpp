// The main dialog's timer: the search from COM255 down, the presence check, losing the programmer
// and finding it again, against simulated programmers on pseudo-terminals.
#include "app/ChipwrightDlg.h"
#include "tests/app/DialogProbe.h"
#include "tests/app/SimDialogTest.h"
#include "tests/app/SimRig.h"
#include "tests/support/VirtualClock.h"
#ifndef _WIN32
#include "platform/linux/private/ComMapLinux.h"
#include "tests/support/TempPorts.h"

#include <filesystem>
#endif

#include <gtest/gtest.h>

using namespace kqplatform;

namespace
{
CSimFault Fault(const std::string& strText)
{
    CSimFault fault;
    std::string strError;
    EXPECT_TRUE(CSimFault::Parse(strText, fault, strError)) << strError;
    return fault;
}

const std::vector<std::string> g_ready = {"Device ready!"};

class DeviceSearch : public CSimDialogTest
{
};
} // namespace

TEST_F(DeviceSearch, FindsTheProgrammerOnCom3AndKeepsCheckingIt)
{
    CSimLine* pSim = m_rig.Add(3);
    ASSERT_NE(pSim, nullptr);
    RunModal(m_dlg,
             [&]()
             {
                 EXPECT_EQ(ComBox(m_dlg), "");
                 CShownLines shown(m_dlg);
                 Tick(m_dlg);
                 EXPECT_EQ(shown.m_lines,
                           (std::vector<std::string>{"Searching device...", "Device ready!"}));
                 EXPECT_EQ(ListLines(m_dlg.m_lbStatus), g_ready);
                 EXPECT_EQ(ComBox(m_dlg), "3");
                 EXPECT_EQ(m_dlg.m_nPort, 3);
                 EXPECT_EQ(pSim->Requests(), std::vector<std::string>{"I"});

                 // Each later tick asks once on the open port: no reset, so no port is closed
                 // (a close pauses 100 ms), and no line.
                 for (int i = 0; i < 50; ++i)
                     Tick(m_dlg);
                 EXPECT_EQ(shown.m_lines.size(), 2u);
                 EXPECT_EQ(ListLines(m_dlg.m_lbStatus), g_ready);
                 EXPECT_EQ(ComBox(m_dlg), "3");
                 EXPECT_EQ(pSim->Requests(), std::vector<std::string>(51, "I"));
                 EXPECT_EQ(m_clock.Count(100), 0u);
             });
}

TEST_F(DeviceSearch, HigherPortWins)
{
    CSimLine* pLow = m_rig.Add(2);
    CSimLine* pHigh = m_rig.Add(9);
    ASSERT_TRUE(pLow && pHigh);
    RunModal(m_dlg,
             [&]()
             {
                 Tick(m_dlg);
                 EXPECT_EQ(ComBox(m_dlg), "9");
                 EXPECT_EQ(ListLines(m_dlg.m_lbStatus), g_ready);
                 EXPECT_EQ(pHigh->Requests(), std::vector<std::string>{"I"});
                 // The scan stopped at COM9; COM2 was never opened.
                 EXPECT_EQ(pLow->Requests(), std::vector<std::string>{});
             });
}

TEST_F(DeviceSearch, WithoutProgrammerEveryTickSearchesAgain)
{
    RunModal(m_dlg,
             [&]()
             {
                 for (int i = 1; i <= 3; ++i)
                 {
                     Tick(m_dlg);
                     EXPECT_EQ(
                         ListLines(m_dlg.m_lbStatus),
                         std::vector<std::string>(static_cast<size_t>(i), "Searching device..."));
                     EXPECT_EQ(ComBox(m_dlg), "0");
                 }
                 // "Write" finds no port to talk to.
                 PressWrite(m_dlg);
                 EXPECT_EQ(ListLines(m_dlg.m_lbStatus), std::vector<std::string>{"Error SetType!"});
             });
}

TEST_F(DeviceSearch, ResultLinesStayUntilTheProgrammerIsLostAndFoundAgain)
{
    ASSERT_NE(m_rig.Add(3), nullptr);
    const std::vector<std::string> result = {"Start programming...", "***** OK! *****"};
    RunModal(m_dlg,
             [&]()
             {
                 Tick(m_dlg);
                 PressWrite(m_dlg);
                 ASSERT_EQ(ListLines(m_dlg.m_lbStatus), result);
                 for (int i = 0; i < 20; ++i)
                     Tick(m_dlg);
                 EXPECT_EQ(ListLines(m_dlg.m_lbStatus), result);
                 EXPECT_EQ(ComBox(m_dlg), "3");

                 // Unplugged: the next tick shows 0 and adds no line, and closes the port.
                 m_rig.Remove(3);
                 m_clock.Reset();
                 Tick(m_dlg);
                 EXPECT_EQ(ComBox(m_dlg), "0");
                 EXPECT_EQ(m_dlg.m_nPort, 0);
                 EXPECT_EQ(ListLines(m_dlg.m_lbStatus), result);
                 EXPECT_EQ(m_clock.Count(100), 1u);
                 // The tick after that searches again, and so on while it is away.
                 Tick(m_dlg);
                 Tick(m_dlg);
                 EXPECT_EQ(
                     ListLines(m_dlg.m_lbStatus),
                     (std::vector<std::string>{"Start programming...", "***** OK! *****",
                                               "Searching device...", "Searching device..."}));
                 EXPECT_EQ(ComBox(m_dlg), "0");

                 // Plugged in again: found, and the list starts afresh.
                 ASSERT_NE(m_rig.Add(3), nullptr);
                 Tick(m_dlg);
                 EXPECT_EQ(ListLines(m_dlg.m_lbStatus), g_ready);
                 EXPECT_EQ(ComBox(m_dlg), "3");
             });
}

// Real time: a port that opens but does not answer costs its three tries of 500 ms.
TEST_F(DeviceSearch, SilentProgrammerIsDroppedThenSkipped)
{
    CSimLine* pLow = m_rig.Add(2);
    CSimLine* pHigh = m_rig.Add(9);
    ASSERT_TRUE(pLow && pHigh);
    RunModal(m_dlg,
             [&]()
             {
                 Tick(m_dlg);
                 ASSERT_EQ(ComBox(m_dlg), "9");
                 pHigh->Pty().AddFault(Fault("silence"));

                 // The presence check fails without a line.
                 Tick(m_dlg);
                 EXPECT_EQ(ComBox(m_dlg), "0");
                 EXPECT_EQ(ListLines(m_dlg.m_lbStatus), g_ready);

                 // The search tries COM9 in vain and goes on down to COM2.
                 CShownLines shown(m_dlg);
                 Tick(m_dlg);
                 EXPECT_EQ(shown.m_lines,
                           (std::vector<std::string>{"Searching device...", "Device ready!"}));
                 EXPECT_EQ(ListLines(m_dlg.m_lbStatus), g_ready);
                 EXPECT_EQ(ComBox(m_dlg), "2");
                 EXPECT_EQ(pHigh->Requests(), std::vector<std::string>(7, "I"));
                 EXPECT_EQ(pLow->Requests(), std::vector<std::string>{"I"});
             });
}

#ifndef _WIN32
// The scan takes ports.conf as it is at the tick: a line written between two ticks is searched
// by the next.
TEST_F(DeviceSearch, APortsConfChangedBetweenTwoTicksIsSeenByTheNext)
{
    CSimLine* pSim = m_rig.Add(3);
    ASSERT_NE(pSim, nullptr);
    CTempPortsConf conf; // the test's own map over the rig's
    ASSERT_TRUE(conf.Write("auto = off\nCOM201 = /dev/no-such-port\n"));
    RunModal(m_dlg,
             [&]()
             {
                 Tick(m_dlg);
                 EXPECT_EQ(ComBox(m_dlg), "0");
                 ASSERT_TRUE(conf.Write("auto = off\nCOM200 = " + pSim->SlavePath() + "\n"));
                 Tick(m_dlg);
                 EXPECT_EQ(ComBox(m_dlg), "200");
                 EXPECT_EQ(ListLines(m_dlg.m_lbStatus), g_ready);
                 EXPECT_EQ(pSim->Requests(), std::vector<std::string>{"I"});
             });
}

// A programmer pinned to COM3 by its by-id name is found as COM3, though the automatic series
// would give its adapter COM33, which the search, counting down, reaches first.
TEST_F(DeviceSearch, APinnedNumberWinsOverTheAutomaticSeries)
{
    CSimLine* pSim = m_rig.Add(7);
    ASSERT_NE(pSim, nullptr);
    // A fixture tree whose ttyUSB0 is the simulator's pty, with a by-id name, and a map of its
    // own that pins that name and keeps the automatic series on.
    CTempDir root;
    CTempPortsConf conf;
    ASSERT_TRUE(MakeTree(root, "sys/class/tty/ttyUSB0") && MakeTree(root, "dev/serial/by-id"));
    std::filesystem::create_symlink(pSim->SlavePath(), root.Path() + "/dev/ttyUSB0");
    std::filesystem::create_symlink("../../ttyUSB0",
                                    root.Path() + "/dev/serial/by-id/usb-KQ_Programmer-if00");
    ASSERT_TRUE(conf.Write("COM3 = " + root.Path() + "/dev/serial/by-id/usb-KQ_Programmer-if00\n"));
    ComMapSetRoots((root.Path() + "/sys").c_str(), (root.Path() + "/dev").c_str());
    RunModal(m_dlg,
             [&]()
             {
                 Tick(m_dlg);
                 EXPECT_EQ(ComBox(m_dlg), "3");
                 EXPECT_EQ(ListLines(m_dlg.m_lbStatus), g_ready);
             });
    ComMapSetRoots(nullptr, nullptr);
}
#endif
