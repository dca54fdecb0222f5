// The report's HTML page from its view model: the periods it picks for the width, the yield axis
// from the data, periods without units, escaping, and the page in headless Chromium at laptop
// widths (its DOM, its measured width and a screenshot); and the page report --html writes.
#include "cli/ReportPage.h"
#include "record/RunRecord.h"
#include "tests/cli/Chromium.h"
#include "tests/cli/CliRun.h"
#include "tests/support/FileText.h"
#include "tests/support/RunRecordExample.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>

namespace
{
// 2026-04-01T06:00:00Z
const long long g_nMade = 1775023200000LL;

std::string Day(int nMonth, int nDay, int nYear = 2026)
{
    char sz[40];
    std::snprintf(sz, sizeof sz, "%04d-%02d-%02d", nYear, nMonth, nDay);
    return sz;
}

std::string Pct(long long nPart, long long nAll)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%.1f%%",
                  100.0 * static_cast<double>(nPart) / static_cast<double>(nAll));
    return sz;
}

CReportPageFigures Figures(long long nUnits, long long nFirstPassed, long long nFinalPassed)
{
    CReportPageFigures f;
    f.nUnits = nUnits;
    f.nFirstPassed = nFirstPassed;
    f.nFinalPassed = nFinalPassed;
    f.nNeverPassed = nUnits - nFinalPassed;
    f.nRetests = nUnits - nFirstPassed;
    f.nRuns = nUnits + f.nRetests;
    f.nPassed = nFinalPassed;
    f.nFailed = f.nRuns - f.nPassed;
    return f;
}

void AddTo(CReportPageFigures& sum, const CReportPageFigures& f)
{
    sum.nUnits += f.nUnits;
    sum.nFirstPassed += f.nFirstPassed;
    sum.nFinalPassed += f.nFinalPassed;
    sum.nNeverPassed += f.nNeverPassed;
    sum.nRuns += f.nRuns;
    sum.nPassed += f.nPassed;
    sum.nFailed += f.nFailed;
    sum.nEquipment += f.nEquipment;
    sum.nInterrupted += f.nInterrupted;
    sum.nUnfinished += f.nUnfinished;
    sum.nRetests += f.nRetests;
}

// March 2026 on four stations, weekdays only: first-pass yields of 91 to 96 %, a Saturday with
// retests alone (runs, no units), the pareto with more lines than shown.
CReportPage MonthOfFourStations()
{
    CReportPage page;
    page.strTitle = "The line's yield";
    page.strSelection = "2026-03-01 to 2026-03-31, days in UTC";
    page.strSummary = "7,412 runs in 4 files";
    unsigned nSeed = 7;
    auto next = [&]()
    {
        nSeed = nSeed * 1103515245u + 12345u;
        return (nSeed >> 16) & 0x7FFF;
    };
    page.groupColumns = {"station"};
    for (const char* pszStation : {"Bench 1", "Bench 2", "Bench 3", "Bench 4"})
    {
        CReportPageGroup group;
        group.keys = {pszStation};
        page.groups.push_back(group);
    }
    for (int nDay = 2; nDay <= 31; ++nDay)
    {
        const int nWeekday = (nDay - 2) % 7; // 2026-03-02 is a Monday: 0
        CReportPagePeriod period;
        period.strLabel = Day(3, nDay);
        if (nDay == 14)
        {
            period.figures.nRuns = period.figures.nPassed = period.figures.nRetests = 3;
            page.periods.push_back(period);
            AddTo(page.totals, period.figures);
            continue;
        }
        if (nWeekday >= 5)
            continue;
        for (CReportPageGroup& group : page.groups)
        {
            const long long nUnits = 36 + next() % 8;
            const long long nFirst = nUnits - 1 - next() % 3 - (nDay % 5 == 0 ? 1 : 0);
            const long long nFinal = nUnits - (next() % 4 == 0 ? 1 : 0);
            CReportPageFigures f = Figures(nUnits, nFirst, nFinal);
            f.nEquipment = next() % 3;
            f.nFailed -= f.nEquipment;
            f.nMedianMs = 426;
            f.nP95Ms = 452;
            AddTo(period.figures, f);
            AddTo(group.figures, f);
        }
        page.periods.push_back(period);
        AddTo(page.totals, period.figures);
    }
    for (CReportPageGroup& group : page.groups)
    {
        group.figures.nMedianMs = 426;
        group.figures.nP95Ms = 452;
        group.failures = {{"Error chip write!", 21}, {"Error chip erase!", 8}};
        group.nFailuresMore = 2;
    }
    // 164 unit failures and 40 equipment errors, 3 of them in the lines left out.
    page.pareto = {{"Error chip write!", 84, 164, false},     {"Error chip erase!", 38, 164, false},
                   {"Error power on!", 27, 164, false},       {"Error chip type!", 15, 164, false},
                   {"Error Timeout!", 19, 40, true},          {"Error SetType!", 11, 40, true},
                   {"Error data words differ!", 4, 40, true}, {"interrupted", 3, 40, true}};
    page.nEquipmentLinesMore = 2;
    page.nEquipmentRunsMore = 3;
    page.sources = {"/mnt/line/station-1", "/mnt/line/station-2", "/mnt/line/station-3",
                    "/mnt/line/station-4"};
    page.nGeneratedMs = g_nMade;
    return page;
}

