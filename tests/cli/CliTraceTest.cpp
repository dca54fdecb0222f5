// chipwright-cli trace: every run of a unit across two stations' folders, by serial number or run
// id, in text and JSON, unfinished runs and copies that differ, the same in any order.
#include "record/RunRecord.h"
#include "tests/cli/CliRun.h"
#include "tests/support/RunRecordExample.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace
{
// 2011-03-05T14:03:07.412Z.
const long long g_nDay1 = 1299333787412LL;

// A row as the writer writes it; strResult "started" makes a start entry.
std::string RowText(long long nTime, int nRunId, const std::string& strSerial,
                    const std::string& strResult, const std::string& strStation = "Bench 7",
                    const std::string& strOperator = "Ann")
{
    CRunRecordRow row = ExampleRunRow();
    row.strRunId = ExampleRunId(nRunId);
    row.strSerial = strSerial;
    row.strResult = strResult;
    row.strStation = strStation;
    row.strOperator = strOperator;
    row.strOutcome = strResult == "pass"      ? "***** OK! *****"
                     : strResult == "started" ? ""
                                              : "Error chip write!";
    return CRunRecord::FormatRow(row, nTime, "host-1");
}

void WriteRecord(const std::string& strPath, const std::vector<std::string>& rows)
{
    std::filesystem::create_directories(std::filesystem::path(strPath).parent_path());
    std::ofstream file(strPath, std::ios::binary);
    file << CRunRecord::Header();
    for (const std::string& strRow : rows)
        file << strRow;
}

const char g_szUnit[] = "SN 7, lot 2"; // a comma: a quoted field

// Two stations. The unit g_szUnit fails on station b, then passes on station a, the pass first
// in the files' order. SN3's run 3 is in both, edited in b. SN4's start entry is in b, its
// finished row in a; SN5's run never finished. Run 6 has no serial. "=SN8" gets the guard.
class CliTraceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_strA = m_dir.Path() + "/station-a";
        m_strB = m_dir.Path() + "/station-b";
        m_strStarted = m_strB + "/started-2011-03.csv";
        WriteRecord(m_strA + "/runs-2011-03.csv",
                    {RowText(g_nDay1 + 60000, 2, g_szUnit, "pass"),
                     RowText(g_nDay1 + 1000, 3, "SN3", "pass"),
                     RowText(g_nDay1 + 2000, 4, "SN4", "pass"),
                     RowText(g_nDay1 + 3000, 6, "", "fail"),
                     RowText(g_nDay1 + 4000, 8, "=SN8", "pass", "Bench 7", "\x1b[2J\xE2\x80\xAE")});
        WriteRecord(m_strB + "/runs-2011-03.csv",
                    {RowText(g_nDay1, 1, g_szUnit, "fail", "Bench 8"),
                     RowText(g_nDay1 + 1000, 3, "SN3", "fail", "Bench 8")});
        WriteRecord(m_strStarted, {RowText(g_nDay1 + 1500, 4, "SN4", "started"),
                                   RowText(g_nDay1 + 5000, 5, "SN5", "started")});
    }

    std::vector<std::string> Args(std::vector<std::string> args) const
    {
        for (const std::string& strSource : {m_strA, m_strB})
        {
            args.push_back("--record");
            args.push_back(strSource);
        }
        return args;
    }

    CTempDir m_dir;
    CScopedEnv m_conf{"XDG_CONFIG_HOME", m_dir.Path() + "/config"};
    std::string m_strA, m_strB, m_strStarted;
};

// The JSON lines of a kind.
std::vector<std::string> Kind(const CCliRun& run, const std::string& strKind)
{
    std::vector<std::string> lines;
    for (const std::string& strLine : run.Lines())
        if (JsonField(strLine, "kind") == "\"" + strKind + "\"")
            lines.push_back(strLine);
    return lines;
}

size_t Count(const std::string& str, const std::string& strPart)
{
    size_t n = 0;
    for (size_t nAt = str.find(strPart); nAt != std::string::npos; nAt = str.find(strPart, nAt + 1))
        ++n;
    return n;
}

