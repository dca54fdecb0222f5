// The run record of the dialog: the row of each outcome of "Write" against a simulated programmer,
// written before the closing line shows, and a record that cannot be written.
#include "app/ChipwrightDlg.h"
#include "record/RecordFile.h"
#include "record/RunRecord.h"
#include "tests/app/DialogProbe.h"
#include "tests/app/SimDialogTest.h"
#include "tests/support/RecordFault.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
// XDG_STATE_HOME at a fresh folder, set before the dialog is made.
class CStateHome
{
public:
    // The old value is copied before setenv, because the pointer getenv returned may be invalid
    // once the environment changes. m_bHad keeps an unset variable apart from one that was set but
    // empty.
    CStateHome()
    {
        const char* psz = std::getenv("XDG_STATE_HOME");
        m_bHad = psz != nullptr;
        m_strOld = psz ? psz : "";
        setenv("XDG_STATE_HOME", m_stateDir.Path().c_str(), 1);
    }
    // Puts back exactly what was there: a variable that was unset is removed again, since an empty
    // value would not be the same thing to a reader of the environment.
    ~CStateHome()
    {
        if (m_bHad)
            setenv("XDG_STATE_HOME", m_strOld.c_str(), 1);
        else
            unsetenv("XDG_STATE_HOME");
    }
    CStateHome(const CStateHome&) = delete;
    CStateHome& operator=(const CStateHome&) = delete;

    // The data rows of the record, each split into its fields; with "started-", the start
    // entries.
    std::vector<std::vector<std::string>> Rows(const char* pszPrefix = "runs-") const
    {
        std::vector<std::vector<std::string>> rows;
        std::error_code ec;
        for (const auto& entry :
             std::filesystem::directory_iterator(m_stateDir.Path() + "/chipwright", ec))
        {
            if (entry.path().filename().string().rfind(pszPrefix, 0) != 0)
                continue;
            std::ifstream in(entry.path());
            std::string strLine;
            std::getline(in, strLine); // the header
            while (std::getline(in, strLine))
            {
                EXPECT_EQ(strLine.back(), '\r');
                strLine.pop_back();
                std::vector<std::string> fields;
                std::stringstream line(strLine);
                for (std::string strField; std::getline(line, strField, ',');)
                    fields.push_back(strField);
                if (strLine.back() == ',')
                    fields.emplace_back();
                EXPECT_EQ(fields.size(), 27u) << strLine;
                rows.push_back(fields);
            }
        }
        return rows;
    }

protected:
    CTempDir m_stateDir;
    bool m_bHad;
    std::string m_strOld;
};

// Zero-based positions in a row from Rows(). COL_SCHEMA, 26, is the last column, hence the 27
// fields expected of each row; a new column means changing both. Columns 0, 1 and 3 have no name
// here.
enum EColumn
{
    COL_TOOL = 2,
    COL_PORT = 4,
    COL_DEVICE = 5,
    COL_ID = 6,
    COL_CONTROLLER = 7,
    COL_VERSION = 8,
    COL_CODE = 9,
    COL_RELEASE = 10,
    COL_SCREENS = 11,
    COL_DATE = 12,
    COL_WORDS = 13,
    COL_OUTCOME = 14,
    COL_STATUS = 15,
    COL_POLLS = 16,
    COL_DURATION = 17,
    COL_REPEATS = 18,
    COL_RUN_ID = 19,
    COL_RESULT = 20,
    COL_STATION = 21,
    COL_OPERATOR = 22,
    COL_LOT = 23,
    COL_SERIAL = 24,
    COL_ADAPTER = 25,
    COL_SCHEMA = 26,
};

// Turns a fault text into the simulator's fault. A text that does not parse fails the test with
// the parser's reason, but the function still returns.
CSimFault Fault(const std::string& strText)
{
    CSimFault fault;
    std::string strError;
    EXPECT_TRUE(CSimFault::Parse(strText, fault, strError)) << strError;
    return fault;
}

// CStateHome must stay the first base: bases are built in order, so the variable is set before the
// dialog in CSimDialogTest exists, and is put back after the dialog is gone.
class RecordRun : protected CStateHome, public CSimDialogTest
{
protected:
    RecordRun() : CSimDialogTest("Example 1234 4 2 5 3 2011\nOther_Row 7 3 1 31 12 1999\n") {}

