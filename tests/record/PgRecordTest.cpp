// The record in PostgreSQL: the store hands over the runs, flags and copies that the folders give
// (the copy that counts across the sign of the content hash, conflicts, rows of version 1, a
// range with the units tried before it), inserts are idempotent, and passwords are masked.
#include "record/PgRecord.h"
#include "tests/support/PgServer.h"
#include "tests/support/RunRecordExample.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <tuple>

namespace
{
// 2011-03-05T14:03:07.412Z
const long long g_nDay1 = 1299333787412LL;
const long long g_nDayMs = 86400000LL;

std::string RowText(long long nTime, int nRunId, const std::string& strSerial,
                    const std::string& strResult, const std::string& strOperator = "Ann",
                    const std::string& strOutcome = "")
{
    CRunRecordRow row = ExampleRunRow();
    row.strRunId = ExampleRunId(nRunId);
    row.strSerial = strSerial;
    row.strResult = strResult;
    row.strOperator = strOperator;
    row.strStation = "Bench 7";
    row.strOutcome = !strOutcome.empty()      ? strOutcome
                     : strResult == "pass"    ? "***** OK! *****"
                     : strResult == "started" ? ""
                                              : "Error chip write!";
    return CRunRecord::FormatRow(row, nTime, "host-1");
}

void WriteRecord(const std::string& strPath, const std::vector<std::string>& rows,
                 bool bHeader = true)
{
    std::filesystem::create_directories(std::filesystem::path(strPath).parent_path());
    std::ofstream file(strPath, std::ios::binary);
    if (bHeader)
        file << CRunRecord::Header();
    for (const std::string& strRow : rows)
        file << strRow;
}

// Every readable row of the folders, as the reader gives them.
std::vector<std::pair<CRecordRow, std::string>> ReadFolders(const std::vector<std::string>& paths)
{
    std::vector<CRecordSource> sources;
    std::vector<CRecordSkipped> skipped;
    std::string strError;
    EXPECT_TRUE(FindRecordFiles(paths, sources, skipped, strError)) << strError;
    std::vector<std::pair<CRecordRow, std::string>> rows;
    for (const CRecordSource& source : sources)
    {
        CRecordInput input;
        EXPECT_TRUE(input.Open(source.strPath, source.bNamed, strError)) << strError;
        CRecordReader reader;
        long long nRead = 0;
        EXPECT_TRUE(reader.Read(
            input, -1,
            [&](const CRecordRow& row) {
                rows.push_back({row, source.strPath});
            },
            nRead, strError));
    }
    return rows;
}

// What the folders say of each run, by the rules the store follows: the copy that counts by
// RecordCopyCounts, a conflict where copies of its kind differ, a unit tried before a start.
typedef std::tuple<uint64_t, uint64_t, unsigned> TRun; // run key, content hash, flags
std::set<TRun> ExpectedRuns(const std::vector<std::pair<CRecordRow, std::string>>& rows,
                            long long nFrom, long long nTo)
{
    std::map<uint64_t, std::vector<CRecordRow>> copies;
    for (const auto& item : rows)
    {
        std::vector<CRecordRow>& run = copies[item.first.RunKey()];
        bool bHave = false;
        for (const CRecordRow& copy : run)
            bHave = bHave || copy.ContentHash() == item.first.ContentHash();
        if (!bHave)
            run.push_back(item.first);
    }
    std::vector<std::pair<CRecordRow, unsigned>> counted;
    for (auto& item : copies)
    {
        std::sort(item.second.begin(), item.second.end(), RecordCopyCounts);
        const CRecordRow& first = item.second.front();
        size_t nKind = 0;
        for (const CRecordRow& copy : item.second)
            nKind += copy.IsStartEntry() == first.IsStartEntry();
        counted.push_back({first, nKind > 1 ? unsigned(RECORD_RUN_CONFLICT) : 0u});
    }
    std::set<TRun> runs;
    for (const auto& run : counted)
    {
        const CRecordRow& row = run.first;
        if ((nFrom && row.SortableTime() < nFrom) || (nTo && row.SortableTime() >= nTo))
            continue;
        unsigned nFlags = run.second;
        if (nFrom && !row[COLUMN_SERIAL].empty())
            for (const auto& other : counted)
                if (other.first[COLUMN_SERIAL] == row[COLUMN_SERIAL] &&
                    other.first.SortableTime() < nFrom &&
                    !IsEquipmentRunClass(RecordRunClass(other.first)))
                    nFlags |= RECORD_RUN_UNIT_BEFORE;
        runs.insert(TRun(row.RunKey(), row.ContentHash(), nFlags));
    }
    return runs;
}

class PgRecordTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_server.Missing().empty())
            GTEST_SKIP() << m_server.Missing();
        m_strDb =
            m_server.NewDatabase(testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_FALSE(m_strDb.empty());
    }

    // The rows of the folders into the database, in one transaction.
    void Insert(const std::vector<std::pair<CRecordRow, std::string>>& rows)
    {
        CPgRecordDb db;
        std::string strError;
        ASSERT_TRUE(db.Open(m_strDb, true, strError)) << strError;
        ASSERT_TRUE(db.Begin(strError)) << strError;
        for (const auto& item : rows)
            ASSERT_TRUE(db.Insert(item.first, "folder", item.second, strError)) << strError;
        ASSERT_TRUE(db.Commit(strError)) << strError;
    }

    std::set<TRun> StoreRuns(const CRecordQuery& query, CRecordFacts& facts)
    {
        CPgRecordStore store(m_strDb);
        std::string strError;
        std::set<TRun> runs;
        EXPECT_TRUE(store.ReadRuns(
            query,
            [&](const CRecordRow& row, unsigned nFlags)
            {
                if ((query.nFrom && row.SortableTime() < query.nFrom) ||
                    (query.nTo && row.SortableTime() >= query.nTo))
                    return; // the caller keeps what it asked for
                EXPECT_TRUE(runs.insert(TRun(row.RunKey(), row.ContentHash(), nFlags)).second);
            },
            [] { ADD_FAILURE() << "no restart expected"; }, facts, strError))
            << strError;
        return runs;
    }

    CTestPgServer m_server;
    CTempDir m_dir;
    std::string m_strDb;
};

