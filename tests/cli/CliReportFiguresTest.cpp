// chipwright-cli report's figures: grouping by any fields, filters and ranges, time zones, weeks
// and months, yields with the equipment's failures apart, units from before a range, the
// failure pareto and the CSV export, and that every format shows the same figures.
#include "cli/Report.h"
#include "cli/TimeZone.h"
#include "record/RunRecord.h"
#include "tests/cli/CliRun.h"
#include "tests/support/FileText.h"
#include "tests/support/RunRecordExample.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace
{
const char g_szPass[] = "***** OK! *****";

// A run as a test states it; the rest is the example run's.
struct SRun
{
    const char* pszTime; // "2026-03-02T07:10:00.000Z"
    std::string strSerial;
    const char* pszResult; // "pass", "fail", "interrupted" or "started"
    std::string strOutcome = "Error chip write!";
    std::string strStation = "Bench 7";
    std::string strLot = "L-1";
    std::string strVersion = "Example";
    int nCode = 1234;
    std::string strOperator = "Ann";
    std::string strPort = "COM3";
    std::string strAdapter = "FT1";
    std::string strToolVersion = "1.0.0.1";
};

long long TimeMs(const char* pszTime)
{
    std::tm tm = {};
    int nMs = 0;
    std::sscanf(pszTime, "%d-%d-%dT%d:%d:%d.%dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                &tm.tm_min, &tm.tm_sec, &nMs);
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return static_cast<long long>(timegm(&tm)) * 1000 + nMs;
}

std::string RowOf(const SRun& run, int nId)
{
    CRunRecordRow row = ExampleRunRow();
    row.strRunId = ExampleRunId(nId);
    row.strSerial = run.strSerial;
    row.strResult = run.pszResult;
    row.strOutcome = std::string(run.pszResult) == "pass"          ? g_szPass
                     : std::string(run.pszResult) == "started"     ? ""
                     : std::string(run.pszResult) == "interrupted" ? "interrupted"
                                                                   : run.strOutcome;
    row.strStation = run.strStation;
    row.strLot = run.strLot;
    row.strVersion = run.strVersion;
    row.nCode = run.nCode;
    row.strOperator = run.strOperator;
    row.strPort = run.strPort;
    row.strAdapterSerial = run.strAdapter;
    std::string strRow = CRunRecord::FormatRow(row, TimeMs(run.pszTime), "host-1");
    if (run.strToolVersion != "1.0.0.1")
        strRow.replace(strRow.find(",1.0.0.1,"), 9, "," + run.strToolVersion + ",");
    return strRow;
}

// The runs as a folder of the record: finished rows in runs-*.csv, start entries apart.
std::string WriteRecord(const CTempDir& dir, const std::string& strName,
                        const std::vector<SRun>& runs, int nFirstId = 1)
{
    const std::string strFolder = dir.Path() + "/" + strName;
    std::filesystem::create_directories(strFolder);
    std::string strRuns = CRunRecord::Header(), strStarted = CRunRecord::Header();
    int nId = nFirstId;
    for (const SRun& run : runs)
        (std::string(run.pszResult) == "started" ? strStarted : strRuns) += RowOf(run, nId++);
    std::ofstream(strFolder + "/runs-2026-03.csv", std::ios::binary) << strRuns;
    std::ofstream(strFolder + "/started-2026-03.csv", std::ios::binary) << strStarted;
    return strFolder;
}

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The JSON lines of a kind.
std::vector<std::string> LinesOf(const CCliRun& run, const std::string& strKind)
{
    std::vector<std::string> lines;
    for (const std::string& strLine : run.Lines())
        if (JsonField(strLine, "kind") == "\"" + strKind + "\"")
            lines.push_back(strLine);
    return lines;
}

// Each group as "value|value: units/first_pass/final_pass/retests/runs".
std::string GroupsText(const CCliRun& run, const std::vector<std::string>& fields)
{
    std::string strText;
    for (const std::string& strLine : LinesOf(run, "group"))
    {
        for (size_t i = 0; i < fields.size(); ++i)
        {
            std::string strValue = JsonField(strLine, fields[i]);
            strText += (i ? "|" : "") + strValue.substr(1, strValue.size() - 2);
        }
        strText += ": " + JsonField(strLine, "units") + "/" + JsonField(strLine, "first_pass") +
                   "/" + JsonField(strLine, "final_pass") + "/" + JsonField(strLine, "retests") +
                   "/" + JsonField(strLine, "runs") + "\n";
    }
    return strText;
}

// A small line: two stations, two lots, a code-only run, two ports, adapters and tool versions.
std::vector<SRun> SmallLine()
{
    std::vector<SRun> runs;
    runs.push_back({"2026-03-02T07:10:00.000Z", "SN1", "fail"});
    runs.push_back({"2026-03-02T07:12:00.000Z", "SN1", "pass"});
    runs.push_back({"2026-03-02T08:00:00.000Z", "SN2", "pass"});
    SRun run = {"2026-03-03T09:00:00.000Z", "SN3", "pass"};
    run.strStation = "Bench 8";
    run.strLot = "L-2";
    run.strOperator = "Bo";
    run.strPort = "COM4";
    run.strAdapter = "FT2";
    run.strToolVersion = "1.0.1.0";
    runs.push_back(run);
    run.pszTime = "2026-03-03T09:05:00.000Z";
    run.strSerial = "SN4";
    run.strVersion = "";
    run.nCode = 77;
    runs.push_back(run);
    return runs;
}

TEST(CliReportGrouping, AnyListOfFieldsGroupsTheRuns)
{
    CTempDir dir;
    const std::string strRecord = WriteRecord(dir, "line", SmallLine());
    struct SCase
    {
        const char* pszBy;
        std::vector<std::string> fields;
        const char* pszGroups;
    };
    const SCase cases[] = {
        {nullptr,
         {"day", "station", "version", "controller"},
         "2026-03-02|Bench 7|Example|AT89S52: 2/1/2/1/3\n"
         "2026-03-03|Bench 8|Example|AT89S52: 1/1/1/0/1\n"
         "2026-03-03|Bench 8|code 77|AT89S52: 1/1/1/0/1\n"},
        {"station", {"station"}, "Bench 7: 2/1/2/1/3\nBench 8: 2/2/2/0/2\n"},
        {"lot,operator", {"lot", "operator"}, "L-1|Ann: 2/1/2/1/3\nL-2|Bo: 2/2/2/0/2\n"},
        {"version", {"version"}, "Example: 3/2/3/1/4\ncode 77: 1/1/1/0/1\n"},
        {"port,adapter", {"port", "adapter"}, "COM3|FT1: 2/1/2/1/3\nCOM4|FT2: 2/2/2/0/2\n"},
        {"tool-version", {"tool-version"}, "1.0.0.1: 2/1/2/1/3\n1.0.1.0: 2/2/2/0/2\n"},
        {"week,month", {"week", "month"}, "2026-W10|2026-03: 4/3/4/1/5\n"},
        {"controller,day",
         {"controller", "day"},
         "AT89S52|2026-03-02: 2/1/2/1/3\nAT89S52|2026-03-03: 2/2/2/0/2\n"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.pszBy ? c.pszBy : "default");
        std::vector<std::string> args = {"report", strRecord, "--json"};
        if (c.pszBy)
            args = With(args, {"--by", c.pszBy});
        const CCliRun run = RunCli(args);
        ASSERT_EQ(run.nExit, CLI_DONE) << run.strErr;
        EXPECT_EQ(GroupsText(run, c.fields), c.pszGroups) << run.strOut;
        // The total is the sum, whatever the grouping.
        const std::string strTotal = LinesOf(run, "total").at(0);
        EXPECT_EQ(JsonField(strTotal, "units"), "4");
        EXPECT_EQ(JsonField(strTotal, "first_pass"), "3");
        EXPECT_EQ(JsonField(strTotal, "retests"), "1");
    }
    // The text table names the columns by the fields, then the figures.
    const CCliRun text = RunCli({"report", strRecord, "--by", "lot,tool-version"});
    EXPECT_EQ(
        text.Lines().at(2).rfind("lot    tool-version  units  runs  passed  failed  equipment", 0),
        0u)
        << text.strOut;

    for (const char* pszBad : {"shift", "day,day", "day,", ""})
    {
        const CCliRun bad = RunCli({"report", strRecord, "--by", pszBad});
        EXPECT_EQ(bad.nExit, CLI_USAGE) << pszBad;
        EXPECT_NE(bad.strErr.find("--by"), std::string::npos) << bad.strErr;
    }
}

TEST(CliReportFilters, ValuesOfAnOptionAreAnyOfAndOptionsAllOf)
{
    CTempDir dir;
    const std::string strRecord = WriteRecord(dir, "line", SmallLine());
    struct SCase
    {
        std::vector<std::string> args;
        const char* pszRuns; // the total's
        const char* pszUnits;
    };
    const SCase cases[] = {
        {{"--station", "Bench 8"}, "2", "2"},
        {{"--station", "Bench 8", "--station", "Bench 7"}, "5", "4"},
        {{"--station", "Bench 9"}, "0", "0"},
        {{"--lot", "L-2", "--operator", "Ann"}, "0", "0"},
        {{"--lot", "L-2", "--operator", "Bo"}, "2", "2"},
        {{"--version", "code 77"}, "1", "1"},
        {{"--version", "77"}, "0", "0"},
        {{"--controller", "AT89S52", "--port", "COM4"}, "2", "2"},
        {{"--adapter", "FT1", "--tool-version", "1.0.0.1"}, "3", "2"},
        // A day is inclusive at both ends, a time from on and up to before.
        {{"--from", "2026-03-03"}, "2", "2"},
        {{"--to", "2026-03-02"}, "3", "2"},
        {{"--from", "2026-03-02", "--to", "2026-03-02"}, "3", "2"},
        {{"--from", "2026-03-02T07:12Z", "--to", "2026-03-03T09:05:00Z"}, "3", "2"},
        {{"--from", "2026-03-02T07:12:00.001Z"}, "3", "3"},
    };
    for (const SCase& c : cases)
    {
        std::string strArgs;
        for (const std::string& str : c.args)
            strArgs += str + " ";
        SCOPED_TRACE(strArgs);
        const CCliRun run = RunCli(With({"report", strRecord, "--json"}, c.args));
        ASSERT_EQ(run.nExit, CLI_DONE) << run.strErr;
        EXPECT_EQ(JsonField(LinesOf(run, "total").at(0), "runs"), c.pszRuns);
        EXPECT_EQ(JsonField(LinesOf(run, "total").at(0), "units"), c.pszUnits);
    }
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"--from", "2026-02-30"},
                                               {"--from", "yesterday"},
                                               {"--to", "2026-03-02T25:00"},
                                               {"--from", "2026-03-03", "--to", "2026-03-02"},
                                               {"--tz", "Nowhere/Town"},
                                               {"--tz", "../../etc/passwd"},
                                               {"--csv", "-", "--json"}})
    {
        const CCliRun run = RunCli(With({"report", strRecord}, bad));
        EXPECT_EQ(run.nExit, CLI_USAGE) << bad[0] << " " << bad[1] << run.strErr;
    }
}

