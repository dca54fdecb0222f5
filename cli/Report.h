// The yield report of chipwright-cli: its figures from any record store, grouped, filtered and
// totalled, and its run-time bins.
#pragma once

#include "record/RecordStore.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

enum
{
    // Run times below 128 ms have a bin each; above, each doubling has 128 bins, so that a bin is
    // at most 1/128 of its values wide (a quantile is off by at most 0.4 % taking its middle).
    HISTOGRAM_EXACT_BITS = 7,
    HISTOGRAM_EXACT = 1 << HISTOGRAM_EXACT_BITS,
    // Run times from 2^30 ms (some 12 days) on share the last bin.
    HISTOGRAM_OVERFLOW_MS = 1 << 30,
    HISTOGRAM_BINS = HISTOGRAM_EXACT + (30 - HISTOGRAM_EXACT_BITS) * HISTOGRAM_EXACT + 1,
};

// The run times of a group in fixed bins: memory bounded by the longest run, not the number.
class CDurationHistogram
{
public:
    void Add(long long nMs);
    // Adds another histogram's values.
    void Add(const CDurationHistogram& other);
    // The nearest-rank quantile (0.5: the median), as the middle of its bin; -1 when empty.
    long long Quantile(double dQuantile) const;
    unsigned long long Count() const { return m_nCount; }

    static size_t BinOf(long long nMs);
    static long long ValueOf(size_t nBin);

private:
    void Reach(size_t nBin);
    std::vector<unsigned> m_counts; // from the lowest bin used to the highest
    size_t m_nFirst = 0;            // the bin of m_counts[0]
    unsigned long long m_nCount = 0;
};

// The lowest of a set of texts with a number each, at most nMax of them: the same whatever the
// order the texts come in, so a list cut for its length is cut alike.
class CLowestTexts
{
public:
    explicit CLowestTexts(size_t nMax = 1000) : m_nMax(nMax) {}
    // Sets the text's number, taking the text in while it is among the lowest.
    void Set(const std::string& strText, long long nValue);
    const std::map<std::string, long long>& Items() const { return m_items; }

private:
    size_t m_nMax;
    std::map<std::string, long long> m_items;
};

// What the report can group by and filter on.
enum EReportField
{
    FIELD_DAY,     // YYYY-MM-DD in the report's time zone
    FIELD_WEEK,    // ISO 8601: YYYY-Www, the week's year
    FIELD_MONTH,   // YYYY-MM
    FIELD_STATION, // the station, the host where a row names none
    FIELD_OPERATOR,
    FIELD_LOT,
    FIELD_VERSION, // the version's name; a run without one by its code, "code 1234"
    FIELD_CONTROLLER,
    FIELD_PORT,
    FIELD_ADAPTER, // the adapter's USB serial number
    FIELD_TOOL_VERSION,
    REPORT_FIELDS,
};
// "day", "week", ..., "tool-version": the names of --by and of the table's columns.
const char* ReportFieldName(EReportField eField);
// "day,station": the fields of a --by list, each once. False with the reason.
bool ParseReportFields(const std::string& strList, std::vector<EReportField>& fields,
                       std::string& strError);

// A failure line and how many runs ended with it.
struct CReportLine
{
    std::string strLine;
    long long nCount = 0;
};

// The figures of a set of runs: a group, a period, or all of them.
struct CReportFigures
{
    // runs = passed + failed + equipment + interrupted + unfinished.
    long long nRuns = 0, nPassed = 0;
    long long nFailed = 0;    // the unit's failures (RUN_CLASS_UNIT)
    long long nEquipment = 0; // the equipment's failures (RUN_CLASS_EQUIPMENT)
    long long nInterrupted = 0;
    long long nUnfinished = 0; // a start entry and no finished row
    // Units whose first run (the first that is not the equipment's) is here, and of those the
    // ones whose first run passed and the ones that passed at any run of the selection.
    long long nUnits = 0, nFirstPassed = 0, nFinalPassed = 0;
    // Runs of a unit that are not the equipment's, after its first (a unit tried before the
    // range: every such run of it). runs = units + retests + equipment + interrupted +
    // unfinished.
    long long nRetests = 0;
    // Units whose first run in the selection is here and that have only the equipment's runs:
    // not tried, so no unit of the yield.
    long long nUntried = 0;
    CDurationHistogram durations; // duration_ms of the finished runs
    // The closing lines of the unit's failures, and of the equipment's ("interrupted" and
    // "unfinished" among them).
    std::map<std::string, long long> failures, equipmentErrors;