// Thirty runs whose two finished copies differ (an edited operator), a run whose start entry
// is all there is, a start entry beside its finished row, a row of version 1: the same copy
// counts as in the folders, wherever the two hashes stand about 2^63.
TEST_F(PgRecordTest, TheCountedCopyAndConflictsAreTheFoldersOwn)
{
    std::vector<std::string> a, b, started;
    for (int i = 0; i < 30; ++i)
    {
        a.push_back(RowText(g_nDay1 + i * 1000, 100 + i, "SN" + std::to_string(i), "pass"));
        b.push_back(RowText(g_nDay1 + i * 1000, 100 + i, "SN" + std::to_string(i), "pass", "Bo"));
    }
    a.push_back(RowText(g_nDay1 + 50000, 1, "SN-A", "fail"));
    started.push_back(RowText(g_nDay1 + 40000, 1, "SN-A", "started"));
    started.push_back(RowText(g_nDay1 + 60000, 2, "SN-B", "started"));
    started.push_back(RowText(g_nDay1 + 60000, 2, "SN-B", "started", "Bo"));
    // Version 1: the first 19 fields, no run id; its key is its content.
    std::string strV1 = RowText(g_nDay1 + 70000, 3, "", "pass");
    size_t nComma = 0;
    for (int nField = 0; nField < RUN_RECORD_COLUMNS_V1; ++nField)
        nComma = strV1.find(',', nComma + 1);
    a.push_back(strV1.substr(0, nComma) + "\r\n");
    WriteRecord(m_dir.Path() + "/a/runs-2011-03.csv", a);
    WriteRecord(m_dir.Path() + "/b/runs-2011-03.csv", b);
    WriteRecord(m_dir.Path() + "/b/started-2011-03.csv", started);
    const auto rows = ReadFolders({m_dir.Path() + "/a", m_dir.Path() + "/b"});
    // The case that matters is there: copies on both sides of 2^63.
    bool bStraddles = false;
    for (size_t i = 0; i < 30; ++i)
        bStraddles = bStraddles || ((rows[i].first.ContentHash() >> 63) !=
                                    (rows[i + 32].first.ContentHash() >> 63));
    ASSERT_TRUE(bStraddles);
    Insert(rows);
    Insert(rows); // again: nothing doubled
    EXPECT_EQ(CTestPgServer::Value(m_strDb, "SELECT count(*) FROM chipwright_rows"),
              std::to_string(rows.size()));

    CRecordFacts facts;
    const std::set<TRun> expected = ExpectedRuns(rows, 0, 0);
    EXPECT_EQ(StoreRuns(CRecordQuery(), facts), expected);
    EXPECT_EQ(facts.nConflicts, 31); // the thirty, and SN-B's two start entries
    ASSERT_EQ(facts.conflicts.size(), 31u);
    EXPECT_EQ(facts.conflicts.front(), ExampleRunId(2));
    EXPECT_TRUE(std::is_sorted(facts.conflicts.begin(), facts.conflicts.end()));
    EXPECT_EQ(facts.nFiles, 3);
    ASSERT_EQ(facts.sources.size(), 1u);
    EXPECT_EQ(facts.sources[0].rfind("database ", 0), 0u);
    // The view says the same to a query of its own.
    EXPECT_EQ(CTestPgServer::Value(m_strDb, "SELECT count(*) FROM chipwright_conflicts"), "31");
    EXPECT_EQ(CTestPgServer::Value(m_strDb, "SELECT count(*) FROM chipwright_runs"),
              std::to_string(expected.size()));
}

