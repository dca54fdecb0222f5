// The station's model against simulated programmers on ptys: the dialog's frames, every kind of
// end, sites that fail beside others, the serial rules, the job's lock, counters and the record.
#include "station/Station.h"
#include "station/SerialLookup.h"
#include "station/StationSettings.h"

#include "platform/UserFolders.h"
#include "record/RecordReader.h"
#include "table/Version.h"
#include "tests/app/SimRig.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace kqplatform;

namespace
{
CSimConfig Script(int nBusyPolls, BYTE nOutcome)
{
    CSimConfig config;
    config.m_nBusyPolls = nBusyPolls;
    config.m_nOutcome = nOutcome;
    return config;
}

// AT89S52, code 1234, release 4, two screens, 2011-03-05: the CLI tests' unit.
CStationJob TestJob(const std::string& strLot = "L-1")
{
    CStationJob job;
    job.strVersion = "Example";
    job.nType = 2;
    job.nCode = 1234;
    job.nRelease = 4;
    job.nScreens = 2;
    job.nYear = 2011;
    job.nMonth = 3;
    job.nDay = 5;
    job.strOperator = "Ann";
    job.strLot = strLot;
    return job;
}

// Every readable row of the record's files of one kind ("runs-" or "started-").
std::vector<CRecordRow> ReadRows(const std::string& strFolder, const std::string& strPrefix)
{
    std::vector<CRecordRow> rows;
    std::vector<CRecordSource> sources;
    std::vector<CRecordSkipped> skipped;
    std::string strError;
    if (CRecordInput::EntryKind(strFolder) == ENTRY_ABSENT)
        return rows;
    EXPECT_TRUE(FindRecordFiles({strFolder}, sources, skipped, strError)) << strError;
    for (const CRecordSource& source : sources)
    {
        const size_t nSlash = source.strPath.find_last_of('/');
        if (source.strPath.compare(nSlash + 1, strPrefix.size(), strPrefix) != 0)
            continue;
        CRecordInput input;
        EXPECT_TRUE(input.Open(source.strPath, true, strError)) << strError;
        CRecordReader reader;
        long long nRead = 0;
        EXPECT_TRUE(reader.Read(
            input, -1, [&](const CRecordRow& row) { rows.push_back(row); }, nRead, strError))
            << strError;
        EXPECT_EQ(reader.UnreadableTotal(), 0);
    }
    return rows;
}

// Offers the serial and waits for the site's lookup: what came of it.
ESerialVerdict Offer(CStation& station, size_t nSite, const std::string& strSerial,
                     bool bRetest = false)
{
    std::string strWhy;
    const ESerialVerdict eAtOnce = station.OfferSerial(nSite, strSerial, bRetest, strWhy);
    if (eAtOnce != SERIAL_CHECKING)
        return eAtOnce;
    station.Settle();
    return station.Site(nSite).eSerial;
}

// Counts the window's notifications, from whichever thread makes them.
void CountChange(void* pContext)
{
    ++*static_cast<std::atomic<int>*>(pContext);
}

class StationTest : public testing::Test
{
protected:
    // The station of the ports, with the test's job, each site looked at once.
    std::unique_ptr<CStation> Open(const std::vector<int>& ports, bool bScanStarts = false)
    {
        CStationOptions options;
        options.strRecordFolder = m_record.Path();
        options.strStation = "Bench 8";
        options.bScanStarts = bScanStarts;
        std::unique_ptr<CStation> pStation(new CStation(ports, options, &CountChange, &m_nChanges));
        std::string strError;
        EXPECT_TRUE(pStation->SetJob(TestJob(), strError)) << strError;
        pStation->CheckPresence();
        pStation->Settle();
        return pStation;
    }

    // Gives the site its serial and runs its unit to the end.
    void RunUnit(CStation& station, size_t nSite, const std::string& strSerial)
    {
        ASSERT_EQ(Offer(station, nSite, strSerial), SERIAL_TAKEN)
            << station.Site(nSite).strSerialWhy;
        std::string strWhy;
        ASSERT_TRUE(station.Start(nSite, strWhy)) << strWhy;
        station.Settle();
    }

    std::vector<CRecordRow> Rows() const { return ReadRows(m_record.Path(), "runs-"); }
    std::vector<CRecordRow> Starts() const { return ReadRows(m_record.Path(), "started-"); }

