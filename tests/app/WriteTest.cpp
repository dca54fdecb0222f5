// The "Write" run of the main dialog against a simulated programmer: the frames it sends, every
// outcome and closing line, the progress lines, the poll limit and the pauses.
#include "app/ChipwrightDlg.h"
#include "tests/app/DialogProbe.h"
#include "tests/app/SimDialogTest.h"
#include "tests/app/SimRig.h"
#include "tests/support/VirtualClock.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace kqplatform;

namespace
{
// Rows for the data words; row 0 is the form at start-up.
const char g_szTable[] = "Example 1234 4 2 5 3 2011\n"
                         "Bit14 16384 3 1 1 1 2000\n"
                         "Wide 66770 3 1 1 1 2000\n"
                         "Silvester 0 3 1 31 12 1999\n"
                         "Release4 0 4 1 9 10 2024\n"
                         "TwoMonitors 0 3 2 9 10 2024\n"
                         "Bit15 32768 3 1 9 10 2024\n"
                         "Negative -1 3 1 28 2 2100\n";

const char g_szStart[] = "Start programming...";
const char g_szExampleData[] = "vC4D2050307DB";

CSimFault Fault(const std::string& strText)
{
    CSimFault fault;
    std::string strError;
    EXPECT_TRUE(CSimFault::Parse(strText, fault, strError)) << strError;
    return fault;
}

std::string Stars(int n)
{
    return std::string(static_cast<size_t>(n % 16), '*');
}

// The requests of a run of nPolls answered polls with the example row and type 1.
std::vector<std::string> RunRequests(int nPolls)
{
    std::vector<std::string> out = {"t01", g_szExampleData, "p"};
    out.insert(out.end(), static_cast<size_t>(nPolls), "S");
    return out;
}

// What one press of "Write" did.
struct CRun
{
    std::vector<std::string> lines;    // the status list afterwards
    std::vector<std::string> shown;    // every line put into it, progress lines too
    std::vector<std::string> requests; // what the programmer received
    std::vector<DWORD> pauses;         // all but the quiet looks after each reply taken
    size_t nQuietLooks = 0;
};

class Write : public CSimDialogTest
{
protected:
    Write() : CSimDialogTest(g_szTable) {}

    // Lets the search find the programmer on COM3.
    void Connect(const CSimConfig& config = CSimConfig())
    {
        m_pSim = m_rig.Add(3, config);
        ASSERT_NE(m_pSim, nullptr);
        Tick(m_dlg);
        ASSERT_EQ(ComBox(m_dlg), "3");
    }
    CRun Press()
    {
        CRun run;
        size_t nBefore = m_pSim ? m_pSim->Requests().size() : 0;
        m_clock.Reset();
        {
            CShownLines shown(m_dlg);
            PressWrite(m_dlg);
            run.shown = shown.m_lines;
        }
        run.lines = ListLines(m_dlg.m_lbStatus);
        if (m_pSim)
        {
            std::vector<std::string> all = m_pSim->Requests();
            run.requests.assign(all.begin() + static_cast<long>(nBefore), all.end());
        }
        for (DWORD ms : m_clock.Pauses())
            if (ms == 1)
                ++run.nQuietLooks;
            else
                run.pauses.push_back(ms);
        return run;
    }

    CSimLine* m_pSim = nullptr;
};
} // namespace

TEST_F(Write, EachStatusEndsTheRunAsItSays)
{
    struct
    {
        const char* pszName;
        BYTE nBusy;
        int nBusyPolls;
        BYTE nOutcome;
        const char* pszClosing; // null: no closing line
    } const cases[] = {
        {"ok at once", 1, 0, 0, "***** OK! *****"},
        {"ok after busy polls", 1, 3, 0, "***** OK! *****"},
        // Progress texts wrap: the 17th and 33rd are empty again.
        {"ok after 33 busy polls", 0x42, 33, 0, "***** OK! *****"},
        {"power on", 223, 2, 224, "Error power on!"},
        {"erase", 1, 1, 225, "Error chip erase!"},
        {"write", 0x80, 1, 226, "Error chip write!"},
        {"chip type", 1, 1, 227, "Error chip type!"},
        {"228 has no meaning", 1, 2, 228, nullptr},
        {"255 has no meaning", 1, 0, 255, nullptr},
    };
    RunModal(m_dlg,
             [&]()
             {
                 Connect();
                 for (const auto& c : cases)
                 {
                     SCOPED_TRACE(c.pszName);
                     m_pSim->Pty().SetScript(c.nBusy, c.nBusyPolls, c.nOutcome);
                     CRun run = Press();
                     const int nPolls = c.nBusyPolls + 1;
                     std::vector<std::string> lines = {g_szStart};
                     if (c.pszClosing)
                         lines.push_back(c.pszClosing);
                     EXPECT_EQ(run.lines, lines);
                     std::vector<std::string> shown = {g_szStart};
                     for (int i = 0; i < nPolls; ++i)
                         shown.push_back(Stars(i));
                     if (c.pszClosing)
                         shown.push_back(c.pszClosing);
                     EXPECT_EQ(run.shown, shown);
                     EXPECT_EQ(run.requests, RunRequests(nPolls));
                     // One pause of 100 ms after each answered poll, and the quiet time of the
                     // pty (1 ms) after each acknowledge: the status replies wait for nothing
                     // but their pause.
                     EXPECT_EQ(run.pauses, std::vector<DWORD>(static_cast<size_t>(nPolls), 100));
                     EXPECT_EQ(run.nQuietLooks, 3u);
                 }
             });
}

