// chipwright-cli report: records of several folders merged by run id, old rows, first-pass yield
// by serial number, run-time quantiles and failure lines.
#include "cli/Report.h"
#include "record/RunRecord.h"
#include "tests/cli/CliRun.h"
#include "tests/support/FileText.h"
#include "tests/support/RunRecordExample.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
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

// Writes bytes as a file of the folder, made when missing; its path.
std::string CTempDirWrite(const std::string& strFolder, const std::string& strName,
                          const std::string& strBytes)
{
    std::filesystem::create_directories(strFolder);
    std::ofstream(strFolder + "/" + strName, std::ios::binary) << strBytes;
    return strFolder + "/" + strName;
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
    // Unit SN1 fails, then passes; SN2 passes at once; SN3's first run on day 1 is the
    // equipment's (a timeout), so its first run is the pass on day 2, where it counts.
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
    EXPECT_EQ(JsonField(strDay1, "failed"), "1");
    EXPECT_EQ(JsonField(strDay1, "equipment"), "1");
    EXPECT_EQ(JsonField(strDay1, "units"), "2");
    EXPECT_EQ(JsonField(strDay1, "first_pass"), "1");  // SN2 only
    EXPECT_EQ(JsonField(strDay1, "final_pass"), "2");  // SN1 too
    EXPECT_EQ(JsonField(strDay1, "retests"), "1");     // SN1's second run
    EXPECT_EQ(JsonField(strDay1, "median_ms"), "420"); // bins 2 ms wide there
    EXPECT_EQ(JsonField(strDay1, "p95_ms"), "460");
    EXPECT_NE(strDay1.find("\"failures\":[{\"outcome\":\"Error chip write!\",\"count\":1}],"
                           "\"failures_more\":0,\"equipment_errors\":[{\"outcome\":\"Error "
                           "Timeout!\",\"count\":1}]"),
              std::string::npos)
        << strDay1;

    const std::string strDay2 = GroupLine(run, "2011-03-06", "Example");
    EXPECT_EQ(JsonField(strDay2, "runs"), "1");
    EXPECT_EQ(JsonField(strDay2, "units"), "1"); // SN3's first run that was not the equipment's
    EXPECT_EQ(JsonField(strDay2, "first_pass"), "1");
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
    ASSERT_EQ(text.Lines().size(), 11u) << text.strOut;
    EXPECT_EQ(text.Lines()[0], "4 runs in 1 file");
    EXPECT_EQ(text.Lines()[2].rfind("day         station  version  controller  units  runs", 0), 0u)
        << text.Lines()[2];
    EXPECT_NE(text.Lines()[3].find("50.0%"), std::string::npos) << text.Lines()[3];
    EXPECT_NE(text.Lines()[3].find("Error chip write! (1)"), std::string::npos);
    EXPECT_EQ(text.Lines()[4].rfind("total", 0), 0u) << text.Lines()[4];
    EXPECT_EQ(text.Lines()[6], "unit failures: 1 run");
    EXPECT_EQ(text.Lines()[9], "equipment errors: 1 run");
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
    EXPECT_EQ(empty.Lines().size(), 3u); // the two paretos, empty, and the total
}

// A row as the writer writes it: a run of strSerial at nTime with its result ("pass", "fail",
// "interrupted", or "started" for a start entry), on strStation.
std::string RowText(long long nTime, const std::string& strRunId, const std::string& strSerial,
                    const std::string& strResult, const std::string& strStation = "Bench 7",
                    const std::string& strOutcome = "Error chip write!")
{
    CRunRecordRow row = ExampleRunRow();
    row.strRunId = strRunId;
    row.strSerial = strSerial;
    row.strResult = strResult;
    row.strStation = strStation;
    row.strOutcome = strResult == "pass"      ? "***** OK! *****"
                     : strResult == "started" ? ""
                                              : strOutcome;
    return CRunRecord::FormatRow(row, nTime, "host-1");
}

// The rows of a file under its header.
std::string RecordFile(const std::vector<std::string>& rows)
{
    std::string strFile = CRunRecord::Header();
    for (const std::string& strRow : rows)
        strFile += strRow;
    return strFile;
}

// The value of key in the JSON line of the kind, or "" when there is none.
std::string JsonOf(const CCliRun& run, const std::string& strKind, const std::string& strKey)
{
    for (const std::string& strLine : run.Lines())
        if (JsonField(strLine, "kind") == "\"" + strKind + "\"")
            return JsonField(strLine, strKey);
    return std::string();
}

