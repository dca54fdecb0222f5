// chipwright-cli report: the line's yield from the run records of one or several folders.
#include "cli/Report.h"
#include "cli/Command.h"
#include "cli/DbStore.h"
#include "cli/Json.h"

#include "platform/Utf8.h"
#include "record/RunRecord.h"
#include "table/RecordSettings.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_map>

void CDurationHistogram::Add(long long nMs)
{
    const size_t nBin = BinOf(nMs < 0 ? 0 : nMs);
    if (m_counts.empty())
        m_nFirst = nBin;
    else if (nBin < m_nFirst)
    {
        m_counts.insert(m_counts.begin(), m_nFirst - nBin, 0);
        m_nFirst = nBin;
    }
    if (nBin - m_nFirst >= m_counts.size())
        m_counts.resize(nBin - m_nFirst + 1, 0);
    ++m_counts[nBin - m_nFirst];
    ++m_nCount;
}

size_t CDurationHistogram::BinOf(long long nMs)
{
    if (nMs >= HISTOGRAM_OVERFLOW_MS)
        return HISTOGRAM_BINS - 1;
    const unsigned long long n = static_cast<unsigned long long>(nMs);
    if (n < HISTOGRAM_EXACT)
        return static_cast<size_t>(n);
    int nOctave = 0; // n in [2^nOctave, 2^(nOctave+1))
    while ((n >> (nOctave + 1)) != 0)
        ++nOctave;
    const int nShift = nOctave - HISTOGRAM_EXACT_BITS;
    const unsigned long long nSub = (n >> nShift) - HISTOGRAM_EXACT;
    return static_cast<size_t>(HISTOGRAM_EXACT +
                               static_cast<unsigned long long>(nShift) * HISTOGRAM_EXACT + nSub);
}

long long CDurationHistogram::ValueOf(size_t nBin)
{
    if (nBin < HISTOGRAM_EXACT)
        return static_cast<long long>(nBin);
    if (nBin >= HISTOGRAM_BINS - 1)
        return HISTOGRAM_OVERFLOW_MS;
    const size_t nShift = (nBin - HISTOGRAM_EXACT) / HISTOGRAM_EXACT;
    const size_t nSub = (nBin - HISTOGRAM_EXACT) % HISTOGRAM_EXACT;
    const long long nLow = static_cast<long long>((HISTOGRAM_EXACT + nSub) << nShift);
    const long long nWidth = 1LL << nShift;
    return nLow + (nWidth - 1) / 2; // the middle of the bin
}

long long CDurationHistogram::Quantile(double dQuantile) const
{
    if (m_nCount == 0)
        return -1;
    // The nearest rank: the smallest value with at least q of all at or below it.
    unsigned long long nRank =
        static_cast<unsigned long long>(dQuantile * static_cast<double>(m_nCount) + 0.999999);
    if (nRank < 1)
        nRank = 1;
    unsigned long long nSeen = 0;
    for (size_t i = 0; i < m_counts.size(); ++i)
    {
        nSeen += m_counts[i];
        if (nSeen >= nRank)
            return ValueOf(m_nFirst + i);
    }
    return ValueOf(m_nFirst + m_counts.size() - 1);
}

void CLowestTexts::Set(const std::string& strText, long long nValue)
{
    auto it = m_items.find(strText);
    if (it != m_items.end())
    {
        it->second = nValue;
        return;
    }
    // Once left out, a text stays out: only lower ones have come in since.
    if (m_items.size() >= m_nMax && !(strText < m_items.rbegin()->first))
        return;
    m_items.emplace(strText, nValue);
    if (m_items.size() > m_nMax)
        m_items.erase(std::prev(m_items.end()));
}