// Text between two marks, or "" when the first is missing.
std::string Between(const std::string& str, const std::string& strFrom, const std::string& strTo,
                    size_t nStart = 0)
{
    const size_t nFrom = str.find(strFrom, nStart);
    if (nFrom == std::string::npos)
        return std::string();
    const size_t nBegin = nFrom + strFrom.size();
    return str.substr(nBegin, str.find(strTo, nBegin) - nBegin);
}

std::string StripTags(const std::string& str)
{
    std::string strOut;
    bool bTag = false;
    for (char c : str)
    {
        if (c == '<')
            bTag = true;
        else if (c == '>')
            bTag = false;
        else if (!bTag)
            strOut += c;
    }
    return strOut;
}

// The cells' text of each row of the table with that id, the heading row first.
std::vector<std::vector<std::string>> Rows(const std::string& strHtml, const std::string& strId)
{
    std::vector<std::vector<std::string>> rows;
    const std::string strTable = Between(strHtml, "<table id=\"" + strId + "\">", "</table>");
    for (size_t nRow = strTable.find("<tr"); nRow != std::string::npos;
         nRow = strTable.find("<tr", nRow + 1))
    {
        const std::string strRow = strTable.substr(nRow, strTable.find("</tr>", nRow) - nRow);
        std::vector<std::string> cells;
        for (size_t nCell = strRow.find("<t", 3); nCell != std::string::npos;
             nCell = strRow.find("<t", nCell + 1))
        {
            const size_t nOpen = strRow.find('>', nCell) + 1;
            size_t nClose = strRow.find("</t", nOpen);
            cells.push_back(StripTags(strRow.substr(nOpen, nClose - nOpen)));
            nCell = nClose;
        }
        rows.push_back(cells);
    }
    return rows;
}

// The numbers of one attribute of the elements that begin with strElement, in order.
std::vector<double> Attributes(const std::string& strHtml, const std::string& strElement,
                               const std::string& strAttribute)
{
    std::vector<double> values;
    for (size_t nPos = strHtml.find(strElement); nPos != std::string::npos;
         nPos = strHtml.find(strElement, nPos + 1))
    {
        const std::string strTag = strHtml.substr(nPos, strHtml.find('>', nPos) - nPos);
        const std::string strValue = Between(strTag, " " + strAttribute + "=\"", "\"");
        if (!strValue.empty())
            values.push_back(std::stod(strValue));
    }
    return values;
}

std::vector<std::string> Ticks(const std::string& strHtml)
{
    std::vector<std::string> ticks;
    for (size_t nPos = strHtml.find("<text class=\"tick\""); nPos != std::string::npos;
         nPos = strHtml.find("<text class=\"tick\"", nPos + 1))
        ticks.push_back(Between(strHtml, ">", "</text>", nPos));
    return ticks;
}

size_t Count(const std::string& str, const std::string& strPart)
{
    size_t n = 0;
    for (size_t nPos = str.find(strPart); nPos != std::string::npos;
         nPos = str.find(strPart, nPos + 1))
        ++n;
    return n;
}

// nDays days from nFirst on, each with ten units of which nine pass first.
CReportPage DaysFrom(int nYear, int nMonth, int nDay, int nDays)
{
    CReportPage page;
    page.strTitle = "Yield";
    // Day labels from a calendar of its own: the month lengths of the years the cases use.
    const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int i = 0; i < nDays; ++i)
    {
        CReportPagePeriod period;
        period.strLabel = Day(nMonth, nDay, nYear);
        period.figures = Figures(10, 9, 10);
        page.periods.push_back(period);
        AddTo(page.totals, period.figures);
        if (++nDay > monthDays[nMonth - 1] + (nMonth == 2 && nYear % 4 == 0))
        {
            nDay = 1;
            if (++nMonth > 12)
            {
                nMonth = 1;
                ++nYear;
            }
        }
    }
    return page;
}

