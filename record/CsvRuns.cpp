// The CSV folders as a store for the figures: the copy that counts of every run, from every file
// read whole.
#include "record/RecordStore.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace
{
// What the first reading learnt of a run: the kind and lowest content hash of the copies that
// count, whether they differ, and how many rows of each kind were read.
struct SRunSeen
{
    // The lowest content hash among copies of the kind that counts; the second reading finds the
    // row to hand over by it.
    uint64_t nContent = 0;
    long long nFinished = 0, nStarted = 0;
    bool bFinished = false;
    bool bConflict = false;
    // Set once a copy has been handed over, since identical copies share one hash and would each
    // match.
    bool bHanded = false;
};

bool IsStartedFile(const std::string& strPath)
{
    // With no slash the whole path is the name; "a/started-x.csv" has its slash at 1, so the
    // comparison begins at 2.
    const size_t nSlash = strPath.find_last_of("/\\");
    return strPath.compare(nSlash == std::string::npos ? 0 : nSlash + 1, 8, "started-") == 0;
}
} // namespace

// Reads every file twice, so that only a small summary per run stays in memory, not its rows. The
// query is unnamed and unused: runs outside its range reach fnRun too.
bool CCsvRecordStore::ReadRuns(const CRecordQuery&, const FNRECORDRUN& fnRun,
                               const std::function<void()>&, CRecordFacts& facts,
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
    // False sorts before true, so "started-" files are read last; stable, so the found order
    // otherwise holds. Of identical copies, the first in this order is handed over.
    std::stable_sort(sources.begin(), sources.end(),
                     [](const CRecordSource& a, const CRecordSource& b)
                     { return IsStartedFile(a.strPath) < IsStartedFile(b.strPath); });

    struct SRead
    {
        // Points into sources, which must not be sorted or resized once reads is being filled.
        const CRecordSource* pSource;
        CRecordFileIdentity identity;
        long long nBytes;
    };
    std::vector<SRead> reads;
    std::set<CRecordFileIdentity> identities;
    std::unordered_map<uint64_t, SRunSeen> runs;
    CRecordReader reader;
    const CRecordReader::FNROW learn = [&](const CRecordRow& row)
    {
        SRunSeen& run = runs[row.RunKey()];
        const bool bFinished = !row.IsStartEntry();
        // Taken before the count goes up, or no row would ever be the first.
        const bool bFirst = run.nFinished + run.nStarted == 0;
        ++(bFinished ? run.nFinished : run.nStarted);
        // A finished row displaces start entries and any conflict among them. Start hashes 9 and 5
        // give a conflict at 5; a finished 7 then gives 7 without conflict, and a finished 3 a
        // conflict at 3.
        if (bFirst || (bFinished && !run.bFinished))
        {
            run.nContent = row.ContentHash();
            run.bFinished = bFinished;
            run.bConflict = false;
        }
        else if (bFinished == run.bFinished && row.ContentHash() != run.nContent)
        {
            run.bConflict = true;
            run.nContent = std::min(run.nContent, row.ContentHash());
        }
    };
    for (const CRecordSource& source : sources)
    {
        CRecordInput input;
        long long nBytes = 0;
        bool bRead = input.Open(source.strPath, source.bNamed, strError);
        // A file read twice under two paths would count all its rows as duplicates.
        if (bRead && !identities.insert(input.Identity()).second)
            continue; // reached before by another path
        if (bRead)
            bRead = reader.Read(input, -1, learn, nBytes, strError);
        if (!bRead)
        {
            strError = source.strPath + ": " + strError;
            return false;
        }
        reads.push_back({&source, input.Identity(), nBytes});
    }
    facts.nFiles = static_cast<long long>(reads.size());
    for (int i = 0; i < UNREADABLE_REASONS; ++i)
        facts.unreadable[i] = reader.Unreadable(static_cast<ERecordUnreadable>(i));
    facts.nUnreadable = reader.UnreadableTotal();
    std::vector<std::string> conflicts;
    for (const auto& item : runs)
    {
        const SRunSeen& run = item.second;
        // Rows beyond the first of each kind: 3 finished and 2 started give 2 + 1 = 3. Subtracting
        // the comparison keeps a count of 0 from becoming -1.
        facts.nDuplicates +=
            run.nFinished - (run.nFinished > 0) + run.nStarted - (run.nStarted > 0);
        facts.nConflicts += run.bConflict;
    }

    // The second reading hands over the copy that counts, once.
    const CRecordReader::FNROW hand = [&](const CRecordRow& row)
    {
        auto it = runs.find(row.RunKey());
        if (it == runs.end())
            return; // the file changed between the readings
        SRunSeen& run = it->second;
        // The middle test is true for the kind that does not count: a start entry when a finished
        // row was seen, or the reverse.
        if (run.bHanded || row.IsStartEntry() == run.bFinished || row.ContentHash() != run.nContent)
            return;
        run.bHanded = true;
        if (run.bConflict)
            conflicts.push_back(row[COLUMN_RUN_ID]);
        fnRun(row, run.bConflict ? static_cast<unsigned>(RECORD_RUN_CONFLICT) : 0u);
    };
    CRecordReader again;
    // Starts only after all files were learnt from, since the last could still change which copy
    // counts. A failure here returns false although fnRun may already have had some runs.
    for (const SRead& read : reads)
    {
        CRecordInput input;
        long long nBytes = 0;
        bool bRead = input.Open(read.pSource->strPath, read.pSource->bNamed, strError);
        if (bRead && !(input.Identity() == read.identity))
        {
            strError = "replaced while it was read";
            bRead = false;
        }
        // The byte count of the first reading is the limit, so rows appended since stay out.
        if (!bRead || !again.Read(input, read.nBytes, hand, nBytes, strError))
        {
            strError = read.pSource->strPath + ": " + strError;
            return false;
        }
    }
    std::sort(conflicts.begin(), conflicts.end());
    conflicts.erase(std::unique(conflicts.begin(), conflicts.end()), conflicts.end());
    // Cut after sorting, so the lowest 1000 ids stay; nConflicts keeps the full count.
    if (conflicts.size() > 1000)
        conflicts.resize(1000);
    facts.conflicts = std::move(conflicts);
    return true;
}
