// chipwright-cli report: records of several folders merged by run id, old rows, first-pass yield
// by serial number, run-time quantiles, failure lines, and the HTML page in headless Chromium.
#include "cli/Report.h"
#include "record/RunRecord.h"
#include "tests/cli/CliRun.h"
#include "tests/support/FileText.h"
#include "tests/support/RunRecordExample.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{
// 2011-03-05T14:03:07.412Z, and a day later.
const long long g_nDay1 = 1299333787412LL;
const long long g_nDay2 = g_nDay1 + 86400000LL;
long long g_nNow = g_nDay1;
long long Now()
{
    return g_nNow;
}

// One run, appended at nTime to the record in strFolder.
void AddRun(const std::string& strFolder, long long nTime, const std::string& strSerial,
            bool bPassed, long long nMs, const std::string& strVersion = "Example",
            const char* pszOutcome = "Error chip write!")
{
    CRunRecord record(strFolder);
    g_nNow = nTime;
    record.SetNow(Now);
    CRunRecordRow row = ExampleRunRow();
    row.strVersion = strVersion;
    row.strStation = "Bench 7";
    row.strSerial = strSerial;
    row.strResult = CRunRecord::ResultOf(bPassed);
    row.strOutcome = bPassed ? "***** OK! *****" : pszOutcome;
    row.nDurationMs = nMs;
    std::string strError;
    ASSERT_TRUE(record.Append(row, strError)) << strError;
}

// The JSON line of kind "group" for a version, or "" when none.
std::string GroupLine(const CCliRun& run, const std::string& strDay, const std::string& strVersion)
{
    for (const std::string& strLine : run.Lines())
        if (JsonField(strLine, "kind") == "\"group\"" &&
            JsonField(strLine, "day") == "\"" + strDay + "\"" &&
            JsonField(strLine, "version") == "\"" + strVersion + "\"")
            return strLine;
    return std::string();
}