TEST_F(CliTraceTest, TheUnitsRunsAcrossStationsOldestFirstWithEveryColumn)
{
    const CCliRun text = RunCli(Args({"trace", g_szUnit}));
    ASSERT_EQ(text.nExit, CLI_DONE) << text.strErr;
    const std::string& strOut = text.strOut;
    const size_t nFirst = strOut.find("serial SN 7, lot 2, run 1 of 2\n");
    const size_t nSecond = strOut.find("serial SN 7, lot 2, run 2 of 2\n");
    ASSERT_NE(nFirst, std::string::npos) << strOut;
    ASSERT_NE(nSecond, std::string::npos) << strOut;
    // The fail of station b, then the pass of a.
    EXPECT_NE(strOut.find("  run_id          " + ExampleRunId(1) + "\n", nFirst),
              std::string::npos);
    EXPECT_LT(strOut.find(ExampleRunId(1)), strOut.find(ExampleRunId(2)));
    EXPECT_LT(strOut.find("  station         Bench 8\n"), nSecond);
    EXPECT_GT(strOut.find("  station         Bench 7\n"), nSecond);
    // Every column named in each block, an empty one too.
    for (int i = 0; i < RUN_RECORD_COLUMNS; ++i)
    {
        const std::string strName =
            std::string("\n  ") + RecordColumnName(static_cast<ERecordColumn>(i));
        EXPECT_EQ(Count(strOut, strName + " ") + Count(strOut, strName + "\n"), 2u) << strName;
    }
    EXPECT_NE(strOut.find("  file            " + m_strB + "/runs-2011-03.csv\n"),
              std::string::npos);
    EXPECT_EQ(text.Lines().back(), "serial SN 7, lot 2: 2 runs, 1 passed, final result pass");
    EXPECT_EQ(strOut.find("conflict"), std::string::npos);

    const CCliRun json = RunCli(Args({"trace", "--json", g_szUnit}));
    ASSERT_EQ(json.nExit, CLI_DONE) << json.strErr;
    const std::vector<std::string> runs = Kind(json, "run");
    ASSERT_EQ(runs.size(), 2u) << json.strOut;
    EXPECT_EQ(JsonField(runs[0], "run_id"), "\"" + ExampleRunId(1) + "\"");
    EXPECT_EQ(JsonField(runs[0], "result"), "\"fail\"");
    EXPECT_EQ(JsonField(runs[0], "serial"), "\"SN 7, lot 2\"");
    EXPECT_EQ(JsonField(runs[1], "outcome"), "\"***** OK! *****\"");
    EXPECT_EQ(JsonField(runs[1], "unfinished"), "false");
    for (int i = 0; i < RUN_RECORD_COLUMNS; ++i)
        EXPECT_NE(runs[0].find(std::string("\"") + RecordColumnName(static_cast<ERecordColumn>(i)) +
                               "\":\""),
                  std::string::npos);
    EXPECT_EQ(json.Lines().back(), "{\"kind\":\"unit\",\"serial\":\"SN 7, lot 2\",\"runs\":2,"
                                   "\"passed\":1,\"unfinished\":0,\"conflicts\":0,"
                                   "\"final_result\":\"pass\"}");
}

