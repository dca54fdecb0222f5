// CReportPage: what the report's HTML page shows, as figures already counted, and the page itself.
#pragma once

#include <string>
#include <utility>
#include <vector>

enum EReportPeriodKind
{
    PERIOD_DAY,   // YYYY-MM-DD
    PERIOD_WEEK,  // YYYY-Www, the ISO week (from Monday)
    PERIOD_MONTH, // YYYY-MM
};

// The figures of a period, a group or the whole selection.
struct CReportPageFigures
{
    // Units whose first run is here, and of them: those whose first run passed, those that
    // passed in the end, those that never passed.
    long long nUnits = 0, nFirstPassed = 0, nFinalPassed = 0, nNeverPassed = 0;
    long long nRuns = 0, nPassed = 0;
    long long nFailed = 0;    // the units' failures
    long long nEquipment = 0; // the equipment's errors, interrupted and unfinished runs apart
    long long nInterrupted = 0, nUnfinished = 0;
    long long nRetests = 0;                // runs of a unit after its first
    long long nMedianMs = -1, nP95Ms = -1; // -1: no finished run, or not known
};

struct CReportPagePeriod
{
    std::string strLabel;
    EReportPeriodKind eKind = PERIOD_DAY;
    CReportPageFigures figures; // no units: no yield
};

struct CReportPageGroup
{
    std::vector<std::string> keys; // one for each of CReportPage::groupColumns
    CReportPageFigures figures;
    std::vector<std::pair<std::string, long long>> failures; // the most frequent closing lines
    long long nFailuresMore = 0;                             // lines left out
};

// A line of the failure pareto.
struct CReportPageFailure
{
    std::string strText;
    long long nCount = 0;
    long long nOf = 0; // the runs of its kind (unit failures, or equipment errors): its share
    bool bEquipment = false;
};

struct CReportPageWarning
{
    std::string strId; // the section's id
    std::string strTitle;
    std::string strText;
};

struct CReportPage
{
    std::string strTitle;     // the page's heading
    std::string strSelection; // what was asked: range, filters, time zone
    std::string strSummary;   // what was read: runs, files, copies
    // Of one kind or several, each kind oldest first: the page shows the finest kind whose span
    // fits its width, the days summed into weeks or months where those are not given.
    std::vector<CReportPagePeriod> periods;
    std::vector<std::string> groupColumns;
    std::vector<CReportPageGroup> groups;
    std::vector<CReportPageFailure> pareto; // the most frequent first
    // The pareto's lines left out, and their runs, of each kind.
    long long nUnitLinesMore = 0, nUnitRunsMore = 0;
    long long nEquipmentLinesMore = 0, nEquipmentRunsMore = 0;
    CReportPageFigures totals;
    std::vector<std::string> sources; // folders, files, a database
    long long nGeneratedMs = 0;       // when the page was made: ms since 1970, UTC
    std::vector<CReportPageWarning> warnings;
};

// The page: one self-contained HTML document, its style and charts inline, no script, nothing
// fetched; every text of the model escaped.
std::string ReportHtmlPage(const CReportPage& page);