// Days while they fit the chart's width; weeks, then months, when they do not, their figures
// summed, and the page says which and why.
TEST(ReportHtml, ShowsDaysWeeksOrMonthsAsTheWidthAllows)
{
    struct SCase
    {
        int nStart; // of March 2026
        int nDays;
        const char* pszHeading;
        size_t nRows; // periods in the table
        const char* pszFirst;
        long long nFirstUnits;
        bool bSaysWhy;
    } cases[] = {
        {2, 31, "Yield per day", 31, "2026-03-02", 10, false},
        // 2026-03-02 is a Monday: 13 weeks and a day.
        {2, 92, "Yield per week", 14, "2026-W10", 70, true},
        // From a Wednesday: 32 weeks, as many as fit, the first with five of the days; a week
        // more, and the months.
        {4, 222, "Yield per week", 32, "2026-W10", 50, true},
        {4, 229, "Yield per month", 8, "2026-03", 280, true},
        {2, 365, "Yield per month", 13, "2026-03", 300, true},
    };
    for (const SCase& c : cases)
    {
        const std::string strHtml = ReportHtmlPage(DaysFrom(2026, 3, c.nStart, c.nDays));
        SCOPED_TRACE(c.nDays);
        EXPECT_NE(strHtml.find(std::string("<h2 id=\"trend\">") + c.pszHeading + "</h2>"),
                  std::string::npos);
        const auto rows = Rows(strHtml, "periods");
        ASSERT_EQ(rows.size(), 1 + c.nRows + 1); // headings, periods, total
        EXPECT_EQ(rows[1][0], c.pszFirst);
        EXPECT_EQ(rows[1][1], std::to_string(c.nFirstUnits));
        EXPECT_EQ(rows.back()[0], "total");
        EXPECT_EQ(rows.back()[1], std::to_string(10 * c.nDays));
        const std::string strNote = Between(strHtml, "<p class=\"note\" id=\"periods-note\">", "<");
        EXPECT_EQ(strNote.find("would not fit the width") != std::string::npos, c.bSaysWhy)
            << strNote;
    }
    // Weeks across the turn of a year take the ISO week's year.
    const std::string strHtml = ReportHtmlPage(DaysFrom(2026, 12, 1, 60));
    const auto rows = Rows(strHtml, "periods");
    ASSERT_GT(rows.size(), 6u);
    EXPECT_EQ(rows[1][0], "2026-W49");
    EXPECT_EQ(rows[5][0], "2026-W53");
    EXPECT_EQ(rows[6][0], "2027-W01");
    // Weeks given beside the days are taken as given where the days do not fit (the report's own
    // weeks, in its time zone), and the days where they do.
    CReportPage both = DaysFrom(2026, 3, 2, 92);
    for (int nWeek = 10; nWeek <= 23; ++nWeek)
    {
        CReportPagePeriod period;
        period.strLabel = "2026-W" + std::to_string(nWeek);
        period.eKind = PERIOD_WEEK;
        period.figures = Figures(99, 90, 99);
        both.periods.push_back(period);
    }
    const auto bothRows = Rows(ReportHtmlPage(both), "periods");
    ASSERT_EQ(bothRows.size(), 1u + 14u + 1u);
    EXPECT_EQ(bothRows[1][1], "99");
    both.periods.resize(31);
    both.periods.push_back(both.periods.back());
    both.periods.back().strLabel = "2026-W14";
    both.periods.back().eKind = PERIOD_WEEK;
    EXPECT_EQ(Rows(ReportHtmlPage(both), "periods").size(), 1u + 31u + 1u);
    // Weeks given stay weeks, however many.
    CReportPage weeks;
    for (int nWeek = 1; nWeek <= 45; ++nWeek)
    {
        CReportPagePeriod period;
        char sz[16];
        std::snprintf(sz, sizeof sz, "2026-W%02d", nWeek);
        period.strLabel = sz;
        period.eKind = PERIOD_WEEK;
        period.figures = Figures(10, 9, 10);
        weeks.periods.push_back(period);
    }
    const std::string strWeeks = ReportHtmlPage(weeks);
    EXPECT_EQ(Rows(strWeeks, "periods").size(), 47u);
    EXPECT_NE(strWeeks.find("the chart's periods are too narrow"), std::string::npos);
}