// A start entry whose finished row is in another folder is that run; one without is unfinished.
// Copies that differ: the one the report counts, and the other's columns that differ.
TEST_F(CliTraceTest, UnfinishedRunsAndCopiesThatDifferSaySo)
{
    const CCliRun text = RunCli(Args({"trace", "SN4", "SN5", "SN3"}));
    ASSERT_EQ(text.nExit, CLI_DONE) << text.strErr;
    EXPECT_NE(text.strOut.find("serial SN4: 1 run, 1 passed, final result pass\n"),
              std::string::npos)
        << text.strOut;
    EXPECT_NE(text.strOut.find("  unfinished      a start entry without its finished row\n"),
              std::string::npos);
    EXPECT_NE(text.strOut.find("serial SN5: 1 run, 0 passed, final result unfinished, 1 "
                               "unfinished\n"),
              std::string::npos);
    EXPECT_NE(text.strOut.find("  conflict        1 other copy differs; the one above counts\n"),
              std::string::npos);
    // Which copy counts is the report's rule: the lower content hash, read either way.
    const CCliRun json = RunCli(Args({"trace", "--json", "SN3"}));
    ASSERT_EQ(Kind(json, "run").size(), 1u) << json.strOut;
    const std::string strRun = Kind(json, "run")[0];
    EXPECT_EQ(JsonField(strRun, "conflict"), "1");
    const bool bBench7 = JsonField(strRun, "station") == "\"Bench 7\"";
    const std::string strOther = bBench7 ? "Bench 8" : "Bench 7";
    const std::string strOtherResult = bBench7 ? "fail" : "pass";
    EXPECT_NE(strRun.find("\"conflicting\":[{\"file\":\"" + (bBench7 ? m_strB : m_strA) +
                          "/runs-2011-03.csv\",\"differs\":{" + "\"outcome\":\"" +
                          (bBench7 ? "Error chip write!" : "***** OK! *****") + "\",\"result\":\"" +
                          strOtherResult + "\",\"station\":\"" + strOther + "\"}}]"),
              std::string::npos)
        << strRun;
    EXPECT_NE(text.strOut.find("  other copy      " + (bBench7 ? m_strB : m_strA) +
                               "/runs-2011-03.csv: outcome "),
              std::string::npos)
        << text.strOut;
    EXPECT_NE(text.strOut.find("; result " + strOtherResult + "; station " + strOther + "\n"),
              std::string::npos);
    // The report counts the same copy: station Bench 8 has run 1, and run 3 if its copy counts.
    const CCliRun report = RunCli({"report", "--json", m_strA, m_strB});
    bool bBench8Group = false;
    for (const std::string& strLine : Kind(report, "group"))
        if (JsonField(strLine, "station") == "\"Bench 8\"")
        {
            bBench8Group = true;
            EXPECT_EQ(JsonField(strLine, "runs"), bBench7 ? "1" : "2") << strLine;
        }
    EXPECT_TRUE(bBench8Group) << report.strOut;
    // The copies swapped between the folders, so the other is read first: the same one counts.
    CTempDir swapped;
    WriteRecord(swapped.Path() + "/a/runs-2011-03.csv",
                {RowText(g_nDay1 + 1000, 3, "SN3", "fail", "Bench 8")});
    WriteRecord(swapped.Path() + "/b/runs-2011-03.csv",
                {RowText(g_nDay1 + 1000, 3, "SN3", "pass")});
    const CCliRun other = RunCli({"trace", "--json", "SN3", "--record", swapped.Path() + "/a",
                                  "--record", swapped.Path() + "/b"});
    ASSERT_EQ(Kind(other, "run").size(), 1u) << other.strOut;
    EXPECT_EQ(JsonField(Kind(other, "run")[0], "station"), JsonField(strRun, "station"));
    const std::string strUnit = Kind(json, "unit")[0];
    EXPECT_EQ(JsonField(strUnit, "conflicts"), "1");
    EXPECT_EQ(JsonField(strUnit, "final_result"),
              "\"" + std::string(bBench7 ? "pass" : "fail") + "\"");
}

// A copy whose serial was edited: the run is listed under either serial, with the copy that
// counts and the other, though the copy read first names the other serial (a second reading
// finds it).
TEST_F(CliTraceTest, ACopyWithAnEditedSerialShowsUnderBoth)
{
    CTempDir edited;
    WriteRecord(edited.Path() + "/a/runs-2011-03.csv", {RowText(g_nDay1, 9, "SN10", "pass")});
    WriteRecord(edited.Path() + "/b/runs-2011-03.csv", {RowText(g_nDay1, 9, "SN11", "pass")});
    std::string strCounted;
    for (const char* pszSerial : {"SN10", "SN11"})
    {
        SCOPED_TRACE(pszSerial);
        const CCliRun run = RunCli({"trace", "--json", pszSerial, "--record", edited.Path() + "/b",
                                    "--record", edited.Path() + "/a"});
        ASSERT_EQ(run.nExit, CLI_DONE) << run.strErr;
        ASSERT_EQ(Kind(run, "run").size(), 1u) << run.strOut;
        const std::string strRun = Kind(run, "run")[0];
        EXPECT_EQ(JsonField(strRun, "conflict"), "1");
        const std::string strSerial = JsonField(strRun, "serial");
        EXPECT_NE(strRun.find("\"differs\":{\"serial\":\"" +
                              std::string(strSerial == "\"SN10\"" ? "SN11" : "SN10") + "\"}"),
                  std::string::npos)
            << strRun;
        if (strCounted.empty())
            strCounted = strSerial;
        EXPECT_EQ(strSerial, strCounted);
    }
}

