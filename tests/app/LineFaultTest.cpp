// Faulty replies on the line and the dialog: a fault never shifts later replies, and never turns
// the programmer's failure into "***** OK! *****".
#include "app/ChipwrightDlg.h"
#include "tests/app/DialogProbe.h"
#include "tests/app/SimDialogTest.h"
#include "tests/app/SimRig.h"
#include "tests/sim/SimTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kqplatform;

namespace
{
const char g_szStart[] = "Start programming...";
const char g_szOk[] = "***** OK! *****";

class LineFault : public CSimDialogTest
{
protected:
    void Connect(const CSimConfig& config = CSimConfig())
    {
        m_pSim = m_rig.Add(3, config);
        ASSERT_NE(m_pSim, nullptr);
        Tick(m_dlg);
        ASSERT_EQ(ComBox(m_dlg), "3");
    }
    std::vector<std::string> Press()
    {
        PressWrite(m_dlg);
        return ListLines(m_dlg.m_lbStatus);
    }

    CSimLine* m_pSim = nullptr;
};
} // namespace

// A stray byte, a doubled reply or a late one, in the presence check or in a run: the check still
// finds the programmer, the run ends as the programmer says, and so do the next two runs.
TEST_F(LineFault, OneFaultyReplyLeavesTheFollowingCommandsTheirTrueOutcomes)
{
    const struct
    {
        const char* pszFault;
        bool bInCheck; // in the presence check before the runs, else in the first run
    } cases[] = {
        {"twice,cmd=I,count=1", true},    {"stray=.,cmd=I,count=1", true},
        {"delay,cmd=I,count=1", true},    {"twice,cmd=t,count=1", false},
        {"twice,cmd=p,count=1", false},   {"stray=.,cmd=t,count=1", false},
        {"stray=0,cmd=S,count=1", false}, {"twice,cmd=S,after=1,count=1", false},
        {"delay,cmd=v,count=1", false},   {"delay,cmd=S,after=2,count=1", false},
    };
    RunModal(m_dlg,
             [&]()
             {
                 Connect();
                 for (const auto& c : cases)
                 {
                     SCOPED_TRACE(c.pszFault);
                     m_pSim->Pty().ClearFaults();
                     m_pSim->Pty().SetScript(1, 3, 0);
                     m_pSim->Pty().AddFault(ParseFault(c.pszFault));
                     if (c.bInCheck)
                     {
                         Tick(m_dlg);
                         EXPECT_EQ(ComBox(m_dlg), "3");
                     }
                     else
                         EXPECT_EQ(Press(), (std::vector<std::string>{g_szStart, g_szOk}));
                     EXPECT_EQ(Press(), (std::vector<std::string>{g_szStart, g_szOk}));
                     m_pSim->Pty().SetScript(1, 3, 226);
                     EXPECT_EQ(Press(), (std::vector<std::string>{g_szStart, "Error chip write!"}));
                     Tick(m_dlg);
                     EXPECT_EQ(ComBox(m_dlg), "3");
                 }
             });
}

// The first try of a poll times out; the second reads '.' and '0' of the late, truncated busy
// reply and then the '0' that begins the garbled next reply, with "E2" right behind it. That is
// no status 0: the programmer said 226.
TEST_F(LineFault, LateTruncatedBusyReplyAndAGarbledOneEndInTheProgrammersFailure)
{
    CSimConfig config;
    config.m_nBusyPolls = 1;
    config.m_nOutcome = 226;
    RunModal(m_dlg,
             [&]()
             {
                 Connect(config);
                 for (const char* psz : {"delay,cmd=S,count=1", "truncate=2,cmd=S,count=1",
                                         "wrong-ack=0,cmd=S,after=1,count=1"})
                     m_pSim->Pty().AddFault(ParseFault(psz));
                 EXPECT_EQ(Press(), (std::vector<std::string>{g_szStart, "Error chip write!"}));
                 // Nothing is left on the line for the presence check.
                 Tick(m_dlg);
                 EXPECT_EQ(ComBox(m_dlg), "3");
             });
}

// At real speed against chipwright-sim at a UART's pace: a stale ".00" right ahead of a poll's
// own busy answer, or a stray ".00" 99 ms behind a poll's reply, comes within the pause behind
// that poll; a stray ".00" 50 ms after p's acknowledge, with the first poll's own answer lost,
// begins far outside that poll's reply window. Each time the run polls on and ends with the
// programmer's 226, never with "***** OK! *****".
TEST_F(LineFault, AStrayStatusReplyAtTheLinesPaceIsNoOk)
{
    const struct
    {
        std::vector<std::string> faults;
        const char* pszShown; // what the log shows of it
    } cases[] = {
        {{"stale=.00,cmd=S,after=1,count=1"}, "TX .00.01"},
        {{"follow=99,cmd=S,after=1,count=1"}, "EXTRA .00"},
        {{"follow=50,cmd=p,count=1", "silence,cmd=S,count=1"}, "EXTRA .00"},
    };
    RunModal(m_dlg,
             [&]()
             {
                 CClockScope real(CClock::Real());
                 for (const auto& c : cases)
                 {
                     SCOPED_TRACE(c.faults.back());
                     // The programmer of the case before goes, and the search loses it.
                     m_rig.Remove(3);
                     Tick(m_dlg);
                     ASSERT_EQ(ComBox(m_dlg), "0");
                     std::vector<std::string> args = {"--pace-us", "95.5",      "--busy-polls",
                                                      "3",         "--outcome", "226"};
                     for (const std::string& strFault : c.faults)
                         args.insert(args.end(), {"--fault", strFault});
                     const std::string strLog = m_rig.AddProcess(3, args);
                     ASSERT_NE(strLog, "");
                     Tick(m_dlg);
                     ASSERT_EQ(ComBox(m_dlg), "3");
                     EXPECT_EQ(Press(), (std::vector<std::string>{g_szStart, "Error chip write!"}));
                     const std::vector<std::string> traffic = Traffic(ReadLog(strLog));
                     EXPECT_NE(std::find(traffic.begin(), traffic.end(), c.pszShown),
                               traffic.end());
                 }
             });
}