namespace
{
const char g_szPassLine[] = "***** OK! *****";

// Open addressing on 64-bit hashes; 0 is the empty slot, so a hash of 0 is taken as 1.
template <typename TValue> class CHashTable
{
public:
    // The value of key, inserted with the default value when new; bNew says which.
    TValue& Find(uint64_t nKey, bool& bNew)
    {
        if (nKey == 0)
            nKey = 1;
        if ((m_nUsed + 1) * 2 > m_keys.size())
            Grow();
        size_t nMask = m_keys.size() - 1;
        for (size_t i = static_cast<size_t>(nKey) & nMask;; i = (i + 1) & nMask)
        {
            if (m_keys[i] == nKey)
            {
                bNew = false;
                return m_values[i];
            }
            if (m_keys[i] == 0)
            {
                m_keys[i] = nKey;
                ++m_nUsed;
                bNew = true;
                return m_values[i];
            }
        }
    }
    // The value of key, or null.
    TValue* Lookup(uint64_t nKey)
    {
        if (nKey == 0)
            nKey = 1;
        if (m_keys.empty())
            return nullptr;
        const size_t nMask = m_keys.size() - 1;
        for (size_t i = static_cast<size_t>(nKey) & nMask;; i = (i + 1) & nMask)
        {
            if (m_keys[i] == nKey)
                return &m_values[i];
            if (m_keys[i] == 0)
                return nullptr;
        }
    }
    template <typename TFn> void ForEach(TFn fn) const
    {
        for (size_t i = 0; i < m_keys.size(); ++i)
            if (m_keys[i] != 0)
                fn(m_values[i]);
    }
    template <typename TFn> void ForEach(TFn fn)
    {
        for (size_t i = 0; i < m_keys.size(); ++i)
            if (m_keys[i] != 0)
                fn(m_values[i]);
    }

private:
    void Grow()
    {
        std::vector<uint64_t> keys(m_keys.empty() ? 1024 : m_keys.size() * 2, 0);
        std::vector<TValue> values(keys.size());
        const size_t nMask = keys.size() - 1;
        for (size_t j = 0; j < m_keys.size(); ++j)
        {
            if (m_keys[j] == 0)
                continue;
            size_t i = static_cast<size_t>(m_keys[j]) & nMask;
            while (keys[i] != 0)
                i = (i + 1) & nMask;
            keys[i] = m_keys[j];
            values[i] = m_values[j];
        }
        m_keys.swap(keys);
        m_values.swap(values);
    }

    std::vector<uint64_t> m_keys;
    std::vector<TValue> m_values;
    size_t m_nUsed = 0;
};

// What the first reading learnt of a run: which copy counts, and whether its copies differ.
enum
{
    RUN_FINISHED = 1,          // the copy that counts is a finished row (else a start entry)
    RUN_HAS_FINISHED = 2,      // a finished row was read
    RUN_HAS_START = 4,         // a start entry was read
    RUN_CONFLICT = 8,          // copies of the kind that counts differ
    RUN_COUNTED = 16,          // a copy of it is counted
    RUN_COUNTED_FINISHED = 32, // the copy counted is a finished row
};
struct SRun
{
    uint64_t nContent = 0; // the lowest content hash of the kind that counts
    uint64_t nCounted = 0; // the content hash of the copy the first reading counted
    unsigned char nFlags = 0;
};

// A unit's first run, by time and then run id: the group it counts in and whether it passed;
// and how often the unit passed.
struct SUnit
{
    long long nTime = 0;
    uint64_t nIdHigh = 0, nIdLow = 0;
    uint32_t nGroup = 0;
    uint32_t nPasses = 0;
    bool bSeen = false;
    bool bPassed = false;
};

// The formula guard's apostrophe is the record's, not the name's.
std::string Unguarded(const std::string& str)
{
    return RecordUnguarded(str);
}

void AppendKeyPart(std::string& strKey, const std::string& strPart)
{
    strKey += std::to_string(strPart.size());
    strKey += ':';
    strKey += strPart;
}

// The first reading finds, for each run id, the copy that counts (a finished row over a start
// entry, then the lowest content hash) and whether copies differ, and counts the first copy it
// meets; where that was not the one that counts, a second reading of the same bytes counts that
// copy alone. Neither depends on the order of the files.
class CReportBuilder
{
public:
    explicit CReportBuilder(CReport& report) : m_report(report) {}

    void Learn(const CRecordRow& row)
    {
        bool bNew = false;
        SRun& run = m_runs.Find(row.RunKey(), bNew);
        const bool bFinished = !row.IsStartEntry();
        ++(bFinished ? m_nFinishedRows : m_nStartRows);
        run.nFlags |= bFinished ? RUN_HAS_FINISHED : RUN_HAS_START;
        if (bNew || (bFinished && !(run.nFlags & RUN_FINISHED)))
        {
            // The first copy, or the first finished row after start entries.
            run.nContent = row.ContentHash();
            run.nFlags = static_cast<unsigned char>((run.nFlags & ~RUN_CONFLICT) |
                                                    (bFinished ? RUN_FINISHED : 0));
            return;
        }
        if (bFinished != ((run.nFlags & RUN_FINISHED) != 0))
            return; // a start entry of a finished run
        if (row.ContentHash() != run.nContent)
        {
            run.nFlags |= RUN_CONFLICT;
            run.nContent = std::min(run.nContent, row.ContentHash());
        }
    }

    // The first reading: learns, and counts the first copy of each run on the chance that it is
    // the one that counts, as it is unless copies differ or a start entry came first.
    void LearnAndCount(const CRecordRow& row)
    {
        Learn(row);
        SRun* pRun = m_runs.Lookup(row.RunKey());
        if (pRun->nFlags & RUN_COUNTED)
            return;
        pRun->nFlags = static_cast<unsigned char>(pRun->nFlags | RUN_COUNTED |
                                                  (row.IsStartEntry() ? 0 : RUN_COUNTED_FINISHED));
        pRun->nCounted = row.ContentHash();
        Tally(row);
    }

