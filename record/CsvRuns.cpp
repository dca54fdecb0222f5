// CCsvRecordStore::ReadRuns: every run of the CSV folders once, the copy that counts, in two
// readings at most.
#include "record/RecordHashTable.h"
#include "record/RecordStore.h"

#include <algorithm>
#include <iterator>
#include <set>

namespace
{
// What the first reading learnt of a run: which copy counts, and whether its copies differ.
enum
{
    RUN_BEST_START = 1,     // the copy that counts is a start entry
    RUN_HAS_FINISHED = 2,   // a finished row was read
    RUN_HAS_START = 4,      // a start entry was read
    RUN_CONFLICT = 8,       // copies of the kind that counts differ
    RUN_COUNTED = 16,       // a copy of it was handed over
    RUN_COUNTED_START = 32, // the copy handed over is a start entry
};
struct SRun
{
    uint64_t nContent = 0; // the content hash of the copy that counts, as far as read
    uint64_t nCounted = 0; // the content hash of the copy the first reading handed over
    unsigned char nFlags = 0;
};

CRecordCopyRank BestOf(const SRun& run)
{
    CRecordCopyRank rank;
    rank.bStart = (run.nFlags & RUN_BEST_START) != 0;
    rank.nContent = run.nContent;
    return rank;
}

// The first reading learns, for each run id, the copy that counts (RecordCopyRank) and whether
// copies differ, and hands over the first copy it meets; where that was not the one that counts,
// or copies differ, a second reading of the same bytes hands over that copy alone. Neither
// depends on the order of the files.
class CRunPicker
{
public:
    CRunPicker(const FNRECORDRUN& fnRun, CRecordFacts& facts) : m_fnRun(fnRun), m_facts(facts) {}

    void LearnAndHand(const CRecordRow& row)
    {
        bool bNew = false;
        SRun& run = m_runs.Find(row.RunKey(), bNew);
        const CRecordCopyRank rank = RecordCopyRank(row);
        ++(rank.bStart ? m_nStartRows : m_nFinishedRows);
        run.nFlags |= rank.bStart ? RUN_HAS_START : RUN_HAS_FINISHED;
        const CRecordCopyRank best = BestOf(run);
        if (bNew || (rank.bStart != best.bStart && rank < best))
        {
            // The first copy, or the first finished row after start entries.
            run.nContent = rank.nContent;
            run.nFlags =
                static_cast<unsigned char>((run.nFlags & ~(RUN_CONFLICT | RUN_BEST_START)) |
                                           (rank.bStart ? RUN_BEST_START : 0));
        }
        else if (rank.bStart == best.bStart && !(rank == best))
        {
            run.nFlags |= RUN_CONFLICT;
            run.nContent = std::min(run.nContent, rank.nContent);
        }
        if (run.nFlags & RUN_COUNTED)
            return;
        // Handed over on the chance that it counts, as it does unless copies differ or a start
        // entry came first.
        run.nFlags = static_cast<unsigned char>(run.nFlags | RUN_COUNTED |
                                                (rank.bStart ? RUN_COUNTED_START : 0));
        run.nCounted = rank.nContent;
        m_fnRun(row, 0);
    }

    // After the first reading: whether a run handed over is not the copy that counts, or copies
    // differ (which the second reading flags). Sums up the copies either way.
    bool NeedsSecondReading()
    {
        long long nWithFinished = 0, nWithStart = 0;
        bool bAgain = false;
        m_runs.ForEach(
            [&](SRun& run)
            {
                nWithFinished += (run.nFlags & RUN_HAS_FINISHED) != 0;
                nWithStart += (run.nFlags & RUN_HAS_START) != 0;
                m_facts.nConflicts += (run.nFlags & RUN_CONFLICT) != 0;
                bAgain =
                    bAgain || run.nCounted != run.nContent ||
                    ((run.nFlags & RUN_COUNTED_START) != 0) != ((run.nFlags & RUN_BEST_START) != 0);
            });
        m_facts.nDuplicates = m_nFinishedRows - nWithFinished + m_nStartRows - nWithStart;
        if (!bAgain && m_facts.nConflicts == 0)
            return false;
        m_runs.ForEach([](SRun& run) { run.nFlags &= static_cast<unsigned char>(~RUN_COUNTED); });
        return true;
    }