    // Puts a programmer on COM3 and lets one timer tick find it. The programmer has to be in the
    // map before the tick, and the two ids set here are what the record later shows as "0A1B
    // 2C3D".
    void Connect()
    {
        CSimConfig config;
        config.m_wIdA = 0x0A1B;
        config.m_wIdB = 0x2C3D;
        m_pSim = m_rig.Add(3, config);
        ASSERT_NE(m_pSim, nullptr);
        Tick(m_dlg);
        ASSERT_EQ(ComBox(m_dlg), "3");
    }
    // Presses "Write" and returns the row it added, checking that it was in the file before the
    // closing line showed; an empty list when the press added no row.
    std::vector<std::string> Press()
    {
        const size_t nBefore = Rows().size();
        // Starts the virtual clock afresh, so that its reading after the press can be compared
        // with the duration column.
        m_clock.Reset();
        // These are declared before the line hook that captures them by reference, so they outlive
        // it.
        size_t nRowsAtClosing = 0;
        bool bClosing = false;
        CShownLines lines(m_dlg);
        lines.m_fnOnLine = [&](const std::string& strLine)
        {
            // Matches the OK line and the lines that begin with "Error". Outcomes without a
            // closing line, such as 228, and the refusal of an illegal controller leave bClosing
            // false, and the order check is then skipped.
            if (strLine.rfind("*****", 0) == 0 || strLine.rfind("Error", 0) == 0)
            {
                bClosing = true;
                // The file is read while the line is being shown; counting after the press could
                // not tell which of the two came first.
                nRowsAtClosing = Rows().size();
            }
        };
        PressWrite(m_dlg);
        const std::vector<std::vector<std::string>> rows = Rows();
        if (bClosing)
        {
            EXPECT_EQ(nRowsAtClosing, nBefore + 1) << "the row comes before the closing line";
        }
        // Callers that expect a row check for 27 fields before indexing, so this empty list fails
        // there rather than being read out of range.
        if (rows.size() == nBefore)
            return {};
        EXPECT_EQ(rows.size(), nBefore + 1);
        return rows.back();
    }

    // Owned by m_rig; null until Connect() has run.
    CSimLine* m_pSim = nullptr;
};
} // namespace