    // After the first reading: whether a run's counted copy is not the one that counts, so that
    // everything is counted again. Sums up the runs either way.
    bool NeedsSecondReading()
    {
        long long nWithFinished = 0, nWithStart = 0;
        bool bAgain = false;
        m_runs.ForEach(
            [&](SRun& run)
            {
                nWithFinished += (run.nFlags & RUN_HAS_FINISHED) != 0;
                nWithStart += (run.nFlags & RUN_HAS_START) != 0;
                m_report.nConflicts += (run.nFlags & RUN_CONFLICT) != 0;
                bAgain = bAgain || run.nCounted != run.nContent ||
                         ((run.nFlags & RUN_COUNTED_FINISHED) != 0) !=
                             ((run.nFlags & RUN_FINISHED) != 0);
            });
        m_report.nDuplicates = m_nFinishedRows - nWithFinished + m_nStartRows - nWithStart;
        // Conflicts are listed by the second reading, which knows them from the start.
        if (!bAgain && m_report.nConflicts == 0)
            return false;
        m_runs.ForEach([](SRun& run) { run.nFlags &= static_cast<unsigned char>(~RUN_COUNTED); });
        m_report.groups.clear();
        m_index.clear();
        m_units = CHashTable<SUnit>();
        m_report.nRows = m_report.nUnfinished = 0;
        m_report.repeatSerials = CLowestTexts();
        return true;
    }

    // The second reading: counts the copy that counts, once.
    void Count(const CRecordRow& row)
    {
        SRun* pRun = m_runs.Lookup(row.RunKey());
        // Absent: the file changed between the readings.
        if (!pRun || (pRun->nFlags & RUN_COUNTED) || row.ContentHash() != pRun->nContent ||
            row.IsStartEntry() == ((pRun->nFlags & RUN_FINISHED) != 0))
            return;
        pRun->nFlags |= RUN_COUNTED;
        if (pRun->nFlags & RUN_CONFLICT)
            m_report.conflicts.Set(row[COLUMN_RUN_ID], 0);
        Tally(row);
    }

    void Tally(const CRecordRow& row)
    {
        ++m_report.nRows;

        const bool bV2 = row.Schema() >= 2;
        const ERecordResult eResult = row.Result();
        const bool bPassed = bV2 ? eResult == RESULT_PASS : row[COLUMN_OUTCOME] == g_szPassLine;
        const std::string strStation =
            Unguarded(bV2 && !row[COLUMN_STATION].empty() ? row[COLUMN_STATION] : row[COLUMN_HOST]);
        const std::string strVersion = Unguarded(row[COLUMN_VERSION]);
        const std::string strController = Unguarded(row[COLUMN_CONTROLLER]);
        m_strKey.assign(row[COLUMN_TIME_UTC], 0, 10);
        for (const std::string* pPart : {&strStation, &strVersion, &strController})
            AppendKeyPart(m_strKey, *pPart);
        auto it = m_index.find(m_strKey);
        uint32_t nGroup;
        if (it == m_index.end())
        {
            nGroup = static_cast<uint32_t>(m_report.groups.size());
            m_index.emplace(m_strKey, nGroup);
            CReportGroup group;
            group.strDay = row[COLUMN_TIME_UTC].substr(0, 10);
            group.strStation = strStation;
            group.strVersion = strVersion;
            group.strController = strController;
            group.strKey = m_strKey;
            m_report.groups.push_back(std::move(group));
        }
        else
            nGroup = it->second;
        CReportGroup& group = m_report.groups[nGroup];
        ++group.nRuns;
        if (bPassed)
            ++group.nPassed;
        else if (eResult == RESULT_INTERRUPTED)
            ++group.nInterrupted;
        else if (eResult == RESULT_STARTED)
        {
            ++group.nUnfinished;
            ++m_report.nUnfinished;
        }
        else
        {
            ++group.nFailed;
            ++group.failures[Unguarded(row[COLUMN_OUTCOME])];
        }
        long long nMs = 0;
        if (eResult != RESULT_STARTED &&
            ParseNumber(row[COLUMN_DURATION_MS], 0, 999999999999LL, nMs))
            group.durations.Add(nMs);

        // A unit is its serial number where the row has one, else the run itself.
        const std::string& strSerial = row[COLUMN_SERIAL];
        if (strSerial.empty())
        {
            ++group.nUnits;
            if (bPassed)
                ++group.nFirstPassed;
            return;
        }
        bool bNew = false;
        SUnit& unit = m_units.Find(RecordHash(strSerial.data(), strSerial.size()), bNew);
        // Runs of one unit at the same time: the lower run id is the first.
        if (!unit.bSeen || std::make_tuple(row.SortableTime(), row.IdHigh(), row.IdLow()) <
                               std::tie(unit.nTime, unit.nIdHigh, unit.nIdLow))
        {
            unit.bSeen = true;
            unit.nTime = row.SortableTime();
            unit.nIdHigh = row.IdHigh();
            unit.nIdLow = row.IdLow();
            unit.nGroup = nGroup;
            unit.bPassed = bPassed;
        }
        if (bPassed && ++unit.nPasses >= 2)
            m_report.repeatSerials.Set(strSerial, unit.nPasses);
    }

