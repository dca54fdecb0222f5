// The index of the record's folders gives what the folders give: the runs that count with their
// flags and the facts, and every copy of the units asked for, as the files change under it and
// whatever becomes of the index file itself.
#include "record/RecordIndex.h"
#include "tests/support/RecordFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

using namespace record_fixture;

namespace
{
struct SRuns
{
    bool bRead = false;
    std::string strError;
    std::vector<std::pair<CRecordRow, unsigned>> runs;
    CRecordFacts facts;

    std::multiset<std::tuple<uint64_t, unsigned, uint64_t>> Set() const
    {
        std::multiset<std::tuple<uint64_t, unsigned, uint64_t>> set;
        for (const auto& run : runs)
            set.insert({run.first.RunKey(), run.second, run.first.ContentHash()});
        return set;
    }
};

SRuns ReadRuns(CRecordStore& store, const CRecordQuery& query = CRecordQuery())
{
    SRuns result;
    result.bRead = store.ReadRuns(
        query,
        [&](const CRecordRow& row, unsigned nFlags) {
            result.runs.push_back({row, nFlags});
        },
        [&]() { result.runs.clear(); }, result.facts, result.strError);
    return result;
}

// The runs read by a caller that lets go of whole units at each slice's end: the runs as
// without it, and no serial number's runs in two slices.
SRuns ReadSlices(CRecordStore& store, CRecordQuery query, size_t& nSlices)
{
    std::vector<size_t> slices;
    nSlices = 0;
    query.fnSliceEnd = [&]() { ++nSlices; };
    SRuns result;
    result.bRead = store.ReadRuns(
        query,
        [&](const CRecordRow& row, unsigned nFlags)
        {
            result.runs.push_back({row, nFlags});
            slices.push_back(nSlices);
        },
        [&]()
        {
            result.runs.clear();
            slices.clear();
        },
        result.facts, result.strError);
    std::map<std::string, size_t> sliceOf;
    for (size_t i = 0; i < result.runs.size(); ++i)
    {
        const std::string& strSerial = result.runs[i].first[COLUMN_SERIAL];
        if (!strSerial.empty() && !sliceOf.emplace(strSerial, slices[i]).second)
        {
            EXPECT_EQ(sliceOf[strSerial], slices[i]) << strSerial << " in two slices";
        }
    }
    return result;
}

// The runs of a store that hands over every run, as one that keeps to the range hands them: the
// range's runs, flagged where their unit had a run before it that was not the equipment's.
SRuns InRange(const SRuns& all, const CRecordQuery& query)
{
    SRuns result = all;
    result.runs.clear();
    for (const auto& run : all.runs)
    {
        const CRecordRow& row = run.first;
        if (row.SortableTime() < query.nFrom || (query.nTo > 0 && row.SortableTime() >= query.nTo))
            continue;
        unsigned nFlags = run.second;
        for (const auto& other : all.runs)
            if (!row[COLUMN_SERIAL].empty() && other.first[COLUMN_SERIAL] == row[COLUMN_SERIAL] &&
                other.first.SortableTime() < query.nFrom &&
                !IsEquipmentRunClass(RecordRunClass(other.first)))
                nFlags |= RECORD_RUN_UNIT_BEFORE;
        result.runs.push_back({row, nFlags});
    }
    return result;
}

void ExpectSameFacts(const CRecordFacts& a, const CRecordFacts& b)
{
    EXPECT_EQ(a.sources, b.sources);
    EXPECT_EQ(a.nFiles, b.nFiles);
    EXPECT_EQ(a.nDuplicates, b.nDuplicates);
    EXPECT_EQ(a.nUnreadable, b.nUnreadable);
    for (int i = 0; i < UNREADABLE_REASONS; ++i)
        EXPECT_EQ(a.unreadable[i], b.unreadable[i]) << RecordUnreadableText(ERecordUnreadable(i));
    EXPECT_EQ(a.nSkipped, b.nSkipped);
    ASSERT_EQ(a.skipped.size(), b.skipped.size());
    for (size_t i = 0; i < a.skipped.size(); ++i)
        EXPECT_EQ(a.skipped[i].strPath, b.skipped[i].strPath);
    EXPECT_EQ(a.nConflicts, b.nConflicts);
    EXPECT_EQ(a.conflicts, b.conflicts);
}

typedef std::multiset<std::tuple<uint64_t, uint64_t, bool, uint64_t, std::string>> TCopies;

TCopies ReadCopies(CRecordStore& store, CRecordFacts& facts)
{
    std::set<std::pair<uint64_t, uint64_t>> runIds;
    for (int n : {5, 7, 99})
    {
        std::pair<uint64_t, uint64_t> id;
        EXPECT_TRUE(ParseRecordRunId(RunId(n), id.first, id.second));
        runIds.insert(id);
    }
    TCopies copies;
    std::string strError;
    EXPECT_TRUE(store.ReadCopies(
        {"SN1", "SN3", "=SN8", "SN21", "SN40", "SN45", "nobody"}, runIds,
        [&](const CRecordRow& row, const std::string& strWhere) {
            copies.insert(
                {row.IdHigh(), row.IdLow(), row.IsStartEntry(), row.ContentHash(), strWhere});
        },
        facts, strError))
        << strError;
    return copies;
}

class RecordIndexTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_folders = Build(m_dir.Path() + "/record");
        m_strIndex = m_dir.Path() + "/cache/index.sqlite";
    }

    // The index, as a new process opens it, with what it says of itself.
    std::unique_ptr<CIndexRecordStore> Index()
    {
        auto pIndex = std::make_unique<CIndexRecordStore>(m_strIndex, m_folders);
        pIndex->SetNoteHandler([this](const std::string& strNote) { m_notes.push_back(strNote); });
        return pIndex;
    }

    // Everything the two stores give, compared; the folders' runs and counts, for the caller to
    // compare.
    typedef std::tuple<std::multiset<std::tuple<uint64_t, unsigned, uint64_t>>, long long,
                       long long, long long>
        TFigures;
    TFigures ExpectSame(const std::string& strWhen)
    {
        SCOPED_TRACE(strWhen);
        CCsvRecordStore folders(m_folders);
        const SRuns all = ReadRuns(folders);
        EXPECT_TRUE(all.bRead) << all.strError;
        const SRuns indexed = ReadRuns(*Index());
        EXPECT_TRUE(indexed.bRead) << indexed.strError;
        EXPECT_EQ(all.Set(), indexed.Set());
        ExpectSameFacts(all.facts, indexed.facts);

        // April alone, and from a start on.
        for (const CRecordQuery& query : {CRecordQuery{20260401000000000LL, 20260501000000000LL},
                                          CRecordQuery{20260305141000000LL, 0}})
        {
            const SRuns range = ReadRuns(*Index(), query);
            EXPECT_TRUE(range.bRead) << range.strError;
            EXPECT_EQ(InRange(all, query).Set(), range.Set()) << query.nFrom;
            ExpectSameFacts(all.facts, range.facts);
        }

        // Handed over a slice of units at a time: the same runs.
        for (const CRecordQuery& query : {CRecordQuery(), CRecordQuery{20260305141000000LL, 0}})
        {
            size_t nSlices = 0;
            const SRuns sliced = ReadSlices(*Index(), query, nSlices);
            EXPECT_TRUE(sliced.bRead) << sliced.strError;
            EXPECT_EQ(InRange(all, query).Set(), sliced.Set()) << query.nFrom;
            ExpectSameFacts(all.facts, sliced.facts);
        }

        // Of some columns: those, the rest empty, the hashes, times and ids the whole row's.
        CRecordQuery some;
        some.nColumns = RecordColumnBit(COLUMN_TIME_UTC) | RecordColumnBit(COLUMN_STATION) |
                        RecordColumnBit(COLUMN_OUTCOME) | RecordColumnBit(COLUMN_SERIAL) |
                        RecordColumnBit(COLUMN_RUN_ID);
        const SRuns masked = ReadRuns(*Index(), some);
        EXPECT_EQ(all.Set(), masked.Set());
        for (const auto& run : masked.runs)
            for (const auto& whole : all.runs)
                if (whole.first.RunKey() == run.first.RunKey())
                {
                    const CRecordRow &a = whole.first, &b = run.first;
                    for (int i = 0; i < RUN_RECORD_COLUMNS; ++i)
                        EXPECT_EQ((some.nColumns >> i) & 1 ? a[ERecordColumn(i)] : "",
                                  b[ERecordColumn(i)])
                            << RecordColumnName(ERecordColumn(i));
                    EXPECT_EQ(std::make_tuple(a.Schema(), a.Result(), a.SortableTime(), a.IdHigh(),
                                              a.IdLow()),
                              std::make_tuple(b.Schema(), b.Result(), b.SortableTime(), b.IdHigh(),
                                              b.IdLow()));
                }

        CRecordFacts csvFacts, indexFacts;
        const TCopies csvCopies = ReadCopies(folders, csvFacts);
        EXPECT_EQ(csvCopies, ReadCopies(*Index(), indexFacts));
        EXPECT_EQ(csvFacts.nFiles, indexFacts.nFiles);
        EXPECT_EQ(csvFacts.nUnreadable, indexFacts.nUnreadable);
        EXPECT_EQ(csvFacts.nSkipped, indexFacts.nSkipped);
        return TFigures(all.Set(), all.facts.nDuplicates, all.facts.nUnreadable, all.facts.nFiles);
    }

    CTempDir m_dir;
    std::vector<std::string> m_folders;
    std::string m_strIndex;
    std::vector<std::string> m_notes;
};
} // namespace