// The system's zoneinfo, or a skip.
bool HasZone(const std::string& strName)
{
    return access((TimeZoneFolder() + "/" + strName).c_str(), R_OK) == 0;
}

TEST(CliReportTimeZone, OffsetsFromTheZoneinfoAndFixedOnes)
{
    CTimeZone fixed;
    std::string strError;
    struct SFixed
    {
        const char* pszName;
        long long nOffset;
    };
    for (const SFixed& f : {SFixed{"UTC", 0}, SFixed{"+02:00", 7200}, SFixed{"-0530", -19800},
                            SFixed{"UTC+1", 3600}, SFixed{"GMT-11", -39600}})
    {
        ASSERT_TRUE(fixed.Load(f.pszName, strError)) << f.pszName << strError;
        EXPECT_EQ(fixed.OffsetAt(1767225600), f.nOffset) << f.pszName;
    }
    for (const char* pszBad :
         {"+25:00", "+1:5", "UTC+", "Europe/../../etc/passwd", "/etc/localtime"})
        EXPECT_FALSE(fixed.Load(pszBad, strError)) << pszBad;
    EXPECT_FALSE(fixed.LoadTzif("TZif2", strError));

    if (!HasZone("America/Los_Angeles"))
        GTEST_SKIP() << "no zoneinfo (Debian's package tzdata)";
    CTimeZone la;
    ASSERT_TRUE(la.Load("America/Los_Angeles", strError)) << strError;
    EXPECT_EQ(la.OffsetAt(1768435200), -8 * 3600); // 2026-01-15
    EXPECT_EQ(la.OffsetAt(1784073600), -7 * 3600); // 2026-07-15
    // 2026-03-08 02:00 local does not exist: 02:30 is taken as the end of the gap, 10:00Z.
    EXPECT_EQ(la.UtcOf(1772937000), 1772964000);
    // 2026-11-01 01:30 local happens twice: the earlier, 08:30Z.
    EXPECT_EQ(la.UtcOf(1793323800), 1793349000);
    // A file cut anywhere is refused, never read past its end.
    const std::string strFile = ReadWholeFile(TimeZoneFolder() + "/America/Los_Angeles");
    for (size_t nCut : {size_t(10), size_t(44), size_t(60), strFile.size() / 2})
    {
        CTimeZone cut;
        EXPECT_FALSE(cut.LoadTzif(strFile.substr(0, nCut), strError)) << nCut;
    }
}