// A run id names its unit: the unit's serial number, whose every run is listed, or the run alone
// where it has none. In any letter case; the unit asked twice is shown once.
TEST_F(CliTraceTest, ARunIdNamesItsUnit)
{
    std::string strUpper = ExampleRunId(2);
    std::transform(strUpper.begin(), strUpper.end(), strUpper.begin(), ::toupper);
    const CCliRun json = RunCli(Args({"trace", "--json", "--run-id", strUpper, g_szUnit}));
    ASSERT_EQ(json.nExit, CLI_DONE) << json.strErr;
    EXPECT_EQ(Kind(json, "run").size(), 2u) << json.strOut;
    ASSERT_EQ(Kind(json, "unit").size(), 1u);
    EXPECT_EQ(JsonField(Kind(json, "unit")[0], "runs"), "2");

    // By the run id alone, the serial's runs all the same.
    const CCliRun byId = RunCli(Args({"trace", "--json", "--run-id", ExampleRunId(1)}));
    ASSERT_EQ(Kind(byId, "run").size(), 2u) << byId.strOut;
    EXPECT_EQ(JsonField(Kind(byId, "unit")[0], "serial"), "\"SN 7, lot 2\"");
    EXPECT_EQ(JsonField(Kind(byId, "unit")[0], "run_id"), "\"" + ExampleRunId(1) + "\"");

    const CCliRun alone = RunCli(Args({"trace", "--run-id", ExampleRunId(6)}));
    ASSERT_EQ(alone.nExit, CLI_DONE) << alone.strErr;
    EXPECT_NE(alone.strOut.find("run id " + ExampleRunId(6) + ", run 1 of 1\n"), std::string::npos)
        << alone.strOut;
    EXPECT_EQ(alone.Lines().back(),
              "run id " + ExampleRunId(6) + ": 1 run, 0 passed, final result fail");
}

// A serial with no run is said, and makes the status 1; the others are listed still.
TEST_F(CliTraceTest, AUnitWithoutARunExitsWithOne)
{
    const CCliRun text = RunCli(Args({"trace", "SN9", "SN4", "--run-id", ExampleRunId(77)}));
    EXPECT_EQ(text.nExit, CLI_FAILED);
    EXPECT_EQ(text.Lines().front(), "serial SN9: no run found");
    EXPECT_NE(text.strOut.find("serial SN4: 1 run"), std::string::npos);
    EXPECT_EQ(text.Lines().back(), "run id " + ExampleRunId(77) + ": no run found");
    const CCliRun json = RunCli(Args({"trace", "--json", "SN9"}));
    EXPECT_EQ(json.nExit, CLI_FAILED);
    EXPECT_EQ(json.strOut, "{\"kind\":\"unit\",\"serial\":\"SN9\",\"runs\":0,\"passed\":0,"
                           "\"unfinished\":0,\"conflicts\":0,\"final_result\":null}\n");
    // A folder that cannot be read.
    const CCliRun absent = RunCli({"trace", "SN4", "--record", m_dir.Path() + "/absent"});
    EXPECT_EQ(absent.nExit, CLI_FAILED);
    EXPECT_NE(absent.strErr.find("chipwright-cli: trace: " + m_dir.Path() + "/absent"),
              std::string::npos)
        << absent.strErr;
}

// An unreadable row and a link in a folder are left out and said on standard error; the runs
// read are listed as without them.
TEST_F(CliTraceTest, UnreadableRowsAndSkippedFilesAreSaidApart)
{
    WriteRecord(m_strA + "/runs-2011-04.csv", {"not,a,row\r\n"});
    std::filesystem::create_symlink(m_strA + "/runs-2011-03.csv", m_strB + "/runs-2011-05.csv");
    const CCliRun run = RunCli(Args({"trace", "SN4"}));
    ASSERT_EQ(run.nExit, CLI_DONE) << run.strErr;
    EXPECT_NE(run.strErr.find("chipwright-cli: trace: 1 row unreadable, left out\n"),
              std::string::npos)
        << run.strErr;
    EXPECT_NE(run.strErr.find("chipwright-cli: trace: skipped " + m_strB +
                              "/runs-2011-05.csv (a symbolic link)\n"),
              std::string::npos)
        << run.strErr;
    EXPECT_EQ(run.Lines().back(), "serial SN4: 1 run, 1 passed, final result pass");
}

