// The station window against simulated programmers, driven by the keyboard alone: a scanner's
// serials into the focused site and on to the next, the refusals, Start by its keys, the panels
// and counters, the retest question, the job locked while units run, and a close that waits.
#include "station/StationDlg.h"

#include "platform/UserFolders.h"
#include "record/RecordReader.h"
#include "tests/app/SimRig.h"
#include "tests/support/DialogTest.h"
#include "tests/support/VirtualClock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace kqplatform;

namespace
{
// Drives the modal station dialog with keystrokes against simulated programmers and checks it from
// both sides: what its controls and its station model show, and which rows the run record holds
// afterwards. The simulated ports go into the rig before the dialog is built, and the typing
// happens in the callback given to RunModal. A keystroke only begins work that goes on while
// events run, so most steps wait with RunUntil before they check. The model changes first and the
// labels follow, which is why the two are often waited for separately. The fixture supplies the
// configuration, the version table and a fresh record folder.
CSimConfig Script(int nBusyPolls, BYTE nOutcome)
{
    CSimConfig config;
    config.m_nBusyPolls = nBusyPolls;
    config.m_nOutcome = nOutcome;
    return config;
}

// Collects the finished units' rows. A folder that does not exist yet counts as no rows, since
// Idle may ask before the first unit has been recorded. A read that stops early just yields fewer
// rows, which the callers' row counts then show.
std::vector<CRecordRow> ReadRows(const std::string& strFolder)
{
    std::vector<CRecordRow> rows;
    std::vector<CRecordSource> sources;
    std::vector<CRecordSkipped> skipped;
    std::string strError;
    if (!std::filesystem::is_directory(strFolder))
        return rows;
    EXPECT_TRUE(FindRecordFiles({strFolder}, sources, skipped, strError)) << strError;
    for (const CRecordSource& source : sources)
    {
        // The record also keeps "started-" files with a row for each unit begun. Counting those
        // too would give 6 rows for 3 units.
        if (source.strPath.find("/runs-") == std::string::npos)
            continue;
        CRecordInput input;
        EXPECT_TRUE(input.Open(source.strPath, true, strError)) << strError;
        CRecordReader reader;
        long long nRead = 0;
        reader.Read(
            input, -1, [&](const CRecordRow& row) { rows.push_back(row); }, nRead, strError);
    }
    return rows;
}

// Runs events in steps of 10 until pred holds: the default of 10000 allows 1000 steps. pred is
// tested before the first step, so a condition already met costs no wait. It is called once more
// for the result, so it must bear being asked again and have no side effects.
template <typename TPred> bool RunUntil(TPred pred, int nMs = 10000)
{
    for (int i = 0; i < nMs / 10 && !pred(); ++i)
        RunEventsFor(10);
    return pred();
}

class StationWindow : public testing::Test
{
protected:
    // The members are built before this body runs, so the temporary folders exist by now. The conf
    // must be written before a test builds its dialog: operator and lot reach the window from
    // here, as "Ann" and "L-7".
    StationWindow()
    {
        std::filesystem::create_directories(UserConfigFolder());
        std::ofstream(UserConfigFile("chipwright.conf"))
            << "operator = Ann\nlot = L-7\nstation = Bench 8\n";
        // No test picks a version, so the units are programmed with the first row, Example: code
        // 1234, release 4, two screens, 5 March 2011.
        m_dir.Write("data.txt", "Example 1234 4 2 5 3 2011\nOther 77 3 1 1 1 2012\n");
        m_options.strRecordFolder = m_record.Path();
        m_options.strStation = "Bench 8";
    }