    void Finish()
    {
        m_units.ForEach(
            [&](const SUnit& unit)
            {
                CReportGroup& group = m_report.groups[unit.nGroup];
                ++group.nUnits;
                if (unit.bPassed)
                    ++group.nFirstPassed;
                m_report.nRepeatSerials += unit.nPasses >= 2;
            });
        std::sort(m_report.groups.begin(), m_report.groups.end(),
                  [](const CReportGroup& a, const CReportGroup& b)
                  {
                      return std::tie(a.strDay, a.strStation, a.strVersion, a.strController,
                                      a.strKey) < std::tie(b.strDay, b.strStation, b.strVersion,
                                                           b.strController, b.strKey);
                  });
    }

private:
    CReport& m_report;
    CHashTable<SRun> m_runs;
    CHashTable<SUnit> m_units;
    std::unordered_map<std::string, uint32_t> m_index;
    std::string m_strKey;
    long long m_nFinishedRows = 0, m_nStartRows = 0;
};
bool IsStartedFile(const std::string& strPath)
{
    const size_t nSlash = strPath.find_last_of("/\\");
    return strPath.compare(nSlash == std::string::npos ? 0 : nSlash + 1, 8, "started-") == 0;
}
} // namespace

bool ReadRunRecords(const std::vector<std::string>& paths, CReport& report, std::string& strError)
{
    std::vector<CRecordSource> sources;
    std::vector<CRecordSkipped> skipped;
    if (!FindRecordFiles(paths, sources, skipped, strError))
        return false;
    report.nSkipped = static_cast<long long>(skipped.size());
    if (skipped.size() > 1000)
        skipped.resize(1000);
    report.skipped = std::move(skipped);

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
    CReportBuilder builder(report);
    CRecordReader reader;
    const CRecordReader::FNROW learn = [&](const CRecordRow& row) { builder.LearnAndCount(row); };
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
    report.nFiles = static_cast<long long>(identities.size());
    for (int i = 0; i < UNREADABLE_REASONS; ++i)
    {
        report.unreadable[i] = reader.Unreadable(static_cast<ERecordUnreadable>(i));
        report.nUnreadable += report.unreadable[i];
    }
    const CRecordReader::FNROW count = [&](const CRecordRow& row) { builder.Count(row); };
    if (!builder.NeedsSecondReading())
        reads.clear();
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
            bRead = reader.Read(input, read.nBytes, count, nBytes, strError);
        if (!bRead)
        {
            strError = read.strPath + ": " + strError;
            return false;
        }
    }
    builder.Finish();
    return true;
}

bool ReadStoreRuns(CRecordStore& store, CReport& report, std::string& strError)
{
    std::unique_ptr<CReportBuilder> pBuilder(new CReportBuilder(report));
    CRecordFacts facts;
    // The store hands over each run's counted copy once, anew after a restart.
    if (!store.ReadRuns(
            CRecordQuery(), [&](const CRecordRow& row, unsigned) { pBuilder->LearnAndCount(row); },
            [&]()
            {
                report = CReport();
                pBuilder.reset(new CReportBuilder(report));
            },
            facts, strError))
        return false;
    CReportBuilder& builder = *pBuilder;
    builder.NeedsSecondReading();
    report.nFiles = facts.nFiles;
    report.nDuplicates = facts.nDuplicates;
    report.nUnreadable = facts.nUnreadable;
    for (int i = 0; i < UNREADABLE_REASONS; ++i)
        report.unreadable[i] = facts.unreadable[i];
    report.nConflicts = facts.nConflicts;
    for (const std::string& strRunId : facts.conflicts)
        report.conflicts.Set(strRunId, 0);
    builder.Finish();
    return true;
}