// A range: runs whose counted copy lies in it, and the units tried before its start by a run
// that was not the equipment's failure.
TEST_F(PgRecordTest, ARangeHandsOverItsRunsAndTheUnitsTriedBefore)
{
    WriteRecord(m_dir.Path() + "/a/runs-2011-03.csv",
                {// SN1 failed on day 1 (the unit's), SN2 met the equipment's failure, SN3
                 // passed; each runs again on day 2.
                 RowText(g_nDay1, 1, "SN1", "fail"),
                 RowText(g_nDay1 + 1000, 2, "SN2", "fail", "Ann", "Error Timeout!"),
                 RowText(g_nDay1 + 2000, 3, "SN3", "pass"),
                 RowText(g_nDay1 + g_nDayMs, 4, "SN1", "pass"),
                 RowText(g_nDay1 + g_nDayMs + 1000, 5, "SN2", "pass"),
                 RowText(g_nDay1 + g_nDayMs + 2000, 6, "SN3", "pass"),
                 RowText(g_nDay1 + g_nDayMs + 3000, 7, "SN4", "pass"),
                 RowText(g_nDay1 + 2 * g_nDayMs, 8, "SN4", "pass")});
    // Run 9 started on day 1 and ended on day 2: its finished row counts, in the range.
    WriteRecord(m_dir.Path() + "/a/started-2011-03.csv",
                {RowText(g_nDay1 + 5000, 9, "SN9", "started")});
    WriteRecord(m_dir.Path() + "/b/runs-2011-03.csv",
                {RowText(g_nDay1 + g_nDayMs + 5000, 9, "SN9", "pass")});
    const auto rows = ReadFolders({m_dir.Path() + "/a", m_dir.Path() + "/b"});
    Insert(rows);
    // Times as SortableTime gives them: day 2 of March 2011 from 00:00.
    const long long nDay2 = 20110306000000000LL, nDay3 = 20110307000000000LL;
    for (const CRecordQuery& query :
         {CRecordQuery{nDay2, nDay3}, CRecordQuery{nDay2, 0}, CRecordQuery{0, nDay2}})
    {
        CRecordFacts facts;
        const std::set<TRun> runs = StoreRuns(query, facts);
        EXPECT_EQ(runs, ExpectedRuns(rows, query.nFrom, query.nTo))
            << query.nFrom << " " << query.nTo;
    }
    CRecordFacts facts;
    std::set<std::string> tried;
    CPgRecordStore store(m_strDb);
    std::string strError;
    ASSERT_TRUE(store.ReadRuns(
        CRecordQuery{nDay2, nDay3},
        [&](const CRecordRow& row, unsigned nFlags)
        {
            if (nFlags & RECORD_RUN_UNIT_BEFORE)
                tried.insert(row[COLUMN_SERIAL]);
        },
        [] {}, facts, strError))
        << strError;
    EXPECT_EQ(tried, (std::set<std::string>{"SN1", "SN3"}));
}