TEST_F(RecordRun, EachOutcomeGetsItsRow)
{
    struct
    {
        const char* pszName;
        int nBusyPolls;
        BYTE nOutcome;
        const char* pszFault;   // or null
        const char* pszOutcome; // the outcome column
        const char* pszStatus;
        int nPolls;
        int nRepeats;
        bool bWords;
    } const cases[] = {
        {"ok", 3, 0, nullptr, "***** OK! *****", "0", 4, 0, true},
        {"power on", 1, 224, nullptr, "Error power on!", "224", 2, 0, true},
        {"erase", 0, 225, nullptr, "Error chip erase!", "225", 1, 0, true},
        {"write", 0, 226, nullptr, "Error chip write!", "226", 1, 0, true},
        {"chip type", 0, 227, nullptr, "Error chip type!", "227", 1, 0, true},
        {"228", 2, 228, nullptr, "no closing line", "228", 3, 0, true},
        {"255", 0, 255, nullptr, "no closing line", "255", 1, 0, true},
        // The 1001st answer is 0 but ignored; it is still the last status byte.
        {"timeout", 1000, 0, nullptr, "Error Timeout!", "0", 1001, 0, true},
        {"set type", 0, 0, "wrong-ack,cmd=t,count=3", "Error SetType!", "", 0, 2, false},
        {"set data", 0, 0, "wrong-ack,cmd=v,count=3", "Error SetDataKQ!", "", 0, 2, true},
        {"start", 0, 0, "wrong-ack,cmd=p,count=3", "Error ProgrammStart!", "", 0, 2, true},
        {"one repeat", 0, 0, "wrong-ack,cmd=v,count=1", "***** OK! *****", "0", 1, 1, true},
        // Last: the simulator is left mid-programming and refuses what follows.
        {"prog answer", 4, 0, "wrong-ack,cmd=S,after=2,count=3", "Error ProgAnswer!", "1", 2, 2,
         true},
    };
    size_t nRuns = 0;
    RunModal(m_dlg,
             [&]()
             {
                 Connect();
                 for (const auto& c : cases)
                 {
                     SCOPED_TRACE(c.pszName);
                     m_pSim->Pty().ClearFaults();
                     if (c.pszFault)
                         m_pSim->Pty().AddFault(Fault(c.pszFault));
                     m_pSim->Pty().SetScript(1, c.nBusyPolls, c.nOutcome);
                     const std::vector<std::string> row = Press();
                     ASSERT_EQ(row.size(), 27u);
                     EXPECT_EQ(row[COL_TOOL], "dialog");
                     EXPECT_EQ(row[COL_PORT], "COM3");
                     EXPECT_EQ(row[COL_DEVICE], m_pSim->SlavePath());
                     EXPECT_EQ(row[COL_ID], "0A1B 2C3D");
                     EXPECT_EQ(row[COL_CONTROLLER], "AT89S51");
                     EXPECT_EQ(row[COL_VERSION], "Example");
                     EXPECT_EQ(row[COL_CODE], "1234");
                     EXPECT_EQ(row[COL_RELEASE], "4");
                     EXPECT_EQ(row[COL_SCREENS], "2");
                     EXPECT_EQ(row[COL_DATE], "2011-03-05");
                     EXPECT_EQ(row[COL_WORDS], c.bWords ? "C4D2 0503 07DB" : "");
                     EXPECT_EQ(row[COL_OUTCOME], c.pszOutcome);
                     EXPECT_EQ(row[COL_STATUS], c.pszStatus);
                     EXPECT_EQ(row[COL_POLLS], std::to_string(c.nPolls));
                     // On the virtual clock a run lasts its pauses: 100 ms a poll, and the
                     // short quiet looks after replies while the line is out of step.
                     EXPECT_EQ(row[COL_DURATION], std::to_string(m_clock.Now()));
                     EXPECT_GE(std::stoll(row[COL_DURATION]), c.nPolls * 100);
                     EXPECT_LE(std::stoll(row[COL_DURATION]), c.nPolls * 101 + 10);
                     EXPECT_EQ(row[COL_REPEATS], std::to_string(c.nRepeats));
                     EXPECT_EQ(row[COL_RESULT],
                               std::string(c.pszOutcome) == "***** OK! *****" ? "pass" : "fail");
                     EXPECT_EQ(row[COL_RUN_ID].size(), 36u);
                     EXPECT_EQ(row[COL_STATION], ""); // no chipwright.conf
                     EXPECT_EQ(row[COL_ADAPTER], ""); // a pty has no USB serial
                     EXPECT_EQ(row[COL_SCHEMA], "2");

                     // Its start entry: what it was about to send, under the same run id.
                     const std::vector<std::vector<std::string>> started = Rows("started-");
                     ASSERT_EQ(started.size(), ++nRuns);
                     const std::vector<std::string>& entry = started.back();
                     EXPECT_EQ(entry[COL_RUN_ID], row[COL_RUN_ID]);
                     EXPECT_EQ(entry[COL_RESULT], "started");
                     EXPECT_EQ(entry[COL_WORDS], "C4D2 0503 07DB");
                     for (const size_t nColumn : {COL_OUTCOME, COL_STATUS})
                         EXPECT_EQ(entry[nColumn], "");
                     for (const size_t nColumn : {COL_POLLS, COL_DURATION, COL_REPEATS})
                         EXPECT_EQ(entry[nColumn], "0");
                     for (const size_t nColumn : {COL_TOOL, COL_PORT, COL_DEVICE, COL_ID,
                                                  COL_CONTROLLER, COL_VERSION, COL_DATE})
                         EXPECT_EQ(entry[nColumn], row[nColumn]);
                 }
             });
}

