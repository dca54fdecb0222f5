// The report's figures from a record store: groups by any fields, the range and the filters,
// units with their first and final results, retests, the equipment's failures apart, periods,
// totals and the failure lines.
#include "cli/Report.h"
#include "cli/TimeZone.h"

#include "record/RecordHashTable.h"
#include "record/RunRecord.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <tuple>
#include <unordered_map>

// Widens m_counts, with zeros, until it covers nBin; counts already there keep their bins. With
// bins 10 to 12 in use, reaching bin 7 puts three zeros in front and sets m_nFirst to 7.
void CDurationHistogram::Reach(size_t nBin)
{
    if (m_counts.empty())
        m_nFirst = nBin;
    else if (nBin < m_nFirst)
    {
        // The insert takes its length from the old m_nFirst, so m_nFirst may only move afterwards.
        m_counts.insert(m_counts.begin(), m_nFirst - nBin, 0);
        m_nFirst = nBin;
    }
    // This also serves the empty case: m_nFirst is then nBin, the difference is 0, and the vector
    // grows to one element.
    if (nBin - m_nFirst >= m_counts.size())
        m_counts.resize(nBin - m_nFirst + 1, 0);
}

void CDurationHistogram::Add(long long nMs)
{
    // A negative time counts as 0, since BinOf takes its argument as unsigned and would see a huge
    // number.
    const size_t nBin = BinOf(nMs < 0 ? 0 : nMs);
    Reach(nBin);
    ++m_counts[nBin - m_nFirst];
    ++m_nCount;
}

void CDurationHistogram::Add(const CDurationHistogram& other)
{
    if (other.m_counts.empty())
        return;
    // Reaching both ends of the other's bins first means that the loop below can index without
    // checks.
    Reach(other.m_nFirst);
    Reach(other.m_nFirst + other.m_counts.size() - 1);
    for (size_t i = 0; i < other.m_counts.size(); ++i)
        m_counts[other.m_nFirst + i - m_nFirst] += other.m_counts[i];
    m_nCount += other.m_nCount;
}

// Maps a run time of 0 or more to its bin; ValueOf is the way back. Example: 1000 lies in [512,
// 1024), so nOctave is 9 and nShift 2; 1000 >> 2 is 250, nSub is 122, and the bin is 128 + 2 * 128
// + 122 = 506.
size_t CDurationHistogram::BinOf(long long nMs)
{
    // Taking the long times out here bounds nShift by 22 below, so the highest ordinary bin is 128
    // + 22 * 128 + 127 = 3071 and the shared one, 3072, stays apart.
    if (nMs >= HISTOGRAM_OVERFLOW_MS)
        return HISTOGRAM_BINS - 1;
    const unsigned long long n = static_cast<unsigned long long>(nMs);
    if (n < HISTOGRAM_EXACT)
        return static_cast<size_t>(n);
    int nOctave = 0; // n in [2^nOctave, 2^(nOctave+1))
    while ((n >> (nOctave + 1)) != 0)
        ++nOctave;
    const int nShift = nOctave - HISTOGRAM_EXACT_BITS;
    // After the shift the leading bit stands at 128, so the shifted value is 128 to 255, and nSub
    // 0 to 127.
    const unsigned long long nSub = (n >> nShift) - HISTOGRAM_EXACT;
    return static_cast<size_t>(HISTOGRAM_EXACT +
                               static_cast<unsigned long long>(nShift) * HISTOGRAM_EXACT + nSub);
}

// Undoes BinOf as far as the bin's width allows. Bin 506 gives nShift 2 and nSub 122, so it begins
// at 250 << 2 = 1000, is 4 wide (1000 to 1003), and its value is 1000 + 3 / 2 = 1001.
long long CDurationHistogram::ValueOf(size_t nBin)
{
    if (nBin < HISTOGRAM_EXACT)
        return static_cast<long long>(nBin);
    // The last bin has no upper end and so no middle; its lower end stands for it.
    if (nBin >= HISTOGRAM_BINS - 1)
        return HISTOGRAM_OVERFLOW_MS;
    const size_t nShift = (nBin - HISTOGRAM_EXACT) / HISTOGRAM_EXACT;
    const size_t nSub = (nBin - HISTOGRAM_EXACT) % HISTOGRAM_EXACT;
    const long long nLow = static_cast<long long>((HISTOGRAM_EXACT + nSub) << nShift);
    const long long nWidth = 1LL << nShift;
    return nLow + (nWidth - 1) / 2; // the middle of the bin
}

// Walks the bins upwards until the running count reaches the rank. Adding just under 1 before the
// cut to an integer rounds up but leaves whole products alone: of 10 runs, 0.5 gives rank 5 and
// 0.95 gives rank 10.
long long CDurationHistogram::Quantile(double dQuantile) const
{
    if (m_nCount == 0)
        return -1;
    // The nearest rank: the smallest value with at least q of all at or below it.
    unsigned long long nRank =
        static_cast<unsigned long long>(dQuantile * static_cast<double>(m_nCount) + 0.999999);
    // A quantile of 0 would give rank 0, which the first bin meets whatever it holds; rank 1 is
    // the lowest run.
    if (nRank < 1)
        nRank = 1;
    unsigned long long nSeen = 0;
    for (size_t i = 0; i < m_counts.size(); ++i)
    {
        nSeen += m_counts[i];
        if (nSeen >= nRank)
            return ValueOf(m_nFirst + i);
    }
    // Reached only when the rank is above the number of runs, as for a quantile above 1; the
    // highest bin answers.
    return ValueOf(m_nFirst + m_counts.size() - 1);
}