// The axis is chosen from the yields shown and labelled: a trend of 92 to 94 % spreads over the
// plot instead of lying flat at its top, and an axis that does not start at 0 says so.
TEST(ReportHtml, TheYieldAxisShowsTheRangeOfTheData)
{
    struct SCase
    {
        std::vector<long long> firstPassed; // of 1000 units a day; the final yield is 100 %
        const char* pszLow;
        const char* pszHigh;
        bool bBroken;
    } cases[] = {
        {{920, 930, 940}, "90%", "100%", true},
        {{995, 1000, 998}, "99.0%", "100.0%", true},
        {{0, 500, 1000}, "0%", "100%", false},
        {{40, 20, 60}, "0%", "100%", false},
    };
    for (const SCase& c : cases)
    {
        CReportPage page;
        for (size_t i = 0; i < c.firstPassed.size(); ++i)
        {
            CReportPagePeriod period;
            period.strLabel = Day(3, 2 + static_cast<int>(i));
            period.figures = Figures(1000, c.firstPassed[i], 1000);
            page.periods.push_back(period);
        }
        const std::string strHtml = ReportHtmlPage(page);
        SCOPED_TRACE(c.pszLow);
        const std::vector<std::string> ticks = Ticks(strHtml);
        ASSERT_GE(ticks.size(), 3u);
        EXPECT_EQ(ticks.front(), c.pszLow);
        EXPECT_EQ(ticks.back(), c.pszHigh);
        EXPECT_EQ(strHtml.find("class=\"axis-break\"") != std::string::npos, c.bBroken);
        EXPECT_EQ(strHtml.find("it does not start at 0%") != std::string::npos, c.bBroken);
        // Each value is written at its point.
        for (long long n : c.firstPassed)
            EXPECT_NE(strHtml.find("\">" + Pct(n, 1000) + "</text>"), std::string::npos);
    }
    // 92 and 94 % (final 94.5 %): the points lie a third of the plot's height and more apart.
    CReportPage page;
    for (long long n : {920, 940})
    {
        CReportPagePeriod period;
        period.strLabel = Day(3, n == 920 ? 2 : 3);
        period.figures = Figures(1000, n, 945);
        page.periods.push_back(period);
    }
    const std::vector<double> ys = Attributes(ReportHtmlPage(page), "<circle class=\"fp\"", "cy");
    ASSERT_EQ(ys.size(), 2u);
    EXPECT_GT(ys[0] - ys[1], 230.0 / 3);
}

// A period without units (no run, or retests alone) is a hatched gap with its mark, in the chart
// and in the table, never a point at 0 %; the line breaks there.
TEST(ReportHtml, PeriodsWithoutUnitsAreMarkedGaps)
{
    CReportPage page;
    for (int nDay : {2, 3, 5, 6})
    {
        CReportPagePeriod period;
        period.strLabel = Day(3, nDay);
        period.figures = Figures(nDay == 5 ? 0 : 20, nDay == 5 ? 0 : 19, nDay == 5 ? 0 : 20);
        if (nDay == 5)
            period.figures.nRuns = period.figures.nRetests = 4; // retests of earlier units
        page.periods.push_back(period);
    }
    const std::string strHtml = ReportHtmlPage(page);
    // 2026-03-04 has no run at all, 2026-03-05 runs without units.
    EXPECT_EQ(Count(strHtml, "<g class=\"no-units\">"), 2u);
    EXPECT_NE(strHtml.find("2026-03-04: no units"), std::string::npos);
    EXPECT_NE(strHtml.find("2026-03-05: no units"), std::string::npos);
    EXPECT_EQ(Count(strHtml, "<circle class=\"fp\""), 3u);
    EXPECT_EQ(Count(strHtml, "<polyline class=\"fp-line\""), 2u);
    EXPECT_EQ(strHtml.find(">0.0%<"), std::string::npos);
    const auto rows = Rows(strHtml, "periods");
    ASSERT_EQ(rows.size(), 1u + 5u + 1u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{
                           "day", "units", "runs", "passed", "failed", "equipment", "interrupted",
                           "unfinished", "first-pass", "final-pass", "retests", "never-passed"}));
    EXPECT_EQ(rows[3], (std::vector<std::string>{"2026-03-04", "0", "0", "0", "0", "0", "0", "0",
                                                 "no units", "no units", "0", "0"}));
    EXPECT_EQ(rows[4][8], "no units");
    EXPECT_EQ(rows[4][2], "4");

    // Nothing with units at all: no axis to draw, and the page says so.
    CReportPage none;
    none.periods.push_back(page.periods[2]);
    const std::string strNone = ReportHtmlPage(none);
    EXPECT_EQ(strNone.find("<svg"), std::string::npos);
    EXPECT_NE(strNone.find("No period has units"), std::string::npos);
    EXPECT_NE(ReportHtmlPage(CReportPage()).find("No runs in the selection."), std::string::npos);
}