    // The sites' controls are numbered in equal blocks: the base, plus one step for each site
    // before this one, plus the part's own offset.
    HWND Serial(const CStationDlg& dlg, size_t nSite) const
    {
        return DlgItem(dlg,
                       IDC_S_SITE + IDC_S_SITE_STEP * static_cast<int>(nSite) + IDC_S_SITE_SERIAL);
    }
    std::string SiteText(const CStationDlg& dlg, size_t nSite, int nPart) const
    {
        return DlgItemText(dlg, IDC_S_SITE + IDC_S_SITE_STEP * static_cast<int>(nSite) + nPart);
    }
    // Types a serial as a scanner does, characters then Enter, where the focus is.
    void Scan(const CStationDlg& dlg, const char* pszSerial) const
    {
        InputType(dlg.m_hWnd, pszSerial);
        InputKey(dlg.m_hWnd, KEY_RETURN);
    }
    // A site has its ids once its programmer has answered, so this is the sign that serials and
    // starts can follow. With no sites it is true at once.
    bool Present(CStationDlg& dlg) const
    {
        for (size_t i = 0; i < dlg.Station()->SiteCount(); ++i)
            if (dlg.Station()->Site(i).strIds.empty())
                return false;
        return true;
    }
    // Give nRows as the total after the units just started. Right after a start key nothing may be
    // running yet, and the old total would then be met too early. The files are read only once no
    // unit runs.
    bool Idle(CStationDlg& dlg, size_t nRows) const
    {
        return !dlg.Station()->AnyRunning() && ReadRows(m_record.Path()).size() == nRows;
    }

    // The order matters: m_scope holds a reference to m_clock, so the clock must be built before
    // it and destroyed after it.
    CVirtualClock m_clock;
    CClockScope m_scope{m_clock};
    CSimRig m_rig;
    CManualTimers m_timers;
    CMessageBoxTrap m_boxes;
    CTempWorkDir m_dir;
    CTempDir m_record;
    CStationOptions m_options;
};
} // namespace