    long long NeverPassed() const { return nUnits - nFinalPassed; }
};

// The runs of one value of each grouping field.
struct CReportGroup
{
    std::vector<std::string> values; // by CReport::fields, as shown ("code 1234" for a code)
    std::string strKey; // the group's fields as read, which order groups whose names print alike
    CReportFigures figures;
};

// The totals of a day, week or month (in the report's time zone) over every group.
struct CReportPeriod
{
    std::string strPeriod; // "2026-03-05", "2026-W10", "2026-03"
    CReportFigures figures;
};

// The failure lines over the selection, the most frequent first, then by their text: every line
// (outputs that cut the list say how many more there are).
struct CReportPareto
{
    std::vector<CReportLine> unitLines, equipmentLines;
    long long nUnitFailures = 0, nEquipmentErrors = 0; // the runs of each
};

// What the report was asked for.
struct CReportOptions
{
    std::vector<EReportField> fields; // the grouping, in its order
    // The range as CRecordRow::SortableTime values (UTC); 0 leaves an end open.
    long long nFrom = 0, nTo = 0;
    // The runs whose field shows one of the values (a field without values: any).
    std::vector<std::string> filters[REPORT_FIELDS];
    // Seconds east of UTC at a UTC time (seconds since 1970), for days, weeks and months; null:
    // UTC.
    std::function<long long(long long nUtcSeconds)> fnOffset;
    std::string strTimeZone = "UTC"; // its name as given
};

struct CReport
{
    std::vector<EReportField> fields; // as asked
    std::string strTimeZone;
    std::string strFrom, strTo;                     // the range's ends as given, empty when open
    std::vector<CReportGroup> groups;               // by their values
    std::vector<CReportPeriod> days, weeks, months; // each in time order
    CReportFigures total;
    CReportPareto pareto;
    std::vector<std::string> sources; // what was read
    long long nFiles = 0, nRows = 0;  // distinct files read; runs counted (in the selection)
    long long nDuplicates = 0;        // rows of a run read before, identical or not
    long long nUnfinished = 0;
    long long nUnreadable = 0; // rows left out, by reason in unreadable
    long long unreadable[UNREADABLE_REASONS] = {};
    // Entries of a folder with a record file's name that are no regular file.
    long long nSkipped = 0;
    std::vector<CRecordSkipped> skipped; // the first of them by path
    // Run ids whose copies differ: how many, and the lowest of them.
    long long nConflicts = 0;
    CLowestTexts conflicts;
    // Serial numbers that passed more than once in the selection: how many, and the lowest with
    // their passes.
    long long nRepeatSerials = 0;
    CLowestTexts repeatSerials;
};

// "2026-03-05" (the day's start; with bEnd the next day's, so that the day is in the range) or
// "2026-03-05T14:00[:07[.412]]" (in UTC with a "Z" after it, else a local time that fnUtcOf
// takes to UTC, both in seconds since 1970) as a CRecordRow::SortableTime value. False for
// anything else.
bool ParseReportTime(const std::string& strText, bool bEnd,
                     const std::function<long long(long long nLocal)>& fnUtcOf,
                     long long& nSortable);

// The default grouping: day, station, version, controller.
std::vector<EReportField> DefaultReportFields();

// Reads the store's runs and computes the report's figures: the same whatever the order the
// store hands the runs over in. False with the reason when the store cannot be read.
bool BuildReport(CRecordStore& store, const CReportOptions& options, CReport& report,
                 std::string& strError);

// The report's table as RFC 4180 CSV (CRLF, a UTF-8 byte order mark first), each group a row,
// then the total.
std::string ReportCsv(const CReport& report);

// Reads runs-YYYY-MM.csv and started-YYYY-MM.csv of each folder (a path that is no folder is
// read as a file) into the default report. False with the reason when a folder or file cannot
// be read.
bool ReadRunRecords(const std::vector<std::string>& paths, CReport& report, std::string& strError);