TEST_F(RecordIndexTest, TheFixtureHoldsWhatTheComparisonIsAbout)
{
    CCsvRecordStore folders(m_folders);
    const SRuns all = ReadRuns(folders);
    ASSERT_TRUE(all.bRead) << all.strError;
    EXPECT_EQ(all.facts.nFiles, 5);
    EXPECT_EQ(all.facts.nConflicts, 1);
    EXPECT_EQ(all.facts.conflicts, std::vector<std::string>{RunId(3)});
    EXPECT_EQ(all.facts.nSkipped, 1);
    EXPECT_EQ(all.facts.unreadable[UNREADABLE_FIELDS], 1);
    EXPECT_EQ(all.facts.unreadable[UNREADABLE_TIME], 1);
    EXPECT_EQ(all.facts.unreadable[UNREADABLE_RUN_ID], 1);
    // Run 4, run 3's other copy and the row of version 1 twice over; the start entry of a
    // finished run is none.
    EXPECT_EQ(all.facts.nDuplicates, 4);
    size_t nOld = 0, nUnfinished = 0;
    for (const auto& run : all.runs)
    {
        nOld += run.first.Schema() == 1;
        nUnfinished += run.first.IsStartEntry();
    }
    EXPECT_EQ(nOld, 2u);
    EXPECT_EQ(nUnfinished, 1u);
}