TEST_F(StationWindow, AScannersSerialsGoToTheFocusedSiteAndTheUnitsRunOnTheirKeys)
{
    // Outcome 0 is a pass and 226 ends in "Error chip write!". The busy polls differ (2, 1, 3), so
    // the units need not finish in the order of their sites.
    ASSERT_TRUE(m_rig.Add(3, Script(2, 0)));
    ASSERT_TRUE(m_rig.Add(4, Script(1, 226)));
    ASSERT_TRUE(m_rig.Add(5, Script(3, 0)));
    CStationDlg dlg({3, 4, 5}, m_options, "");
    RunModal(dlg,
             [&]()
             {
                 // A failed ASSERT leaves only this lambda, not the test: the checks after
                 // RunModal still run.
                 ASSERT_TRUE(RunUntil([&]() { return Present(dlg); }));
                 EXPECT_TRUE(
                     RunUntil([&]() { return SiteText(dlg, 2, IDC_S_SITE_STATE) == "ready"; }));
                 EXPECT_EQ(SiteText(dlg, 0, IDC_S_SITE_FRAME), "Site 1: COM3");
                 EXPECT_EQ(SiteText(dlg, 0, IDC_S_SITE_PROGRAMMER), "Programmer 0100 0001");
                 EXPECT_EQ(DlgItemText(dlg, IDC_S_OPERATOR), "Ann");
                 EXPECT_EQ(DlgItemText(dlg, IDC_S_LOT_COUNTS),
                           "Lot L-7: 0 passed, 0 failed\nFirst-pass yield none yet");
                 // The first site's box has the focus; each scan moves it on.
                 EXPECT_EQ(GetFocus(), Serial(dlg, 0));
                 Scan(dlg, "SN-1");
                 EXPECT_EQ(GetFocus(), Serial(dlg, 1));
                 // The box is emptied after a scan, so the site's next serial does not append to
                 // this one.
                 EXPECT_EQ(WindowText(Serial(dlg, 0)), "");
                 // Scanned twice: refused at once, and the focus stays for the right serial.
                 Scan(dlg, "SN-1");
                 EXPECT_EQ(GetFocus(), Serial(dlg, 1));
                 EXPECT_EQ(SiteText(dlg, 1, IDC_S_SITE_LINE),
                           "Refused: serial number SN-1 is already given to COM3");
                 Scan(dlg, "SN-2");
                 Scan(dlg, "SN-3");
                 // After the last site the focus wraps round to the first.
                 EXPECT_EQ(GetFocus(), Serial(dlg, 0));
                 ASSERT_TRUE(RunUntil(
                     [&]()
                     {
                         for (size_t i = 0; i < 3; ++i)
                             if (dlg.Station()->Site(i).eSerial != SERIAL_TAKEN)
                                 return false;
                         return true;
                     }));
                 // The window shows each change once its message has come.
                 EXPECT_TRUE(RunUntil(
                     [&]() { return SiteText(dlg, 1, IDC_S_SITE_LINE) == "Unit ready to start"; }));
                 EXPECT_EQ(SiteText(dlg, 1, IDC_S_SITE_UNIT), "Serial SN-2");
                 // Start all ready by its key.
                 InputAltKey(dlg.m_hWnd, 'a');
                 // Three rows prove the units are recorded, not that the window has shown it, so
                 // the labels get a wait of their own.
                 ASSERT_TRUE(RunUntil([&]() { return Idle(dlg, 3); }));
                 ASSERT_TRUE(RunUntil(
                     [&]()
                     {
                         return SiteText(dlg, 0, IDC_S_SITE_STATE) == "PASS" &&
                                SiteText(dlg, 1, IDC_S_SITE_STATE) == "FAIL" &&
                                SiteText(dlg, 2, IDC_S_SITE_STATE) == "PASS";
                     }));
                 EXPECT_EQ(SiteText(dlg, 0, IDC_S_SITE_STATE), "PASS");
                 EXPECT_EQ(SiteText(dlg, 0, IDC_S_SITE_LINE), "***** OK! *****");
                 EXPECT_EQ(SiteText(dlg, 1, IDC_S_SITE_STATE), "FAIL");
                 EXPECT_EQ(SiteText(dlg, 1, IDC_S_SITE_LINE), "Error chip write!");
                 // 2 of 3 first runs passed: 66.7 %. The lot and the session agree because the lot
                 // has not changed since the window opened.
                 EXPECT_EQ(DlgItemText(dlg, IDC_S_LOT_COUNTS),
                           "Lot L-7: 2 passed, 1 failed\nFirst-pass yield 66.7 %");
                 EXPECT_EQ(DlgItemText(dlg, IDC_S_SESSION_COUNTS),
                           "Since the window opened: 2 passed, 1 failed\nFirst-pass yield 66.7 %");

                 // Tab past the sites and Enter on Start all ready: only the site with a new
                 // serial starts.
                 Scan(dlg, "SN-4");
                 ASSERT_TRUE(RunUntil([&]() { return dlg.Station()->Site(0).bArmed; }));
                 // The scan moved the focus on, so it is put back to count the four tabs from a
                 // known box.
                 SetFocus(Serial(dlg, 0));
                 for (int i = 0; i < 4; ++i)
                     InputKey(dlg.m_hWnd, KEY_TAB);
                 EXPECT_EQ(GetFocus(), DlgItem(dlg, IDC_S_START_ALL));
                 InputKey(dlg.m_hWnd, KEY_RETURN);
                 // Sites 2 and 3 still show their last units, but a serial is run only once, so
                 // just one row may be added.
                 ASSERT_TRUE(RunUntil([&]() { return Idle(dlg, 4); }));
             });
    const std::vector<CRecordRow> rows = ReadRows(m_record.Path());
    ASSERT_EQ(rows.size(), 4u);
    // The sites ran side by side, so rows are matched by serial and not by position. SN-1 and SN-4
    // both belong to COM3.
    for (const CRecordRow& row : rows)
    {
        const std::string strSerial = row[COLUMN_SERIAL];
        const std::string strPort = strSerial == "SN-2"   ? "COM4"
                                    : strSerial == "SN-3" ? "COM5"
                                                          : "COM3";
        EXPECT_EQ(row[COLUMN_PORT], strPort) << strSerial;
        EXPECT_EQ(row[COLUMN_RESULT], strSerial == "SN-2" ? "fail" : "pass") << strSerial;
        EXPECT_EQ(row[COLUMN_OPERATOR], "Ann");
        EXPECT_EQ(row[COLUMN_LOT], "L-7");
        EXPECT_EQ(row[COLUMN_STATION], "Bench 8");
        EXPECT_EQ(row[COLUMN_VERSION], "Example");
        // 1234 is 04D2, and with the top two bits set C4D2; 0503 is day 5 and month 3; 07DB is
        // 2011.
        EXPECT_EQ(row[COLUMN_WORDS], "C4D2 0503 07DB");
    }
}