// A Los Angeles shift from 16:00 to 01:00 local is one day there and two in UTC.
TEST(CliReportTimeZone, ALosAngelesShiftIsOneDayInItsZone)
{
    if (!HasZone("America/Los_Angeles"))
        GTEST_SKIP() << "no zoneinfo (Debian's package tzdata)";
    CTempDir dir;
    const std::string strRecord =
        WriteRecord(dir, "la",
                    {{"2026-03-03T00:30:00.000Z", "SN1", "pass"},   // 03-02 16:30
                     {"2026-03-03T07:59:59.999Z", "SN2", "pass"},   // 03-02 23:59
                     {"2026-03-03T08:00:00.000Z", "SN3", "fail"},   // 03-03 00:00
                     {"2026-03-02T07:59:00.000Z", "SN4", "pass"}}); // 03-01 23:59
    const CCliRun utc = RunCli({"report", strRecord, "--json", "--by", "day"});
    EXPECT_EQ(GroupsText(utc, {"day"}), "2026-03-02: 1/1/1/0/1\n2026-03-03: 3/2/2/0/3\n");
    const CCliRun la =
        RunCli({"report", strRecord, "--json", "--by", "day", "--tz", "America/Los_Angeles"});
    ASSERT_EQ(la.nExit, CLI_DONE) << la.strErr;
    EXPECT_EQ(GroupsText(la, {"day"}),
              "2026-03-01: 1/1/1/0/1\n2026-03-02: 2/2/2/0/2\n2026-03-03: 1/0/0/0/1\n");
    // The range's days are the zone's too.
    const CCliRun shift = RunCli({"report", strRecord, "--json", "--tz", "America/Los_Angeles",
                                  "--from", "2026-03-02", "--to", "2026-03-02"});
    EXPECT_EQ(JsonField(LinesOf(shift, "total").at(0), "runs"), "2");
    // And a time without Z is the zone's: 16:30 local on.
    const CCliRun late = RunCli({"report", strRecord, "--json", "--tz", "America/Los_Angeles",
                                 "--from", "2026-03-02T16:31"});
    EXPECT_EQ(JsonField(LinesOf(late, "total").at(0), "runs"), "2");
}