// Text from the record is outside input: markup in a name, a failure line, a path or a warning is
// shown as text; control characters and the bidirectional overrides as escapes; long names cut
// with a mark and whole in their title.
TEST(ReportHtml, TextFromTheRecordIsEscaped)
{
    CReportPage page = MonthOfFourStations();
    page.strTitle = "Yield <b>now</b>";
    page.groups[0].keys[0] = "<script>alert(1)</script>";
    page.groups[1].keys[0] = std::string(100, 'W') + "\"><img src=x onerror=alert(2)>";
    page.groups[2].keys[0] = "Bench \x1b[2J\xE2\x80\xAE"
                             "3";
    page.pareto[0].strText = "\"><img src=x onerror=alert(3)>&amp;";
    page.sources[0] = "/mnt/<iframe src=//evil>";
    page.warnings.push_back(
        {"conflicts", "Run ids whose copies differ", "1 run id: <svg onload=x>"});
    const std::string strHtml = ReportHtmlPage(page);
    EXPECT_EQ(strHtml.find("<script"), std::string::npos);
    EXPECT_EQ(strHtml.find("<img"), std::string::npos);
    EXPECT_EQ(strHtml.find("<iframe"), std::string::npos);
    EXPECT_EQ(strHtml.find("<b>now"), std::string::npos);
    EXPECT_EQ(strHtml.find("<svg onload"), std::string::npos);
    EXPECT_NE(strHtml.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(strHtml.find("&quot;&gt;&lt;img src=x onerror=alert(3)&gt;&amp;amp;"),
              std::string::npos);
    EXPECT_NE(strHtml.find("Bench \\x1b[2J\\u202e3"), std::string::npos);
    // Cut at 60 with a mark; the whole name in the title, quotes escaped there too.
    EXPECT_NE(strHtml.find(">" + std::string(60, 'W') + "\xE2\x80\xA6</span>"), std::string::npos);
    EXPECT_NE(strHtml.find("title=\"" + std::string(100, 'W') +
                           "&quot;&gt;&lt;img src=x onerror=alert(2)&gt;\""),
              std::string::npos);
    EXPECT_EQ(strHtml.find("http"), strHtml.find("http://www.w3.org/2000/svg"));
}

class CReportHtmlChromium : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_strChromium = Chromium();
        if (m_strChromium.empty())
            GTEST_SKIP() << "no chromium (Debian's package chromium)";
    }

    std::string Write(const CReportPage& page, const std::string& strName)
    {
        return m_dir.Write(strName, ReportHtmlPage(page));
    }

    // The screenshot's figures (tests/cli/screenshot_check.py).
    std::string Shot(const CHeadlessChromium& chromium, const std::string& strPage, int nWidth,
                     int nHeight)
    {
        const std::string strPng = strPage + ".png";
        chromium.Screenshot(strPage, strPng, nWidth, nHeight);
        return Capture("python3 '" CHIPWRIGHT_SOURCE_DIR "/tests/cli/screenshot_check.py' '" +
                       strPng + "' 2>&1");
    }

    std::string m_strChromium;
    CTempDir m_dir;
};

long long Field(const std::string& strLine, const std::string& strName)
{
    const std::string strValue = Between(" " + strLine, " " + strName + "=", " ");
    return strValue.empty() ? -1 : std::stoll(strValue);
}