TEST_F(StationWindow, ASerialThatPassedIsRunAgainOnlyAsARetestTheOperatorConfirms)
{
    // With a single site the focus has nowhere else to go, so every scan lands in the same box.
    ASSERT_TRUE(m_rig.Add(3, Script(1, 0)));
    CStationDlg dlg({3}, m_options, "");
    RunModal(dlg,
             [&]()
             {
                 ASSERT_TRUE(RunUntil([&]() { return Present(dlg); }));
                 Scan(dlg, "R-1");
                 ASSERT_TRUE(RunUntil([&]() { return dlg.Station()->Site(0).bArmed; }));
                 InputAltKey(dlg.m_hWnd, 's');
                 ASSERT_TRUE(RunUntil([&]() { return Idle(dlg, 1); }));

                 // The answer must be set before the scan. This window saw the pass itself, so the
                 // question comes up within the scan and the call count is checked without
                 // waiting.
                 m_boxes.m_nAnswer = IDNO;
                 Scan(dlg, "R-1");
                 ASSERT_EQ(m_boxes.m_calls.size(), 1u);
                 EXPECT_NE(m_boxes.m_calls[0].strText.find("R-1 has passed before"),
                           std::string::npos);
                 EXPECT_FALSE(dlg.Station()->Site(0).bArmed);
                 m_boxes.m_nAnswer = IDYES;
                 Scan(dlg, "R-1");
                 ASSERT_TRUE(RunUntil([&]() { return dlg.Station()->Site(0).bArmed; }));
                 EXPECT_TRUE(RunUntil(
                     [&]() { return SiteText(dlg, 0, IDC_S_SITE_UNIT) == "Serial R-1 (retest)"; }));
                 InputAltKey(dlg.m_hWnd, 's');
                 ASSERT_TRUE(RunUntil([&]() { return Idle(dlg, 2); }));
             });
    const std::vector<CRecordRow> rows = ReadRows(m_record.Path());
    ASSERT_EQ(rows.size(), 2u);
    // The tool column tells the two runs apart, in the order they were made.
    EXPECT_EQ(rows[0][COLUMN_TOOL] + " " + rows[1][COLUMN_TOOL], "station station-retest");

    // A window opened later finds the pass in the record, and asks as well.
    m_boxes.m_calls.clear();
    m_boxes.m_nAnswer = IDNO;
    CStationDlg next({3}, m_options, "");
    RunModal(next,
             [&]()
             {
                 ASSERT_TRUE(RunUntil([&]() { return Present(next); }));
                 Scan(next, "R-1");
                 // Here the pass is known only from the record's files, and looking through them
                 // takes a while, so the question has to be waited for.
                 ASSERT_TRUE(RunUntil([&]() { return m_boxes.m_calls.size() == 1; }));
                 EXPECT_EQ(SiteText(next, 0, IDC_S_SITE_LINE),
                           "Refused: serial number R-1 has passed before");
             });
}