// Files the writer would never leave, each with what the report makes of it: how many runs,
// unreadable rows and skipped files, and what it says. None may hang it or make it abort.
TEST(CliReport, HostileFilesAreCountedAndNamedNeverFollowedOrHeld)
{
    CTempDir dir;
    const std::string strGood = RowText(g_nDay1, ExampleRunId(1), "SN1", "pass");
    const std::string strCut = strGood.substr(0, strGood.find(ExampleRunId(1)) + 10) + "\r\n";
    std::string strNines;
    for (int i = 1; i <= 9; ++i)
        strNines += RowText(g_nDay1 + i, ExampleRunId(100 + i), "", "fail", "Bench 7",
                            "Error " + std::to_string(i) + "!");
    const std::string strEsc = "\x1b]0;owned\x07\x1b[2J";
    struct SCase
    {
        const char* pszName;
        // Makes the case in strFolder; returns the path to give the report.
        std::function<std::string(const std::string& strFolder)> fnMake;
        int nExit;
        const char *pszRuns, *pszUnreadable, *pszSkipped; // the JSON totals; null: not read
        std::string strSays;                              // in the text output or on stderr
    };
    const std::vector<SCase> cases = {
        {"byte order mark",
         [&](const std::string& f)
         { return CTempDirWrite(f, "runs-2011-03.csv", "\xEF\xBB\xBF" + RecordFile({strGood})); },
         CLI_DONE, "1", "0", "0", "1 run in 1 file\n"},
        {"row cut in its run_id",
         [&](const std::string& f) {
             return CTempDirWrite(f, "runs-2011-03.csv", RecordFile({strCut, strGood}));
         },
         CLI_DONE, "1", "1", "0", "1 rows unreadable: 1 of neither 19 nor 27 fields"},
        {"bad run_id, time and result",
         [&](const std::string& f)
         {
             std::string strBadId = strGood, strBadTime = strGood, strBadResult = strGood;
             strBadId.replace(strBadId.find(ExampleRunId(1)), 1, "g");
             strBadTime.replace(10, 1, " ");
             strBadResult.replace(strBadResult.find(",pass,"), 6, ",passed,");
             return CTempDirWrite(f, "runs-2011-03.csv",
                                  RecordFile({strBadId, strBadTime, strBadResult}));
         },
         CLI_DONE, "0", "3", "0",
         "3 rows unreadable: 1 without a time_utc, 1 without a run_id, 1 without a known result"},
        {"32 MiB of commas",
         [&](const std::string& f)
         {
             return CTempDirWrite(f, "runs-2011-03.csv",
                                  RecordFile({std::string(32u << 20, ',') + "\r\n", strGood}));
         },
         CLI_DONE, "1", "1", "0", "1 rows unreadable: 1 over 64 KiB"},
        {"a field over 4 KiB",
         [&](const std::string& f)
         {
             return CTempDirWrite(
                 f, "runs-2011-03.csv",
                 RecordFile({RowText(g_nDay1, ExampleRunId(2), std::string(4097, 'S'), "pass")}));
         },
         CLI_DONE, "0", "1", "0", "1 rows unreadable: 1 with a field over 4 KiB"},
        {"/dev/zero", [](const std::string&) { return std::string("/dev/zero"); }, CLI_FAILED,
         nullptr, nullptr, nullptr,
         "chipwright-cli: report: /dev/zero: a device, not a regular file"},
        {"a file of /proc", [](const std::string&) { return std::string("/proc/self/status"); },
         CLI_FAILED, nullptr, nullptr, nullptr, "/proc/self/status: a file of /proc"},
        {"a FIFO named",
         [](const std::string& f)
         {
             const std::string strFifo = f + "/runs-2011-03.csv";
             EXPECT_EQ(mkfifo(strFifo.c_str(), 0600), 0);
             return strFifo;
         },
         CLI_FAILED, nullptr, nullptr, nullptr, "runs-2011-03.csv: a FIFO, not a regular file"},
        {"a FIFO in a folder",
         [&](const std::string& f)
         {
             CTempDirWrite(f, "runs-2011-02.csv", RecordFile({strGood}));
             EXPECT_EQ(mkfifo((f + "/runs-2011-03.csv").c_str(), 0600), 0);
             return f;
         },
         CLI_DONE, "1", "0", "1", "/runs-2011-03.csv (not a regular file)"},
        {"a link in a folder",
         [&](const std::string& f)
         {
             // Its target, out of the folder, holds a run the folder does not.
             CTempDirWrite(f + "-elsewhere", "target.csv", RecordFile({strGood}));
             std::filesystem::create_symlink(f + "-elsewhere/target.csv", f + "/runs-2011-03.csv");
             return f;
         },
         CLI_DONE, "0", "0", "1", "1 files skipped: "},
        {"a link named",
         [&](const std::string& f)
         {
             CTempDirWrite(f + "-elsewhere", "target.csv", RecordFile({strGood}));
             std::filesystem::create_symlink(f + "-elsewhere/target.csv", f + "/link.csv");
             return f + "/link.csv";
         },
         CLI_DONE, "1", "0", "0", "1 run in 1 file\n"},
        {"control characters in a station",
         [&](const std::string& f)
         {
             return CTempDirWrite(f, "runs-2011-03.csv",
                                  RecordFile({RowText(g_nDay1, ExampleRunId(3), "", "pass",
                                                      strEsc + "\xE2\x80\xAE"
                                                               "7")}));
         },
         CLI_DONE, "1", "0", "0", "\\x1b]0;owned\\x07\\x1b[2J\\u202e7"},
        {"a line break in a name",
         [&](const std::string& f)
         {
             return CTempDirWrite(
                 f, "runs-2011-03.csv",
                 RecordFile({RowText(g_nDay1, ExampleRunId(4), "", "pass", "A\r\nB")}));
         },
         CLI_DONE, "1", "0", "0", "  A\\x0d\\x0aB  "},
        {"a long name",
         [&](const std::string& f)
         {
             return CTempDirWrite(f, "runs-2011-03.csv",
                                  RecordFile({RowText(g_nDay1, ExampleRunId(5), "", "pass",
                                                      std::string(300, 'x'))}));
         },
         CLI_DONE, "1", "0", "0", "  " + std::string(39, 'x') + "\xE2\x80\xA6  "},
        {"a group with 9 failures",
         [&](const std::string& f)
         { return CTempDirWrite(f, "runs-2011-03.csv", CRunRecord::Header() + strNines); },
         CLI_DONE, "9", "0", "0", "Error 1! (1), Error 2! (1), Error 3! (1), +6 more\n"},
    };
    int nCase = 0;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        const std::string strFolder = dir.Path() + "/case-" + std::to_string(++nCase);
        std::filesystem::create_directories(strFolder);
        const std::string strPath = c.fnMake(strFolder);
        const CCliRun text = RunCli({"report", strPath});
        EXPECT_EQ(text.nExit, c.nExit) << text.strErr;
        EXPECT_NE((text.strOut + text.strErr).find(c.strSays), std::string::npos)
            << text.strOut << text.strErr;
        // Nothing a terminal acts on: no escape, no bare line break inside a table row.
        EXPECT_EQ(text.strOut.find('\x1b'), std::string::npos);
        EXPECT_EQ(text.strOut.find('\r'), std::string::npos);
        EXPECT_EQ(text.strOut.find("\xE2\x80\xAE"), std::string::npos);
        if (!c.pszRuns)
            continue;
        const CCliRun json = RunCli({"report", "--json", strPath});
        ASSERT_EQ(json.nExit, CLI_DONE) << json.strErr;
        EXPECT_EQ(JsonOf(json, "total", "runs"), c.pszRuns) << json.strOut;
        EXPECT_EQ(JsonOf(json, "total", "unreadable"), c.pszUnreadable) << json.strOut;
        EXPECT_EQ(JsonOf(json, "total", "skipped"), c.pszSkipped) << json.strOut;
    }
    // JSON keeps what the text cut, whole and escaped as JSON, and says what the list left out.
    const CCliRun nines = RunCli({"report", "--json", dir.Path() + "/case-15"});
    EXPECT_EQ(JsonOf(nines, "group", "failures_more"), "4") << nines.strOut;
    const CCliRun esc = RunCli({"report", "--json", dir.Path() + "/case-12"});
    EXPECT_EQ(JsonOf(esc, "group", "station"), "\"\\u001b]0;owned\\u0007\\u001b[2J\xE2\x80\xAE"
                                               "7\"")
        << esc.strOut;
}