TEST_F(RecordRun, RowsFollowTheFormAndTheProgrammerOfThePress)
{
    RunModal(m_dlg,
             [&]()
             {
                 // No programmer yet: a run that reaches nobody still has its row.
                 std::vector<std::string> row = Press();
                 ASSERT_EQ(row.size(), 27u);
                 // Setting the type is the first command of a run, so it is the one that fails
                 // when nobody answers.
                 EXPECT_EQ(row[COL_OUTCOME], "Error SetType!");
                 EXPECT_EQ(row[COL_PORT], "");
                 EXPECT_EQ(row[COL_DEVICE], "");
                 EXPECT_EQ(row[COL_ID], "");

                 Connect();
                 m_pSim->Pty().SetScript(1, 0, 0);
                 m_dlg.m_cbVersion.SetCurSel(1);
                 // SetCurSel moves the selection without a change notification, so the dialog has
                 // to be told to take over the second row of data.txt.
                 ASSERT_TRUE(m_dlg.SelectVersion(1));
                 m_dlg.m_cbController.SetCurSel(4);
                 row = Press();
                 ASSERT_EQ(row.size(), 27u);
                 // The underscore in data.txt stands for a blank in the name.
                 EXPECT_EQ(row[COL_VERSION], "Other Row");
                 EXPECT_EQ(row[COL_CONTROLLER], "AT89S8253");
                 EXPECT_EQ(row[COL_RELEASE], "3");
                 EXPECT_EQ(row[COL_SCREENS], "1");
                 EXPECT_EQ(row[COL_DATE], "1999-12-31");
                 // Here 0007 is code 7 with no top bits for release 3 and one screen, 1F0C is day
                 // 31 and month 12, and 07CF is 1999.
                 EXPECT_EQ(row[COL_WORDS], "0007 1F0C 07CF");

                 // Refused before anything is sent: no run, no row.
                 m_dlg.m_cbController.SendMessage(CB_SETCURSEL, static_cast<WPARAM>(-1));
                 EXPECT_EQ(Press(), std::vector<std::string>{});
                 EXPECT_EQ(ListLines(m_dlg.m_lbStatus),
                           std::vector<std::string>{"Illegal controller type!"});
             });
}

TEST_F(RecordRun, AnUnwritableRecordIsSaidOnceAndTheRunsGoOn)
{
    // A plain file where the record's folder should be.
    m_stateDir.Write("chipwright", "not a folder");
    RunModal(m_dlg,
             [&]()
             {
                 Connect();
                 for (int nRun = 0; nRun < 3; ++nRun)
                 {
                     SCOPED_TRACE(nRun);
                     m_pSim->Pty().SetScript(1, 2, 0);
                     // The log grows over all runs, so each run is counted from here.
                     const size_t nBefore = m_pSim->Requests().size();
                     PressWrite(m_dlg);
                     // The list holds the lines of the latest run alone, and the failed record
                     // adds none to it.
                     EXPECT_EQ(
                         ListLines(m_dlg.m_lbStatus),
                         (std::vector<std::string>{"Start programming...", "***** OK! *****"}));
                     // Three commands (type, data, start) and three polls: two busy and the
                     // outcome.
                     EXPECT_EQ(m_pSim->Requests().size() - nBefore, 6u);
                 }
             });
    // One box for three failed writes. The size is asserted because the next line reads the first
    // call.
    ASSERT_EQ(m_boxes.m_calls.size(), 1u);
    const std::string& strText = m_boxes.m_calls[0].strText;
    EXPECT_NE(strText.find(m_stateDir.Path() + "/chipwright"), std::string::npos) << strText;
    EXPECT_NE(strText.find("Not a directory"), std::string::npos) << strText;
}

// The rows of a session whose record could not be written are kept, and go in with the next
// run once it can, in their order.
TEST_F(RecordRun, RowsThatCouldNotBeWrittenGoInWithTheNextRun)
{
    m_stateDir.Write("chipwright", "not a folder");
    RunModal(m_dlg,
             [&]()
             {
                 Connect();
                 for (int nRun = 0; nRun < 3; ++nRun)
                 {
                     // A different number of busy polls marks each run, so that the polls column,
                     // one higher, shows the order of the rows: 1, 2, 3 and, for the last run, 6.
                     m_pSim->Pty().SetScript(1, nRun, 0);
                     // PressWrite and not Press(), which would demand a new row in the file before
                     // the closing line.
                     PressWrite(m_dlg);
                 }
                 // With the plain file gone, the record's folder can be made.
                 std::filesystem::remove(m_stateDir.Path() + "/chipwright");
                 m_pSim->Pty().SetScript(1, 5, 0);
                 PressWrite(m_dlg);
             });
    EXPECT_EQ(m_boxes.m_calls.size(), 1u);
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 4u);
    const char* const pszPolls[] = {"1", "2", "3", "6"};
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i][COL_POLLS], pszPolls[i]);
}