// ISO weeks at the year's turn (2026 has a week 53; 2024-12-30 is in 2025's week 1) and months
// that a time zone moves across the turn.
TEST(CliReportPeriods, WeeksAndMonthsAtTheYearsTurn)
{
    CTempDir dir;
    const std::string strFolder = dir.Path() + "/turn";
    std::filesystem::create_directories(strFolder);
    std::string strRows = CRunRecord::Header();
    const char* const pszTimes[] = {"2024-12-29T12:00:00.000Z", "2024-12-30T12:00:00.000Z",
                                    "2026-12-28T12:00:00.000Z", "2026-12-31T23:30:00.000Z",
                                    "2027-01-03T12:00:00.000Z", "2027-01-04T00:00:00.000Z"};
    int nId = 1;
    for (const char* pszTime : pszTimes)
        strRows += RowOf({pszTime, "", "pass"}, nId++);
    std::ofstream(strFolder + "/runs-mixed.csv", std::ios::binary) << strRows;
    const CCliRun weeks = RunCli({"report", strFolder, "--json", "--by", "week"});
    EXPECT_EQ(GroupsText(weeks, {"week"}),
              "2024-W52: 1/1/1/0/1\n2025-W01: 1/1/1/0/1\n2026-W53: 3/3/3/0/3\n"
              "2027-W01: 1/1/1/0/1\n");
    const CCliRun months = RunCli({"report", strFolder, "--json", "--by", "month"});
    EXPECT_EQ(GroupsText(months, {"month"}),
              "2024-12: 2/2/2/0/2\n2026-12: 2/2/2/0/2\n2027-01: 2/2/2/0/2\n");
    // Two hours east, 23:30 on New Year's Eve is already January.
    const CCliRun east = RunCli({"report", strFolder, "--json", "--by", "month", "--tz", "+02:00"});
    EXPECT_EQ(GroupsText(east, {"month"}),
              "2024-12: 2/2/2/0/2\n2026-12: 1/1/1/0/1\n2027-01: 3/3/3/0/3\n");
    // The periods' lines, whatever the grouping: each week and month once, in time order.
    std::vector<std::string> listed;
    for (const std::string& strLine : LinesOf(months, "week"))
        listed.push_back(JsonField(strLine, "week"));
    EXPECT_EQ(listed, (std::vector<std::string>{"\"2024-W52\"", "\"2025-W01\"", "\"2026-W53\"",
                                                "\"2027-W01\""}));
    EXPECT_EQ(LinesOf(months, "month").size(), 3u);
    EXPECT_EQ(LinesOf(months, "day").size(), 6u);
}

// Units A to F, each showing one rule; the figures in the order the rules give them.
std::vector<SRun> YieldCases()
{
    std::vector<SRun> runs;
    // A fails, then passes: not first-pass, final-pass, one retest.
    runs.push_back({"2026-03-02T08:00:00.000Z", "A", "fail"});
    runs.push_back({"2026-03-02T08:05:00.000Z", "A", "pass"});
    // B: the programmer timed out, then it passed: its first run is the pass.
    runs.push_back({"2026-03-02T08:10:00.000Z", "B", "fail", "Error Timeout!"});
    runs.push_back({"2026-03-02T08:15:00.000Z", "B", "pass"});
    // C fails twice: never passed, one retest.
    runs.push_back({"2026-03-02T08:20:00.000Z", "C", "fail", "Error power on!"});
    runs.push_back({"2026-03-02T08:25:00.000Z", "C", "fail", "Error chip erase!"});
    // D never got a programmer: no unit of the yield.
    runs.push_back({"2026-03-02T08:30:00.000Z", "D", "fail", "Error SetType!"});
    // E was stopped, then passed: first-pass. F's run never finished and its words read back
    // differed, then it failed and passed: not first-pass, final-pass, one retest.
    runs.push_back({"2026-03-02T08:35:00.000Z", "E", "interrupted"});
    runs.push_back({"2026-03-02T08:40:00.000Z", "E", "pass"});
    runs.push_back({"2026-03-02T08:45:00.000Z", "F", "started"});
    runs.push_back({"2026-03-02T08:50:00.000Z", "F", "fail", "Error data words differ!"});
    runs.push_back({"2026-03-02T08:55:00.000Z", "F", "fail"});
    runs.push_back({"2026-03-02T09:00:00.000Z", "F", "pass"});
    return runs;
}

// The runs of every kind with names a spreadsheet trips on.
std::vector<SRun> AwkwardLine()
{
    std::vector<SRun> runs = YieldCases();
    SRun run = {"2026-03-03T08:00:00.000Z", "G", "pass"};
    run.strStation = "=HYPERLINK(\"http://x\"),\r\nBänk";
    runs.push_back(run);
    run.pszTime = "2026-03-03T08:10:00.000Z";
    run.strSerial = "H";
    run.pszResult = "fail";
    run.strOutcome = "@SUM(1)";
    run.strStation = "Stätion \xC3\xA9";
    runs.push_back(run);
    return runs;
}