// The copies of the units asked for, by serial (as given, the guard taken off) or run id, and
// every copy of their runs, each with the file it came from.
TEST_F(PgRecordTest, ReadCopiesFindsEveryCopyOfTheRunsAskedFor)
{
    WriteRecord(m_dir.Path() + "/a/runs-2011-03.csv",
                {RowText(g_nDay1, 1, "SN1", "fail"), RowText(g_nDay1 + 1000, 2, "=SN2", "pass"),
                 RowText(g_nDay1 + 2000, 3, "SN3", "pass")});
    // Run 1's copy in b names another serial: it is SN1's run all the same.
    WriteRecord(m_dir.Path() + "/b/runs-2011-03.csv", {RowText(g_nDay1, 1, "SN1-edited", "fail"),
                                                       RowText(g_nDay1 + 3000, 4, "", "pass")});
    const auto rows = ReadFolders({m_dir.Path() + "/a", m_dir.Path() + "/b"});
    Insert(rows);
    CPgRecordStore store(m_strDb);
    std::multiset<std::string> found;
    CRecordFacts facts;
    std::string strError;
    uint64_t nHigh = 0, nLow = 0;
    ASSERT_TRUE(ParseRecordRunId(ExampleRunId(4), nHigh, nLow));
    ASSERT_TRUE(store.ReadCopies(
        {"SN1", "=SN2"}, {{nHigh, nLow}},
        [&](const CRecordRow& row, const std::string& strWhere)
        {
            found.insert(row[COLUMN_RUN_ID] + " " + row[COLUMN_SERIAL] + " " +
                         std::filesystem::path(strWhere).parent_path().filename().string());
        },
        facts, strError))
        << strError;
    EXPECT_EQ(found, (std::multiset<std::string>{
                         ExampleRunId(1) + " SN1 a", ExampleRunId(1) + " SN1-edited b",
                         ExampleRunId(2) + " '=SN2 a", ExampleRunId(4) + "  b"}));
}

TEST(PgRecord, PasswordsAreMasked)
{
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql://ann:s3cret@db.plant/record", "postgresql://ann:***@db.plant/record"},
        {"postgres://ann@db.plant/record", "postgres://ann@db.plant/record"},
        {"postgresql://db.plant/record?user=ann&password=s3cret&sslmode=require",
         "postgresql://db.plant/record?user=ann&password=***&sslmode=require"},
        {"host=db.plant password=s3cret user=ann", "host=db.plant password=*** user=ann"},
        {"host=db.plant password = 'se cr\\'et' user=ann", "host=db.plant password = *** user=ann"},
        {"service=plant", "service=plant"},
        {"host=db.plant passwordless=1", "host=db.plant passwordless=1"},
    };
    for (const auto& item : cases)
        EXPECT_EQ(MaskedDbUrl(item.first), item.second) << item.first;
}

TEST(PgRecord, TheContentOrderIsTheUnsignedOrder)
{
    const uint64_t values[] = {0, 1, 0x7FFFFFFFFFFFFFFFULL, 0x8000000000000000ULL,
                               0xFFFFFFFFFFFFFFFFULL};
    for (size_t i = 1; i < sizeof values / sizeof values[0]; ++i)
        EXPECT_LT(PgContentOrder(values[i - 1]), PgContentOrder(values[i]));
}
} // namespace