TEST_F(CliTraceTest, UsageErrorsExitWithTwo)
{
    const std::vector<std::vector<std::string>> cases = {
        {"trace"},
        {"trace", "--json"},
        {"trace", ""},
        {"trace", "--run-id", "1234"},
        {"trace", "--run-id", ExampleRunId(1) + "0"},
        {"trace", "SN1", "--colour"},
        {"trace", "SN1", "--record"},
    };
    for (const auto& args : cases)
    {
        const CCliRun run = RunCli(args);
        EXPECT_EQ(run.nExit, CLI_USAGE) << args.back();
        EXPECT_EQ(run.strOut, "");
        EXPECT_NE(run.strErr.find("chipwright-cli: trace: "), std::string::npos) << run.strErr;
    }
}

// The serial as it was given, the record's formula guard taken off, and every value printed so
// that a terminal only prints it; JSON keeps it whole.
TEST_F(CliTraceTest, ValuesAreUnguardedAndTerminalSafe)
{
    const CCliRun text = RunCli(Args({"trace", "=SN8"}));
    ASSERT_EQ(text.nExit, CLI_DONE) << text.strErr;
    EXPECT_NE(text.strOut.find("  serial          =SN8\n"), std::string::npos) << text.strOut;
    EXPECT_NE(text.strOut.find("  operator        \\x1b[2J\\u202e\n"), std::string::npos);
    EXPECT_EQ(text.strOut.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.strOut.find("\xE2\x80\xAE"), std::string::npos);
    const CCliRun json = RunCli(Args({"trace", "--json", "=SN8"}));
    EXPECT_EQ(JsonField(Kind(json, "run")[0], "operator"), "\"\\u001b[2J\xE2\x80\xAE\"");
}

// Every order of the folders and the file named gives the same bytes, in text and in JSON.
TEST_F(CliTraceTest, TheOutputDoesNotDependOnTheOrderOfFoldersOrFiles)
{
    std::vector<std::string> sources = {m_strA, m_strB, m_strStarted};
    std::sort(sources.begin(), sources.end());
    std::string strText, strJson;
    int nOrders = 0;
    do
    {
        std::vector<std::string> args = {"trace", g_szUnit,   "SN3",          "SN4",
                                         "SN5",   "--run-id", ExampleRunId(6)};
        for (const std::string& strSource : sources)
        {
            args.push_back("--record");
            args.push_back(strSource);
        }
        const CCliRun text = RunCli(args);
        args.push_back("--json");
        const CCliRun json = RunCli(args);
        ASSERT_EQ(text.nExit, CLI_DONE) << text.strErr;
        ASSERT_EQ(json.nExit, CLI_DONE) << json.strErr;
        if (nOrders++ == 0)
        {
            strText = text.strOut;
            strJson = json.strOut;
            continue;
        }
        EXPECT_EQ(text.strOut, strText) << sources[0] << " " << sources[1] << " " << sources[2];
        EXPECT_EQ(json.strOut, strJson);
    } while (std::next_permutation(sources.begin(), sources.end()));
    EXPECT_EQ(nOrders, 6);
    EXPECT_EQ(Count(strJson, "\"kind\":\"unit\""), 5u) << strJson;
}

// Without --record: the record line of chipwright.conf, as report and write take it.
TEST_F(CliTraceTest, TheDefaultFolderIsTheRecordsFolder)
{
    std::filesystem::create_directories(m_dir.Path() + "/config/chipwright");
    std::ofstream(m_dir.Path() + "/config/chipwright/chipwright.conf")
        << "record = " << m_strA << "\n";
    const CCliRun run = RunCli({"trace", "SN4"});
    ASSERT_EQ(run.nExit, CLI_DONE) << run.strErr;
    EXPECT_EQ(run.Lines().back(), "serial SN4: 1 run, 1 passed, final result pass");
}
} // namespace