// Each change on what the ones before left; every figure of the index is the folders' at each.
TEST_F(RecordIndexTest, TheIndexGivesTheFoldersFiguresAsTheFilesChange)
{
    TFigures before = ExpectSame("built");
    for (EChange eChange : {CHANGE_NONE, CHANGE_APPEND, CHANGE_REWRITE_IN_SIZE, CHANGE_SHORTEN,
                            CHANGE_REPLACE, CHANGE_DELETE})
    {
        Change(m_folders, eChange);
        const auto after = ExpectSame(ChangeName(eChange));
        if (eChange != CHANGE_NONE)
        {
            EXPECT_FALSE(before == after) << ChangeName(eChange) << " changed nothing to compare";
        }
        before = after;
    }
    EXPECT_TRUE(m_notes.empty());
}

// An index whose file is gone, damaged, another program's or of another version is built anew
// from the files (the damaged and foreign ones set aside, said); its figures are the folders'.
TEST_F(RecordIndexTest, AnIndexFileGoneOrDamagedIsBuiltAnew)
{
    struct SCase
    {
        const char* pszName;
        void (*pfnDamage)(const std::string& strIndex);
        bool bSetAside;
    };
    const SCase cases[] = {
        {"deleted", [](const std::string& strIndex) { std::filesystem::remove(strIndex); }, false},
        {"header overwritten",
         [](const std::string& strIndex)
         {
             std::fstream file(strIndex, std::ios::binary | std::ios::in | std::ios::out);
             file.write("garbage, not a database of any kind, at all", 40);
         },
         true},
        {"cut to half",
         [](const std::string& strIndex)
         { std::filesystem::resize_file(strIndex, std::filesystem::file_size(strIndex) / 2); },
         true},
        {"another program's",
         [](const std::string& strIndex)
         {
             std::filesystem::remove(strIndex);
             sqlite3* pDb = nullptr;
             sqlite3_open(strIndex.c_str(), &pDb);
             sqlite3_exec(pDb, "CREATE TABLE notes(text TEXT)", nullptr, nullptr, nullptr);
             sqlite3_close(pDb);
         },
         true},
        {"another version",
         [](const std::string& strIndex)
         {
             sqlite3* pDb = nullptr;
             sqlite3_open(strIndex.c_str(), &pDb);
             sqlite3_exec(pDb, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
             sqlite3_close(pDb);
         },
         true},
    };
    ExpectSame("built");
    for (const SCase& item : cases)
    {
        SCOPED_TRACE(item.pszName);
        m_notes.clear();
        std::filesystem::remove(m_strIndex + ".bad");
        item.pfnDamage(m_strIndex);
        Change(m_folders, CHANGE_APPEND);
        ExpectSame(item.pszName);
        EXPECT_EQ(std::filesystem::exists(m_strIndex + ".bad"), item.bSetAside);
        ASSERT_EQ(m_notes.size(), item.bSetAside ? 1u : 0u);
        if (item.bSetAside)
        {
            EXPECT_NE(m_notes[0].find("set aside as " + m_strIndex + ".bad"), std::string::npos)
                << m_notes[0];
        }
    }
}

// A record of more runs than a reader hands over at once, its units coming back months apart:
// a slice at a time, over the whole record and from a start on, the same runs as the folders
// give, no unit in two slices; a narrow range in time order as before.
TEST(RecordIndexSlices, UnitsStayWholeInSlicesOfABusyRecord)
{
    CTempDir dir;
    const std::vector<std::string> folders = BuildBusy(dir.Path() + "/record", 6000);
    CCsvRecordStore csv(folders);
    const SRuns all = ReadRuns(csv);
    ASSERT_TRUE(all.bRead) << all.strError;
    ASSERT_EQ(all.runs.size(), 6000u);
    CIndexRecordStore index(dir.Path() + "/index.sqlite", folders);
    for (const CRecordQuery& query : {CRecordQuery(), CRecordQuery{20260601000000000LL, 0},
                                      CRecordQuery{20260601000000000LL, 20260701000000000LL}})
    {
        SCOPED_TRACE(query.nFrom);
        size_t nSlices = 0;
        const SRuns sliced = ReadSlices(index, query, nSlices);
        ASSERT_TRUE(sliced.bRead) << sliced.strError;
        EXPECT_EQ(InRange(all, query).Set(), sliced.Set());
        if (!query.nTo)
        {
            EXPECT_GT(nSlices, 4u);
        }
    }
}

// Uses at once, each its own process's connection, while rows are appended: none fails, and the
// index is the folders' afterwards.
TEST_F(RecordIndexTest, UsesAtOnceShareTheIndex)
{
    std::atomic<int> nFailed{0};
    std::mutex mutex;
    std::string strError;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(
            [&]()
            {
                for (int nUse = 0; nUse < 5; ++nUse)
                {
                    CIndexRecordStore index(m_strIndex, m_folders);
                    const SRuns runs = ReadRuns(index);
                    if (!runs.bRead)
                    {
                        ++nFailed;
                        std::lock_guard<std::mutex> lock(mutex);
                        strError = runs.strError;
                    }
                }
            });
    for (int i = 0; i < 5; ++i)
        Write(m_folders[0] + "/runs-2026-04.csv",
              Row(g_nApril + (50 + i) * g_nMinute, 50 + i, "SN50", "fail"), true);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(nFailed.load(), 0) << strError;
    ExpectSame("after the uses");
    // Nothing of the file was broken by the uses beside each other.
    sqlite3* pDb = nullptr;
    ASSERT_EQ(sqlite3_open_v2(m_strIndex.c_str(), &pDb, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::string strCheck;
    sqlite3_exec(
        pDb, "PRAGMA integrity_check",
        [](void* pText, int, char** ppValues, char**)
        {
            *static_cast<std::string*>(pText) += ppValues[0] ? ppValues[0] : "";
            return 0;
        },
        &strCheck, nullptr);
    sqlite3_close(pDb);
    EXPECT_EQ(strCheck, "ok");
}