namespace
{
std::string Percent(long long nPart, long long nAll)
{
    if (nAll <= 0)
        return "-";
    char sz[16];
    std::snprintf(sz, sizeof sz, "%.1f%%",
                  100.0 * static_cast<double>(nPart) / static_cast<double>(nAll));
    return sz;
}

std::string Ms(long long nMs)
{
    return nMs < 0 ? std::string("-") : std::to_string(nMs);
}

// The most frequent failure lines first, then by their text; nLeft gets the lines left out.
std::vector<std::pair<std::string, long long>> TopFailures(const CReportGroup& group, size_t nMost,
                                                           long long& nLeft)
{
    std::vector<std::pair<std::string, long long>> lines(group.failures.begin(),
                                                         group.failures.end());
    std::sort(lines.begin(), lines.end(),
              [](const auto& a, const auto& b)
              { return a.second != b.second ? a.second > b.second : a.first < b.first; });
    nLeft = 0;
    if (lines.size() > nMost)
    {
        nLeft = static_cast<long long>(lines.size() - nMost);
        lines.resize(nMost);
    }
    return lines;
}

std::string More(long long nLeft)
{
    return "+" + std::to_string(nLeft) + " more";
}

// Display width: UTF-8 code points.
size_t Width(const std::string& str)
{
    size_t n = 0;
    for (char c : str)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Names in the text tables: escaped, and at most this many code points, cut with a mark.
const size_t g_nCellWidth = 40;
// Lists in the text: the first so many; in the page, and kept at all (CLowestTexts).
const size_t g_nTextList = 10;
const size_t g_nHtmlList = 100;

std::string Cut(const std::string& str, size_t nMax)
{
    if (Width(str) <= nMax)
        return str;
    size_t nPos = 0;
    for (size_t nPoints = 0; nPos < str.size(); ++nPos)
        if ((static_cast<unsigned char>(str[nPos]) & 0xC0) != 0x80 && nPoints++ == nMax - 1)
            break;
    return str.substr(0, nPos) + "\xE2\x80\xA6"; // …
}

std::string TextCell(const std::string& str)
{
    return Cut(TerminalSafe(str), g_nCellWidth);
}

// A path, run id or serial in a warning line: longer than a cell, cut still.
std::string TextItem(const std::string& str)
{
    return Cut(TerminalSafe(str), 5 * g_nCellWidth);
}

// Closing lines of the failed runs, the most frequent first, with how many more there are.
std::string FailuresText(const CReportGroup& group, size_t nMost,
                         std::string (*pfnName)(const std::string&))
{
    long long nLeft = 0;
    std::string strText;
    for (const auto& line : TopFailures(group, nMost, nLeft))
        strText += (strText.empty() ? "" : ", ") + pfnName(line.first) + " (" +
                   std::to_string(line.second) + ")";
    if (nLeft)
        strText += ", " + More(nLeft);
    return strText;
}

std::string AsIs(const std::string& str)
{
    return str;
}

// Per day, over every station, version and controller: what the chart shows.
struct SDay
{
    std::string strDay;
    long long nUnits = 0, nFirstPassed = 0, nRuns = 0, nPassed = 0, nUnfinished = 0;
};
std::vector<SDay> Days(const CReport& report)
{
    std::vector<SDay> days;
    for (const CReportGroup& group : report.groups)
    {
        if (days.empty() || days.back().strDay != group.strDay)
        {
            days.emplace_back();
            days.back().strDay = group.strDay;
        }
        days.back().nUnits += group.nUnits;
        days.back().nFirstPassed += group.nFirstPassed;
        days.back().nRuns += group.nRuns;
        days.back().nPassed += group.nPassed;
        days.back().nUnfinished += group.nUnfinished;
    }
    return days;
}

std::vector<std::vector<std::string>> TableRows(const CReport& report,
                                                std::string (*pfnName)(const std::string&))
{
    std::vector<std::vector<std::string>> rows;
    for (const CReportGroup& group : report.groups)
        rows.push_back({group.strDay, pfnName(group.strStation), pfnName(group.strVersion),
                        pfnName(group.strController), std::to_string(group.nUnits),
                        std::to_string(group.nRuns), std::to_string(group.nPassed),
                        std::to_string(group.nFailed), std::to_string(group.nInterrupted),
                        std::to_string(group.nUnfinished),
                        Percent(group.nFirstPassed, group.nUnits),
                        Ms(group.durations.Quantile(0.5)), Ms(group.durations.Quantile(0.95)),
                        FailuresText(group, 3, pfnName)});
    return rows;
}

const char* const g_pszColumns[] = {
    "day",    "station",     "version",    "controller", "units",     "runs",   "passed",
    "failed", "interrupted", "unfinished", "first-pass", "median_ms", "p95_ms", "failures"};
const size_t g_nColumns = sizeof g_pszColumns / sizeof g_pszColumns[0];

// "N rows unreadable: 2 of neither 19 nor 27 fields, 1 over 64 KiB".
std::string UnreadableText(const CReport& report)
{
    std::string strText = std::to_string(report.nUnreadable) + " rows unreadable:";
    const char* pszSep = " ";
    for (int i = 0; i < UNREADABLE_REASONS; ++i)
        if (report.unreadable[i])
        {
            strText += pszSep + std::to_string(report.unreadable[i]) + " " +
                       RecordUnreadableText(static_cast<ERecordUnreadable>(i));
            pszSep = ", ";
        }
    return strText;
}

// The items of a list, at most nMost of them, each through pfnItem, then how many more.
template <typename TItems, typename TFn>
std::string ListText(const TItems& items, long long nAll, size_t nMost, TFn fnItem)
{
    std::string strText;
    size_t nShown = 0;
    for (const auto& item : items)
    {
        if (nShown == nMost)
            break;
        strText += (nShown++ ? ", " : "") + fnItem(item);
    }
    if (nAll > static_cast<long long>(nShown))
        strText += (nShown ? ", " : "") + More(nAll - static_cast<long long>(nShown));
    return strText;
}

// The warnings of the report, each a line, in text or as the page's text (before escaping).
struct SWarning
{
    std::string strId;    // the page's section
    std::string strTitle; // its heading
    std::string strLine;  // the line
};
std::vector<SWarning> Warnings(const CReport& report, size_t nMost,
                               std::string (*pfnName)(const std::string&))
{
    std::vector<SWarning> warnings;
    if (report.nUnreadable)
        warnings.push_back({"unreadable", "Unreadable rows", UnreadableText(report)});
    if (report.nSkipped)
        warnings.push_back({"skipped", "Files skipped",
                            std::to_string(report.nSkipped) + " files skipped: " +
                                ListText(report.skipped, report.nSkipped, nMost,
                                         [&](const CRecordSkipped& s) {
                                             return pfnName(s.strPath) + " (" + s.strReason + ")";
                                         })});
    if (report.nConflicts)
        warnings.push_back({"conflicts", "Run ids whose copies differ",
                            std::to_string(report.nConflicts) +
                                " run ids have copies that differ, one counted each: " +
                                ListText(report.conflicts.Items(), report.nConflicts, nMost,
                                         [&](const std::pair<const std::string, long long>& item)
                                         { return pfnName(item.first); })});
    if (report.nRepeatSerials)
        warnings.push_back({"repeat-serials", "Serials that passed more than once",
                            std::to_string(report.nRepeatSerials) +
                                " serials passed more than once: " +
                                ListText(report.repeatSerials.Items(), report.nRepeatSerials, nMost,
                                         [&](const std::pair<const std::string, long long>& item) {
                                             return pfnName(Unguarded(item.first)) + " (" +
                                                    std::to_string(item.second) + ")";
                                         })});
    return warnings;
}

std::string Summary(const CReport& report)
{
    std::string strText =
        Counted(report.nRows, "run", "runs") + " in " + Counted(report.nFiles, "file", "files");
    if (report.nDuplicates)
        strText += ", " + std::to_string(report.nDuplicates) + " seen twice";
    if (report.nUnfinished)
        strText += ", " + std::to_string(report.nUnfinished) + " unfinished";
    if (report.nUnreadable)
        strText += ", " + Counted(report.nUnreadable, "row", "rows") + " unreadable";
    return strText;
}

void PrintText(const CReport& report, FILE* pOut)
{
    std::fprintf(pOut, "%s\n", Summary(report).c_str());
    for (const SWarning& warning : Warnings(report, g_nTextList, TextItem))
        std::fprintf(pOut, "warning: %s\n", warning.strLine.c_str());
    std::fprintf(pOut, "\n");
    const std::vector<std::vector<std::string>> rows = TableRows(report, TextCell);
    std::vector<size_t> widths(g_nColumns);
    for (size_t i = 0; i < g_nColumns; ++i)
        widths[i] = Width(g_pszColumns[i]);
    for (const auto& row : rows)
        for (size_t i = 0; i < g_nColumns; ++i)
            widths[i] = std::max(widths[i], Width(row[i]));
    auto printRow = [&](const std::vector<std::string>& row)
    {
        std::string strLine;
        for (size_t i = 0; i < g_nColumns; ++i)
        {
            // Numbers to the right, names to the left.
            const bool bRight = i >= 4 && i + 1 < g_nColumns;
            const std::string strPad(widths[i] - Width(row[i]), ' ');
            if (i)
                strLine += "  ";
            strLine += bRight ? strPad + row[i] : row[i] + (i + 1 < g_nColumns ? strPad : "");
        }
        std::fprintf(pOut, "%s\n", strLine.c_str());
    };
    printRow(std::vector<std::string>(g_pszColumns, g_pszColumns + g_nColumns));
    for (const auto& row : rows)
        printRow(row);
}

// A JSON list of the texts kept, and "<key>_more": how many are not in it.
template <typename TFn>
void AddJsonList(CJsonLine& json, const char* pszKey, const std::map<std::string, long long>& items,
                 long long nAll, TFn fnItem)
{
    std::string strList = "[";
    for (const auto& item : items)
        strList += (strList.size() > 1 ? "," : "") + fnItem(item);
    json.AddRaw(pszKey, strList + "]")
        .Add((std::string(pszKey) + "_more").c_str(), nAll - static_cast<long long>(items.size()));
}

void PrintJson(const CReport& report, FILE* pOut)
{
    for (const CReportGroup& group : report.groups)
    {
        long long nLeft = 0;
        std::string strFailures = "[";
        for (const auto& line : TopFailures(group, 5, nLeft))
            strFailures += std::string(strFailures.size() > 1 ? "," : "") +
                           CJsonLine().Add("outcome", line.first).Add("count", line.second).Text();
        strFailures += "]";
        CJsonLine json;
        json.Add("kind", "group")
            .Add("day", group.strDay)
            .Add("station", group.strStation)
            .Add("version", group.strVersion)
            .Add("controller", group.strController)
            .Add("units", group.nUnits)
            .Add("runs", group.nRuns)
            .Add("passed", group.nPassed)
            .Add("failed", group.nFailed)
            .Add("interrupted", group.nInterrupted)
            .Add("unfinished", group.nUnfinished)
            .Add("first_pass", group.nFirstPassed);
        const long long nMedian = group.durations.Quantile(0.5);
        if (nMedian < 0)
            json.AddNull("median_ms").AddNull("p95_ms");
        else
            json.Add("median_ms", nMedian).Add("p95_ms", group.durations.Quantile(0.95));
        json.AddRaw("failures", strFailures).Add("failures_more", nLeft);
        std::fprintf(pOut, "%s\n", json.Text().c_str());
    }
    for (const SDay& day : Days(report))
        std::fprintf(pOut, "%s\n",
                     CJsonLine()
                         .Add("kind", "day")
                         .Add("day", day.strDay)
                         .Add("units", day.nUnits)
                         .Add("runs", day.nRuns)
                         .Add("passed", day.nPassed)
                         .Add("unfinished", day.nUnfinished)
                         .Add("first_pass", day.nFirstPassed)
                         .Text()
                         .c_str());
    if (report.nUnreadable)
    {
        CJsonLine json;
        json.Add("kind", "unreadable").Add("rows", report.nUnreadable);
        static const char* const s_pszKeys[UNREADABLE_REASONS] = {
            "row_too_long", "field_too_long", "fields", "time_utc", "run_id", "result"};
        for (int i = 0; i < UNREADABLE_REASONS; ++i)
            json.Add(s_pszKeys[i], report.unreadable[i]);
        std::fprintf(pOut, "%s\n", json.Text().c_str());
    }
    if (report.nSkipped)
    {
        std::string strList = "[";
        for (const CRecordSkipped& skipped : report.skipped)
            strList +=
                (strList.size() > 1 ? "," : "") +
                CJsonLine().Add("path", skipped.strPath).Add("reason", skipped.strReason).Text();
        CJsonLine json;
        json.Add("kind", "skipped")
            .Add("count", report.nSkipped)
            .AddRaw("files", strList + "]")
            .Add("files_more", report.nSkipped - static_cast<long long>(report.skipped.size()));
        std::fprintf(pOut, "%s\n", json.Text().c_str());
    }
    if (report.nConflicts)
    {
        CJsonLine json;
        json.Add("kind", "conflicts").Add("count", report.nConflicts);
        AddJsonList(json, "run_ids", report.conflicts.Items(), report.nConflicts,
                    [](const std::pair<const std::string, long long>& item)
                    { return CJsonLine::Quote(item.first); });
        std::fprintf(pOut, "%s\n", json.Text().c_str());
    }
    if (report.nRepeatSerials)
    {
        CJsonLine json;
        json.Add("kind", "repeat_serials").Add("count", report.nRepeatSerials);
        AddJsonList(json, "serials", report.repeatSerials.Items(), report.nRepeatSerials,
                    [](const std::pair<const std::string, long long>& item) {
                        return CJsonLine()
                            .Add("serial", Unguarded(item.first))
                            .Add("passes", item.second)
                            .Text();
                    });
        std::fprintf(pOut, "%s\n", json.Text().c_str());
    }
    std::fprintf(pOut, "%s\n",
                 CJsonLine()
                     .Add("kind", "total")
                     .Add("files", report.nFiles)
                     .Add("runs", report.nRows)
                     .Add("duplicates", report.nDuplicates)
                     .Add("unfinished", report.nUnfinished)
                     .Add("unreadable", report.nUnreadable)
                     .Add("skipped", report.nSkipped)
                     .Add("conflicts", report.nConflicts)
                     .Add("repeat_serials", report.nRepeatSerials)
                     .Text()
                     .c_str());
}

std::string Html(const std::string& str)
{
    std::string strOut;
    for (char c : Utf8Repaired(str))
        switch (c)
        {
        case '<':
            strOut += "&lt;";
            break;
        case '>':
            strOut += "&gt;";
            break;
        case '&':
            strOut += "&amp;";
            break;
        case '"':
            strOut += "&quot;";
            break;
        default:
            strOut += c;
        }
    return strOut;
}

// The first-pass yield of each day as bars, 0 to 100 %, in plain SVG.
std::string YieldChart(const std::vector<SDay>& days)
{
    const int nBar = 14, nGap = 4, nLeft = 44, nTop = 12, nHeight = 200, nBottom = 70;
    // Room on the right for the last day's slanted label.
    const int nWidth = nLeft + static_cast<int>(days.size()) * (nBar + nGap) + 70;
    std::string strSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"yield-chart\" width=\"" +
                         std::to_string(nWidth) + "\" height=\"" +
                         std::to_string(nTop + nHeight + nBottom) +
                         "\" role=\"img\" aria-label=\"First-pass yield per day\">\n";
    for (int nTick = 0; nTick <= 100; nTick += 25)
    {
        const int y = nTop + nHeight - nHeight * nTick / 100;
        strSvg += "<line x1=\"" + std::to_string(nLeft) + "\" x2=\"" + std::to_string(nWidth) +
                  "\" y1=\"" + std::to_string(y) + "\" y2=\"" + std::to_string(y) +
                  "\" stroke=\"#ccc\"/><text x=\"" + std::to_string(nLeft - 4) + "\" y=\"" +
                  std::to_string(y + 4) + "\" text-anchor=\"end\">" + std::to_string(nTick) +
                  "%</text>\n";
    }
    for (size_t i = 0; i < days.size(); ++i)
    {
        const SDay& day = days[i];
        const double dYield =
            day.nUnits ? static_cast<double>(day.nFirstPassed) / static_cast<double>(day.nUnits)
                       : 0.0;
        const int nBarHeight = static_cast<int>(dYield * nHeight + 0.5);
        const int x = nLeft + static_cast<int>(i) * (nBar + nGap) + nGap;
        const int y = nTop + nHeight - nBarHeight;
        strSvg += "<rect class=\"bar\" x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
                  "\" width=\"" + std::to_string(nBar) + "\" height=\"" +
                  std::to_string(nBarHeight) + "\" fill=\"#3a7\"><title>" + Html(day.strDay) +
                  ": " + Percent(day.nFirstPassed, day.nUnits) + " of " +
                  std::to_string(day.nUnits) + " units</title></rect>\n";
        const int xText = x + nBar / 2;
        const int yText = nTop + nHeight + 8;
        strSvg += "<text x=\"" + std::to_string(xText) + "\" y=\"" + std::to_string(yText) +
                  "\" transform=\"rotate(60 " + std::to_string(xText) + " " +
                  std::to_string(yText) + ")\">" + Html(day.strDay) + "</text>\n";
    }
    return strSvg + "</svg>\n";
}

std::string HtmlPage(const CReport& report)
{
    const std::vector<SDay> days = Days(report);
    std::string strPage =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>Chipwright: the line's yield</title>\n<style>\n"
        "body{font-family:sans-serif;margin:1.5em;color:#222}\n"
        "table{border-collapse:collapse;margin:1em 0}\n"
        "th,td{border:1px solid #bbb;padding:.2em .5em;text-align:left;white-space:nowrap}\n"
        "td.n{text-align:right}\nsvg text{font-size:11px;fill:#444}\n</style>\n</head>\n<body>\n"
        "<h1>The line's yield</h1>\n<p>" +
        Html(Summary(report)) + ".</p>\n";
    for (const SWarning& warning : Warnings(report, g_nHtmlList, AsIs))
        strPage += "<section id=\"" + warning.strId + "\">\n<h2>" + Html(warning.strTitle) +
                   "</h2>\n<p>" + Html(warning.strLine) + "</p>\n</section>\n";
    strPage += "<h2>First-pass yield per day</h2>\n" + YieldChart(days);
    strPage += "<h2>Per day</h2>\n<table id=\"days\">\n<tr><th>day</th><th>units</th><th>runs</th>"
               "<th>passed</th><th>unfinished</th><th>first-pass</th></tr>\n";
    for (const SDay& day : days)
        strPage += "<tr><td>" + Html(day.strDay) + "</td><td class=\"n\">" +
                   std::to_string(day.nUnits) + "</td><td class=\"n\">" +
                   std::to_string(day.nRuns) + "</td><td class=\"n\">" +
                   std::to_string(day.nPassed) + "</td><td class=\"n\">" +
                   std::to_string(day.nUnfinished) + "</td><td class=\"n\">" +
                   Percent(day.nFirstPassed, day.nUnits) + "</td></tr>\n";
    strPage += "</table>\n<h2>Per day, station, version and controller</h2>\n"
               "<table id=\"groups\">\n<tr>";
    for (const char* pszColumn : g_pszColumns)
        strPage += std::string("<th>") + pszColumn + "</th>";
    strPage += "</tr>\n";
    for (const auto& row : TableRows(report, AsIs))
    {
        strPage += "<tr>";
        for (size_t i = 0; i < row.size(); ++i)
            strPage += std::string(i >= 4 && i + 1 < row.size() ? "<td class=\"n\">" : "<td>") +
                       Html(row[i]) + "</td>";
        strPage += "</tr>\n";
    }
    return strPage + "</table>\n</body>\n</html>\n";
}
} // namespace

int CliReport(const CParsedArgs& parsed, CCliIo& io)
{
    std::string strError;
    std::vector<std::string> folders = parsed.positional;
    const std::string* pDb = parsed.Value("--db");
    if (pDb && !folders.empty())
        return UsageError(io, "report", "give folders or --db, not both");
    if (pDb && DbUrlHasPassword(*pDb))
        return UsageError(io, "report",
                          "--db holds a password, which every user sees on the command line; "
                          "put it in ~/.pgpass or a service file");
    if (folders.empty() && !pDb)
    {
        const std::string strDefault = DefaultRecordFolder();
        if (strDefault.empty())
            return UsageError(io, "report", "no folder given, and no state folder is known");
        folders.push_back(strDefault);
    }
    CReport report;
    std::unique_ptr<CRecordStore> pStore;
    if (pDb ? !(OpenDbStore(*pDb, pStore, strError) && ReadStoreRuns(*pStore, report, strError))
            : !ReadRunRecords(folders, report, strError))
    {
        std::fprintf(io.pErr, "chipwright-cli: report: %s\n", strError.c_str());
        return CLI_FAILED;
    }
    if (const std::string* pHtml = parsed.Value("--html"))
    {
        if (pHtml->empty())
            return UsageError(io, "report", "--html needs a file");
        const std::string strPage = HtmlPage(report);
        FILE* pFile = std::fopen(pHtml->c_str(), "wb");
        const bool bWritten =
            pFile && std::fwrite(strPage.data(), 1, strPage.size(), pFile) == strPage.size() &&
            std::fflush(pFile) == 0;
        if (pFile && std::fclose(pFile) != 0)
            pFile = nullptr;
        if (!bWritten || !pFile)
        {
            std::fprintf(io.pErr, "chipwright-cli: report: cannot write %s\n", pHtml->c_str());
            return CLI_FAILED;
        }
    }
    if (parsed.Has("--json"))
        PrintJson(report, io.pOut);
    else
        PrintText(report, io.pOut);
    return CLI_DONE;
}