// Keeps the map at m_nMax texts by letting a lower one push out the highest. With room for two and
// "b" and "d" held, "c" goes in and "d" goes out, while "e" is turned away at once.
void CLowestTexts::Set(const std::string& strText, long long nValue)
{
    auto it = m_items.find(strText);
    if (it != m_items.end())
    {
        // A text already held only changes its number, so the caller can set it again as its count
        // rises.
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
// Indexed by EReportField, so the order here must be that of the enum. ParseReportFields searches
// the same table, which keeps the names read and the names shown alike.
const char* const g_pszFieldNames[REPORT_FIELDS] = {
    "day",     "week",       "month", "station", "operator",    "lot",
    "version", "controller", "port",  "adapter", "tool-version"};
} // namespace

const char* ReportFieldName(EReportField eField)
{
    return g_pszFieldNames[eField];
}

// Splits at the commas and looks each name up exactly, with no trimming and no change of case.
// When it fails, fields may already hold the names before the bad one.
bool ParseReportFields(const std::string& strList, std::vector<EReportField>& fields,
                       std::string& strError)
{
    fields.clear();
    size_t nStart = 0;
    // The comparison includes the end of the text, so an empty list or one ending in a comma
    // yields an empty name, which is refused as unknown.
    while (nStart <= strList.size())
    {
        size_t nEnd = strList.find(',', nStart);
        if (nEnd == std::string::npos)
            nEnd = strList.size();
        const std::string strName = strList.substr(nStart, nEnd - nStart);
        int nField = 0;
        while (nField < REPORT_FIELDS && strName != g_pszFieldNames[nField])
            ++nField;
        if (nField == REPORT_FIELDS)
        {
            strError = "unknown field \"" + strName + "\" in --by (day, week, month, station, " +
                       "operator, lot, version, controller, port, adapter, tool-version)";
            return false;
        }
        const EReportField eField = static_cast<EReportField>(nField);
        if (std::find(fields.begin(), fields.end(), eField) != fields.end())
        {
            strError = "--by names " + strName + " twice";
            return false;
        }
        fields.push_back(eField);
        nStart = nEnd + 1;
    }
    return true;
}

std::vector<EReportField> DefaultReportFields()
{
    return {FIELD_DAY, FIELD_STATION, FIELD_VERSION, FIELD_CONTROLLER};
}

namespace
{
// Marks "no group" or "no day" where an index is kept; 0 can't serve, being the first index.
const uint32_t g_nNone = 0xFFFFFFFFu;

// Division rounding down rather than towards zero, so that times before 1970 fall on the right
// day: FloorDiv(-1, 86400) is -1, where plain division gives 0.
long long FloorDiv(long long a, long long b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Monday is 0.
long long WeekDay(long long nDays)
{
    return FloorDiv(nDays + 3, 7) * -7 + nDays + 3;
}

std::string DayText(long long nDays)
{
    long long y, m, d;
    CivilFromDays(nDays, y, m, d);
    char sz[64];
    std::snprintf(sz, sizeof sz, "%04lld-%02lld-%02lld", y, m, d);
    return sz;
}

// The ISO 8601 week of a day: the week's Monday, and "YYYY-Www" by the year of its Thursday.
long long WeekOf(long long nDays)
{
    return nDays - WeekDay(nDays);
}
// Takes the Monday's day number. The Thursday, three days on, settles the year, and whole weeks
// since its 1 January give the number: Thursday 2026-03-05 is 63 days in, so 63 / 7 + 1 = 10 and
// "2026-W10". The week of Monday 2026-12-28 is "2026-W53", although it ends in 2027.
std::string WeekText(long long nMonday)
{
    long long y, m, d;
    CivilFromDays(nMonday + 3, y, m, d);
    const long long nWeek = (nMonday + 3 - DaysFromCivil(y, 1, 1)) / 7 + 1;
    char sz[64];
    std::snprintf(sz, sizeof sz, "%04lld-W%02lld", y, nWeek);
    return sz;
}

// Numbers the months without gaps so that they sort by time: March 2026 is 2026 * 12 + 2 = 24314.
// MonthText takes the number apart again.
long long MonthOf(long long nDays)
{
    long long y, m, d;
    CivilFromDays(nDays, y, m, d);
    return y * 12 + m - 1;
}
std::string MonthText(long long nMonth)
{
    char sz[64];
    std::snprintf(sz, sizeof sz, "%04lld-%02lld", FloorDiv(nMonth, 12),
                  nMonth - FloorDiv(nMonth, 12) * 12 + 1);
    return sz;
}

// Seconds since 1970 as a CRecordRow::SortableTime value with its milliseconds.
long long SortableOf(long long nSeconds, long long nMs)
{
    // Rounding down keeps nSecond within 0 to 86399 even for negative times, which the digits
    // below rely on.
    const long long nDays = FloorDiv(nSeconds, 86400);
    const long long nSecond = nSeconds - nDays * 86400;
    long long y, m, d;
    CivilFromDays(nDays, y, m, d);
    // Packs the decimal digits YYYYMMDDhhmmssmmm into one number, so that comparing two values
    // compares the times. 2026-03-05 14:00:07.412 becomes 20260305140007412.
    return ((((y * 100 + m) * 100 + d) * 100 + nSecond / 3600) * 100 + nSecond / 60 % 60) * 100000 +
           nSecond % 60 * 1000 + nMs;
}

// Digits at a place of the text, as a number; -1 where they are not all digits.
long long Digits(const std::string& str, size_t nAt, size_t nCount)
{
    // A text too short gives -1 like a wrong character, so callers may ask for any place without
    // checking the length first.
    if (nAt + nCount > str.size())
        return -1;
    long long n = 0;
    for (size_t i = nAt; i < nAt + nCount; ++i)
    {
        if (str[i] < '0' || str[i] > '9')
            return -1;
        n = n * 10 + (str[i] - '0');
    }
    return n;
}
} // namespace

// Checks the fixed places of the text one by one, then turns local time into UTC and packs it with
// SortableOf. nSortable is set only when the result is true.
bool ParseReportTime(const std::string& strText, bool bEnd,
                     const std::function<long long(long long nLocal)>& fnUtcOf,
                     long long& nSortable)
{
    const long long y = Digits(strText, 0, 4), m = Digits(strText, 5, 2), d = Digits(strText, 8, 2);
    // The length is tested before the separators are, as strText[4] and strText[7] may only be
    // read once the text is known to be long enough.
    if (y < 1601 || m < 1 || m > 12 || d < 1 || strText.size() < 10 || strText[4] != '-' ||
        strText[7] != '-')
        return false;
    const long long nDays = DaysFromCivil(y, m, d);
    long long nCheckY, nCheckM, nCheckD;
    CivilFromDays(nDays, nCheckY, nCheckM, nCheckD);
    // DaysFromCivil takes a day past the month's end, and the way back then names another date;
    // the comparison catches that.
    if (nCheckM != m || nCheckD != d)
        return false; // 2026-02-30
    if (strText.size() == 10)
    {
        // The day is added before the conversion to UTC, so that on a day when the clocks change
        // the end is still the next local midnight and not 24 hours after the start.
        const long long nLocal = (nDays + (bEnd ? 1 : 0)) * 86400;
        nSortable = SortableOf(fnUtcOf ? fnUtcOf(nLocal) : nLocal, 0);
        return true;
    }
    std::string str = strText;
    const bool bUtc = str.back() == 'Z';
    if (bUtc)
        str.pop_back();
    // For a bare date followed by "Z" the text is now 10 long, and str[10] is the string's
    // terminating null, so it is refused here.
    if (str[10] != 'T' && str[10] != ' ')
        return false;
    const long long h = Digits(str, 11, 2), mi = Digits(str, 14, 2);
    long long s = 0, ms = 0;
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || str.size() < 16 || str[13] != ':')
        return false;
    if (str.size() > 16)
    {
        s = Digits(str, 17, 2);
        if (str[16] != ':' || s < 0 || s > 59)
            return false;
        if (str.size() > 19)
        {
            ms = Digits(str, 20, 3);
            // Milliseconds need exactly three digits and nothing after them: ".4" and ".4120" both
            // fail on the length of 23.
            if (str.size() != 23 || str[19] != '.' || ms < 0)
                return false;
        }
    }
    const long long nLocal = nDays * 86400 + h * 3600 + mi * 60 + s;
    nSortable = SortableOf(bUtc || !fnUtcOf ? nLocal : fnUtcOf(nLocal), ms);
    return true;
}

namespace
{
// A text field as given: the writer's formula guard taken off, without a copy where there is
// none.
std::string_view Shown(const std::string& str, std::string& strScratch)
{
    // The view points into str or into strScratch, so it holds only while the row's text lives and
    // the scratch is not written again.
    if (str.empty() || str[0] != '\'')
        return str;
    strScratch = RecordUnguarded(str);
    return strScratch;
}

// A part of a group's key: its length in two bytes, then its bytes (a field is at most 4 KiB).
void AppendKeyPart(std::string& strKey, std::string_view part)
{
    static_assert(RECORD_FIELD_MAX < 0x10000, "a field's length fits two bytes");
    // The length in front keeps neighbouring parts from running together: "ab" then "c" gives
    // another key than "a" then "bc".
    strKey += static_cast<char>(part.size() & 0xFF);
    strKey += static_cast<char>((part.size() >> 8) & 0xFF);
    strKey.append(part.data(), part.size());
}

void AddLines(std::map<std::string, long long>& to, const std::map<std::string, long long>& from)
{
    for (const auto& line : from)
        to[line.first] += line.second;
}

// Sums two sets of figures field by field. A figure added to CReportFigures must be added here
// too, or it will be missing from the totals, the weeks and the months.
void AddFigures(CReportFigures& to, const CReportFigures& from)
{
    to.nRuns += from.nRuns;
    to.nPassed += from.nPassed;
    to.nFailed += from.nFailed;
    to.nEquipment += from.nEquipment;
    to.nInterrupted += from.nInterrupted;
    to.nUnfinished += from.nUnfinished;
    to.nUnits += from.nUnits;
    to.nFirstPassed += from.nFirstPassed;
    to.nFinalPassed += from.nFinalPassed;
    to.nRetests += from.nRetests;
    to.nUntried += from.nUntried;
    to.durations.Add(from.durations);
    AddLines(to.failures, from.failures);
    AddLines(to.equipmentErrors, from.equipmentErrors);
}

std::vector<CReportLine> SortedLines(const std::map<std::string, long long>& lines, long long& nAll)
{
    std::vector<CReportLine> sorted;
    nAll = 0;
    for (const auto& line : lines)
    {
        sorted.push_back({line.first, line.second});
        nAll += line.second;
    }
    // The texts are distinct map keys, so count and then text leave no ties and the order is the
    // same at each run.
    std::sort(sorted.begin(), sorted.end(),
              [](const CReportLine& a, const CReportLine& b)
              { return a.nCount != b.nCount ? a.nCount > b.nCount : a.strLine < b.strLine; });
    return sorted;
}

// A unit's first run as far as read (its first that is not the equipment's, else its first),
// where that run counts, and its passes.
enum
{
    UNIT_SEEN = 1,         // a run of it in the range was read
    UNIT_TRIED = 2,        // the first run is not the equipment's
    UNIT_FIRST_PASSED = 4, // and passed
    UNIT_PASSED = 8,       // a run in the range passed
    UNIT_BEFORE = 16,      // tried before the range
};
// What is kept of a unit between its runs, whatever their number. The first run's time, id, group
// and day mean something only once UNIT_SEEN is set; until then their zeros would look like real
// indexes.
struct SUnit
{
    long long nTime = 0;
    uint64_t nIdHigh = 0, nIdLow = 0;
    // An index, not a pointer, because the vector of groups moves its elements as it grows.
    uint32_t nGroup = 0; // of the first run, g_nNone where the filters leave it out
    uint32_t nDay = 0;   // likewise, the day's period
    uint16_t nPasses = 0;
    uint8_t nFlags = 0;
};

// Up to three quarters full: the one table that grows with the units.
typedef CRecordHashTable<SUnit, 75> CUnitTable;

// Gathers the figures while the store hands over its runs. Run tallies each selected run at once
// in its group and day and updates its unit; a unit itself is counted only by FinishUnit, when no
// more of its runs are to come. Finish must come last and once: it settles the retests, and sorts
// the groups that the units refer to by index.
class CFigureBuilder
{
public:
    CFigureBuilder(const CReportOptions& options, CReport& report, bool bBySerial)
        : m_options(options), m_report(report),
          m_bDaysFromGroups(std::find(options.fields.begin(), options.fields.end(), FIELD_DAY) !=
                            options.fields.end()),
          m_bBySerial(bBySerial)
    {
    }

    void Restart()
    {
        m_report.groups.clear();
        m_groupDays.clear();
        m_groupByHash = CRecordHashTable<uint32_t>();
        m_days.clear();
        m_dayIndex.clear();
        m_units = CUnitTable();
        m_nCurrentKey = 0;
        m_current = SUnit();
        m_report.nRows = m_report.nUnfinished = m_report.nRepeatSerials = 0;
        m_report.repeatSerials = CLowestTexts();
        m_nLastDay = 0;
        m_nLastDayIndex = g_nNone;
    }

    // Takes one run in any order of time. Runs past the range are dropped, runs before it only
    // mark their unit, and the others are tallied if the filters take them.
    void Run(const CRecordRow& row, unsigned nFlags)
    {
        const long long nTime = row.SortableTime();
        // The end of the range is exclusive, the start inclusive, so adjoining ranges share no
        // run.
        if (m_options.nTo && nTime >= m_options.nTo)
            return;
        const ERecordRunClass eClass = RecordRunClass(row);
        const bool bTried = !IsEquipmentRunClass(eClass);
        const bool bPassed = eClass == RUN_CLASS_PASS;
        const std::string& strSerial = row[COLUMN_SERIAL];
        if (m_options.nFrom && nTime < m_options.nFrom)
        {
            // Only to know the units tried before the range.
            if (bTried && !strSerial.empty())
                Unit(strSerial).nFlags |= UNIT_BEFORE;
            return;
        }
        // A run that the filters leave out still goes on to its unit below. Otherwise a later run
        // would pass for the unit's first and a retest would count as a unit.
        const bool bSelected = Selected(row);
        uint32_t nGroup = g_nNone, nDay = g_nNone;
        if (bSelected)
        {
            nDay = DayIndex(row);
            nGroup = GroupIndex(row, nDay);
            long long nMs = -1;
            // ParseDuration may leave part of a number behind when it fails ("12x" leaves 12), so
            // the value is set back to -1, which Tally takes as no duration.
            if (eClass != RUN_CLASS_UNFINISHED && !ParseDuration(row[COLUMN_DURATION_MS], nMs))
                nMs = -1;
            Tally(m_report.groups[nGroup].figures, row, eClass, nMs);
            if (!m_bDaysFromGroups)
                Tally(m_days[nDay].figures, row, eClass, nMs);
            ++m_report.nRows;
            m_report.nUnfinished += eClass == RUN_CLASS_UNFINISHED;
        }
        if (strSerial.empty())
        {
            // A run without a serial number is a unit of its own.
            if (!bSelected)
                return;
            // Such a run is finished on the spot, with the same result for first and final pass,
            // as there is nothing to tie it to another run.
            for (CReportFigures* pFigures : {&m_report.groups[nGroup].figures,
                                             m_bDaysFromGroups ? nullptr : &m_days[nDay].figures})
            {
                if (!pFigures)
                    continue;
                pFigures->nUnits += bTried;
                pFigures->nFirstPassed += bPassed;
                pFigures->nFinalPassed += bPassed;
                pFigures->nUntried += !bTried;
            }
            return;
        }
        SUnit& unit = Unit(strSerial);
        // The store can also tell that a unit was tried earlier, without handing over the earlier
        // runs.
        if (m_options.nFrom && (nFlags & RECORD_RUN_UNIT_BEFORE))
            unit.nFlags |= UNIT_BEFORE;
        if (bPassed)
        {
            unit.nFlags |= UNIT_PASSED;
            // The count stops at its highest value; wrapping to 0 would make the unit look as if
            // it had never passed twice.
            if (unit.nPasses < 0xFFFF)
                ++unit.nPasses;
            if (unit.nPasses >= 2)
                m_report.repeatSerials.Set(strSerial, unit.nPasses);
        }
        // A tried run takes the place of an equipment run whatever their times, and never the
        // reverse; between two of the same kind the earlier wins. This makes the result
        // independent of the order of arrival.
        const bool bUnitTried = (unit.nFlags & UNIT_TRIED) != 0;
        // Runs of one unit at the same time: the lower run id is the first.
        const bool bFirst =
            !(unit.nFlags & UNIT_SEEN) || (bTried && !bUnitTried) ||
            (bTried == bUnitTried && std::make_tuple(nTime, row.IdHigh(), row.IdLow()) <
                                         std::tie(unit.nTime, unit.nIdHigh, unit.nIdLow));
        if (!bFirst)
            return;
        unit.nTime = nTime;
        unit.nIdHigh = row.IdHigh();
        unit.nIdLow = row.IdLow();
        unit.nGroup = nGroup;
        unit.nDay = nDay;
        // The flags about the first run are set anew, those about the whole unit kept. If a pass
        // at 10:00 is read first and a unit failure at 09:00 after it, UNIT_FIRST_PASSED goes and
        // UNIT_PASSED stays: the unit passed finally but not at first.
        unit.nFlags =
            static_cast<uint8_t>((unit.nFlags & (UNIT_PASSED | UNIT_BEFORE)) | UNIT_SEEN |
                                 (bTried ? UNIT_TRIED : 0) | (bPassed ? UNIT_FIRST_PASSED : 0));
    }

    // No run of the units read so far comes after this: they are counted and let go.
    void SliceEnd()
    {
        m_units.ForEach([&](const SUnit& unit) { FinishUnit(unit); });
        // Clearing is what keeps a unit from being counted again by the next slice or by Finish.
        m_units.Clear();
    }

    void Finish()
    {
        m_units.ForEach([&](const SUnit& unit) { FinishUnit(unit); });
        // In the other mode m_current was never touched; without UNIT_SEEN and without passes it
        // counts for nothing.
        FinishUnit(m_current);
        for (size_t i = 0; i < m_report.groups.size(); ++i)
        {
            CReportFigures& figures = m_report.groups[i].figures;
            // Until here nRetests holds every tried run. Taking off the units leaves the repeats:
            // three tried runs of one unit give 3 - 1 = 2. A unit tried before the range is not in
            // nUnits, so all its runs remain as retests.
            figures.nRetests -= figures.nUnits;
            AddFigures(m_report.total, figures);
            if (m_bDaysFromGroups)
                AddFigures(m_days[m_groupDays[i]].figures, figures);
        }
        // Days summed from the groups got figures already settled; only days tallied on their own
        // still need it.
        if (!m_bDaysFromGroups)
            for (size_t i = 0; i < m_days.size(); ++i)
                m_days[i].figures.nRetests -= m_days[i].figures.nUnits;
        // Sorting must wait until the units are finished and the days summed, since SUnit::nGroup
        // and m_groupDays both go by the groups' old places.
        std::sort(m_report.groups.begin(), m_report.groups.end(),
                  [](const CReportGroup& a, const CReportGroup& b)
                  { return std::tie(a.values, a.strKey) < std::tie(b.values, b.strKey); });

        // Days in time order, and the weeks and months they make.
        std::vector<size_t> order(m_days.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return m_dayNumbers[a] < m_dayNumbers[b]; });
        // Keyed by the Monday's day number and by the month number, so walking the maps gives time
        // order without sorting texts.
        std::map<long long, CReportPeriod> weeks, months;
        for (size_t i : order)
        {
            const long long nDays = m_dayNumbers[i];
            CReportPeriod& week = weeks[WeekOf(nDays)];
            CReportPeriod& month = months[MonthOf(nDays)];
            AddFigures(week.figures, m_days[i].figures);
            AddFigures(month.figures, m_days[i].figures);
            // Moved out only after the week and month have taken their sums from it.
            m_report.days.push_back(std::move(m_days[i]));
        }
        for (auto& week : weeks)
        {
            week.second.strPeriod = WeekText(week.first);
            m_report.weeks.push_back(std::move(week.second));
        }
        for (auto& month : months)
        {
            month.second.strPeriod = MonthText(month.first);
            m_report.months.push_back(std::move(month.second));
        }
        m_report.pareto.unitLines =
            SortedLines(m_report.total.failures, m_report.pareto.nUnitFailures);
        m_report.pareto.equipmentLines =
            SortedLines(m_report.total.equipmentErrors, m_report.pareto.nEquipmentErrors);
    }

private:
    // Finds the state of a serial number's unit, creating it if new. Units are told apart by their
    // 64-bit hash alone. When the store gives the runs by serial number, a single unit is held and
    // a change of key finishes it, so runs of one serial must then be adjacent.
    SUnit& Unit(const std::string& strSerial)
    {
        uint64_t nKey = RecordHash(strSerial.data(), strSerial.size());
        if (!m_bBySerial)
        {
            bool bNew = false;
            return m_units.Find(nKey, bNew);
        }
        // The runs of a unit come together: one unit at a time.
        nKey |= nKey == 0;
        // A hash of 0 was made 1 above, because 0 stands for no unit yet.
        if (nKey != m_nCurrentKey)
        {
            FinishUnit(m_current);
            m_current = SUnit();
            m_nCurrentKey = nKey;
        }
        return m_current;
    }

    // Counts a unit in the group and day of its first run.
    void FinishUnit(const SUnit& unit)
    {
        // Counted before the return below, so a serial with two passes in the range is included
        // even if the unit was tried before it.
        m_report.nRepeatSerials += unit.nPasses >= 2;
        if (!(unit.nFlags & UNIT_SEEN) || (unit.nFlags & UNIT_BEFORE))
            return;
        const bool bTried = (unit.nFlags & UNIT_TRIED) != 0;
        for (CReportFigures* pFigures :
             {unit.nGroup == g_nNone ? nullptr : &m_report.groups[unit.nGroup].figures,
              unit.nDay == g_nNone || m_bDaysFromGroups ? nullptr : &m_days[unit.nDay].figures})
        {
            if (!pFigures)
                continue;
            // A unit with nothing but equipment runs goes to nUntried and stays out of the yield.
            pFigures->nUntried += !bTried;
            if (!bTried)
                continue;
            ++pFigures->nUnits;
            pFigures->nFirstPassed += (unit.nFlags & UNIT_FIRST_PASSED) != 0;
            pFigures->nFinalPassed += (unit.nFlags & UNIT_PASSED) != 0;
        }
    }

    // The field as the report shows it, in its scratch where it is not the row's own text.
    std::string_view Value(const CRecordRow& row, EReportField eField)
    {
        // One scratch per field, so the views of different fields can be held together; a second
        // call for the same field may overwrite the first one's text.
        std::string& strScratch = m_scratch[eField];
        const bool bV2 = row.Schema() >= 2;
        switch (eField)
        {
        // Rows of a schema below 2 go by their host, as do later ones with an empty station.
        case FIELD_STATION:
            return Shown(bV2 && !row[COLUMN_STATION].empty() ? row[COLUMN_STATION]
                                                             : row[COLUMN_HOST],
                         strScratch);
        case FIELD_OPERATOR:
            return Shown(row[COLUMN_OPERATOR], strScratch);
        case FIELD_LOT:
            return Shown(row[COLUMN_LOT], strScratch);
        case FIELD_VERSION:
        {
            const std::string_view version = Shown(row[COLUMN_VERSION], strScratch);
            if (!version.empty() || row[COLUMN_CODE].empty())
                return version;
            strScratch = "code " + row[COLUMN_CODE];
            return strScratch;
        }
        case FIELD_CONTROLLER:
            return Shown(row[COLUMN_CONTROLLER], strScratch);
        case FIELD_PORT:
            return Shown(row[COLUMN_PORT], strScratch);
        case FIELD_ADAPTER:
            return Shown(row[COLUMN_ADAPTER_SERIAL], strScratch);
        case FIELD_TOOL_VERSION:
            return Shown(row[COLUMN_TOOL_VERSION], strScratch);
        default:
            return std::string_view();
        }
    }

    bool Selected(const CRecordRow& row)
    {
        // Relies on FIELD_STATION following day, week and month in the enum, for which Value
        // returns an empty text. A run must match the filters of all fields, and any one value
        // within a field.
        for (int i = FIELD_STATION; i < REPORT_FIELDS; ++i)
        {
            const std::vector<std::string>& values = m_options.filters[i];
            if (values.empty())
                continue;
            const std::string_view value = Value(row, static_cast<EReportField>(i));
            if (std::find(values.begin(), values.end(), value) == values.end())
                return false;
        }
        return true;
    }

    // The local day of the run, in the report's time zone.
    long long LocalDay(const CRecordRow& row) const
    {
        const long long t = row.SortableTime() / 1000; // YYYYMMDDhhmmss
        // Cuts the digits apart: for 20260305233000 the divisions give 2026, 3 and 5.
        const long long nDays =
            DaysFromCivil(t / 10000000000LL, t / 100000000 % 100, t / 1000000 % 100);
        const long long nUtc =
            nDays * 86400 + t / 10000 % 100 * 3600 + t / 100 % 100 * 60 + t % 100;
        const long long nOffset = m_options.fnOffset ? m_options.fnOffset(nUtc) : 0;
        // The offset is added before the cut to days: with 3600 seconds, 23:30 UTC on 5 March is
        // 00:30 on 6 March and counts there.
        return FloorDiv(nUtc + nOffset, 86400);
    }

    uint32_t DayIndex(const CRecordRow& row)
    {
        const long long nDays = LocalDay(row);
        // Neighbouring runs are often of the same day, which this answers without the map.
        if (m_nLastDayIndex != g_nNone && nDays == m_nLastDay)
            return m_nLastDayIndex;
        auto it = m_dayIndex.find(nDays);
        uint32_t nIndex;
        if (it == m_dayIndex.end())
        {
            nIndex = static_cast<uint32_t>(m_days.size());
            m_dayIndex.emplace(nDays, nIndex);
            m_days.emplace_back();
            m_days.back().strPeriod = DayText(nDays);
            m_dayNumbers.push_back(nDays);
        }
        else
            nIndex = it->second;
        m_nLastDay = nDays;
        m_nLastDayIndex = nIndex;
        return nIndex;
    }

    // Builds the run's key from the asked fields and finds its group, making it at the first run.
    // The texts to show are only made then, while the key is built for each run.
    uint32_t GroupIndex(const CRecordRow& row, uint32_t nDay)
    {
        const std::string& strDay = m_days[nDay].strPeriod;
        const long long nDays = m_dayNumbers[nDay];
        m_strKey.clear();
        for (EReportField eField : m_options.fields)
            switch (eField)
            {
            case FIELD_DAY:
                AppendKeyPart(m_strKey, strDay);
                break;
            case FIELD_WEEK:
                // The number of the week or month serves as key, which spares formatting its text
                // for each run.
                AppendKeyPart(m_strKey, std::to_string(WeekOf(nDays)));
                break;
            case FIELD_MONTH:
                AppendKeyPart(m_strKey, std::to_string(MonthOf(nDays)));
                break;
            case FIELD_VERSION:
                // A name and a code apart, even where they print alike.
                m_strKey += row[COLUMN_VERSION].empty() ? 'c' : 'v';
                AppendKeyPart(m_strKey, Value(row, eField));
                break;
            default:
                AppendKeyPart(m_strKey, Value(row, eField));
            }
        // A group is its key's 64-bit hash, as a run is its run id's and a unit its serial
        // number's.
        bool bNew = false;
        uint32_t& nSlot = m_groupByHash.Find(RecordHash(m_strKey.data(), m_strKey.size()), bNew);
        // The slot holds the group's index, set right after a new slot is made.
        if (!bNew)
            return nSlot;
        const uint32_t nGroup = static_cast<uint32_t>(m_report.groups.size());
        nSlot = nGroup;
        CReportGroup group;
        for (EReportField eField : m_options.fields)
            switch (eField)
            {
            case FIELD_DAY:
                group.values.push_back(strDay);
                break;
            case FIELD_WEEK:
                group.values.push_back(WeekText(WeekOf(nDays)));
                break;
            case FIELD_MONTH:
                group.values.push_back(MonthText(MonthOf(nDays)));
                break;
            default:
                group.values.emplace_back(Value(row, eField));
            }
        // Kept for the sort in Finish, where it separates groups whose shown values are equal,
        // such as a version named "code 1234" and the code 1234.
        group.strKey = m_strKey;
        m_report.groups.push_back(std::move(group));
        m_groupDays.push_back(nDay);
        return nGroup;
    }

    // nMs: the run's duration_ms, -1 for none.
    static void Tally(CReportFigures& figures, const CRecordRow& row, ERecordRunClass eClass,
                      long long nMs)
    {
        ++figures.nRuns;
        // Every tried run until the end, when the units' first runs are taken off.
        figures.nRetests += !IsEquipmentRunClass(eClass);
        switch (eClass)
        {
        case RUN_CLASS_PASS:
            ++figures.nPassed;
            break;
        case RUN_CLASS_UNIT:
            ++figures.nFailed;
            // The guard is taken off so that the line is counted and shown as it was before the
            // writer added it.
            ++figures.failures[RecordUnguarded(row[COLUMN_OUTCOME])];
            break;
        case RUN_CLASS_EQUIPMENT:
            ++figures.nEquipment;
            ++figures.equipmentErrors[RecordUnguarded(row[COLUMN_OUTCOME])];
            break;
        case RUN_CLASS_INTERRUPTED:
            ++figures.nInterrupted;
            ++figures.equipmentErrors["interrupted"];
            break;
        case RUN_CLASS_UNFINISHED:
            ++figures.nUnfinished;
            ++figures.equipmentErrors["unfinished"];
            break;
        }
        if (nMs >= 0)
            figures.durations.Add(nMs);
    }

    static bool ParseDuration(const std::string& str, long long& nMs)
    {
        // Twelve digits at most keep the number far below the limit of long long, so the loop
        // can't overflow.
        if (str.empty() || str.size() > 12)
            return false;
        nMs = 0;
        for (char c : str)
        {
            if (c < '0' || c > '9')
                return false;
            nMs = nMs * 10 + (c - '0');
        }
        return true;
    }

    const CReportOptions& m_options;
    CReport& m_report;
    // With the day among the fields, each group is of one day, and the days are their sums.
    const bool m_bDaysFromGroups;
    // Parallel to the report's groups until they are sorted.
    std::vector<uint32_t> m_groupDays; // each group's day
    CRecordHashTable<uint32_t> m_groupByHash;
    std::vector<CReportPeriod> m_days;
    std::vector<long long> m_dayNumbers;
    std::unordered_map<long long, uint32_t> m_dayIndex;
    long long m_nLastDay = 0;
    uint32_t m_nLastDayIndex = g_nNone;
    const bool m_bBySerial;
    CUnitTable m_units;
    uint64_t m_nCurrentKey = 0; // by serial: the unit of m_current
    SUnit m_current;
    // Reused from run to run to spare an allocation for each key.
    std::string m_strKey;
    std::string m_scratch[REPORT_FIELDS];
};
} // namespace