TEST_F(StationWindow, TheJobIsLockedWhileUnitsRunAndACloseWaitsForThem)
{
    // The busy count is far more than the test will poll. The delay on each status answer keeps
    // the unit from running through its polls to a timeout before the close is tried.
    CSimConfig slow = Script(1000000, 0);
    slow.m_faults.push_back(ParseFault("delay=30,cmd=S"));
    ASSERT_TRUE(m_rig.Add(3, slow));
    CStationDlg dlg({3}, m_options, "");
    const INT_PTR nResult =
        RunModal(dlg,
                 [&]()
                 {
                     ASSERT_TRUE(RunUntil([&]() { return Present(dlg); }));
                     // Checked before the start, so that the disabled fields below are shown to
                     // come from the running unit.
                     EXPECT_TRUE(IsWindowEnabled(DlgItem(dlg, IDC_S_CODE)));
                     Scan(dlg, "L-1");
                     ASSERT_TRUE(RunUntil([&]() { return dlg.Station()->Site(0).bArmed; }));
                     InputAltKey(dlg.m_hWnd, 's');
                     // More than two polls show that the unit is well into programming, not merely
                     // accepted.
                     ASSERT_TRUE(RunUntil([&]() { return dlg.Station()->Site(0).nPolls > 2; }));
                     EXPECT_TRUE(RunUntil(
                         [&]() { return SiteText(dlg, 0, IDC_S_SITE_STATE) == "programming"; }));
                     for (const int nID : {IDC_S_VERSION, IDC_S_CONTROLLER, IDC_S_CODE, IDC_S_DATE,
                                           IDC_S_OPERATOR, IDC_S_LOT})
                         EXPECT_FALSE(IsWindowEnabled(DlgItem(dlg, nID))) << nID;

                     // Refused: the window stays and the unit runs on.
                     m_boxes.m_nAnswer = IDNO;
                     InputKey(dlg.m_hWnd, KEY_ESCAPE);
                     ASSERT_EQ(m_boxes.m_calls.size(), 1u);
                     EXPECT_TRUE(IsWindowVisible(dlg.m_hWnd));
                     // Confirmed: it waits for the unit, then goes.
                     m_boxes.m_nAnswer = IDYES;
                     InputKey(dlg.m_hWnd, KEY_ESCAPE);
                     // Gives the window time to close wrongly: a confirmed close must not cut off
                     // the unit.
                     RunEventsFor(200);
                     EXPECT_TRUE(IsWindowVisible(dlg.m_hWnd));
                     EXPECT_TRUE(dlg.Station()->AnyRunning());
                     // The programmer is pulled: the unit ends, and so does the window.
                     m_rig.Remove(3);
                     RunUntil([&]() { return !IsWindowVisible(dlg.m_hWnd); });
                 });
    EXPECT_EQ(nResult, IDCANCEL);
    const std::vector<CRecordRow> rows = ReadRows(m_record.Path());
    // A unit whose programmer was pulled still leaves its one row, as a fail.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][COLUMN_SERIAL], "L-1");
    EXPECT_EQ(rows[0][COLUMN_RESULT], "fail");
}

TEST_F(StationWindow, WithoutSitesTheWindowSaysHowToNameThem)
{
    CStationDlg dlg({}, m_options, "");
    RunModal(dlg,
             [&]()
             {
                 EXPECT_NE(DlgItemText(dlg, IDC_S_NOTE).find("sites = COM3, COM4"),
                           std::string::npos);
                 // The first site's controls exist even with no sites; they are only hidden.
                 EXPECT_FALSE(IsWindowVisible(DlgItem(dlg, IDC_S_SITE + IDC_S_SITE_SERIAL)));
                 // The keys do nothing harmful without a site.
                 InputAltKey(dlg.m_hWnd, 'a');
                 InputAltKey(dlg.m_hWnd, 's');
                 InputKey(dlg.m_hWnd, KEY_RETURN);
                 EXPECT_TRUE(IsWindowVisible(dlg.m_hWnd));
             });
    // An empty record and a missing folder both read as no rows, so this holds whether or not the
    // window created files.
    EXPECT_TRUE(ReadRows(m_record.Path()).empty());
}