    CVirtualClock m_clock;
    CClockScope m_scope{m_clock};
    CSimRig m_rig;
    CTempDir m_record;
    std::atomic<int> m_nChanges{0};
};

TEST_F(StationTest, SendsTheDialogsFramesAndRecordsTheUnitAsTheCliDoes)
{
    CSimLine* pSim = m_rig.Add(3);
    ASSERT_TRUE(pSim);
    auto pStation = Open({3});
    CSiteView view = pStation->Site(0);
    EXPECT_EQ(view.eState, SITE_READY);
    EXPECT_EQ(view.strIds, "0100 0001");

    RunUnit(*pStation, 0, "  SN-0001 ");
    view = pStation->Site(0);
    EXPECT_EQ(view.eState, SITE_PASSED);
    EXPECT_EQ(view.strLine, "***** OK! *****");
    EXPECT_EQ(view.strSerial, "SN-0001");
    EXPECT_EQ(view.nPolls, 4);
    EXPECT_FALSE(view.bArmed);
    // The presence check, the identify again before the unit, then the dialog's words and frames
    // (no read-back), on the 100 ms grid of the clock the tests replace.
    EXPECT_EQ(pSim->Requests(), (std::vector<std::string>{"I", "I", "t02", "vC4D2050307DB", "p",
                                                          "S", "S", "S", "S"}));
    const CDataWords words = StationWords(TestJob());
    const CDataWords dialog = BuildDataWords(1234, TRUE, TRUE, 5, 3, 2011);
    EXPECT_EQ(words.w1, dialog.w1);
    EXPECT_EQ(words.w2, dialog.w2);
    EXPECT_EQ(words.w3, dialog.w3);
    EXPECT_GE(m_clock.Now(), 400u);
    EXPECT_GT(m_nChanges.load(), 4);

    const std::vector<CRecordRow> rows = Rows();
    const std::vector<CRecordRow> starts = Starts();
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(starts.size(), 1u);
    const CRecordRow& row = rows[0];
    const std::pair<ERecordColumn, const char*> fields[] = {
        {COLUMN_TOOL, "station"},
        {COLUMN_PORT, "COM3"},
        {COLUMN_PROGRAMMER_ID, "0100 0001"},
        {COLUMN_CONTROLLER, "AT89S52"},
        {COLUMN_VERSION, "Example"},
        {COLUMN_CODE, "1234"},
        {COLUMN_RELEASE, "4"},
        {COLUMN_SCREENS, "2"},
        {COLUMN_DATE, "2011-03-05"},
        {COLUMN_WORDS, "C4D2 0503 07DB"},
        {COLUMN_OUTCOME, "***** OK! *****"},
        {COLUMN_STATUS, "0"},
        {COLUMN_POLLS, "4"},
        {COLUMN_RESULT, "pass"},
        {COLUMN_STATION, "Bench 8"},
        {COLUMN_OPERATOR, "Ann"},
        {COLUMN_LOT, "L-1"},
        {COLUMN_SERIAL, "SN-0001"},
    };
    for (const auto& field : fields)
        EXPECT_EQ(row[field.first], field.second) << RecordColumnName(field.first);
    EXPECT_EQ(row[COLUMN_DEVICE], pSim->SlavePath());
    // A pty has no adapter: the column is there, empty.
    EXPECT_EQ(row[COLUMN_ADAPTER_SERIAL], "");
    EXPECT_EQ(starts[0][COLUMN_RUN_ID], row[COLUMN_RUN_ID]);
    EXPECT_EQ(starts[0][COLUMN_SERIAL], "SN-0001");
    EXPECT_EQ(starts[0][COLUMN_WORDS], "C4D2 0503 07DB");
}

TEST_F(StationTest, EveryEndGivesItsStateLineAndOneRow)
{
    const struct
    {
        int nBusyPolls;
        BYTE nOutcome;
        ESiteState eState;
        const char* pszLine;
        const char* pszResult;
    } cases[] = {
        {0, 0, SITE_PASSED, "***** OK! *****", "pass"},
        {2, 224, SITE_FAILED, "Error power on!", "fail"},
        {0, 226, SITE_FAILED, "Error chip write!", "fail"},
        {0, 227, SITE_FAILED, "Error chip type!", "fail"},
        // No closing line: the unit's state is not known.
        {1, 228, SITE_UNFINISHED, "no closing line", "fail"},
        {2000, 0, SITE_FAILED, "Error Timeout!", "fail"},
    };
    int nSerial = 0;
    for (const auto& c : cases)
    {
        m_rig.Add(3, Script(c.nBusyPolls, c.nOutcome));
        auto pStation = Open({3});
        const std::string strSerial = "U" + std::to_string(++nSerial);
        RunUnit(*pStation, 0, strSerial);
        const CSiteView view = pStation->Site(0);
        EXPECT_EQ(view.eState, c.eState) << c.pszLine;
        EXPECT_EQ(view.strLine, c.pszLine);
        const std::vector<CRecordRow> rows = Rows();
        ASSERT_EQ(rows.size(), static_cast<size_t>(nSerial)) << c.pszLine;
        size_t nMine = 0;
        for (const CRecordRow& row : rows)
            if (row[COLUMN_SERIAL] == strSerial)
            {
                ++nMine;
                EXPECT_EQ(row[COLUMN_OUTCOME], c.pszLine);
                EXPECT_EQ(row[COLUMN_RESULT], c.pszResult);
            }
        EXPECT_EQ(nMine, 1u) << c.pszLine;
    }
}

TEST_F(StationTest, SitesThatArePulledOrAnswerGarbageNeitherStopNorSpoilTheOthers)
{
    CSimConfig pulled = Script(6, 0);
    // The line goes away at the third status poll, as a pulled cable would.
    pulled.m_faults.push_back(ParseFault("go-away,cmd=S,after=2"));
    CSimConfig garbage = Script(3, 0);
    // Every status reply after the first is garbage: never an OK.
    garbage.m_faults.push_back(ParseFault("wrong-ack=0x41,cmd=S,after=1"));
    ASSERT_TRUE(m_rig.Add(3, Script(3, 0)));
    ASSERT_TRUE(m_rig.Add(4, pulled));
    ASSERT_TRUE(m_rig.Add(5, garbage));
    ASSERT_TRUE(m_rig.Add(6, Script(1, 226)));
    auto pStation = Open({3, 4, 5, 6});
    for (size_t i = 0; i < 4; ++i)
    {
        std::string strWhy;
        ASSERT_EQ(Offer(*pStation, i, "S" + std::to_string(i)), SERIAL_TAKEN) << strWhy;
    }
    EXPECT_EQ(pStation->StartAllReady(), 4u);
    pStation->Settle();

    EXPECT_EQ(pStation->Site(0).eState, SITE_PASSED);
    EXPECT_EQ(pStation->Site(1).eState, SITE_FAILED);
    EXPECT_EQ(pStation->Site(1).strLine, "Error ProgAnswer!");
    EXPECT_EQ(pStation->Site(2).eState, SITE_FAILED);
    EXPECT_EQ(pStation->Site(2).strLine, "Error ProgAnswer!");
    EXPECT_EQ(pStation->Site(3).eState, SITE_FAILED);
    EXPECT_EQ(pStation->Site(3).strLine, "Error chip write!");
    const std::vector<CRecordRow> rows = Rows();
    ASSERT_EQ(rows.size(), 4u);
    int nPassed = 0;
    for (const CRecordRow& row : rows)
    {
        nPassed += row[COLUMN_RESULT] == "pass";
        EXPECT_EQ(row[COLUMN_RESULT] == "pass", row[COLUMN_SERIAL] == "S0") << row[COLUMN_SERIAL];
    }
    EXPECT_EQ(nPassed, 1);
    EXPECT_EQ(Starts().size(), 4u);

    // The pulled one says so at the next look; the others stay as they are.
    m_rig.Remove(4);
    pStation->CheckPresence();
    pStation->Settle();
    EXPECT_EQ(pStation->Site(1).eState, SITE_FAILED);
    EXPECT_EQ(pStation->Site(1).strIds, "");
    std::string strWhy;
    ASSERT_EQ(Offer(*pStation, 1, "S1"), SERIAL_TAKEN) << strWhy;
    EXPECT_EQ(pStation->Site(1).eState, SITE_NO_PROGRAMMER);
    EXPECT_FALSE(pStation->Start(1, strWhy));
    EXPECT_EQ(strWhy, "COM4: no programmer");
    EXPECT_EQ(pStation->Site(0).strIds, "0100 0001");
}

TEST_F(StationTest, SerialRules)
{
    ASSERT_TRUE(m_rig.Add(3));
    ASSERT_TRUE(m_rig.Add(4));
    auto pStation = Open({3, 4});
    std::string strWhy;
    EXPECT_EQ(Offer(*pStation, 0, " \t"), SERIAL_EMPTY);
    EXPECT_FALSE(pStation->Start(0, strWhy));
    EXPECT_EQ(strWhy, "COM3: scan the unit's serial number first");

    // One serial, two sites: the second is refused while the first holds it, also while the
    // record is still being looked through for the first.
    EXPECT_EQ(pStation->OfferSerial(0, "A-1", false, strWhy), SERIAL_CHECKING);
    EXPECT_EQ(pStation->OfferSerial(1, "A-1", false, strWhy), SERIAL_IN_OTHER_SITE);
    EXPECT_EQ(strWhy, "serial number A-1 is already given to COM3");
    pStation->Settle();
    EXPECT_EQ(pStation->Site(0).eSerial, SERIAL_TAKEN);
    EXPECT_EQ(Offer(*pStation, 1, "A-1"), SERIAL_IN_OTHER_SITE);
    // The site itself may take it again (the scanner's second read), or another.
    EXPECT_EQ(Offer(*pStation, 0, "A-1"), SERIAL_TAKEN);
    ASSERT_TRUE(pStation->Start(0, strWhy)) << strWhy;
    pStation->Settle();
    // A serial is run once: the next unit needs its own.
    EXPECT_FALSE(pStation->Start(0, strWhy));

    // Passed now: refused anywhere unless the operator confirms a retest.
    EXPECT_EQ(pStation->OfferSerial(1, "A-1", false, strWhy), SERIAL_PASSED_BEFORE);
    EXPECT_EQ(strWhy, "serial number A-1 has passed before");
    EXPECT_EQ(Offer(*pStation, 0, "A-1"), SERIAL_PASSED_BEFORE);
    EXPECT_EQ(Offer(*pStation, 1, "A-1", true), SERIAL_TAKEN);
    EXPECT_TRUE(pStation->Site(1).bRetest);
    ASSERT_TRUE(pStation->Start(1, strWhy)) << strWhy;
    pStation->Settle();
    const std::vector<CRecordRow> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    int nRetests = 0;
    for (const CRecordRow& row : rows)
        nRetests += row[COLUMN_TOOL] == "station-retest";
    EXPECT_EQ(nRetests, 1);

    // A serial that failed may be run again, without a retest.
    m_rig.Add(3, Script(0, 226));
    RunUnit(*pStation, 0, "B-2");
    EXPECT_EQ(pStation->Site(0).eState, SITE_FAILED);
    EXPECT_EQ(Offer(*pStation, 1, "B-2"), SERIAL_TAKEN) << strWhy;
    EXPECT_FALSE(pStation->Site(1).bRetest);

    // A later station reads what passed from the record alone.
    pStation.reset();
    auto pNext = Open({3});
    EXPECT_EQ(Offer(*pNext, 0, "A-1"), SERIAL_PASSED_BEFORE);
    EXPECT_EQ(pNext->Site(0).strSerialWhy, "serial number A-1 has passed before");
    EXPECT_FALSE(pNext->Start(0, strWhy));
    EXPECT_EQ(Offer(*pNext, 0, "A-1", true), SERIAL_TAKEN);
    EXPECT_TRUE(pNext->Site(0).bRetest);
    bool bPassed = false;
    EXPECT_TRUE(SerialPassedInRecord(m_record.Path(), "B-2", bPassed, strWhy));
    EXPECT_FALSE(bPassed);
    EXPECT_TRUE(SerialPassedInRecord(m_record.Path() + "/none", "A-1", bPassed, strWhy));
    EXPECT_FALSE(bPassed);
}

TEST_F(StationTest, ARecordThatCannotBeReadLeavesTheSerialUnchecked)
{
    ASSERT_TRUE(m_rig.Add(3));
    // No regular file: the reader refuses it, so whether a serial passed is not known.
    const std::string strFifo = m_record.Path() + "/fifo";
    ASSERT_EQ(mkfifo(strFifo.c_str(), 0600), 0);
    CStationOptions options;
    options.strRecordFolder = strFifo;
    CStation station({3}, options);
    std::string strError;
    ASSERT_TRUE(station.SetJob(TestJob(), strError));
    station.CheckPresence();
    EXPECT_EQ(Offer(station, 0, "H-1"), SERIAL_UNCHECKED);
    EXPECT_NE(station.Site(0).strSerialWhy.find("the run record cannot be read"),
              std::string::npos);
    EXPECT_FALSE(station.Start(0, strError));
}

TEST_F(StationTest, TheJobIsLockedWhileASiteRunsAndANewLotStartsItsCounters)
{
    ASSERT_TRUE(m_rig.Add(3, Script(300, 0)));
    auto pStation = Open({3});
    std::string strWhy;
    ASSERT_EQ(Offer(*pStation, 0, "C-1"), SERIAL_TAKEN);
    ASSERT_TRUE(pStation->Start(0, strWhy));
    EXPECT_TRUE(pStation->AnyRunning());
    EXPECT_FALSE(pStation->SetJob(TestJob("L-2"), strWhy));
    EXPECT_EQ(strWhy, "the job is locked while units are programmed");
    EXPECT_EQ(Offer(*pStation, 0, "C-2"), SERIAL_SITE_BUSY);
    EXPECT_FALSE(pStation->Start(0, strWhy));
    pStation->Settle();
    EXPECT_FALSE(pStation->AnyRunning());
    EXPECT_EQ(pStation->Job().strLot, "L-1");

    CStationJob bad = TestJob();
    bad.nCode = 16384;
    EXPECT_FALSE(pStation->SetJob(bad, strWhy));
    bad = TestJob();
    bad.nMonth = 2;
    bad.nDay = 30;
    EXPECT_FALSE(pStation->SetJob(bad, strWhy));
    EXPECT_EQ(strWhy, "the date is not a date");

    // Lot L-1: C-1 passed; D-1 fails, then passes; a retest of C-1 counts no first run.
    m_rig.Add(3, Script(0, 226));
    RunUnit(*pStation, 0, "D-1");
    m_rig.Add(3, Script(0, 0));
    RunUnit(*pStation, 0, "D-1");
    ASSERT_EQ(Offer(*pStation, 0, "C-1", true), SERIAL_TAKEN);
    ASSERT_TRUE(pStation->Start(0, strWhy));
    pStation->Settle();
    CStationCounts lot = pStation->LotCounts();
    EXPECT_EQ(lot.nPassed, 3);
    EXPECT_EQ(lot.nFailed, 1);
    EXPECT_EQ(lot.nFirstRuns, 2);
    EXPECT_EQ(lot.nFirstPassed, 1);
    EXPECT_DOUBLE_EQ(lot.FirstPassYield(), 50.0);

    // The same lot again keeps the counters; a new one starts its own, the session's go on.
    ASSERT_TRUE(pStation->SetJob(TestJob("L-1"), strWhy));
    EXPECT_EQ(pStation->LotCounts().nPassed, 3);
    ASSERT_TRUE(pStation->SetJob(TestJob("L-2"), strWhy));
    lot = pStation->LotCounts();
    EXPECT_EQ(lot.nPassed + lot.nFailed, 0);
    EXPECT_LT(lot.FirstPassYield(), 0.0);
    RunUnit(*pStation, 0, "E-1");
    EXPECT_EQ(pStation->LotCounts().nPassed, 1);
    const CStationCounts session = pStation->SessionCounts();
    EXPECT_EQ(session.nPassed, 4);
    EXPECT_EQ(session.nFailed, 1);
    EXPECT_EQ(session.nFirstRuns, 3);
    EXPECT_EQ(Rows().back()[COLUMN_LOT], "L-2");
}

TEST_F(StationTest, AScanStartsItsSiteWhenTheConfSaysSo)
{
    CSimLine* pSim = m_rig.Add(3);
    ASSERT_TRUE(pSim);
    auto pStation = Open({3}, true);
    std::string strWhy;
    ASSERT_EQ(Offer(*pStation, 0, "F-1"), SERIAL_TAKEN);
    pStation->Settle();
    EXPECT_EQ(pStation->Site(0).eState, SITE_PASSED);
    EXPECT_EQ(Rows().size(), 1u);
}

// Start pressed before the record was looked through: the unit runs once its serial is taken,
// and a serial refused by the lookup runs nothing.
TEST_F(StationTest, AStartWhileTheSerialIsCheckedRunsOnceItIsTaken)
{
    ASSERT_TRUE(m_rig.Add(3));
    auto pStation = Open({3});
    std::string strWhy;
    ASSERT_EQ(Offer(*pStation, 0, "H-1"), SERIAL_TAKEN);
    ASSERT_TRUE(pStation->Start(0, strWhy)) << strWhy;
    pStation->Settle();
    ASSERT_EQ(pStation->Site(0).eState, SITE_PASSED);

    ASSERT_EQ(pStation->OfferSerial(0, "H-2", false, strWhy), SERIAL_CHECKING);
    EXPECT_TRUE(pStation->Start(0, strWhy)) << strWhy;
    pStation->Settle();
    EXPECT_EQ(pStation->Site(0).eState, SITE_PASSED);
    EXPECT_EQ(pStation->Site(0).strSerial, "H-2");

    // A station opened again finds H-1's pass in the record: refused, and the start asked
    // meanwhile runs nothing.
    pStation.reset();
    pStation = Open({3});
    ASSERT_EQ(pStation->OfferSerial(0, "H-1", false, strWhy), SERIAL_CHECKING);
    // A lookup that is done already refuses the start at once.
    const bool bStarted = pStation->Start(0, strWhy);
    EXPECT_TRUE(bStarted || strWhy == "COM3: scan the unit's serial number first") << strWhy;
    pStation->Settle();
    EXPECT_EQ(pStation->Site(0).eSerial, SERIAL_PASSED_BEFORE);
    EXPECT_EQ(pStation->Site(0).eState, SITE_READY);
    EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(StationTest, AClosedStationLetsItsRunningUnitsFinish)
{
    ASSERT_TRUE(m_rig.Add(4, Script(20, 0)));
    std::string strWhy;
    auto pOther = Open({4});
    ASSERT_EQ(Offer(*pOther, 0, "G-2"), SERIAL_TAKEN);
    ASSERT_TRUE(pOther->Start(0, strWhy));
    pOther.reset();
    const std::vector<CRecordRow> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][COLUMN_SERIAL], "G-2");
    EXPECT_EQ(rows[0][COLUMN_RESULT], "pass");
}