// A month of four stations as the browser lays it out: the values, the gaps, the axis and the
// pareto in its DOM; no wider than a laptop's 1366 px or a 1920 px screen; painted, with nothing
// at the right edge.
TEST_F(CReportHtmlChromium, AMonthOfFourStationsFitsALaptopScreen)
{
    const CReportPage page = MonthOfFourStations();
    const std::string strPage = Write(page, "month.html");
    const CHeadlessChromium chromium(m_strChromium, m_dir.Path());
    const std::string strDom = chromium.Dom(strPage);
    ASSERT_NE(strDom.find("<svg"), std::string::npos) << strDom.substr(0, 400);
    EXPECT_EQ(Count(strDom, "<g class=\"no-units\">"), 8u); // weekends, and a Saturday of retests
    EXPECT_EQ(Count(strDom, "<circle class=\"fp\""), 22u);
    for (const CReportPagePeriod& period : page.periods)
        if (period.figures.nUnits > 0)
        {
            const std::string strFirst = Pct(period.figures.nFirstPassed, period.figures.nUnits);
            EXPECT_NE(strDom.find(">" + strFirst + "</text>"), std::string::npos) << strFirst;
        }
    const std::vector<std::string> ticks = Ticks(strDom);
    ASSERT_FALSE(ticks.empty());
    EXPECT_NE(ticks.front(), "0%");
    EXPECT_NE(strDom.find("class=\"axis-break\""), std::string::npos);
    EXPECT_NE(strDom.find("; it does not start at 0%."), std::string::npos);
    EXPECT_EQ(Count(strDom, "<tr class=\"line unit\">"), 4u);
    EXPECT_EQ(Count(strDom, "<tr class=\"line equipment\">"), 4u);
    EXPECT_NE(strDom.find("+2 more lines (3 runs)"), std::string::npos);
    EXPECT_NE(strDom.find("Error chip write!</td>"), std::string::npos);
    EXPECT_NE(strDom.find("51.2%"), std::string::npos);
    EXPECT_NE(strDom.find("<tr class=\"total\"><th>total</th>"), std::string::npos);
    EXPECT_NE(strDom.find("<th class=\"n\">interrupted</th>"), std::string::npos);
    EXPECT_NE(strDom.find("<li>/mnt/line/station-4</li>"), std::string::npos);
    EXPECT_NE(strDom.find("2026-04-01 06:00:00 UTC"), std::string::npos);

    for (int nWidth : {1366, 1920})
    {
        const std::string strMeasure = chromium.Measure(strPage, nWidth);
        SCOPED_TRACE(strMeasure);
        ASSERT_GT(Field(strMeasure, "client"), nWidth - 30);
        EXPECT_LE(Field(strMeasure, "scroll"), Field(strMeasure, "client"));
        EXPECT_EQ(strMeasure.substr(strMeasure.find("over=")), "over=");
    }
    const std::string strShot = Shot(chromium, strPage, 1366, 768);
    SCOPED_TRACE(strShot);
    EXPECT_EQ(Field(strShot, "width"), 1366);
    EXPECT_GE(Field(strShot, "painted"), 30);
    EXPECT_GE(Field(strShot, "colours"), 50);
    EXPECT_EQ(Field(strShot, "right_edge"), 0);
}