TEST(CliReportYield, FirstPassFinalPassRetestsAndTheEquipmentApart)
{
    CTempDir dir;
    const std::string strRecord = WriteRecord(dir, "yield", YieldCases());
    const CCliRun run = RunCli({"report", strRecord, "--json", "--by", "day"});
    ASSERT_EQ(run.nExit, CLI_DONE) << run.strErr;
    const std::string strGroup = LinesOf(run, "group").at(0);
    const std::map<std::string, std::string> expected = {
        {"runs", "13"},       {"passed", "4"},     {"failed", "4"},       {"equipment", "3"},
        {"interrupted", "1"}, {"unfinished", "1"}, {"units", "5"},        {"first_pass", "2"},
        {"final_pass", "4"},  {"retests", "3"},    {"never_passed", "1"}, {"untried", "1"}};
    for (const auto& figure : expected)
        EXPECT_EQ(JsonField(strGroup, figure.first), figure.second) << figure.first;
    // The equipment's lines apart from the unit's, "interrupted" and "unfinished" among them.
    EXPECT_NE(strGroup.find("\"equipment_errors\":[{\"outcome\":\"Error SetType!\",\"count\":1},"
                            "{\"outcome\":\"Error Timeout!\",\"count\":1},{\"outcome\":\"Error "
                            "data words differ!\",\"count\":1},{\"outcome\":\"interrupted\","
                            "\"count\":1},{\"outcome\":\"unfinished\",\"count\":1}]"),
              std::string::npos)
        << strGroup;
    const std::string strUnit = LinesOf(run, "pareto").at(0);
    EXPECT_EQ(JsonField(strUnit, "class"), "\"unit\"");
    EXPECT_EQ(JsonField(strUnit, "runs"), "4");
    EXPECT_NE(strUnit.find("{\"outcome\":\"Error chip write!\",\"count\":2,\"share_pct\":50.0}"),
              std::string::npos)
        << strUnit;
    EXPECT_EQ(JsonField(LinesOf(run, "pareto").at(1), "runs"), "5");

    const CCliRun text = RunCli({"report", strRecord, "--by", "day"});
    EXPECT_NE(text.strOut.find("\nunit failures: 4 runs\n  Error chip write!  2   50.0%   50.0%\n"),
              std::string::npos)
        << text.strOut;
    EXPECT_NE(text.strOut.find("\nequipment errors: 5 runs\n"), std::string::npos);
    EXPECT_NE(text.strOut.find("      40.0%       80.0%"), std::string::npos) << text.strOut;
}

// A record store that hands over only the range and flags the units tried before it, as an
// index does.
class CRangeStore : public CRecordStore
{
public:
    // bRestart: hands over half the runs, then reads again from the start, as a store may.
    explicit CRangeStore(std::vector<std::pair<CRecordRow, unsigned>> runs, bool bBySerial = false,
                         bool bRestart = false)
        : m_runs(runs), m_bBySerial(bBySerial), m_bRestart(bRestart)
    {
    }
    bool RunsBySerial() const override { return m_bBySerial; }
    bool ReadRuns(const CRecordQuery& query, const FNRECORDRUN& fnRun,
                  const std::function<void()>& fnRestart, CRecordFacts& /*facts*/,
                  std::string& /*strError*/) override
    {
        if (m_bRestart)
        {
            for (size_t i = 0; i < m_runs.size() / 2; ++i)
                fnRun(m_runs[i].first, m_runs[i].second);
            fnRestart();
        }
        for (const auto& run : m_runs)
            if ((!query.nFrom || run.first.SortableTime() >= query.nFrom) &&
                (!query.nTo || run.first.SortableTime() < query.nTo))
                fnRun(run.first, run.second);
        return true;
    }
    bool ReadCopies(const std::set<std::string>&, const std::set<std::pair<uint64_t, uint64_t>>&,
                    const FNRECORDCOPY&, CRecordFacts&, std::string&) override
    {
        return false;
    }

private:
    std::vector<std::pair<CRecordRow, unsigned>> m_runs;
    bool m_bBySerial, m_bRestart;
};

// The fields of a row as the writer writes it.
CRecordRow ParsedRow(const std::string& strRow)
{
    CTempDir dir;
    const std::string strPath = dir.Write("runs-2026-03.csv", CRunRecord::Header() + strRow);
    CRecordInput input;
    std::string strError;
    EXPECT_TRUE(input.Open(strPath, true, strError)) << strError;
    CRecordRow parsed;
    CRecordReader reader;
    long long nRead = 0;
    EXPECT_TRUE(reader.Read(
        input, -1, [&](const CRecordRow& row) { parsed = row; }, nRead, strError));
    return parsed;
}