TEST_F(Write, PollLimit)
{
    struct
    {
        int nBusyPolls;
        const char* pszClosing;
        int nPolls;
    } const cases[] = {
        // The 1000th answer is still evaluated.
        {999, "***** OK! *****", 1000},
        // The 1001st poll is sent and paused after, but its 0 is ignored.
        {1000, "Error Timeout!", 1001},
    };
    RunModal(m_dlg,
             [&]()
             {
                 Connect();
                 for (const auto& c : cases)
                 {
                     SCOPED_TRACE(c.nBusyPolls);
                     m_pSim->Pty().SetScript(7, c.nBusyPolls, 0);
                     CRun run = Press();
                     EXPECT_EQ(run.lines, (std::vector<std::string>{g_szStart, c.pszClosing}));
                     EXPECT_EQ(run.requests, RunRequests(c.nPolls));
                     EXPECT_EQ(run.pauses, std::vector<DWORD>(static_cast<size_t>(c.nPolls), 100));
                     // The last progress text, that of the last poll, was shown and deleted.
                     ASSERT_EQ(run.shown.size(), static_cast<size_t>(c.nPolls) + 2);
                     EXPECT_EQ(run.shown[run.shown.size() - 2], Stars(c.nPolls - 1));
                 }
             });
}

TEST_F(Write, FailedCommandsEndTheRunWithTheirLine)
{
    struct
    {
        const char* pszFault;
        std::vector<std::string> lines;
        std::vector<std::string> requests;
    } const cases[] = {
        {"wrong-ack,cmd=t,count=3", {"Error SetType!"}, {"t01", "t01", "t01"}},
        {"wrong-ack,cmd=v,count=3",
         {"Error SetDataKQ!"},
         {"t01", g_szExampleData, g_szExampleData, g_szExampleData}},
        {"wrong-ack,cmd=p,count=3",
         {"Error ProgrammStart!"},
         {"t01", g_szExampleData, "p", "p", "p"}},
        // A command that succeeds on its last try goes on as usual.
        {"wrong-ack,cmd=v,count=2",
         {g_szStart, "***** OK! *****"},
         {"t01", g_szExampleData, g_szExampleData, g_szExampleData, "p", "S"}},
    };
    CSimConfig config;
    config.m_nBusyPolls = 0;
    RunModal(m_dlg,
             [&]()
             {
                 Connect(config);
                 for (const auto& c : cases)
                 {
                     SCOPED_TRACE(c.pszFault);
                     m_pSim->Pty().ClearFaults();
                     m_pSim->Pty().AddFault(Fault(c.pszFault));
                     // A line of the run before must not survive.
                     m_dlg.ShowMessage("old line");
                     CRun run = Press();
                     EXPECT_EQ(run.lines, c.lines);
                     EXPECT_EQ(run.requests, c.requests);
                 }
             });
}

// Real time: the programmer falls silent after three answers; its fourth poll costs three
// tries of 500 ms and has no pause and no progress text.
TEST_F(Write, SilenceDuringPollingIsErrorProgAnswer)
{
    CSimConfig config;
    config.m_nBusyPolls = 10;
    RunModal(m_dlg,
             [&]()
             {
                 Connect(config);
                 m_pSim->Pty().AddFault(Fault("silence,cmd=S,after=3"));
                 CRun run = Press();
                 EXPECT_EQ(run.lines, (std::vector<std::string>{g_szStart, "Error ProgAnswer!"}));
                 EXPECT_EQ(run.shown, (std::vector<std::string>{g_szStart, "", "*", "**",
                                                                "Error ProgAnswer!"}));
                 EXPECT_EQ(run.requests, RunRequests(6));
                 EXPECT_EQ(run.pauses, std::vector<DWORD>(3, 100));
             });
}

TEST_F(Write, WithoutProgrammerNothingIsSent)
{
    RunModal(m_dlg,
             [&]()
             {
                 // Before the first tick the device holds no port.
                 m_dlg.ShowMessage("old line");
                 CRun run = Press();
                 EXPECT_EQ(run.lines, std::vector<std::string>{"Error SetType!"});
                 EXPECT_EQ(run.pauses, std::vector<DWORD>{});
             });
}