// Hostile and long text as the browser takes it: no element comes of it, and names of hundreds of
// characters without a space wrap or are cut instead of widening the page past the screen.
TEST_F(CReportHtmlChromium, HostileAndLongTextStaysOnThePage)
{
    CReportPage page = MonthOfFourStations();
    page.groupColumns = {"station", "version", "lot"};
    for (CReportPageGroup& group : page.groups)
        group.keys = {group.keys[0], std::string(300, 'V'), std::string(200, 'L')};
    page.groups[0].keys[0] = "<script>document.title='x'</script>";
    page.pareto[0].strText = "<img src=x onerror=alert(1)>" + std::string(400, 'E');
    page.groups[1].failures[0].first = std::string(500, 'F');
    page.sources[1] = "/mnt/" + std::string(400, 'S');
    page.warnings.push_back({"skipped", "Files skipped",
                             "1 file skipped: /mnt/" + std::string(500, 'P') + " (a link)"});
    const std::string strPage = Write(page, "hostile.html");
    const CHeadlessChromium chromium(m_strChromium, m_dir.Path());
    const std::string strDom = chromium.Dom(strPage);
    ASSERT_NE(strDom.find("<table id=\"groups\">"), std::string::npos) << strDom.substr(0, 400);
    EXPECT_EQ(strDom.find("<script"), std::string::npos);
    EXPECT_EQ(strDom.find("<img"), std::string::npos);
    EXPECT_NE(strDom.find("&lt;script&gt;document.title='x'&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(strDom.find("<title>The line's yield</title>"), std::string::npos);
    EXPECT_NE(strDom.find(std::string(60, 'V') + "\xE2\x80\xA6"), std::string::npos);

    const std::string strMeasure = chromium.Measure(strPage, 1366);
    SCOPED_TRACE(strMeasure);
    EXPECT_LE(Field(strMeasure, "scroll"), Field(strMeasure, "client"));
    EXPECT_EQ(strMeasure.substr(strMeasure.find("over=")), "over=");
    const std::string strShot = Shot(chromium, strPage, 1366, 768);
    EXPECT_EQ(Field(strShot, "right_edge"), 0) << strShot;
}
// A row as the writer writes it: a run of strSerial at nTime (ms since 1970) on strStation.
std::string RowText(long long nTime, int nRunId, const std::string& strSerial,
                    const std::string& strResult, const std::string& strStation,
                    const std::string& strOutcome = "Error chip write!")
{
    CRunRecordRow row = ExampleRunRow();
    char szId[40];
    std::snprintf(szId, sizeof szId, "00000000-0000-4000-8000-%012d", nRunId);
    row.strRunId = szId;
    row.strSerial = strSerial;
    row.strResult = strResult;
    row.strStation = strStation;
    row.strOutcome = strResult == "pass"      ? "***** OK! *****"
                     : strResult == "started" ? ""
                                              : strOutcome;
    return CRunRecord::FormatRow(row, nTime, "host-1");
}

// The value of a JSON line's field without its quotes.
std::string JsonText(const std::string& strLine, const std::string& strKey)
{
    std::string str = JsonField(strLine, strKey);
    if (str.size() >= 2 && str.front() == '"')
        str = str.substr(1, str.size() - 2);
    return str;
}

// report --html over a record of two stations, one named with markup: the page shows the
// report's own figures (each day as its JSON line gives it), its failure lines, a day of retests
// alone as no units, a copy that differs as its warning, and when it was made; and the browser
// takes it as the page, with no element from the record.
TEST_F(CReportHtmlChromium, ReportWritesThePageOfItsFigures)
{
    const long long nDay = 86400000LL, nMar2 = 1772409600000LL; // 2026-03-02T00:00:00Z
    const std::string strHostile = "<img src=x onerror=alert(1)>";
    std::vector<std::string> rows;
    int nId = 0;
    for (int d = 0; d < 3; ++d)
        for (int u = 0; u < 4; ++u)
        {
            const std::string strSerial = "SN" + std::to_string(d) + std::to_string(u);
            const long long nTime = nMar2 + d * nDay + 8 * 3600000LL + u * 60000LL;
            const std::string strStation = u % 2 ? strHostile : "Bench 7";
            // Unit 0 fails once a day and passes when tried again; unit 3 of day 1 meets a
            // programmer that does not answer first.
            if (u == 3 && d == 1)
                rows.push_back(
                    RowText(nTime - 1000, ++nId, strSerial, "fail", strStation, "Error Timeout!"));
            rows.push_back(RowText(nTime, ++nId, strSerial, u == 0 ? "fail" : "pass", strStation,
                                   d == 2 ? "Error <b>chip</b> write!" : "Error chip write!"));
            if (u == 0)
                rows.push_back(RowText(nTime + 30000, ++nId, strSerial, "pass", strStation));
        }
    // 2026-03-05: a unit of the day before tried again, no unit of its own.
    rows.push_back(RowText(nMar2 + 3 * nDay + 3600000LL, ++nId, "SN00", "fail", "Bench 7"));
    std::string strFile = CRunRecord::Header();
    for (const std::string& strRow : rows)
        strFile += strRow;
    const std::string strRecord = m_dir.Path() + "/record";
    std::filesystem::create_directories(strRecord);
    std::ofstream(strRecord + "/runs-2026-03.csv", std::ios::binary) << strFile;
    // An edited copy of the first run.
    std::string strEdited = rows[0];
    strEdited.replace(strEdited.find(",Bench 7,"), 9, ",Bench 8,");
    std::ofstream(strRecord + "/runs-2026-03-copy.csv", std::ios::binary)
        << CRunRecord::Header() << strEdited;

    const std::string strPage = m_dir.Path() + "/yield.html";
    const long long nBefore = std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
    const CCliRun run = RunCli({"report", strRecord, "--html", strPage, "--json"});
    ASSERT_EQ(run.nExit, CLI_DONE) << run.strErr;
    const std::string strHtml = ReadWholeFile(strPage);
    EXPECT_EQ(strHtml.find("<script"), std::string::npos);
    EXPECT_EQ(strHtml.find("<img"), std::string::npos);
    EXPECT_EQ(strHtml.find("http"), strHtml.find("http://www.w3.org/2000/svg"));

    // Each day's figures as the JSON line of the day gives them.
    const auto periods = Rows(strHtml, "periods");
    size_t nDays = 0;
    for (const std::string& strLine : run.Lines())
    {
        if (JsonField(strLine, "kind") != "\"day\"")
            continue;
        ++nDays;
        const std::string strDay = JsonText(strLine, "day");
        SCOPED_TRACE(strDay);
        const auto row = std::find_if(periods.begin(), periods.end(),
                                      [&](const std::vector<std::string>& cells)
                                      { return !cells.empty() && cells[0] == strDay; });
        ASSERT_NE(row, periods.end());
        ASSERT_EQ(row->size(), 12u);
        const long long nUnits = std::stoll(JsonText(strLine, "units"));
        const char* const pszKeys[] = {"units",      "runs",        "passed",      "failed",
                                       "equipment",  "interrupted", "unfinished",  "first_pass",
                                       "final_pass", "retests",     "never_passed"};
        for (size_t i = 0; i < 11; ++i)
        {
            const std::string strValue = JsonText(strLine, pszKeys[i]);
            const std::string strCell = (*row)[i + 1];
            if (i == 7 || i == 8)
                EXPECT_EQ(strCell, nUnits ? Pct(std::stoll(strValue), nUnits) : "no units");
            else
                EXPECT_EQ(strCell, strValue) << pszKeys[i];
        }
    }
    EXPECT_EQ(nDays, 4u);
    // And the groups' table ends in the total.
    const auto groups = Rows(strHtml, "groups");
    ASSERT_GE(groups.size(), 2u);
    EXPECT_EQ(groups.back()[0], "total");
    for (const std::string& strLine : run.Lines())
        if (JsonField(strLine, "kind") == "\"total\"")
        {
            EXPECT_EQ(groups.back()[4], JsonText(strLine, "units")); // after day, station, ...
        }
    ASSERT_EQ(periods.size(), 1u + 4u + 1u);
    EXPECT_EQ(periods[4][1], "0"); // 2026-03-05: no units
    EXPECT_EQ(periods.back()[0], "total");

    const CHeadlessChromium chromium(m_strChromium, m_dir.Path());
    const std::string strDom = chromium.Dom(strPage);
    ASSERT_NE(strDom.find("<table id=\"groups\">"), std::string::npos) << strDom.substr(0, 400);
    EXPECT_NE(strDom.find("id=\"yield-chart\""), std::string::npos);
    EXPECT_EQ(Count(strDom, "<g class=\"no-units\">"), 1u);
    EXPECT_NE(strDom.find("2026-03-05: no units"), std::string::npos);
    EXPECT_EQ(Count(strDom, "<circle class=\"fp\""), 3u);
    EXPECT_NE(strDom.find(">75.0%</text>"), std::string::npos); // each day: 3 of 4 at once
    EXPECT_NE(strDom.find("<section id=\"conflicts\">"), std::string::npos);
    EXPECT_NE(strDom.find("<tr class=\"line unit\"><td class=\"what\">Error chip write!</td>"),
              std::string::npos);
    EXPECT_NE(strDom.find("Error &lt;b&gt;chip&lt;/b&gt; write!</td>"), std::string::npos);
    EXPECT_NE(strDom.find("<tr class=\"line equipment\"><td class=\"what\">Error Timeout!</td>"),
              std::string::npos);
    EXPECT_NE(strDom.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
    EXPECT_EQ(strDom.find("<img"), std::string::npos);
    EXPECT_NE(strDom.find("<li>" + strRecord + "</li>"), std::string::npos);
    // Made now, in UTC.
    const std::string strMade = Between(strDom, "<span id=\"made\">", "</span>");
    ASSERT_EQ(strMade.size(), 23u) << strMade;
    std::tm made = {};
    std::istringstream(strMade) >> std::get_time(&made, "%Y-%m-%d %H:%M:%S");
    const long long nMade = static_cast<long long>(timegm(&made));
    const long long nAfter = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    EXPECT_GE(nMade, nBefore);
    EXPECT_LE(nMade, nAfter);
    EXPECT_EQ(strMade.substr(19), " UTC");
}
} // namespace