    // The second reading: hands over the copy that counts, once.
    void Hand(const CRecordRow& row)
    {
        SRun* pRun = m_runs.Lookup(row.RunKey());
        // Absent: the file changed between the readings.
        if (!pRun || (pRun->nFlags & RUN_COUNTED) || !(RecordCopyRank(row) == BestOf(*pRun)))
            return;
        pRun->nFlags |= RUN_COUNTED;
        unsigned nFlags = 0;
        if (pRun->nFlags & RUN_CONFLICT)
        {
            nFlags |= RECORD_RUN_CONFLICT;
            // The lowest of them by their text, whatever the order of reading.
            m_conflicts.insert(row[COLUMN_RUN_ID]);
            if (m_conflicts.size() > 1000)
                m_conflicts.erase(std::prev(m_conflicts.end()));
        }
        m_fnRun(row, nFlags);
    }

    void Finish() { m_facts.conflicts.assign(m_conflicts.begin(), m_conflicts.end()); }

private:
    const FNRECORDRUN& m_fnRun;
    CRecordFacts& m_facts;
    CRecordHashTable<SRun> m_runs;
    std::set<std::string> m_conflicts;
    long long m_nFinishedRows = 0, m_nStartRows = 0;
};

bool IsStartedFile(const std::string& strPath)
{
    const size_t nSlash = strPath.find_last_of("/\\");
    return strPath.compare(nSlash == std::string::npos ? 0 : nSlash + 1, 8, "started-") == 0;
}
} // namespace

bool CCsvRecordStore::ReadRuns(const CRecordQuery& /*query*/, const FNRECORDRUN& fnRun,
                               const std::function<void()>& fnRestart, CRecordFacts& facts,
                               std::string& strError)
{
    facts = CRecordFacts();
    facts.sources = m_paths;
    std::vector<CRecordSource> sources;
    std::vector<CRecordSkipped> skipped;
    if (!FindRecordFiles(m_paths, sources, skipped, strError))
        return false;
    facts.nSkipped = static_cast<long long>(skipped.size());
    if (skipped.size() > 1000)
        skipped.resize(1000);
    facts.skipped = std::move(skipped);

    // The files read, once each however they were reached, and how much of each.
    struct SRead
    {
        std::string strPath;
        bool bNamed;
        CRecordFileIdentity identity;
        long long nBytes;
    };
    std::vector<SRead> reads;
    std::set<CRecordFileIdentity> identities;
    CRunPicker picker(fnRun, facts);
    CRecordReader reader;
    const CRecordReader::FNROW learn = [&](const CRecordRow& row) { picker.LearnAndHand(row); };
    // Finished rows before start entries, so that the first reading is most often the last.
    std::stable_sort(sources.begin(), sources.end(),
                     [](const CRecordSource& a, const CRecordSource& b)
                     { return IsStartedFile(a.strPath) < IsStartedFile(b.strPath); });
    for (const CRecordSource& source : sources)
    {
        CRecordInput input;
        long long nBytes = 0;
        if (!input.Open(source.strPath, source.bNamed, strError))
        {
            strError = source.strPath + ": " + strError;
            return false;
        }
        if (!identities.insert(input.Identity()).second)
            continue; // reached before by another path
        if (!reader.Read(input, -1, learn, nBytes, strError))
        {
            strError = source.strPath + ": " + strError;
            return false;
        }
        reads.push_back({source.strPath, source.bNamed, input.Identity(), nBytes});
    }
    facts.nFiles = static_cast<long long>(identities.size());
    for (int i = 0; i < UNREADABLE_REASONS; ++i)
    {
        facts.unreadable[i] = reader.Unreadable(static_cast<ERecordUnreadable>(i));
        facts.nUnreadable += facts.unreadable[i];
    }
    if (!picker.NeedsSecondReading())
        return true;
    if (fnRestart)
        fnRestart();
    const CRecordReader::FNROW hand = [&](const CRecordRow& row) { picker.Hand(row); };
    for (const SRead& read : reads)
    {
        CRecordInput input;
        long long nBytes = 0;
        bool bRead = input.Open(read.strPath, read.bNamed, strError);
        if (bRead && !(input.Identity() == read.identity))
        {
            strError = "replaced while it was read";
            bRead = false;
        }
        if (bRead)
            bRead = reader.Read(input, read.nBytes, hand, nBytes, strError);
        if (!bRead)
        {
            strError = read.strPath + ": " + strError;
            return false;
        }
    }
    picker.Finish();
    return true;
}
