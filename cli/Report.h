// The yield report of chipwright-cli: run records read and merged, their groups and run times.
#pragma once

#include "record/RecordReader.h"

#include <map>
#include <string>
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
    // The nearest-rank quantile (0.5: the median), as the middle of its bin; -1 when empty.
    long long Quantile(double dQuantile) const;
    unsigned long long Count() const { return m_nCount; }

    static size_t BinOf(long long nMs);
    static long long ValueOf(size_t nBin);

private:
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

// The runs of one day (UTC), station (the host where the row names none), version and
// controller.
struct CReportGroup
{
    std::string strDay, strStation, strVersion, strController;
    std::string strKey; // the group's fields as read, which order groups whose names print alike
    long long nRuns = 0, nPassed = 0, nFailed = 0, nInterrupted = 0;
    long long nUnfinished = 0; // a start entry and no finished row
    // Units whose first run is in this group (by serial number where the row has one, else
    // each run is a unit), and of those, the ones whose first run passed.
    long long nUnits = 0, nFirstPassed = 0;
    CDurationHistogram durations;
    std::map<std::string, long long> failures; // the closing lines of failed runs
};

struct CReport
{
    std::vector<CReportGroup> groups; // by day, station, version, controller
    long long nFiles = 0, nRows = 0;  // distinct files read; runs counted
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
    // Serial numbers that passed more than once: how many, and the lowest with their passes.
    long long nRepeatSerials = 0;
    CLowestTexts repeatSerials;
};

// Reads runs-YYYY-MM.csv and started-YYYY-MM.csv of each folder (a path that is no folder is
// read as a file), old rows without the new columns too, merging the runs by run id: the
// figures do not depend on the order of the paths or files. False with the reason when a folder
// or file cannot be read.
bool ReadRunRecords(const std::vector<std::string>& paths, CReport& report, std::string& strError);
// The same figures from a store that hands over each run's counted copy.
class CRecordStore;
bool ReadStoreRuns(CRecordStore& store, CReport& report, std::string& strError);