TEST_F(Write, ControllerTypeIsTheItemDataOfTheSelection)
{
    struct
    {
        const char* pszName;
        int nSelect;
        long nData;             // replaces the item's data when not 0
        const char* pszRequest; // null: "Illegal controller type!" and nothing sent
    } const cases[] = {
        {"AT89S51", 0, 0, "t01"},         {"AT89S53", 2, 0, "t03"},  {"AT89S8253", 4, 0, "t05"},
        {"no selection", -1, 0, nullptr}, {"data 6", 1, 6, nullptr}, {"data -1", 1, -1, nullptr},
    };
    CSimConfig config;
    config.m_nBusyPolls = 0;
    RunModal(
        m_dlg,
        [&]()
        {
            Connect(config);
            for (const auto& c : cases)
            {
                SCOPED_TRACE(c.pszName);
                m_dlg.m_cbController.SendMessage(CB_SETCURSEL, static_cast<WPARAM>(c.nSelect));
                if (c.nData != 0)
                    m_dlg.m_cbController.SetItemData(c.nSelect, static_cast<DWORD_PTR>(c.nData));
                m_dlg.ShowMessage("old line");
                CRun run = Press();
                if (c.pszRequest)
                {
                    EXPECT_EQ(run.lines, (std::vector<std::string>{g_szStart, "***** OK! *****"}));
                    ASSERT_FALSE(run.requests.empty());
                    EXPECT_EQ(run.requests[0], c.pszRequest);
                }
                else
                {
                    EXPECT_EQ(run.lines, std::vector<std::string>{"Illegal controller type!"});
                    EXPECT_EQ(run.requests, std::vector<std::string>{});
                }
                if (c.nData != 0)
                    m_dlg.m_cbController.SetItemData(c.nSelect,
                                                     static_cast<DWORD_PTR>(c.nSelect + 1));
            }
        });
}

TEST_F(Write, DataWordsFromTheFormAndTheCalendar)
{
    struct
    {
        int nRow;
        const char* pszFrame;
    } const cases[] = {
        {0, "vC4D2050307DB"}, // 1234, 4.1.7, two monitors, 5 March 2011
        {1, "v4000010107D0"}, // bit 14 of the code stays with 3.1.7 and one monitor
        {2, "v04D2010107D0"}, // 65536 + 1234: the bits above 15 are dropped
        {3, "v00001F0C07CF"}, // 31 December 1999
        {4, "v4000090A07E8"}, // release 4.1.7 alone
        {5, "v8000090A07E8"}, // two monitors alone
        {6, "v8000090A07E8"}, // bit 15 of the code stays with one monitor
        {7, "vFFFF1C020834"}, // -1 is all ones; 28 February 2100
    };
    CSimConfig config;
    config.m_nBusyPolls = 0;
    RunModal(
        m_dlg,
        [&]()
        {
            Connect(config);
            for (const auto& c : cases)
            {
                SCOPED_TRACE(c.pszFrame);
                ASSERT_TRUE(m_dlg.SelectVersion(c.nRow));
                CRun run = Press();
                EXPECT_EQ(run.requests, (std::vector<std::string>{"t01", c.pszFrame, "p", "S"}));
            }
        });
}

TEST_F(Write, TypedCodeCountsOnlyAfterARadioClick)
{
    CSimConfig config;
    config.m_nBusyPolls = 0;
    RunModal(m_dlg,
             [&]()
             {
                 Connect(config);
                 HWND hCode = DlgItem(m_dlg, IDC_CODE);
                 auto type = [&](const char* pszText)
                 {
                     InputKey(hCode, KEY_SELECT_ALL);
                     InputType(hCode, pszText);
                     ASSERT_EQ(WindowText(hCode), pszText);
                 };

                 // Typed, then "Write": the form value goes, and the box shows it again.
                 type("4321");
                 CRun run = Press();
                 EXPECT_EQ(run.requests[1], g_szExampleData);
                 EXPECT_EQ(WindowText(hCode), "1234");

                 // Typed, saved by a radio click, then "Write": 4321 | 0x8000 (4.1.7 is off now).
                 type("4321");
                 ClickCheckMark(DlgItem(m_dlg, IDC_RELEASE3));
                 ASSERT_EQ(m_dlg.m_nCode, 4321);
                 run = Press();
                 EXPECT_EQ(run.requests[1], "v90E1050307DB");
                 EXPECT_EQ(WindowText(hCode), "4321");
             });
}

// Real time: the pauses are real and the run still reads every answer.
TEST_F(Write, WholeRunAtRealSpeed)
{
    CSimConfig config;
    config.m_nBusyPolls = 3;
    RunModal(m_dlg,
             [&]()
             {
                 Connect(config);
                 CClockScope real(CClock::Real());
                 auto start = std::chrono::steady_clock::now();
                 CRun run = Press();
                 auto elapsed = std::chrono::steady_clock::now() - start;
                 EXPECT_EQ(run.lines, (std::vector<std::string>{g_szStart, "***** OK! *****"}));
                 EXPECT_EQ(run.requests, RunRequests(4));
                 EXPECT_EQ(run.pauses, std::vector<DWORD>{});
                 EXPECT_GE(elapsed, std::chrono::milliseconds(400));
             });
}