// With a range that has a start, a unit tried before it is no unit of the range: its runs in
// the range are retests. A unit whose runs before it were all the equipment's is new. The CSV
// folders hand over everything and the report sees the earlier runs; a store that hands over
// the range alone flags them; the figures are the same.
TEST(CliReportYield, UnitsTriedBeforeTheRangeAreNoNewUnits)
{
    CTempDir dir;
    const std::vector<SRun> runs = {
        {"2026-03-01T10:00:00.000Z", "OLD", "fail"},
        {"2026-03-01T11:00:00.000Z", "NEW", "fail", "Error Timeout!"},
        {"2026-03-02T10:00:00.000Z", "OLD", "pass"},
        {"2026-03-02T11:00:00.000Z", "NEW", "pass"},
        {"2026-03-02T12:00:00.000Z", "ALSO", "fail"},
    };
    const std::string strRecord = WriteRecord(dir, "range", runs);
    const CCliRun csv =
        RunCli({"report", strRecord, "--json", "--by", "day", "--from", "2026-03-02"});
    ASSERT_EQ(csv.nExit, CLI_DONE) << csv.strErr;
    EXPECT_EQ(GroupsText(csv, {"day"}), "2026-03-02: 2/1/1/1/3\n");
    const std::string strTotal = LinesOf(csv, "total").at(0);
    EXPECT_EQ(JsonField(strTotal, "never_passed"), "1"); // ALSO
    // Without the range, OLD is a unit of the first day.
    const CCliRun all = RunCli({"report", strRecord, "--json", "--by", "day"});
    EXPECT_EQ(GroupsText(all, {"day"}), "2026-03-01: 1/0/1/0/2\n2026-03-02: 2/1/1/1/3\n");

    std::vector<std::pair<CRecordRow, unsigned>> flagged;
    int nId = 1;
    for (const SRun& run : runs)
        flagged.push_back({ParsedRow(RowOf(run, nId++)),
                           run.strSerial == "OLD" ? unsigned(RECORD_RUN_UNIT_BEFORE) : 0u});
    CRangeStore store(flagged);
    CReportOptions options;
    options.fields = {FIELD_DAY};
    ASSERT_TRUE(ParseReportTime("2026-03-02", false, nullptr, options.nFrom));
    CReport report;
    std::string strError;
    ASSERT_TRUE(BuildReport(store, options, report, strError)) << strError;
    ASSERT_EQ(report.groups.size(), 1u);
    const CReportFigures& figures = report.groups[0].figures;
    EXPECT_EQ(figures.nUnits, 2);
    EXPECT_EQ(figures.nFirstPassed, 1);
    EXPECT_EQ(figures.nRetests, 1);
    EXPECT_EQ(figures.nRuns, 3);
    // The flag counts only with a range that has a start.
    options.nFrom = 0;
    ASSERT_TRUE(BuildReport(store, options, report, strError));
    EXPECT_EQ(report.total.nUnits, 3);
}

// A store that hands over each unit's runs together gives the figures of one that hands them over
// in any order, and of the CSV folders; also when it reads again from the start midway.
TEST(CliReportYield, RunsBySerialGiveTheSameFigures)
{
    CTempDir dir;
    std::vector<SRun> runs = AwkwardLine();
    runs.push_back({"2026-03-03T08:20:00.000Z", "", "pass"});
    runs.push_back({"2026-03-03T08:30:00.000Z", "A", "pass"}); // A passes twice
    CCsvRecordStore csv({WriteRecord(dir, "by-serial", runs)});
    CReportOptions options;
    options.fields = {FIELD_STATION, FIELD_DAY};
    CReport expected;
    std::string strError;
    ASSERT_TRUE(BuildReport(csv, options, expected, strError)) << strError;
    std::vector<std::pair<CRecordRow, unsigned>> rows;
    int nId = 1;
    for (const SRun& run : runs)
        rows.push_back({ParsedRow(RowOf(run, nId++)), 0u});
    std::reverse(rows.begin(), rows.end());
    CRangeStore shuffled(rows);
    std::stable_sort(
        rows.begin(), rows.end(),
        [](const std::pair<CRecordRow, unsigned>& a, const std::pair<CRecordRow, unsigned>& b)
        { return a.first[COLUMN_SERIAL] < b.first[COLUMN_SERIAL]; });
    // The runs without a serial number between units.
    std::rotate(rows.begin(), rows.begin() + 1, rows.begin() + 3);
    CRangeStore bySerial(rows, true), restarting(rows, true, true);
    for (CRecordStore* pStore :
         {static_cast<CRecordStore*>(&shuffled), static_cast<CRecordStore*>(&bySerial),
          static_cast<CRecordStore*>(&restarting)})
    {
        CReport report;
        ASSERT_TRUE(BuildReport(*pStore, options, report, strError)) << strError;
        EXPECT_EQ(ReportCsv(report), ReportCsv(expected));
        EXPECT_EQ(report.nRepeatSerials, 1);
        EXPECT_EQ(report.total.nUnits, expected.total.nUnits);
        EXPECT_EQ(report.total.nUntried, expected.total.nUntried);
    }
    EXPECT_EQ(expected.total.nUnits, 8);
}

// The pareto is never cut without a mark: the text shows 10 lines and the rest as "+N more",
// JSON 100 and lines_more.
TEST(CliReportPareto, ACutListSaysWhatItLeftOut)
{
    CTempDir dir;
    std::vector<SRun> runs;
    for (int i = 0; i < 105; ++i)
    {
        runs.push_back(
            {"2026-03-02T08:00:00.000Z", "", "fail", "Error " + std::to_string(i) + "!"});
        if (i < 3) // the first three twice: they lead
            runs.push_back(
                {"2026-03-02T08:00:01.000Z", "", "fail", "Error " + std::to_string(i) + "!"});
    }
    const std::string strRecord = WriteRecord(dir, "pareto", runs);
    const CCliRun text = RunCli({"report", strRecord});
    ASSERT_EQ(text.nExit, CLI_DONE);
    EXPECT_NE(text.strOut.find("\nunit failures: 108 runs\n  Error 0!    2    1.9%    1.9%\n"),
              std::string::npos)
        << text.strOut;
    EXPECT_NE(text.strOut.find("  +95 more (95 runs)\n"), std::string::npos);
    const CCliRun json = RunCli({"report", strRecord, "--json"});
    const std::string strPareto = LinesOf(json, "pareto").at(0);
    EXPECT_EQ(JsonField(strPareto, "lines_more"), "5");
    EXPECT_EQ(Occurrences(strPareto, "\"outcome\""), 100u);
    EXPECT_EQ(JsonField(LinesOf(json, "group").at(0), "failures_more"), "100");
}