// The start entry is on the disk before the programmer gets its first command: at the entry's
// sync the line has carried nothing of the run yet, at the row's the whole run.
TEST_F(RecordRun, TheStartEntryIsOnTheDiskBeforeTheFirstCommand)
{
    RunModal(m_dlg,
             [&]()
             {
                 Connect();
                 m_pSim->Pty().SetScript(1, 1, 0);
                 const size_t nBefore = m_pSim->Requests().size();
                 RecordSyncWatch() = {[&] { return m_pSim->Requests(); }, {}};
                 g_pfnRecordSyncHook.store(RecordSyncSeeing);
                 PressWrite(m_dlg);
                 g_pfnRecordSyncHook.store(nullptr);
                 const std::vector<std::vector<std::string>> requestsAtSync =
                     RecordSyncWatch().atSync;
                 RecordSyncWatch() = {};
                 // The start entry's file and folder are new, then the month file and folder.
                 ASSERT_EQ(requestsAtSync.size(), 4u);
                 EXPECT_EQ(requestsAtSync[0].size(), nBefore);
                 EXPECT_EQ(requestsAtSync[1].size(), nBefore);
                 const std::vector<std::string>& atRow = requestsAtSync[2];
                 ASSERT_GT(atRow.size(), nBefore);
                 EXPECT_EQ(atRow[nBefore].rfind("t", 0), 0u) << atRow[nBefore];
             });
    EXPECT_EQ(Rows("started-").size(), 1u);
    EXPECT_EQ(Rows().size(), 1u);
}

// A reader holding both files of the record (flock --shared): each run goes as without it, its
// entries give up their short wait for the lock, the box says so once, and once the reader lets
// go the entries and rows kept go in with the next run, in their order.
TEST_F(RecordRun, AReaderHoldingTheRecordNeverHoldsTheRun)
{
    const std::string strFolder = m_stateDir.Path() + "/chipwright";
    std::filesystem::create_directories(strFolder);
    const std::vector<int> held = HoldRecordFiles(strFolder);
    ASSERT_EQ(held.size(), 2u);
    std::vector<std::string> shown;
    RunModal(m_dlg,
             [&]()
             {
                 Connect();
                 for (int nRun = 0; nRun < 2; ++nRun)
                 {
                     m_pSim->Pty().SetScript(1, nRun, 0);
                     m_clock.Reset();
                     CShownLines lines(m_dlg);
                     PressWrite(m_dlg);
                     shown.push_back(lines.m_lines.empty() ? "" : lines.m_lines.back());
                     // Each entry waited its limit on the clock, in short pauses.
                     EXPECT_EQ(m_clock.Count(RECORD_LOCK_PAUSE_MS),
                               2u * (RUN_RECORD_LOCK_LIMIT_DIALOG_MS / RECORD_LOCK_PAUSE_MS));
                 }
                 for (const int fd : held)
                     close(fd);
                 m_pSim->Pty().SetScript(1, 2, 0);
                 PressWrite(m_dlg);
             });
    EXPECT_EQ(shown, (std::vector<std::string>{"***** OK! *****", "***** OK! *****"}));
    ASSERT_EQ(m_boxes.m_calls.size(), 1u);
    EXPECT_NE(m_boxes.m_calls[0].strText.find("another program holds the file"), std::string::npos)
        << m_boxes.m_calls[0].strText;
    const auto rows = Rows();
    const auto started = Rows("started-");
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(started.size(), 3u);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ(rows[i][COL_POLLS], std::to_string(i + 1));
        EXPECT_EQ(started[i][COL_RUN_ID], rows[i][COL_RUN_ID]);
    }
}