// Two stations' folders, one holding a copy of the other's file, old rows of the first
// version beside new ones, names a spreadsheet would run, quotes and line breaks.
TEST(CliReport, MergesFoldersByRunIdAndCountsYieldByUnit)
{
    CTempDir dir;
    const std::string strA = dir.Path() + "/station-a", strB = dir.Path() + "/station-b";
    // Unit SN1 fails, then passes; SN2 passes at once; SN3 fails its first run on day 1 and
    // passes on day 2, where it counts in day 1's units only.
    AddRun(strA, g_nDay1, "SN1", false, 400);
    AddRun(strA, g_nDay1 + 1000, "SN1", true, 420);
    AddRun(strA, g_nDay1 + 2000, "SN2", true, 440);
    AddRun(strA, g_nDay1 + 3000, "SN3", false, 460, "Example", "Error Timeout!");
    AddRun(strB, g_nDay2, "SN3", true, 480);
    // A version name with all a CSV reader can trip on.
    AddRun(strB, g_nDay2 + 10, "", false, 100000, "=A1,\"x\"\r\nB");
    std::filesystem::copy(strA + "/runs-2011-03.csv", strB + "/runs-2011-03-from-a.csv");
    // An old file of the first version: 19 columns, no id, no result.
    std::filesystem::create_directories(dir.Path() + "/old");
    std::ofstream(dir.Path() + "/old/runs-2011-02.csv", std::ios::binary)
        << "time_utc,host,tool,tool_version,port,device,programmer_id,controller,version,code,"
           "release,screens,date,words,outcome,status,polls,duration_ms,repeats\r\n"
           "2011-02-01T08:00:00.000Z,pc9,dialog,1.0.0.1,COM3,,0100 0001,AT89S52,Old,1,4,2,"
           "2011-02-01,C4D2 0503 07DB,***** OK! *****,0,4,300,0\r\n"
           "2011-02-01T08:01:00.000Z,pc9,dialog,1.0.0.1,COM3,,0100 0001,AT89S52,Old,1,4,2,"
           "2011-02-01,C4D2 0503 07DB,Error chip erase!,225,1,100,0\r\n"
           "2011-02-01T08:01:00.000Z,pc9,dialog,1.0.0.1,COM3,,0100 0001,AT89S52,Old,1,4,2,"
           "2011-02-01,C4D2 0503 07DB,Error chip erase!,225,1,100,0\r\n"
           "not,a,row\r\n";

    const CCliRun run = RunCli({"report", "--json", strA, strB, dir.Path() + "/old"});
    ASSERT_EQ(run.nExit, CLI_DONE) << run.strErr;
    const std::string strTotal = run.Lines().back();
    EXPECT_EQ(JsonField(strTotal, "files"), "4");
    EXPECT_EQ(JsonField(strTotal, "runs"), "8");
    // The copied file's four rows, and the old file's row written twice.
    EXPECT_EQ(JsonField(strTotal, "duplicates"), "5");
    EXPECT_EQ(JsonField(strTotal, "unreadable"), "1");

    const std::string strDay1 = GroupLine(run, "2011-03-05", "Example");
    EXPECT_EQ(JsonField(strDay1, "station"), "\"Bench 7\"");
    EXPECT_EQ(JsonField(strDay1, "controller"), "\"AT89S52\"");
    EXPECT_EQ(JsonField(strDay1, "runs"), "4");
    EXPECT_EQ(JsonField(strDay1, "passed"), "2");
    EXPECT_EQ(JsonField(strDay1, "failed"), "2");
    EXPECT_EQ(JsonField(strDay1, "units"), "3");
    EXPECT_EQ(JsonField(strDay1, "first_pass"), "1");  // SN2 only
    EXPECT_EQ(JsonField(strDay1, "median_ms"), "420"); // bins 2 ms wide there
    EXPECT_EQ(JsonField(strDay1, "p95_ms"), "460");
    EXPECT_NE(strDay1.find("\"failures\":[{\"outcome\":\"Error Timeout!\",\"count\":1},"
                           "{\"outcome\":\"Error chip write!\",\"count\":1}]"),
              std::string::npos)
        << strDay1;

    const std::string strDay2 = GroupLine(run, "2011-03-06", "Example");
    EXPECT_EQ(JsonField(strDay2, "runs"), "1");
    EXPECT_EQ(JsonField(strDay2, "units"), "0"); // SN3's first run was the day before
    // The name as data.txt had it, the record's apostrophe taken off.
    const std::string strOdd = GroupLine(run, "2011-03-06", "=A1,\\\"x\\\"\\r\\nB");
    ASSERT_FALSE(strOdd.empty()) << run.strOut;
    EXPECT_EQ(JsonField(strOdd, "units"), "1");
    EXPECT_EQ(JsonField(strOdd, "median_ms"), "100095"); // a bin 512 ms wide, its middle

    // Old rows: passed by their closing line, the host for the station, each run a unit.
    const std::string strOld = GroupLine(run, "2011-02-01", "Old");
    EXPECT_EQ(JsonField(strOld, "station"), "\"pc9\"");
    EXPECT_EQ(JsonField(strOld, "runs"), "2");
    EXPECT_EQ(JsonField(strOld, "passed"), "1");
    EXPECT_EQ(JsonField(strOld, "units"), "2");
    EXPECT_EQ(JsonField(strOld, "first_pass"), "1");

    // The table for people: one line a group under a header, the yield as a percentage.
    const CCliRun text = RunCli({"report", strA});
    ASSERT_EQ(text.nExit, CLI_DONE);
    ASSERT_EQ(text.Lines().size(), 4u) << text.strOut;
    EXPECT_EQ(text.Lines()[0], "4 runs in 1 file");
    EXPECT_EQ(text.Lines()[2].rfind("day         station  version  controller  units  runs", 0), 0u)
        << text.Lines()[2];
    EXPECT_NE(text.Lines()[3].find("33.3%"), std::string::npos) << text.Lines()[3];
    EXPECT_NE(text.Lines()[3].find("Error Timeout! (1), Error chip write! (1)"), std::string::npos);
}

TEST(CliReport, RefusesWhatItCannotReadOrWrite)
{
    CTempDir dir;
    const CCliRun absent = RunCli({"report", dir.Path() + "/absent"});
    EXPECT_EQ(absent.nExit, CLI_FAILED);
    EXPECT_NE(absent.strErr.find("chipwright-cli: report: " + dir.Path() + "/absent"),
              std::string::npos)
        << absent.strErr;
    const CCliRun html = RunCli({"report", dir.Path(), "--html", dir.Path() + "/no/page.html"});
    EXPECT_EQ(html.nExit, CLI_FAILED);
    EXPECT_NE(html.strErr.find("cannot write"), std::string::npos);
    EXPECT_EQ(RunCli({"report", "--colour"}).nExit, CLI_USAGE);
    // An empty folder is a report of nothing.
    const CCliRun empty = RunCli({"report", dir.Path(), "--json"});
    EXPECT_EQ(empty.nExit, CLI_DONE);
    EXPECT_EQ(empty.Lines().size(), 1u);
}