// The page with the times it was made at (2027-01-02 02:13:11 UTC) as "TIME".
std::string WithoutTimes(std::string strPage)
{
    const std::string strForm = "dddd-dd-dd dd:dd:dd UTC";
    for (size_t i = 0; i + strForm.size() <= strPage.size(); ++i)
    {
        size_t j = 0;
        while (j < strForm.size() &&
               (strForm[j] == 'd' ? std::isdigit(static_cast<unsigned char>(strPage[i + j])) != 0
                                  : strPage[i + j] == strForm[j]))
            ++j;
        if (j == strForm.size())
            strPage.replace(i, strForm.size(), "TIME");
    }
    return strPage;
}

// Every order of three sources (two folders and a file named) gives the same bytes in each
// format (the page but for the time it was made): copies of a run that differ, two runs of a serial
// at the same time, a start entry in one folder whose finished row is in another, a run that never
// finished.
TEST(CliReport, FiguresDoNotDependOnTheOrderOfFoldersOrFiles)
{
    CTempDir dir;
    const std::string strA = dir.Path() + "/a", strB = dir.Path() + "/b", strC = dir.Path() + "/c";
    for (const std::string& strFolder : {strA, strB, strC})
        std::filesystem::create_directories(strFolder);
    // Run 1 edited in b: the copies differ. Runs 2 and 3 of SN2 at the same time: run 2, the
    // lower id, is the first and failed. Run 4 started in c, finished in a. Run 5 started only.
    // SN6 passed twice.
    std::ofstream(strA + "/runs-2011-03.csv", std::ios::binary)
        << RecordFile({RowText(g_nDay1, ExampleRunId(1), "SN1", "pass"),
                       RowText(g_nDay1 + 10, ExampleRunId(3), "SN2", "pass"),
                       RowText(g_nDay1 + 20, ExampleRunId(4), "SN4", "pass"),
                       RowText(g_nDay1 + 30, ExampleRunId(6), "SN6", "pass")});
    std::ofstream(strB + "/runs-2011-03.csv", std::ios::binary)
        << RecordFile({RowText(g_nDay1, ExampleRunId(1), "SN1", "fail", "Bench 8"),
                       RowText(g_nDay1 + 10, ExampleRunId(2), "SN2", "fail"),
                       RowText(g_nDay1 + 40, ExampleRunId(7), "SN6", "pass")});
    const std::string strStarted = strC + "/started-2011-03.csv";
    std::ofstream(strStarted, std::ios::binary)
        << RecordFile({RowText(g_nDay1 + 15, ExampleRunId(4), "SN4", "started"),
                       RowText(g_nDay1 + 25, ExampleRunId(5), "SN5", "started")});
    const std::string strPage = dir.Path() + "/page.html";
    std::vector<std::string> sources = {strA, strB, strStarted};
    std::sort(sources.begin(), sources.end());
    std::string strText, strJson, strHtml;
    int nOrders = 0;
    do
    {
        std::vector<std::string> args = {"report"};
        args.insert(args.end(), sources.begin(), sources.end());
        const CCliRun text = RunCli(args);
        args.push_back("--json");
        args.push_back("--html");
        args.push_back(strPage);
        const CCliRun json = RunCli(args);
        ASSERT_EQ(text.nExit, CLI_DONE) << text.strErr;
        ASSERT_EQ(json.nExit, CLI_DONE) << json.strErr;
        if (nOrders++ == 0)
        {
            strText = text.strOut;
            strJson = json.strOut;
            strHtml = ReadWholeFile(strPage);
            continue;
        }
        EXPECT_EQ(text.strOut, strText) << sources[0] << " " << sources[1] << " " << sources[2];
        EXPECT_EQ(json.strOut, strJson);
        EXPECT_EQ(WithoutTimes(ReadWholeFile(strPage)), WithoutTimes(strHtml));
    } while (std::next_permutation(sources.begin(), sources.end()));
    EXPECT_EQ(nOrders, 6);

    // And the figures are the ones the rules give. Runs: 1 (once), 2, 3, 4, 5, 6, 7.
    const CCliRun json = RunCli({"report", "--json", strA, strB, strStarted});
    const std::string strTotal = json.Lines().back();
    EXPECT_EQ(JsonField(strTotal, "files"), "3");
    EXPECT_EQ(JsonField(strTotal, "runs"), "7");
    EXPECT_EQ(JsonField(strTotal, "duplicates"), "1"); // run 1's other copy
    EXPECT_EQ(JsonField(strTotal, "unfinished"), "1");
    EXPECT_EQ(JsonField(strTotal, "conflicts"), "1");
    EXPECT_EQ(JsonField(strTotal, "repeat_serials"), "1");
    EXPECT_EQ(JsonOf(json, "conflicts", "run_ids"), "[\"" + ExampleRunId(1) + "\"]");
    EXPECT_NE(json.strOut.find("{\"kind\":\"repeat_serials\",\"count\":1,\"serials\":[{\"serial\":"
                               "\"SN6\",\"passes\":2}],\"serials_more\":0}"),
              std::string::npos)
        << json.strOut;
    // Units SN1, SN2, SN4, SN6; SN2's first run failed; SN5's only run never ended, so it is
    // no unit of the yield.
    EXPECT_EQ(JsonOf(json, "day", "units"), "4");
    EXPECT_EQ(JsonOf(json, "day", "untried"), "1");
    EXPECT_EQ(JsonOf(json, "day", "unfinished"), "1");
    const std::string strFirstPass = JsonOf(json, "day", "first_pass");
    // Run 1's counted copy is one of its two, either way by its content, not by the order.
    EXPECT_TRUE(strFirstPass == "2" || strFirstPass == "3") << json.strOut;

    EXPECT_NE(strText.find("warning: 1 run ids have copies that differ, one counted each: " +
                           ExampleRunId(1) + "\n"),
              std::string::npos)
        << strText;
    EXPECT_NE(strText.find("warning: 1 serials passed more than once: SN6 (2)\n"),
              std::string::npos);
    EXPECT_NE(strText.find(", 1 unfinished"), std::string::npos);
    EXPECT_NE(strText.find("  unfinished  "), std::string::npos);
    EXPECT_NE(strHtml.find("<section id=\"conflicts\">"), std::string::npos);
    EXPECT_NE(strHtml.find("<section id=\"repeat-serials\">"), std::string::npos);
    EXPECT_NE(strHtml.find("<th class=\"n\">unfinished</th>"), std::string::npos);
}