// Runs a Python script on a file; its standard output.
std::string Python(const std::string& strScript, const std::string& strPath)
{
    const std::string strCommand = "python3 -c '" + strScript + "' '" + strPath + "' 2>&1";
    std::string strOut;
    FILE* pPipe = popen(strCommand.c_str(), "r");
    if (!pPipe)
        return strOut;
    char chunk[4096];
    size_t nGot;
    while ((nGot = std::fread(chunk, 1, sizeof chunk, pPipe)) > 0)
        strOut.append(chunk, nGot);
    pclose(pPipe);
    return strOut;
}

// The CSV as Python's csv module reads it: the byte order mark, CRLF, quotes and the formula
// guard; and its cells are the JSON's figures.
TEST(CliReportCsv, PythonsCsvReadsTheTableAndItsFiguresAreTheJsons)
{
    if (system("python3 -c 1 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no python3";
    CTempDir dir;
    const std::string strRecord = WriteRecord(dir, "csv", AwkwardLine());
    const std::string strCsv = dir.Path() + "/table.csv";
    const CCliRun run = RunCli({"report", strRecord, "--csv", strCsv, "--by", "station,day"});
    ASSERT_EQ(run.nExit, CLI_DONE) << run.strErr;
    const std::string strBytes = ReadWholeFile(strCsv);
    EXPECT_EQ(strBytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(strBytes.substr(strBytes.size() - 2), "\r\n");
    EXPECT_EQ(Occurrences(strBytes, "\r\n"), Occurrences(strBytes, "\n"));
    // Each row as Python reads it: fields joined by " | ", "\r\n" inside a field as "<CRLF>".
    const std::string strRows =
        Python("import csv,sys\n"
               "rows=list(csv.reader(open(sys.argv[1],encoding=\"utf-8-sig\",newline=\"\")))\n"
               "for r in rows: print(\" | \".join(c.replace(\"\\r\\n\",\"<CRLF>\") for c in r))\n",
               strCsv);
    std::istringstream lines(strRows);
    std::vector<std::string> rows;
    for (std::string strLine; std::getline(lines, strLine);)
        rows.push_back(strLine);
    ASSERT_EQ(rows.size(), 5u) << strRows;
    EXPECT_EQ(rows[0],
              "station | day | units | runs | passed | failed | equipment | interrupted | "
              "unfinished | first-pass | final-pass | retests | never-passed | median_ms | "
              "p95_ms | failures");
    EXPECT_EQ(rows[1].rfind("'=HYPERLINK(\"http://x\"),<CRLF>Bänk | 2026-03-03 | 1 | 1 | 1 |", 0),
              0u)
        << rows[1];
    EXPECT_EQ(rows[3].rfind("Stätion é | 2026-03-03 | 1 | 1 | 0 | 1 |", 0), 0u) << rows[3];
    EXPECT_NE(rows[3].find("| '@SUM(1) (1)"), std::string::npos) << rows[3];
    EXPECT_EQ(rows[4].rfind("total |  | 7 | 15 | 5 | 5 | 3 | 1 | 1 | 42.9% | 71.4% | 3 | 2 |", 0),
              0u)
        << rows[4];

    // "-" writes it to standard output alone.
    const CCliRun out = RunCli({"report", strRecord, "--csv", "-", "--by", "station,day"});
    EXPECT_EQ(out.strOut, strBytes);
}

// LibreOffice opens the CSV with the names right, where it is installed.
TEST(CliReportCsv, LibreOfficeOpensTheNamesRight)
{
    if (system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no LibreOffice (soffice)";
    CTempDir dir;
    const std::string strRecord = WriteRecord(dir, "lo", AwkwardLine());
    const std::string strCsv = dir.Path() + "/table.csv";
    ASSERT_EQ(RunCli({"report", strRecord, "--csv", strCsv, "--by", "station"}).nExit, CLI_DONE);
    // Read by LibreOffice's own CSV import with its defaults, and written back as UTF-8 CSV
    // (filter options: comma, quote, UTF-8): a name read in another character set would come
    // back as other bytes.
    const std::string strCommand =
        "cd '" + dir.Path() + "' && HOME='" + dir.Path() +
        "' soffice --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir "
        "out table.csv >/dev/null 2>&1";
    ASSERT_EQ(system(strCommand.c_str()), 0);
    const std::string strBack = ReadWholeFile(dir.Path() + "/out/table.csv");
    EXPECT_NE(strBack.find("St\xC3\xA4tion \xC3\xA9"), std::string::npos) << strBack;
    EXPECT_EQ(strBack.find("\xC3\x83"), std::string::npos); // no UTF-8 read as Latin-1
    EXPECT_NE(strBack.find("Bench 7"), std::string::npos);
}

// The figures of each group in text, JSON, CSV and the page are the same.
TEST(CliReportFormats, TextJsonCsvAndThePageAgree)
{
    CTempDir dir;
    const std::string strRecord = WriteRecord(dir, "agree", AwkwardLine());
    const std::vector<std::string> args = {"report", strRecord, "--by", "day"};
    const CCliRun json = RunCli(With(args, {"--json"}));
    const CCliRun text = RunCli(args);
    const std::string strPage = dir.Path() + "/page.html";
    const CCliRun csv = RunCli(With(args, {"--csv", "-", "--html", strPage}));
    ASSERT_EQ(csv.nExit, CLI_DONE) << csv.strErr;
    const std::string strHtml = ReadWholeFile(strPage);
    std::vector<std::string> csvRows;
    {
        std::istringstream lines(csv.strOut.substr(3));
        for (std::string strLine; std::getline(lines, strLine);)
            csvRows.push_back(strLine.substr(0, strLine.size() - 1));
    }
    std::vector<std::string> jsonLines = LinesOf(json, "group");
    jsonLines.push_back(LinesOf(json, "total").at(0));
    ASSERT_EQ(csvRows.size(), jsonLines.size() + 1);
    auto percent = [](const std::string& strPart, const std::string& strAll)
    {
        char sz[16];
        std::snprintf(sz, sizeof sz, "%.1f%%", 100.0 * std::stod(strPart) / std::stod(strAll));
        return std::string(sz);
    };
    for (size_t i = 0; i < jsonLines.size(); ++i)
    {
        const std::string& strJson = jsonLines[i];
        SCOPED_TRACE(strJson);
        const std::string strUnits = JsonField(strJson, "units");
        // The figures' cells as the JSON gives them, in the table's order.
        std::string strCells = strUnits;
        for (const char* pszKey :
             {"runs", "passed", "failed", "equipment", "interrupted", "unfinished"})
            strCells += "," + JsonField(strJson, pszKey);
        strCells += "," + percent(JsonField(strJson, "first_pass"), strUnits) + "," +
                    percent(JsonField(strJson, "final_pass"), strUnits) + "," +
                    JsonField(strJson, "retests") + "," + JsonField(strJson, "never_passed") + "," +
                    JsonField(strJson, "median_ms") + "," + JsonField(strJson, "p95_ms");
        EXPECT_NE(csvRows[i + 1].find("," + strCells + ","), std::string::npos) << csvRows[i + 1];
        // The text row: the same cells, blank-separated.
        std::string strTextCells = strCells;
        std::replace(strTextCells.begin(), strTextCells.end(), ',', ' ');
        std::string strTextRow = text.Lines().at(3 + i);
        std::string strSqueezed;
        for (char c : strTextRow)
            if (c != ' ' || strSqueezed.empty() || strSqueezed.back() != ' ')
                strSqueezed += c;
        EXPECT_NE(strSqueezed.find(" " + strTextCells + " "), std::string::npos) << strTextRow;
        // The page's row.
        std::string strHtmlCells = strCells;
        for (size_t nAt; (nAt = strHtmlCells.find(',')) != std::string::npos;)
            strHtmlCells.replace(nAt, 1, "</td><td class=\"n\">");
        EXPECT_NE(strHtml.find("<td class=\"n\">" + strHtmlCells + "</td>"), std::string::npos);
        // And the identities the figures keep.
        auto n = [&](const char* pszKey) { return std::stoll(JsonField(strJson, pszKey)); };
        EXPECT_EQ(n("runs"),
                  n("passed") + n("failed") + n("equipment") + n("interrupted") + n("unfinished"));
        EXPECT_EQ(n("runs"),
                  n("units") + n("retests") + n("equipment") + n("interrupted") + n("unfinished"));
    }
}

// Every order of the folders gives the same bytes in each format, with any grouping.
TEST(CliReportFormats, AnyOrderOfFoldersGivesTheSameBytes)
{
    CTempDir dir;
    const std::vector<SRun> runs = AwkwardLine();
    const std::vector<SRun> first(runs.begin(), runs.begin() + 6),
        second(runs.begin() + 6, runs.end());
    std::vector<std::string> folders = {WriteRecord(dir, "a", first),
                                        WriteRecord(dir, "b", second, 100),
                                        WriteRecord(dir, "c", runs)}; // c repeats a and b's runs
    // c's copy of A's first run is edited: a conflict, whichever folder comes first.
    {
        std::string strRuns = ReadWholeFile(folders[2] + "/runs-2026-03.csv");
        strRuns.replace(strRuns.find(",Bench 7,"), 9, ",Bench 9,");
        std::ofstream(folders[2] + "/runs-2026-03.csv", std::ios::binary) << strRuns;
    }
    std::sort(folders.begin(), folders.end());
    std::string strFirst;
    int nOrders = 0;
    do
    {
        std::string strAll;
        for (const std::vector<std::string>& extra : std::vector<std::vector<std::string>>{
                 {}, {"--json"}, {"--csv", "-"}, {"--by", "week,station", "--json"}})
        {
            const CCliRun run = RunCli(With(With({"report"}, folders), extra));
            ASSERT_EQ(run.nExit, CLI_DONE) << run.strErr;
            strAll += run.strOut;
        }
        if (nOrders++ == 0)
            strFirst = strAll;
        else
            EXPECT_EQ(strAll, strFirst) << folders[0] << " " << folders[1] << " " << folders[2];
    } while (std::next_permutation(folders.begin(), folders.end()));
    EXPECT_NE(strFirst.find("\"conflicts\":1"), std::string::npos);
}
} // namespace