// Every bin is at most 1/128 of its values wide, so its middle is within 0.4 % of any of them;
// below 128 ms every millisecond has its own.
TEST(CliReportHistogram, QuantilesAreWithinTheBinsWidth)
{
    for (long long nMs : {0LL, 1LL, 127LL, 128LL, 129LL, 255LL, 256LL, 412LL, 999LL, 1000LL,
                          30000LL, 100000LL, 3600000LL, 1073741823LL})
    {
        CDurationHistogram histogram;
        histogram.Add(nMs);
        const long long nValue = histogram.Quantile(0.5);
        EXPECT_LE(std::llabs(nValue - nMs), nMs / 256 + 1) << nMs;
        if (nMs < 128)
        {
            EXPECT_EQ(nValue, nMs);
        }
        EXPECT_LT(CDurationHistogram::BinOf(nMs), static_cast<size_t>(HISTOGRAM_BINS - 1));
    }
    EXPECT_EQ(CDurationHistogram::BinOf(1LL << 40), static_cast<size_t>(HISTOGRAM_BINS - 1));
    // The nearest rank: of 1..100, the median is 50 and the 95th percentile 95.
    CDurationHistogram histogram;
    for (int i = 100; i >= 1; --i)
        histogram.Add(i);
    EXPECT_EQ(histogram.Quantile(0.5), 50);
    EXPECT_EQ(histogram.Quantile(0.95), 95);
    EXPECT_EQ(histogram.Quantile(1.0), 100);
    EXPECT_EQ(CDurationHistogram().Quantile(0.5), -1);
}

// Debian's chromium, or CHIPWRIGHT_CHROMIUM; empty when there is none.
std::string Chromium()
{
    if (const char* psz = std::getenv("CHIPWRIGHT_CHROMIUM"))
        return psz;
    for (const char* pszPath : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (access(pszPath, X_OK) == 0)
            return pszPath;
    return std::string();
}

std::string Capture(const std::string& strCommand)
{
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

// The page as a browser takes it: headless Chromium, kept off the network, parses it without
// any script, and its DOM holds both tables and a bar a day in the chart.
TEST(CliReportHtml, TheSelfContainedPageRendersInHeadlessChromium)
{
    const std::string strChromium = Chromium();
    if (strChromium.empty())
        GTEST_SKIP() << "no chromium (Debian's package chromium)";
    CTempDir dir;
    const std::string strRecord = dir.Path() + "/record";
    for (int nDay = 0; nDay < 5; ++nDay)
        for (int nUnit = 0; nUnit <= nDay; ++nUnit)
            AddRun(strRecord, g_nDay1 + nDay * 86400000LL + nUnit, "", nUnit % 2 == 0, 400,
                   "<b>Ünit</b>");
    const std::string strPage = dir.Path() + "/yield.html";
    const CCliRun run = RunCli({"report", strRecord, "--html", strPage});
    ASSERT_EQ(run.nExit, CLI_DONE) << run.strErr;
    const std::string strHtml = ReadWholeFile(strPage);
    EXPECT_EQ(strHtml.find("<script"), std::string::npos);
    EXPECT_EQ(strHtml.find("http://"), strHtml.find("http://www.w3.org/2000/svg"));
    EXPECT_EQ(strHtml.find("https://"), std::string::npos);
    EXPECT_EQ(strHtml.find("<b>"), std::string::npos); // names are escaped

    std::string strFlags = " --headless --disable-gpu --disable-quic --no-first-run "
                           "--disable-background-networking --disable-component-update "
                           "--disable-sync --user-data-dir=" +
                           dir.Path() + "/profile";
    // Chromium's sandbox will not start as root; users are not root.
    if (geteuid() == 0)
        strFlags += " --no-sandbox";
    const std::string strDom = Capture("'" + strChromium + "'" + strFlags + " --dump-dom 'file://" +
                                       strPage + "' 2>/dev/null");
    ASSERT_NE(strDom.find("<table id=\"groups\">"), std::string::npos) << strDom.substr(0, 400);
    EXPECT_NE(strDom.find("<table id=\"days\">"), std::string::npos);
    EXPECT_NE(strDom.find("id=\"yield-chart\""), std::string::npos);
    EXPECT_EQ(Occurrences(strDom, "<rect class=\"bar\""), 5u);
    EXPECT_EQ(Occurrences(strDom, "<tr>"), 1u + 5u + 1u + 5u);
    EXPECT_NE(strDom.find("&lt;b&gt;Ünit&lt;/b&gt;"), std::string::npos);
    // Day 4's three units, two passed.
    EXPECT_NE(strDom.find("2011-03-07: 66.7% of 3 units"), std::string::npos);

    // And painted: a screenshot of it is a picture, not an empty file.
    const std::string strShot = dir.Path() + "/yield.png";
    Capture("'" + strChromium + "'" + strFlags + " --window-size=900,700 --screenshot='" + strShot +
            "' 'file://" + strPage + "' 2>/dev/null");
    const std::string strPng = ReadWholeFile(strShot);
    ASSERT_GT(strPng.size(), 2000u);
    EXPECT_EQ(strPng.substr(1, 3), "PNG");
}
} // namespace