// A start entry alone is an unfinished run, never a pass, and a unit whose first run it is has
// no first pass; a start entry with its finished row is that run, not one more.
TEST(CliReport, AStartEntryWithoutItsFinishedRowIsAnUnfinishedRun)
{
    CTempDir dir;
    dir.Write("started-2011-03.csv",
              RecordFile({RowText(g_nDay1, ExampleRunId(1), "SN1", "started"),
                          RowText(g_nDay1 + 100, ExampleRunId(2), "SN2", "started"),
                          RowText(g_nDay1 + 200, ExampleRunId(3), "", "started")}));
    // SN1 comes back and passes; SN2's run finished and passed.
    dir.Write("runs-2011-03.csv",
              RecordFile({RowText(g_nDay1 + 1000, ExampleRunId(4), "SN1", "pass"),
                          RowText(g_nDay1 + 1100, ExampleRunId(2), "SN2", "pass")}));
    const CCliRun json = RunCli({"report", "--json", dir.Path()});
    ASSERT_EQ(json.nExit, CLI_DONE) << json.strErr;
    const std::string strGroup = GroupLine(json, "2011-03-05", "Example");
    EXPECT_EQ(JsonField(strGroup, "runs"), "4");
    EXPECT_EQ(JsonField(strGroup, "passed"), "2");
    EXPECT_EQ(JsonField(strGroup, "failed"), "0");
    EXPECT_EQ(JsonField(strGroup, "unfinished"), "2");
    // SN1's first run that is not the equipment's is its pass; the run without a serial that
    // never finished is no unit of the yield.
    EXPECT_EQ(JsonField(strGroup, "units"), "2");
    EXPECT_EQ(JsonField(strGroup, "first_pass"), "2");
    EXPECT_EQ(JsonField(strGroup, "untried"), "1");
    EXPECT_EQ(JsonField(strGroup, "failures"), "[]");
    EXPECT_EQ(JsonOf(json, "total", "duplicates"), "0");
    EXPECT_EQ(JsonOf(json, "total", "unfinished"), "2");
    const CCliRun text = RunCli({"report", dir.Path()});
    EXPECT_EQ(text.Lines()[0], "4 runs in 2 files, 2 unfinished");

    // A copy of SN2's start entry in a file read before its finished row: the same figures, the
    // copy seen twice.
    dir.Write("runs-2011-02.csv",
              RecordFile({RowText(g_nDay1 + 100, ExampleRunId(2), "SN2", "started")}));
    const CCliRun again = RunCli({"report", "--json", dir.Path()});
    const std::string strAgain = GroupLine(again, "2011-03-05", "Example");
    EXPECT_EQ(JsonField(strAgain, "runs"), "4");
    EXPECT_EQ(JsonField(strAgain, "unfinished"), "2");
    EXPECT_EQ(JsonField(strAgain, "first_pass"), "2");
    EXPECT_EQ(JsonOf(again, "total", "duplicates"), "1");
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
} // namespace