// Resets the report, lets the store drive a CFigureBuilder through its callbacks, then copies what
// the store tells about its sources. When the store fails, the report may be left with part of the
// figures.
bool BuildReport(CRecordStore& store, const CReportOptions& options, CReport& report,
                 std::string& strError)
{
    // The reset comes before the builder, which fills this same object by reference. It also
    // empties strFrom and strTo, which are not set here, so a caller that wants them must fill
    // them in afterwards.
    report = CReport();
    report.fields = options.fields;
    report.strTimeZone = options.strTimeZone;
    CFigureBuilder builder(options, report, store.RunsBySerial());
    CRecordQuery query;
    query.nFrom = options.nFrom;
    query.nTo = options.nTo;
    // The columns the figures read: a store may leave the others out.
    query.nColumns = 0;
    // A column that Value, Run or Tally comes to read must be added to this list, or a store that
    // leaves columns out may not supply it.
    for (ERecordColumn eColumn :
         {COLUMN_TIME_UTC, COLUMN_HOST, COLUMN_STATION, COLUMN_OPERATOR, COLUMN_LOT, COLUMN_VERSION,
          COLUMN_CODE, COLUMN_CONTROLLER, COLUMN_PORT, COLUMN_ADAPTER_SERIAL, COLUMN_TOOL_VERSION,
          COLUMN_OUTCOME, COLUMN_RESULT, COLUMN_DURATION_MS, COLUMN_SERIAL, COLUMN_RUN_ID})
        query.nColumns |= RecordColumnBit(eColumn);
    query.fnSliceEnd = [&]() { builder.SliceEnd(); };
    CRecordFacts facts;
    if (!store.ReadRuns(
            query, [&](const CRecordRow& row, unsigned nFlags) { builder.Run(row, nFlags); },
            [&]() { builder.Restart(); }, facts, strError))
        return false;
    // Only now are the last units complete, so the totals, periods and failure lines are made
    // here.
    builder.Finish();
    report.sources = facts.sources;
    report.nFiles = facts.nFiles;
    report.nDuplicates = facts.nDuplicates;
    report.nUnreadable = facts.nUnreadable;
    std::copy(std::begin(facts.unreadable), std::end(facts.unreadable), report.unreadable);
    report.nSkipped = facts.nSkipped;
    report.skipped = facts.skipped;
    report.nConflicts = facts.nConflicts;
    // The number has no meaning for conflicts, only the run ids do; CLowestTexts cuts the list to
    // its limit.
    for (const std::string& strRunId : facts.conflicts)
        report.conflicts.Set(strRunId, 0);
    return true;
}

bool ReadRunRecords(const std::vector<std::string>& paths, CReport& report, std::string& strError)
{
    // The options keep their defaults but for the grouping: no range, no filters, and days in UTC.
    CCsvRecordStore store(paths);
    CReportOptions options;
    options.fields = DefaultReportFields();
    return BuildReport(store, options, report, strError);
}