// chipwright.conf's record lines: the folder, and the line's names in every row.
TEST_F(RecordRun, TheRowsSayWhatChipwrightConfSets)
{
    CTempDir share;
    RunModal(m_dlg,
             [&]()
             {
                 Connect();
                 // Beside the simulator's ports.conf; read at each press.
                 std::ofstream(std::string(std::getenv("XDG_CONFIG_HOME")) +
                               "/chipwright/chipwright.conf")
                     << "# the line\nrecord = " << share.Path() << "/line 2\nstation = Bench 7\n"
                     << "operator=\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\nlot = L-0042\nserial = SN 17\n";
                 m_pSim->Pty().SetScript(1, 1, 0);
                 PressWrite(m_dlg);
             });
    EXPECT_TRUE(Rows().empty()); // not in the state folder
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(share.Path() + "/line 2"))
        files.push_back(entry.path().string());
    ASSERT_EQ(files.size(), 2u); // the month's file and its start entries
    std::sort(files.begin(), files.end());
    EXPECT_NE(files[1].find("/started-"), std::string::npos) << files[1];
    std::ifstream in(files[0]);
    std::string strHeader, strRow;
    std::getline(in, strHeader);
    std::getline(in, strRow);
    EXPECT_NE(strRow.find(",pass,Bench 7,\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD,L-0042,SN 17,,2\r"),
              std::string::npos)
        << strRow;
}

TEST_F(RecordRun, InputDuringARunIsDroppedOneRunOneRow)
{
    const INT_PTR nResult = RunModal(
        m_dlg,
        [&]()
        {
            Connect();
            m_pSim->Pty().SetScript(1, 3, 0);
            const size_t nBefore = m_pSim->Requests().size();
            CShownLines lines(m_dlg);
            // A second click on "Write" and Enter, which on the focused button would start a
            // run too, while the first run holds the thread.
            lines.m_fnOnLine = [&](const std::string& strLine)
            {
                if (strLine != "Start programming...")
                    return;
                InputQueueClick(DlgItem(m_dlg, IDC_WRITE));
                InputQueueKey(KEY_RETURN);
            };
            PressWrite(m_dlg);
            // Without this, the start line of the second press below would queue a click and Enter
            // again.
            lines.m_fnOnLine = nullptr;
            // Gives queued input time to start a second run if it had not been dropped; the counts
            // below prove nothing before that.
            RunEventsFor(200);
            EXPECT_EQ(
                std::count(lines.m_lines.begin(), lines.m_lines.end(), "Start programming..."), 1);
            EXPECT_EQ(lines.m_lines.back(), "***** OK! *****");
            EXPECT_EQ(Rows().size(), 1u);
            // Type, data and start, then four polls: one run's worth of requests.
            EXPECT_EQ(m_pSim->Requests().size() - nBefore, 7u);

            // Input after the run is the operator's again.
            m_pSim->Pty().SetScript(1, 0, 0);
            PressWrite(m_dlg);
            RunEventsFor(50);
            EXPECT_EQ(Rows().size(), 2u);
        });
    // Neither the click nor Enter closed the dialog.
    EXPECT_EQ(nResult, RUN_MODAL_LEFT_OPEN);
}

TEST_F(RecordRun, ACloseDuringARunClosesAfterTheClosingLine)
{
    // Outside the callback, because the line recorder ends with it and the checks come after the
    // dialog has closed.
    std::vector<std::string> shown;
    const INT_PTR nResult = RunModal(m_dlg,
                                     [&]()
                                     {
                                         Connect();
                                         m_pSim->Pty().SetScript(1, 3, 0);
                                         CShownLines lines(m_dlg);
                                         lines.m_fnOnLine = [&](const std::string& strLine)
                                         {
                                             if (strLine == "Start programming...")
                                                 InputQueueClose(m_dlg.m_hWnd);
                                         };
                                         PressWrite(m_dlg);
                                         lines.m_fnOnLine = nullptr;
                                         // The run went to its end with the dialog open.
                                         shown = lines.m_lines;
                                         EXPECT_EQ(Rows().size(), 1u);
                                         // The close queued during the run is carried out here.
                                         // Unlike a click or a key it is not dropped, so RunModal
                                         // ends with IDCANCEL.
                                         RunEventsFor(200);
                                     });
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Start programming..."), 1);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "***** OK! *****");
    EXPECT_EQ(nResult, IDCANCEL);
}
