// chipwright-cli forward into a real PostgreSQL server: once, again, appended, rewritten, two
// stations' conflicting copies, a lost state file, the server stopped while it follows, SIGTERM;
// and report and trace with --db giving what the folders give.
#include "platform/Clock.h"
#include "record/RunRecord.h"
#include "tests/cli/CliRun.h"
#include "tests/support/PgServer.h"
#include "tests/support/RunRecordExample.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kqplatform;

namespace
{
// 2011-03-05T14:03:07.412Z.
const long long g_nDay1 = 1299333787412LL;

std::string RowText(long long nTime, int nRunId, const std::string& strSerial,
                    const std::string& strResult, const std::string& strStation = "Bench 7")
{
    CRunRecordRow row = ExampleRunRow();
    row.strRunId = ExampleRunId(nRunId);
    row.strSerial = strSerial;
    row.strResult = strResult;
    row.strStation = strStation;
    row.strOperator = "Ann";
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

void Append(const std::string& strPath, const std::string& strBytes)
{
    std::ofstream(strPath, std::ios::binary | std::ios::app) << strBytes;
}

std::string FileText(const std::string& strPath)
{
    std::ifstream file(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

const char g_szUnit[] = "SN 7, lot 2"; // a comma: a quoted field

// Two stations, as the trace's tests have them: a unit that fails on b and passes on a, run 3
// in both and edited in b, SN4's start entry in b and its finished row in a, SN5 unfinished, a
// run without a serial, and "=SN8" with the formula guard.
class CliForwardTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_server.Missing().empty())
            GTEST_SKIP() << m_server.Missing();
        m_strDb =
            m_server.NewDatabase(testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_FALSE(m_strDb.empty());
        m_strA = m_dir.Path() + "/station-a";
        m_strB = m_dir.Path() + "/station-b";
        m_strState = m_dir.Path() + "/state/forward.state";
        WriteRecord(m_strA + "/runs-2011-03.csv", {RowText(g_nDay1 + 60000, 2, g_szUnit, "pass"),
                                                   RowText(g_nDay1 + 1000, 3, "SN3", "pass"),
                                                   RowText(g_nDay1 + 2000, 4, "SN4", "pass"),
                                                   RowText(g_nDay1 + 3000, 6, "", "fail"),
                                                   RowText(g_nDay1 + 4000, 8, "=SN8", "pass")});
        WriteRecord(m_strB + "/runs-2011-03.csv",
                    {RowText(g_nDay1, 1, g_szUnit, "fail", "Bench 8"),
                     RowText(g_nDay1 + 1000, 3, "SN3", "fail", "Bench 8")});
        WriteRecord(m_strB + "/started-2011-03.csv",
                    {RowText(g_nDay1 + 1500, 4, "SN4", "started"),
                     RowText(g_nDay1 + 5000, 5, "SN5", "started")});
    }

    CCliRun Forward(std::vector<std::string> extra = {})
    {
        std::vector<std::string> args = {"forward", "--db",    m_strDb,
                                         "--once",  "--state", m_strState};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(m_strA);
        args.push_back(m_strB);
        return RunCli(args);
    }

    std::string Rows() const
    {
        return CTestPgServer::Value(m_strDb, "SELECT count(*) FROM chipwright_rows");
    }

    CTestPgServer m_server;
    CTempDir m_dir;
    CScopedEnv m_conf{"XDG_CONFIG_HOME", m_dir.Path() + "/config"};
    CScopedEnv m_stateHome{"XDG_STATE_HOME", m_dir.Path() + "/state-home"};
    std::string m_strDb, m_strA, m_strB, m_strState;
};

TEST_F(CliForwardTest, OnceAgainAndAppendedEachRowGoesInOnce)
{
    const CCliRun first = Forward();
    ASSERT_EQ(first.nExit, CLI_DONE) << first.strErr;
    EXPECT_EQ(Rows(), "9");
    EXPECT_NE(first.strOut.find(m_strA + "/runs-2011-03.csv: 5 rows sent, 5 new\n"),
              std::string::npos)
        << first.strOut;
    EXPECT_EQ(CTestPgServer::Value(m_strDb, "SELECT max(version) FROM chipwright_schema"), "1");
    // A link with a record file's name is no file of the station's: said, not followed.
    ASSERT_EQ(
        symlink((m_strA + "/runs-2011-03.csv").c_str(), (m_strB + "/runs-2011-04.csv").c_str()), 0);
    // Nothing changed: nothing read, nothing sent.
    const CCliRun again = Forward();
    ASSERT_EQ(again.nExit, CLI_DONE) << again.strErr;
    EXPECT_EQ(again.strOut, "");
    EXPECT_NE(again.strErr.find("skipped " + m_strB + "/runs-2011-04.csv (a symbolic link)"),
              std::string::npos)
        << again.strErr;
    EXPECT_EQ(Rows(), "9");
    // A row appended, and half of another (a writer's row on its way): the whole one goes.
    const std::string strRow = RowText(g_nDay1 + 7000, 10, "SN10", "pass");
    Append(m_strA + "/runs-2011-03.csv", strRow + strRow.substr(0, 40));
    const CCliRun appended = Forward();
    ASSERT_EQ(appended.nExit, CLI_DONE) << appended.strErr;
    EXPECT_EQ(appended.strOut, m_strA + "/runs-2011-03.csv: 1 row sent, 1 new\n");
    EXPECT_EQ(Rows(), "10");
    // Its rest: the row is whole now.
    const std::string strHalf = RowText(g_nDay1 + 8000, 11, "SN11", "pass");
    std::string strText = FileText(m_strA + "/runs-2011-03.csv");
    strText.resize(strText.size() - 40);
    std::ofstream(m_strA + "/runs-2011-03.csv", std::ios::binary) << strText << strHalf;
    const CCliRun rest = Forward();
    ASSERT_EQ(rest.nExit, CLI_DONE) << rest.strErr;
    EXPECT_EQ(rest.strOut, m_strA + "/runs-2011-03.csv: 1 row sent, 1 new\n");
    EXPECT_EQ(CTestPgServer::Value(m_strDb, "SELECT string_agg(serial, ',' ORDER BY serial) FROM "
                                            "chipwright_rows WHERE serial LIKE 'SN1_'"),
              "SN10,SN11");
}

TEST_F(CliForwardTest, ARewrittenOrShortenedFileIsReadAgainFromItsStart)
{
    ASSERT_EQ(Forward().nExit, CLI_DONE);
    // b's month file replaced by a shorter one with a row it did not have.
    WriteRecord(m_strB + "/runs-2011-03.csv", {RowText(g_nDay1 + 9000, 12, "SN12", "fail")});
    const CCliRun shorter = Forward();
    ASSERT_EQ(shorter.nExit, CLI_DONE) << shorter.strErr;
    EXPECT_NE(shorter.strErr.find(m_strB + "/runs-2011-03.csv: rewritten or shortened; read "
                                           "again from its start"),
              std::string::npos)
        << shorter.strErr;
    EXPECT_EQ(Rows(), "10");
    // Rewritten in place to the same length and more: an edited byte before the end sent.
    std::string strText = FileText(m_strA + "/runs-2011-03.csv");
    const size_t nAt = strText.find("Ann");
    ASSERT_NE(nAt, std::string::npos);
    strText.replace(nAt, 3, "Bob");
    std::ofstream(m_strA + "/runs-2011-03.csv", std::ios::binary)
        << strText << RowText(g_nDay1 + 9500, 13, "SN13", "pass");
    const CCliRun edited = Forward();
    ASSERT_EQ(edited.nExit, CLI_DONE) << edited.strErr;
    EXPECT_NE(edited.strErr.find("rewritten or shortened"), std::string::npos) << edited.strErr;
    EXPECT_EQ(edited.strOut, m_strA + "/runs-2011-03.csv: 6 rows sent, 2 new\n");
    EXPECT_EQ(Rows(), "12");
}

TEST_F(CliForwardTest, ConflictingCopiesOfTwoStationsAreSaidAndFlagged)
{
    const CCliRun run = Forward();
    ASSERT_EQ(run.nExit, CLI_DONE) << run.strErr;
    EXPECT_NE(run.strErr.find("chipwright-cli: forward: conflict: the copies of run " +
                              ExampleRunId(3) + " differ (" + m_strB +
                              "/runs-2011-03.csv brought one)\n"),
              std::string::npos)
        << run.strErr;
    EXPECT_EQ(CTestPgServer::Value(m_strDb, "SELECT string_agg(run_id, ',') FROM "
                                            "chipwright_conflicts"),
              ExampleRunId(3));
    // Run 4's start entry beside its finished row is no conflict, nor are identical copies.
    EXPECT_EQ(CTestPgServer::Value(m_strDb, "SELECT count(*) FROM chipwright_runs"), "7");
}

TEST_F(CliForwardTest, ALostStateFileSendsAgainAndDoublesNothing)
{
    ASSERT_EQ(Forward().nExit, CLI_DONE);
    ASSERT_TRUE(std::filesystem::remove(m_strState));
    const CCliRun again = Forward();
    ASSERT_EQ(again.nExit, CLI_DONE) << again.strErr;
    EXPECT_NE(again.strOut.find(m_strA + "/runs-2011-03.csv: 5 rows sent, 0 new\n"),
              std::string::npos)
        << again.strOut;
    EXPECT_EQ(Rows(), "9");
    // A state file that is none: said, and the same.
    std::ofstream(m_strState, std::ios::binary) << "garbage\n";
    const CCliRun garbage = Forward();
    ASSERT_EQ(garbage.nExit, CLI_DONE) << garbage.strErr;
    EXPECT_NE(garbage.strErr.find("not a state file of forward; every row is sent again"),
              std::string::npos)
        << garbage.strErr;
    EXPECT_EQ(Rows(), "9");
}

// The figures of report and the lookup of trace from the database, against the folders'.
TEST_F(CliForwardTest, ReportAndTraceWithDbGiveWhatTheFoldersGive)
{
    ASSERT_EQ(Forward().nExit, CLI_DONE);
    for (const std::vector<std::string>& asked :
         {std::vector<std::string>{g_szUnit, "SN3", "SN4", "SN5", "=SN8"},
          std::vector<std::string>{"--run-id", ExampleRunId(6), "--run-id", ExampleRunId(1)},
          std::vector<std::string>{"SN-none"}})
        for (bool bJson : {false, true})
        {
            std::vector<std::string> folders = {"trace"}, db = {"trace", "--db", m_strDb};
            folders.insert(folders.end(), asked.begin(), asked.end());
            db.insert(db.end(), asked.begin(), asked.end());
            for (const std::string& strSource : {m_strA, m_strB})
                folders.insert(folders.end(), {"--record", strSource});
            if (bJson)
                folders.push_back("--json"), db.push_back("--json");
            const CCliRun fromFolders = RunCli(folders), fromDb = RunCli(db);
            EXPECT_EQ(fromDb.nExit, fromFolders.nExit) << fromDb.strErr;
            EXPECT_EQ(fromDb.strOut, fromFolders.strOut) << asked[0];
            EXPECT_NE(fromFolders.strOut, "");
        }
    // The report's groups and days alike; the totals as far as a database knows them (the
    // copies that are the same are one row there, so it counts no duplicates).
    const CCliRun fromFolders = RunCli({"report", "--json", m_strA, m_strB});
    const CCliRun fromDb = RunCli({"report", "--json", "--db", m_strDb});
    ASSERT_EQ(fromDb.nExit, CLI_DONE) << fromDb.strErr;
    const std::vector<std::string> a = fromFolders.Lines(), b = fromDb.Lines();
    ASSERT_EQ(a.size(), b.size()) << fromDb.strOut;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (JsonField(a[i], "kind") != "\"total\"")
        {
            EXPECT_EQ(a[i], b[i]);
            continue;
        }
        for (const char* pszKey : {"files", "runs", "unfinished", "conflicts", "repeat_serials"})
            EXPECT_EQ(JsonField(a[i], pszKey), JsonField(b[i], pszKey)) << pszKey << " " << b[i];
    }
}

// Tables made by their owner, and a forwarder's role that may only read and insert: it sends,
// and never asks to create what is there.
TEST_F(CliForwardTest, ARoleThatMayOnlyInsertForwards)
{
    ASSERT_EQ(Forward().nExit, CLI_DONE);
    const std::string strGrant =
        "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'inserter') THEN "
        "CREATE ROLE inserter LOGIN; END IF; END $$; "
        "GRANT SELECT ON chipwright_schema, chipwright_runs, chipwright_conflicts TO inserter; "
        "GRANT SELECT, INSERT ON chipwright_rows TO inserter; "
        "GRANT SELECT, INSERT, UPDATE ON chipwright_files TO inserter; SELECT 1";
    ASSERT_EQ(CTestPgServer::Value(m_strDb, strGrant), "1");
    Append(m_strA + "/runs-2011-03.csv", RowText(g_nDay1 + 7000, 10, "SN10", "pass"));
    const CCliRun run = RunCli({"forward", "--db", m_strDb + " user=inserter", "--once", "--state",
                                m_strState, m_strA, m_strB});
    EXPECT_EQ(run.nExit, CLI_DONE) << run.strErr;
    EXPECT_EQ(run.strOut, m_strA + "/runs-2011-03.csv: 1 row sent, 1 new\n");
    EXPECT_EQ(Rows(), "10");
}

TEST_F(CliForwardTest, PasswordsStayOffTheCommandLineAndOutOfMessages)
{
    const CCliRun inline_ =
        RunCli({"forward", "--once", "--db", "postgresql://ann:s3cret@127.0.0.1:1/x", m_strA});
    EXPECT_EQ(inline_.nExit, CLI_USAGE);
    EXPECT_EQ(inline_.strErr.find("s3cret"), std::string::npos) << inline_.strErr;
    for (const char* pszCommand : {"report", "trace"})
        EXPECT_EQ(RunCli({pszCommand, "SN1", "--db", "host=x password=s3cret"}).nExit, CLI_USAGE);
    // --db-file: only its owner may read it.
    const std::string strFile = m_dir.Write("db", "postgresql://ann:s3cret@127.0.0.1:1/x\n");
    ASSERT_EQ(chmod(strFile.c_str(), 0644), 0);
    const CCliRun open = RunCli({"forward", "--once", "--db-file", strFile, m_strA});
    EXPECT_EQ(open.nExit, CLI_USAGE);
    EXPECT_NE(open.strErr.find("others may read it (mode 0644); chmod 600 it"), std::string::npos)
        << open.strErr;
    ASSERT_EQ(chmod(strFile.c_str(), 0600), 0);
    // A server that is not there: --once fails, the password masked.
    const CCliRun away =
        RunCli({"forward", "--once", "--db-file", strFile, "--state", m_strState, m_strA});
    EXPECT_EQ(away.nExit, CLI_FAILED);
    EXPECT_NE(away.strErr.find("postgresql://ann:***@127.0.0.1:1/x cannot be used"),
              std::string::npos)
        << away.strErr;
    EXPECT_EQ(away.strErr.find("s3cret"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(m_strState));
}

// chipwright-cli forward following, as a process of its own: its streams into files.
class CForwardProcess
{
public:
    CForwardProcess(const std::vector<std::string>& args, const std::string& strLog)
    {
        m_pid = fork();
        if (m_pid == 0)
        {
            const int fd = open(strLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            dup2(fd, 2);
            std::vector<char*> argv = {const_cast<char*>(CHIPWRIGHT_CLI)};
            for (const std::string& str : args)
                argv.push_back(const_cast<char*>(str.c_str()));
            argv.push_back(nullptr);
            execv(CHIPWRIGHT_CLI, argv.data());
            _exit(127);
        }
    }
    ~CForwardProcess()
    {
        if (m_pid > 0 && !m_bDone)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // SIGTERM, and the exit status; -1 when it did not end within 10 s.
    int Terminate()
    {
        kill(m_pid, SIGTERM);
        for (int i = 0; i < 1000; ++i)
        {
            int nStatus = 0;
            if (waitpid(m_pid, &nStatus, WNOHANG) == m_pid)
            {
                m_bDone = true;
                return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
            }
            CClock::Sleep(10);
        }
        return -1;
    }

private:
    pid_t m_pid = -1;
    bool m_bDone = false;
};

// Waits up to 20 s for a query to give the value.
bool WaitFor(const std::string& strConn, const std::string& strSql, const std::string& strValue)
{
    for (int i = 0; i < 400; ++i)
    {
        if (CTestPgServer::Value(strConn, strSql) == strValue)
            return true;
        CClock::Sleep(50);
    }
    return false;
}

TEST_F(CliForwardTest, FollowingOutlivesTheServerStoppedAndEndsOnSigterm)
{
    // A server of its own, since it is stopped.
    CTestPgServer own(m_dir.Path() + "/own-server/name");
    ASSERT_EQ(own.Missing(), "");
    const std::string strDb = own.NewDatabase("follow");
    const std::string strLog = m_dir.Path() + "/forward.log";
    CForwardProcess forward(
        {"forward", "--db", strDb, "--every", "1", "--state", m_strState, m_strA, m_strB}, strLog);
    const char szCount[] = "SELECT count(*) FROM chipwright_rows";
    ASSERT_TRUE(WaitFor(strDb, szCount, "9")) << FileText(strLog);
    // Stopped while it follows; rows come meanwhile, on both stations.
    ASSERT_TRUE(own.StopFast());
    Append(m_strA + "/runs-2011-03.csv", RowText(g_nDay1 + 7000, 10, "SN10", "pass"));
    CClock::Sleep(1500);
    Append(m_strB + "/runs-2011-03.csv", RowText(g_nDay1 + 7500, 11, "SN11", "pass"));
    CClock::Sleep(1000);
    ASSERT_TRUE(own.Restart());
    EXPECT_TRUE(WaitFor(strDb, szCount, "11")) << FileText(strLog);
    Append(m_strA + "/runs-2011-03.csv", RowText(g_nDay1 + 8000, 12, "SN12", "pass"));
    EXPECT_TRUE(WaitFor(strDb, szCount, "12")) << FileText(strLog);
    EXPECT_EQ(forward.Terminate(), 0);
    const std::string strText = FileText(strLog);
    EXPECT_NE(strText.find("went away; the rows not sent go when it is back"), std::string::npos)
        << strText;
    EXPECT_NE(strText.find("is reachable again"), std::string::npos) << strText;
    EXPECT_NE(strText.find("chipwright-cli: forward: stopped by SIGTERM\n"), std::string::npos);
    // Every row once: no run id, content or row twice.
    EXPECT_EQ(CTestPgServer::Value(strDb, "SELECT count(DISTINCT (run_id, start_entry, "
                                          "operator, station)) FROM chipwright_rows"),
              "12");
    // What it sent is remembered: a run after it sends nothing.
    const CCliRun after =
        RunCli({"forward", "--db", strDb, "--once", "--state", m_strState, m_strA, m_strB});
    EXPECT_EQ(after.nExit, CLI_DONE) << after.strErr;
    EXPECT_EQ(after.strOut, "");
}
} // namespace