TEST_F(StationTest, WithoutASitesLineTheSitesAreThePortsWhoseProgrammerAnswers)
{
    ASSERT_TRUE(m_rig.Add(7));
    ASSERT_TRUE(m_rig.Add(3));
    CSimConfig silent;
    silent.m_faults.push_back(ParseFault("silence"));
    ASSERT_TRUE(m_rig.Add(5, silent));
    EXPECT_EQ(SearchStationSites(), (std::vector<int>{3, 7}));
}

TEST(StationSettingsTest, SitesLineAndScanStart)
{
    CTempPortsConf conf;
    std::filesystem::create_directories(UserConfigFolder());
    const struct
    {
        const char* pszConf;
        std::vector<int> sites;
        bool bLine;
        bool bProblem;
        bool bScan;
    } cases[] = {
        {"", {}, false, false, false},
        {"sites = COM3, COM4,COM12\nscan-start = yes\n", {3, 4, 12}, true, false, true},
        {"Sites = COM3 COM3 COM5\nscan-start = no\n", {3, 5}, true, false, false},
        {"sites = COM1,COM2,COM3,COM4,COM5,COM6,COM7,COM8,COM9\n",
         {1, 2, 3, 4, 5, 6, 7, 8},
         true,
         false,
         false},
        {"sites = ttyUSB0\n", {}, true, true, false},
    };
    for (const auto& c : cases)
    {
        std::ofstream(UserConfigFile("chipwright.conf"), std::ios::binary | std::ios::trunc)
            << c.pszConf;
        const CStationSettings settings = ReadStationSettings();
        EXPECT_EQ(settings.sites, c.sites) << c.pszConf;
        EXPECT_EQ(settings.bSitesLine, c.bLine) << c.pszConf;
        EXPECT_EQ(!settings.strSitesProblem.empty(), c.bProblem) << c.pszConf;
        EXPECT_EQ(settings.bScanStarts, c.bScan) << c.pszConf;
    }
}
} // namespace
