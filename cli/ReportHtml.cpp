// The report's HTML page: the yield trend, the failure pareto and the tables, from a CReportPage.
#include "cli/ReportPage.h"

#include "cli/Common.h"

#include "platform/Utf8.h"
#include "record/RunRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

using namespace kqplatform;

namespace
{
// The chart's frame, in SVG units (pixels at 1366 px and wider). Its width leaves the page's
// margins and a scroll bar room on a laptop screen of 1366 px.
const int g_nChartWidth = 1240, g_nLeft = 60, g_nRight = 18, g_nTop = 46, g_nPlot = 230,
          g_nBottom = 74;
// The narrowest slot of a period that still holds its value's label ("92.5%").
const int g_nLabelSlot = 36;
// With the sizes above this is (1240 - 60 - 18) / 36 = 32 periods. ShownPeriods moves to a coarser
// kind when a span exceeds it, so that YieldChart can still write a value at each point.
const int g_nMaxSlots = (g_nChartWidth - g_nLeft - g_nRight) / g_nLabelSlot;
// Gaps between periods are filled up to this many periods; a wider span (a stray clock) shows
// the periods with runs alone.
const long long g_nMaxFilled = 2000;
// Names in the group table are cut here, with a mark; failure lines in the pareto further on.
const size_t g_nNameCut = 60, g_nLineCut = 300;

// Text of the record for the page: repaired UTF-8, control characters and the bidirectional
// overrides and isolates shown as escapes (they would reorder or hide what follows), and the
// characters of HTML as references.
std::string Esc(const std::string& strText)
{
    // The callback runs on single characters; it returns the reference to write instead, or null
    // for a character that needs none here.
    return EscapedText(strText,
                       [](char c) -> const char*
                       {
                           switch (c)
                           {
                           case '<':
                               return "&lt;";
                           case '>':
                               return "&gt;";
                           case '&':
                               return "&amp;";
                           // Both kinds of quotes are replaced too, because the result also goes
                           // into double-quoted attributes, such as the title in CutName and the
                           // section ids of the warnings.
                           case '"':
                               return "&quot;";
                           case '\'':
                               return "&#39;";
                           default:
                               return nullptr;
                           }
                       });
}

// At most nMax code points of the repaired text, cut with a mark.
std::string Cut(const std::string& strText, size_t nMax, bool& bCut)
{
    // The repair comes first because the count below relies on well-formed UTF-8, where each code
    // point has exactly one byte that is not a continuation byte (10xxxxxx).
    const std::string str = Utf8Repaired(strText);
    // Continuation bytes are skipped, so the cut falls on the first byte of a code point and never
    // splits one. With nMax 2, the text "aéb" is cut at the byte of "b" and gives "aé" and the
    // mark, while "aé" has no third code point and stays whole.
    size_t nPoints = 0;
    for (size_t i = 0; i < str.size(); ++i)
        if ((static_cast<unsigned char>(str[i]) & 0xC0) != 0x80 && nPoints++ == nMax)
        {
            bCut = true;
            return str.substr(0, i) + "\xE2\x80\xA6"; // …
        }
    bCut = false;
    return str;
}

// A name in a cell: cut with a mark, the whole name as its title.
std::string CutName(const std::string& str, size_t nMax)
{
    // The cut is made on the raw text and the escaping afterwards. The other way round, a
    // reference such as &amp; could be cut in half and its characters would count against nMax.
    bool bCut = false;
    const std::string strShown = Cut(str, nMax, bCut);
    if (!bCut)
        return Esc(str);
    return "<span class=\"cut\" title=\"" + Esc(str) + "\">" + Esc(strShown) + "</span>";
}

std::string Num(long long n)
{
    return std::to_string(n);
}

// The result also goes into SVG coordinates and CSS widths, which need a point as the decimal
// sign; snprintf takes that sign from the C locale.
std::string Fixed(double d, int nDecimals)
{
    char sz[32];
    std::snprintf(sz, sizeof sz, "%.*f", nDecimals, d);
    return sz;
}

// As the report's text prints a yield: one decimal.
std::string Percent(long long nPart, long long nAll)
{
    // nAll must not be 0. The callers test the units or the line's nOf first and write "no units"
    // or "-" instead.
    return Fixed(100.0 * static_cast<double>(nPart) / static_cast<double>(nAll), 1) + "%";
}

// The unrounded value, used to choose the axis and place the points; Percent gives the rounded
// text for the same pair. As there, nAll must not be 0.
double Yield(long long nPart, long long nAll)
{
    return 100.0 * static_cast<double>(nPart) / static_cast<double>(nAll);
}

long long Weekday(long long nDay) // Monday 0
{
    // Day 0 gives 3, a Thursday, as 1970-01-01 was. The second modulo is for days before it, where
    // % gives a negative remainder: day -4 gives -1, then 6, a Sunday.
    return ((nDay + 3) % 7 + 7) % 7;
}

// Reads exactly nCount decimal digits from nPos, with no sign or space allowed. On false, n may
// already hold 0 or the digits read so far, so it is only meaningful after true. Nothing checks
// for overflow; the callers ask for at most 4 digits.
bool Digits(const std::string& str, size_t nPos, size_t nCount, long long& n)
{
    if (nPos + nCount > str.size())
        return false;
    n = 0;
    for (size_t i = nPos; i < nPos + nCount; ++i)
    {
        if (str[i] < '0' || str[i] > '9')
            return false;
        n = n * 10 + (str[i] - '0');
    }
    return true;
}

// A period's place on its own scale: the day's number, the week's Monday, the month's number
// (year * 12 + month - 1). False for a label of no such form.
bool PeriodIndex(const std::string& str, EReportPeriodKind eKind, long long& nIndex)
{
    long long y = 0, m = 0, d = 0;
    switch (eKind)
    {
    case PERIOD_DAY:
        // The length is tested first, so the fixed positions that follow are within the text. The
        // same holds for the other two kinds, and nIndex is left alone when the label is refused.
        if (str.size() != 10 || str[4] != '-' || str[7] != '-' || !Digits(str, 0, 4, y) ||
            !Digits(str, 5, 2, m) || !Digits(str, 8, 2, d) || m < 1 || m > 12 || d < 1 || d > 31)
            return false;
        nIndex = DaysFromCivil(y, m, d);
        return true;
    case PERIOD_WEEK:
    {
        if (str.size() != 8 || str[4] != '-' || str[5] != 'W' || !Digits(str, 0, 4, y) ||
            !Digits(str, 6, 2, m) || m < 1 || m > 53)
            return false;
        // In the ISO calendar 4 January is always in week 1, so the Monday on or before it starts
        // that week; m holds the week number here. For 2024-W10, 4 January is a Thursday, week 1
        // starts on 1 January, and 63 days later is Monday, 4 March.
        const long long nJan4 = DaysFromCivil(y, 1, 4);
        nIndex = nJan4 - Weekday(nJan4) + (m - 1) * 7;
        return true;
    }
    case PERIOD_MONTH:
        if (str.size() != 7 || str[4] != '-' || !Digits(str, 0, 4, y) || !Digits(str, 5, 2, m) ||
            m < 1 || m > 12)
            return false;
        // Counting months from 0 makes neighbours differ by 1 across a year's end as well. 2024-03
        // becomes 2024 * 12 + 2 = 24290, which PeriodLabel takes apart again into 24290 / 12 =
        // 2024 and 24290 % 12 + 1 = 3.
        nIndex = y * 12 + m - 1;
        return true;
    }
    return false;
}

// The inverse of PeriodIndex, in the same label forms, for periods that have no label of their
// own. For weeks nIndex must be a Monday, or the week number computed below would not be reliable.
std::string PeriodLabel(long long nIndex, EReportPeriodKind eKind)
{
    char sz[80]; // room for any long long, as the compiler counts
    long long y = 0, m = 0, d = 0;
    switch (eKind)
    {
    case PERIOD_DAY:
        CivilFromDays(nIndex, y, m, d);
        std::snprintf(sz, sizeof sz, "%04lld-%02lld-%02lld", y, m, d);
        break;
    case PERIOD_WEEK:
    {
        // The ISO week's year is that of its Thursday.
        CivilFromDays(nIndex + 3, y, m, d);
        // The week number is the distance in weeks from the Monday of week 1, found as in
        // PeriodIndex. For Monday 2024-12-30 the Thursday is 2025-01-02, so y is 2025; week 1 of
        // 2025 starts on that same Monday, and the label is 2025-W01.
        const long long nJan4 = DaysFromCivil(y, 1, 4);
        const long long nWeek = (nIndex - (nJan4 - Weekday(nJan4))) / 7 + 1;
        std::snprintf(sz, sizeof sz, "%04lld-W%02lld", y, nWeek);
        break;
    }
    case PERIOD_MONTH:
        std::snprintf(sz, sizeof sz, "%04lld-%02lld", nIndex / 12, nIndex % 12 + 1);
        break;
    }
    return sz;
}

// The day's number as the index of its week or month.
long long Coarser(long long nDay, EReportPeriodKind eKind)
{
    // The result is on the scale of PeriodIndex, so it can serve as a key beside parsed labels and
    // be handed to PeriodLabel. Wednesday 2024-03-06 goes to Monday 2024-03-04.
    if (eKind == PERIOD_WEEK)
        return nDay - Weekday(nDay);
    if (eKind == PERIOD_MONTH)
    {
        long long y = 0, m = 0, d = 0;
        CivilFromDays(nDay, y, m, d);
        return y * 12 + m - 1;
    }
    return nDay;
}

// The number of periods from the first index to the last.
long long Span(long long nFirst, long long nLast, EReportPeriodKind eKind)
{
    // Week indices are the day numbers of Mondays, hence the division by 7; days and months
    // advance by 1. Both ends count: Mondays 14 days apart span 3 weeks.
    return (eKind == PERIOD_WEEK ? (nLast - nFirst) / 7 : nLast - nFirst) + 1;
}

long long Step(EReportPeriodKind eKind)
{
    // The distance between neighbouring indices; it has to agree with Span, since the gap filling
    // in ShownPeriods walks from index to index with it.
    return eKind == PERIOD_WEEK ? 7 : 1;
}

// Adding up units across periods counts no unit twice, because a unit belongs to the period of its
// first run. The quantiles end as -1, which Ms prints as "-".
void Add(CReportPageFigures& sum, const CReportPageFigures& part)
{
    sum.nUnits += part.nUnits;
    sum.nFirstPassed += part.nFirstPassed;
    sum.nFinalPassed += part.nFinalPassed;
    sum.nNeverPassed += part.nNeverPassed;
    sum.nRuns += part.nRuns;
    sum.nPassed += part.nPassed;
    sum.nFailed += part.nFailed;
    sum.nEquipment += part.nEquipment;
    sum.nInterrupted += part.nInterrupted;
    sum.nUnfinished += part.nUnfinished;
    sum.nRetests += part.nRetests;
    // Quantiles do not add up.
    sum.nMedianMs = sum.nP95Ms = -1;
}

// Days are the fallback after the switch, so a value outside the three kinds also reads as days.
const char* KindName(EReportPeriodKind eKind, bool bPlural)
{
    switch (eKind)
    {
    case PERIOD_WEEK:
        return bPlural ? "weeks" : "week";
    case PERIOD_MONTH:
        return bPlural ? "months" : "month";
    case PERIOD_DAY:
        break;
    }
    return bPlural ? "days" : "day";
}

// The periods the chart and the table show: the finest kind given whose span fits the chart's
// width (days summed into the weeks or months not given), with the periods between them that
// have no runs.
struct SShown
{
    // In time order when the labels are calendar periods, otherwise in the order given. Empty only
    // when no periods were given.
    std::vector<CReportPagePeriod> periods;
    EReportPeriodKind eKind = PERIOD_DAY;
    std::string strWhy; // why coarser periods than those given, or ""
};

SShown ShownPeriods(const std::vector<CReportPagePeriod>& given)
{
    SShown shown;
    // Everything below relies on at least one period: begin() and rbegin() are read without a
    // test, and nChosen indexes byKind. The page writes "No runs in the selection." for the empty
    // result.
    if (given.empty())
        return shown;
    const EReportPeriodKind kinds[] = {PERIOD_DAY, PERIOD_WEEK, PERIOD_MONTH};
    // The maps are indexed by the enum value here and by the position in kinds further down, so
    // the enum must number day, week and month as 0, 1 and 2. Being ordered by index, a map has
    // its first and last period at begin() and rbegin().
    std::map<long long, CReportPagePeriod> byKind[3];
    bool bCalendar = true;
    for (const CReportPagePeriod& period : given)
    {
        long long nIndex = 0;
        // One label that cannot be placed gives up the calendar for all periods, since spans and
        // gaps cannot be worked out for only some of them.
        if (!PeriodIndex(period.strLabel, period.eKind, nIndex))
        {
            bCalendar = false;
            break;
        }
        // An empty label means the entry was just created by this access, because PeriodIndex
        // accepts no empty label. The first period of an index is copied whole, quantiles
        // included; a repeated one is added to it and loses them.
        CReportPagePeriod& into = byKind[period.eKind][nIndex];
        if (into.strLabel.empty())
            into = period;
        else
            Add(into.figures, period.figures);
    }
    if (!bCalendar)
    {
        // Labels of no calendar: the coarsest kind given, as given.
        for (const CReportPagePeriod& period : given)
            shown.eKind = std::max(shown.eKind, period.eKind);
        // The given order is kept. Gaps are not filled and strWhy stays empty, since labels
        // without an index have no neighbours to compute.
        for (const CReportPagePeriod& period : given)
            if (period.eKind == shown.eKind)
                shown.periods.push_back(period);
        return shown;
    }
    // Days stand in for the weeks and months not given.
    for (const EReportPeriodKind eKind : {PERIOD_WEEK, PERIOD_MONTH})
        if (byKind[eKind].empty())
            for (const auto& day : byKind[PERIOD_DAY])
            {
                // Only days are summed, and only into a kind that was not given at all, so figures
                // supplied for weeks or months are never mixed with derived ones. Weeks are not
                // summed into months, because a week can straddle two.
                const long long nIndex = Coarser(day.first, eKind);
                CReportPagePeriod& into = byKind[eKind][nIndex];
                if (into.strLabel.empty())
                {
                    into.strLabel = PeriodLabel(nIndex, eKind);
                    into.eKind = eKind;
                }
                // Add clears the quantiles, so a derived period has none even when it was made
                // from a single day.
                Add(into.figures, day.second.figures);
            }
    // The search goes from fine to coarse and stops at the first kind that fits. The span includes
    // the periods without runs, as they take slots too. 40 days in a row exceed 32 slots and give
    // way to their 6 or 7 weeks.
    int nFinest = -1, nChosen = -1;
    for (int i = 0; i < 3; ++i)
    {
        const std::map<long long, CReportPagePeriod>& periods = byKind[i];
        if (periods.empty())
            continue;
        if (nFinest < 0)
            nFinest = i;
        // Set before the test, so that the coarsest kind present remains chosen when none fits.
        // YieldChart then narrows its slots and leaves out the values.
        nChosen = i;
        if (Span(periods.begin()->first, periods.rbegin()->first, kinds[i]) <= g_nMaxSlots)
            break;
    }
    shown.eKind = kinds[nChosen];
    std::map<long long, CReportPagePeriod>& chosen = byKind[nChosen];
    if (nChosen != nFinest)
    {
        const std::map<long long, CReportPagePeriod>& finest = byKind[nFinest];
        const EReportPeriodKind eFinest = kinds[nFinest];
        // A part of a sentence: the page puts it after "Shown in weeks: " and adds the full stop.
        // The count is the whole span, gaps included, which is what was compared with the width.
        shown.strWhy = "the " + Num(Span(finest.begin()->first, finest.rbegin()->first, eFinest)) +
                       " " + KindName(eFinest, true) + " from " + finest.begin()->second.strLabel +
                       " to " + finest.rbegin()->second.strLabel + " would not fit the width";
    }
    // The ends are taken before anything is inserted, and the last one is already present, so the
    // loop can stop short of it. When only weeks are given, g_nMaxFilled allows about 38 years;
    // for months it is about 166.
    const long long nFrom = chosen.begin()->first, nTo = chosen.rbegin()->first;
    if (Span(nFrom, nTo, shown.eKind) <= g_nMaxFilled)
        for (long long n = nFrom; n < nTo; n += Step(shown.eKind))
            if (!chosen.count(n))
            {
                // The first access creates the period. Only its label and kind are set, as it has
                // no runs to count.
                chosen[n].strLabel = PeriodLabel(n, shown.eKind);
                chosen[n].eKind = shown.eKind;
            }
    for (const auto& item : chosen)
        shown.periods.push_back(item.second);
    return shown;
}

// The yield axis from the values shown: a little room around them, in round steps, within 0 to
// 100 %, so that a trend of 92 to 94 % is not drawn flat.
struct SAxis
{
    // YieldAxis makes dLow and dHigh multiples of dStep, so ticks counted up from dLow end on
    // dHigh, and keeps dHigh above dLow, which the chart divides by.
    double dLow = 0, dHigh = 100, dStep = 25;
    int nDecimals = 0;
};

SAxis YieldAxis(double dMin, double dMax)
{
    SAxis axis;
    // At least half a point of room on each side keeps the range from being zero when all values
    // are equal. Values of 92 to 94 get max(0.5, 0.3) = 0.5 and so 91.5 to 94.5; a steady 100 gets
    // 99.5 to 100.
    const double dPad = std::max(0.5, (dMax - dMin) * 0.15);
    double dLow = std::max(0.0, dMin - dPad), dHigh = std::min(100.0, dMax + dPad);
    static const double s_steps[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 25};
    axis.dStep = 25;
    // The first step that divides the range into at most 6 parts is taken. For 91.5 to 94.5 the
    // step 0.1 gives 30 parts, 0.2 gives 15 and 0.5 gives 6, so the labels go up by 0.5. Rounding
    // the ends outward below can add a part.
    for (double dStep : s_steps)
        if ((dHigh - dLow) / dStep <= 6)
        {
            axis.dStep = dStep;
            break;
        }
    // The ends move outward to multiples of the step, so no value falls outside. The 1e-9 absorbs
    // floating-point error: a quotient of 994.9999999999 that stands for 995 would otherwise go
    // down to 994 and add an empty step.
    dLow = std::floor(dLow / axis.dStep + 1e-9) * axis.dStep;
    dHigh = std::ceil(dHigh / axis.dStep - 1e-9) * axis.dStep;
    axis.dLow = std::max(0.0, dLow);
    axis.dHigh = std::min(100.0, dHigh);
    // Steps below 1 are 0.1, 0.2 and 0.5, which one decimal shows exactly; the others are whole
    // numbers.
    axis.nDecimals = axis.dStep < 1 ? 1 : 0;
    return axis;
}

std::string Coord(double d)
{
    return Fixed(d, 1);
}

// The first-pass and final yield of each period shown, as lines over an axis chosen from them,
// each value written at its point; a period without units is a hatched gap with its mark.
std::string YieldChart(const SShown& shown, std::string& strNote)
{
    const std::vector<CReportPagePeriod>& periods = shown.periods;
    // The limits start reversed, so the first period with units replaces both.
    double dMin = 100, dMax = 0;
    bool bAny = false;
    for (const CReportPagePeriod& period : periods)
        if (period.figures.nUnits > 0)
        {
            const double dFirst = Yield(period.figures.nFirstPassed, period.figures.nUnits);
            const double dFinal = Yield(period.figures.nFinalPassed, period.figures.nUnits);
            dMin = std::min({dMin, dFirst, dFinal});
            dMax = std::max({dMax, dFirst, dFinal});
            bAny = true;
        }
    // Without this return the axis would be built from the reversed start values. The caller
    // inserts the empty chart as it is and shows the note in its place.
    if (!bAny)
    {
        strNote = "No period has units, so there is no yield to draw.";
        return std::string();
    }
    const SAxis axis = YieldAxis(dMin, dMax);
    const int nHeight = g_nTop + g_nPlot + g_nBottom;
    // The cap of 120 keeps a few periods close together at the left instead of spreading them over
    // the page. 3 periods get 120 each, 10 get 116.2 and 32 get 36.3.
    const double dSlot = std::min(120.0, static_cast<double>(g_nChartWidth - g_nLeft - g_nRight) /
                                             static_cast<double>(periods.size()));
    const bool bValues = dSlot >= g_nLabelSlot;
    // SVG's y grows downwards, so dHigh lies at the top of the plot, 46, and dLow at its foot,
    // 276. On an axis of 91.5 to 94.5 a yield of 93 lies halfway, at 161.
    auto yOf = [&](double dYield)
    { return g_nTop + g_nPlot * (axis.dHigh - dYield) / (axis.dHigh - axis.dLow); };
    // The middle of the period's slot; with slots of 120 the first point is at 60 + 60 = 120.
    auto xOf = [&](size_t i) { return g_nLeft + dSlot * (static_cast<double>(i) + 0.5); };
    auto tick = [&](double d) { return Fixed(d, axis.nDecimals) + "%"; };

    const std::string strKind = KindName(shown.eKind, false);
    std::string strSvg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"yield-chart\" width=\"" +
        Num(g_nChartWidth) + "\" height=\"" + Num(nHeight) + "\" viewBox=\"0 0 " +
        Num(g_nChartWidth) + " " + Num(nHeight) +
        "\" role=\"img\" aria-label=\"First-pass and final yield per " + strKind +
        "\">\n<defs><pattern id=\"hatch\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
        "patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"#f4f4f4\"/>"
        "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"#aaa\" stroke-width=\"2\"/></pattern>"
        "</defs>\n";
    // The legend, above the plot.
    strSvg += "<g class=\"legend\"><line x1=\"" + Num(g_nLeft) + "\" x2=\"" + Num(g_nLeft + 24) +
              "\" y1=\"14\" y2=\"14\" class=\"fp-line\"/><circle cx=\"" + Num(g_nLeft + 12) +
              "\" cy=\"14\" r=\"3.5\" class=\"fp\"/><text x=\"" + Num(g_nLeft + 30) +
              "\" y=\"18\">first-pass yield (value below the point)</text><line x1=\"" +
              Num(g_nLeft + 290) + "\" x2=\"" + Num(g_nLeft + 314) +
              "\" y1=\"14\" y2=\"14\" class=\"final-line\"/><circle cx=\"" + Num(g_nLeft + 302) +
              "\" cy=\"14\" r=\"3\" class=\"final\"/><text x=\"" + Num(g_nLeft + 320) +
              "\" y=\"18\">final yield (value above the point)</text><rect x=\"" +
              Num(g_nLeft + 560) + "\" y=\"6\" width=\"12\" height=\"14\" fill=\"url(#hatch)\"/>" +
              "<text x=\"" + Num(g_nLeft + 578) + "\" y=\"18\">no units</text></g>\n";
    // The grid and the axis with its range.
    for (int nTick = 0;; ++nTick)
    {
        // Each tick is computed from the start rather than added to the one before, so errors do
        // not build up. The tolerance in the test below keeps the top tick when it comes out
        // slightly above dHigh.
        const double dTick = axis.dLow + nTick * axis.dStep;
        if (dTick > axis.dHigh + 1e-9)
            break;
        const std::string y = Coord(yOf(dTick));
        strSvg += "<line x1=\"" + Num(g_nLeft) + "\" x2=\"" + Num(g_nChartWidth - g_nRight) +
                  "\" y1=\"" + y + "\" y2=\"" + y + "\" class=\"grid\"/><text class=\"tick\" x=\"" +
                  Num(g_nLeft - 8) + "\" y=\"" + Coord(yOf(dTick) + 4) + "\" text-anchor=\"end\">" +
                  tick(dTick) + "</text>\n";
    }
    strSvg += "<line x1=\"" + Num(g_nLeft) + "\" x2=\"" + Num(g_nLeft) + "\" y1=\"" + Num(g_nTop) +
              "\" y2=\"" + Num(g_nTop + g_nPlot) + "\" class=\"axis\"/>\n";
    if (axis.dLow > 0)
    {
        // The axis is broken below its lowest value: it does not start at 0.
        const int yBreak = g_nTop + g_nPlot + 10;
        strSvg += "<path class=\"axis-break\" d=\"M" + Num(g_nLeft - 7) + " " + Num(yBreak + 3) +
                  " l4 -6 l6 8 l4 -6\"/><text class=\"axis-break-label\" x=\"" + Num(g_nLeft - 8) +
                  "\" y=\"" + Num(yBreak + 18) + "\" text-anchor=\"end\">not 0</text>\n";
        // Ends in a space because the sentence about narrow periods may follow it in the same
        // note.
        strNote += "The axis runs from " + tick(axis.dLow) + " to " + tick(axis.dHigh) +
                   "; it does not start at 0%. ";
    }

    // Gaps first, below the lines; then the lines, then the points and their values.
    std::string strFirstLine, strFinalLine, strPoints;
    // Writes the stretch of both lines gathered so far and starts a new one. The two strings are
    // filled together, so testing one is enough, and periods without units in a row write no empty
    // lines. A lone period between two gaps has a line of one point, which shows nothing; its
    // circles mark it.
    auto endLine = [&]()
    {
        if (!strFirstLine.empty())
            strSvg += "<polyline class=\"fp-line\" points=\"" + strFirstLine + "\"/>\n" +
                      "<polyline class=\"final-line\" points=\"" + strFinalLine + "\"/>\n";
        strFirstLine.clear();
        strFinalLine.clear();
    };
    // Slanted labels need about 14 units each. Slots of 36.3 give 1, a label at each period; 100
    // periods have slots of 11.62, and 14 / 11.62 rounds up to every second one. The inner max
    // limits the result to 14.
    const size_t nLabelEvery =
        static_cast<size_t>(std::max(1.0, std::ceil(14.0 / std::max(dSlot, 1.0))));
    for (size_t i = 0; i < periods.size(); ++i)
    {
        const CReportPagePeriod& period = periods[i];
        const CReportPageFigures& f = period.figures;
        const double x = xOf(i);
        // Done before the test for units, so a gap gets its label on the axis as well.
        if (i % nLabelEvery == 0)
        {
            const std::string yText = Num(g_nTop + g_nPlot + 16);
            strPoints += "<text class=\"x\" x=\"" + Coord(x + 4) + "\" y=\"" + yText +
                         "\" text-anchor=\"end\" transform=\"rotate(-40 " + Coord(x + 4) + " " +
                         yText + ")\">" + Esc(period.strLabel) + "</text>\n";
        }
        if (f.nUnits <= 0)
        {
            // Ends the lines here, so that they are not drawn across the gap as if there were a
            // yield between its neighbours.
            endLine();
            // 70 % of the slot, within 2 to 26: a slot of 120 gives 26, one of 11.62 gives about
            // 8.1, and the narrowest remain visible.
            const double dWidth = std::max(2.0, std::min(dSlot * 0.7, 26.0));
            strSvg += "<g class=\"no-units\"><rect x=\"" + Coord(x - dWidth / 2) + "\" y=\"" +
                      Num(g_nTop) + "\" width=\"" + Coord(dWidth) + "\" height=\"" + Num(g_nPlot) +
                      "\" fill=\"url(#hatch)\"><title>" + Esc(period.strLabel) +
                      ": no units</title></rect>";
            // In a narrower slot the upright text would run into the next one; the hatching and
            // its title remain.
            if (dSlot >= 14)
            {
                const std::string yText = Num(g_nTop + g_nPlot / 2);
                strSvg += "<text x=\"" + Coord(x + 4) + "\" y=\"" + yText +
                          "\" text-anchor=\"middle\" transform=\"rotate(-90 " + Coord(x + 4) + " " +
                          yText + ")\">no units</text>";
            }
            strSvg += "</g>\n";
            continue;
        }
        const double dFirst = Yield(f.nFirstPassed, f.nUnits);
        const double dFinal = Yield(f.nFinalPassed, f.nUnits);
        const std::string xs = Coord(x), yFirst = Coord(yOf(dFirst)), yFinal = Coord(yOf(dFinal));
        strFirstLine += (strFirstLine.empty() ? "" : " ") + xs + "," + yFirst;
        strFinalLine += (strFinalLine.empty() ? "" : " ") + xs + "," + yFinal;
        const std::string strFirst = Percent(f.nFirstPassed, f.nUnits);
        const std::string strFinal = Percent(f.nFinalPassed, f.nUnits);
        // The final circle is written first, so the smaller hollow one lies under the first-pass
        // circle where both yields are equal.
        strPoints += "<circle class=\"final\" cx=\"" + xs + "\" cy=\"" + yFinal +
                     "\" r=\"3\"><title>" + Esc(period.strLabel) + ": final yield " + strFinal +
                     "</title></circle>\n<circle class=\"fp\" cx=\"" + xs + "\" cy=\"" + yFirst +
                     "\" r=\"3.5\"><title>" + Esc(period.strLabel) + ": first-pass yield " +
                     strFirst + " of " + Num(f.nUnits) + " units</title></circle>\n";
        // The final value goes above its point and the first-pass value below, so the two stay
        // apart even when the yields are equal.
        if (bValues)
            strPoints += "<text class=\"v final\" x=\"" + xs + "\" y=\"" + Coord(yOf(dFinal) - 7) +
                         "\" text-anchor=\"middle\">" + strFinal +
                         "</text><text class=\"v fp\" x=\"" + xs + "\" y=\"" +
                         Coord(yOf(dFirst) + 16) + "\" text-anchor=\"middle\">" + strFirst +
                         "</text>\n";
    }
    // The loop closes a stretch only at a gap, so the last one is still open here.
    endLine();
    if (!bValues)
        strNote += "The values are in the table below: the chart's periods are too narrow for "
                   "them. ";
    return strSvg + strPoints + "</svg>\n";
}

// "+3 more lines (7 runs)"
std::string MoreText(long long nLines, long long nRuns)
{
    std::string str = "+" + Num(nLines) + " more " + (nLines == 1 ? "line" : "lines");
    if (nRuns > 0)
        str += " (" + Num(nRuns) + (nRuns == 1 ? " run)" : " runs)");
    return str;
}

// The failure lines as horizontal bars, unit failures and equipment errors in sections of their
// own, the equipment's bars hatched: told apart by heading, pattern and text, not colour alone.
std::string Pareto(const CReportPage& page)
{
    // The maximum covers both sections, so a bar's length means the same number of runs in each.
    // It starts at 1 to keep the division below valid when there are no counts.
    long long nMax = 1;
    for (const CReportPageFailure& line : page.pareto)
        nMax = std::max(nMax, line.nCount);
    std::string strHtml;
    for (const bool bEquipment : {false, true})
    {
        const char* pszClass = bEquipment ? "equipment" : "unit";
        // Starts with the runs of the lines that are not listed, and the loop adds the listed
        // ones, so the heading counts both. With 7 unlisted runs and lines of 10 and 5 it says 22.
        long long nRuns = bEquipment ? page.nEquipmentRunsMore : page.nUnitRunsMore;
        const long long nMore = bEquipment ? page.nEquipmentLinesMore : page.nUnitLinesMore;
        std::string strRows;
        for (const CReportPageFailure& line : page.pareto)
        {
            if (line.bEquipment != bEquipment)
                continue;
            nRuns += line.nCount;
            bool bCut = false;
            const std::string strText = Cut(line.strText, g_nLineCut, bCut);
            // The bar is measured against the longest line and the share against the line's own
            // nOf, so they differ. A count of 8 with a maximum of 20 and an nOf of 80 has a bar of
            // 40.0% and a share of 10.0%.
            strRows +=
                std::string("<tr class=\"line ") + pszClass + "\"><td class=\"what\">" +
                Esc(strText) + "</td><td class=\"barcell\"><span class=\"bar " + pszClass +
                "\" style=\"width:" +
                Fixed(100.0 * static_cast<double>(line.nCount) / static_cast<double>(nMax), 1) +
                "%\"></span></td><td class=\"n\">" + Num(line.nCount) + "</td><td class=\"n\">" +
                (line.nOf > 0 ? Percent(line.nCount, line.nOf) : "-") + "</td></tr>\n";
        }
        // This row counts as content, so a section whose lines are all unlisted still gets its
        // table rather than "None."
        if (nMore > 0)
            strRows += std::string("<tr class=\"more ") + pszClass + "\"><td colspan=\"4\">" +
                       MoreText(nMore, bEquipment ? page.nEquipmentRunsMore : page.nUnitRunsMore) +
                       "</td></tr>\n";
        strHtml += std::string("<h3>") +
                   (bEquipment ? "Equipment errors (hatched)" : "Unit failures (solid)") + ": " +
                   Num(nRuns) + (nRuns == 1 ? " run" : " runs") + "</h3>\n";
        if (strRows.empty())
        {
            strHtml += "<p class=\"none\">None.</p>\n";
            continue;
        }
        strHtml += std::string("<table class=\"pareto ") + pszClass + "\" id=\"pareto-" + pszClass +
                   "\">\n<colgroup><col class=\"what\"><col class=\"barcell\"><col class=\"n\">"
                   "<col class=\"n\"></colgroup>\n<tr><th>closing line</th><th></th>"
                   "<th class=\"n\">runs</th><th class=\"n\">share</th></tr>\n" +
                   strRows + "</table>\n";
    }
    return strHtml;
}

// The figure columns of the tables, named and ordered as in the report's text and CSV.
const char* const g_pszFigureColumns[] = {"units",      "runs",        "passed",      "failed",
                                          "equipment",  "interrupted", "unfinished",  "first-pass",
                                          "final-pass", "retests",     "never-passed"};

// The cells must stay in the order and number of g_pszFigureColumns, which heads them through
// FigureHeads: seven counts, two yields and two more counts. A new figure needs a change in both
// places.
std::string FigureCells(const CReportPageFigures& f)
{
    std::string strCells;
    // The text goes into the cell unescaped, so only numbers and fixed words may be passed.
    auto cell = [&](const std::string& str, const char* pszClass = "n")
    { strCells += std::string("<td class=\"") + pszClass + "\">" + str + "</td>"; };
    for (long long n :
         {f.nUnits, f.nRuns, f.nPassed, f.nFailed, f.nEquipment, f.nInterrupted, f.nUnfinished})
        cell(Num(n));
    // Words instead of a number, because a period without units has no yield, and 0.0% would read
    // as one where everything failed.
    if (f.nUnits > 0)
    {
        cell(Percent(f.nFirstPassed, f.nUnits));
        cell(Percent(f.nFinalPassed, f.nUnits));
    }
    else
    {
        cell("no units", "n no-units");
        cell("no units", "n no-units");
    }
    cell(Num(f.nRetests));
    cell(Num(f.nNeverPassed));
    return strCells;
}

std::string FigureHeads()
{
    std::string str;
    for (const char* psz : g_pszFigureColumns)
        str += std::string("<th class=\"n\">") + psz + "</th>";
    return str;
}

std::string Ms(long long n)
{
    // A negative value means that there is no quantile, as Add leaves it for summed periods.
    return n < 0 ? std::string("-") : Num(n);
}

std::string PeriodTable(const SShown& shown, const CReportPageFigures& totals)
{
    std::string strHtml = std::string("<table id=\"periods\">\n<tr><th>") +
                          KindName(shown.eKind, false) + "</th>" + FigureHeads() + "</tr>\n";
    for (const CReportPagePeriod& period : shown.periods)
        strHtml += std::string("<tr") + (period.figures.nUnits > 0 ? "" : " class=\"gap\"") +
                   "><td>" + Esc(period.strLabel) + "</td>" + FigureCells(period.figures) +
                   "</tr>\n";
    // The total is the page's own figures, not a sum of the rows above.
    return strHtml + "<tr class=\"total\"><th>total</th>" + FigureCells(totals) +
           "</tr>\n</table>\n";
}

std::string GroupTable(const CReportPage& page)
{
    std::string strHtml = "<table id=\"groups\">\n<tr>";
    for (const std::string& strColumn : page.groupColumns)
        strHtml += "<th>" + Esc(strColumn) + "</th>";
    strHtml += FigureHeads() +
               "<th class=\"n\">median_ms</th><th class=\"n\">p95_ms</th><th>failures</th></tr>\n";
    for (const CReportPageGroup& group : page.groups)
    {
        strHtml += "<tr>";
        // Exactly one cell is written for each column, empty where the group has fewer keys, so
        // the figures stay under their headings.
        for (size_t i = 0; i < page.groupColumns.size(); ++i)
            strHtml += "<td class=\"name\">" +
                       (i < group.keys.size() ? CutName(group.keys[i], g_nNameCut) : "") + "</td>";
        std::string strFailures;
        for (const auto& line : group.failures)
            strFailures += (strFailures.empty() ? "" : ", ") + CutName(line.first, g_nNameCut) +
                           " (" + Num(line.second) + ")";
        // Completes a list such as "a (3), b (1), +2 more"; with no listed lines it is "+2 more"
        // alone.
        if (group.nFailuresMore > 0)
            strFailures += (strFailures.empty() ? "+" : ", +") + Num(group.nFailuresMore) + " more";
        strHtml += FigureCells(group.figures) + "<td class=\"n\">" + Ms(group.figures.nMedianMs) +
                   "</td><td class=\"n\">" + Ms(group.figures.nP95Ms) +
                   "</td><td class=\"failures\">" + strFailures + "</td></tr>\n";
    }
    // The total, its failure lines in the pareto above.
    strHtml += "<tr class=\"total\">";
    // The word takes the first group column and the others stay empty, which keeps the totals
    // under the figure headings.
    for (size_t i = 0; i < page.groupColumns.size(); ++i)
        strHtml += i == 0 ? "<th>total</th>" : "<td></td>";
    return strHtml + FigureCells(page.totals) + "<td class=\"n\">" + Ms(page.totals.nMedianMs) +
           "</td><td class=\"n\">" + Ms(page.totals.nP95Ms) + "</td><td></td></tr>\n</table>\n";
}

// The headline: the selection's figures, large.
std::string Tiles(const CReportPageFigures& f)
{
    std::string strHtml = "<div id=\"totals\" class=\"tiles\">\n";
    // The value is inserted unescaped, which suits the numbers and fixed words passed below.
    auto tile = [&](const char* pszName, const std::string& strValue) {
        strHtml +=
            std::string("<div class=\"tile\"><b>") + strValue + "</b>" + pszName + "</div>\n";
    };
    tile("units", Num(f.nUnits));
    tile("first-pass yield", f.nUnits > 0 ? Percent(f.nFirstPassed, f.nUnits) : "no units");
    tile("final yield", f.nUnits > 0 ? Percent(f.nFinalPassed, f.nUnits) : "no units");
    tile("never passed", Num(f.nNeverPassed));
    tile("runs", Num(f.nRuns));
    tile("unit failures", Num(f.nFailed));
    tile("equipment errors", Num(f.nEquipment));
    tile("interrupted", Num(f.nInterrupted));
    tile("unfinished", Num(f.nUnfinished));
    tile("retests", Num(f.nRetests));
    return strHtml + "</div>\n";
}

std::string UtcTime(long long nMs)
{
    // Integer division rounds towards zero, so negative values are shifted first to round down,
    // here and for the day. -1 ms becomes second -1, then day -1 and 86399 seconds of that day:
    // 23:59:59 on the day before day 0.
    const long long nSeconds = (nMs >= 0 ? nMs : nMs - 999) / 1000;
    const long long nDay = (nSeconds >= 0 ? nSeconds : nSeconds - 86399) / 86400;
    const long long nOfDay = nSeconds - nDay * 86400;
    long long y = 0, m = 0, d = 0;
    CivilFromDays(nDay, y, m, d);
    char sz[160];
    std::snprintf(sz, sizeof sz, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld UTC", y, m, d,
                  nOfDay / 3600, nOfDay / 60 % 60, nOfDay % 60);
    return sz;
}

// The selectors must match the class names and ids written by the functions above. In the pareto
// the fixed layout gives the text 42% and the two numbers 8% each, which leaves 42% for the bars;
// their min-width keeps a very small count visible.
const char g_szStyle[] =
    "*{box-sizing:border-box}\n"
    "body{font:14px/1.4 sans-serif;margin:16px;color:#222;background:#fff;"
    "overflow-wrap:anywhere}\n"
    "h1{font-size:21px;margin:0 0 2px}\nh2{font-size:17px;margin:20px 0 4px}\n"
    "h3{font-size:15px;margin:10px 0 2px}\np{margin:2px 0 6px}\n"
    ".note,.made{color:#555}\n"
    ".tiles{display:flex;flex-wrap:wrap;gap:6px;margin:8px 0}\n"
    ".tile{border:1px solid #ccc;border-radius:4px;padding:3px 10px;min-width:104px;color:#555}\n"
    ".tile b{display:block;font-size:20px;color:#222}\n"
    "svg{display:block;max-width:100%;height:auto}\n"
    "svg text{font-size:11px;fill:#333}\nsvg .v{font-size:10.5px}\nsvg "
    ".v.fp{font-weight:bold;fill:#1f4f8f}\n"
    "svg .v.final{fill:#555}\nsvg .grid{stroke:#e2e2e2}\nsvg .axis{stroke:#888}\n"
    "svg .axis-break{fill:none;stroke:#c00;stroke-width:2}\nsvg .axis-break-label{fill:#c00}\n"
    "svg .fp-line{fill:none;stroke:#1f5fa8;stroke-width:2}\n"
    "svg .final-line{fill:none;stroke:#888;stroke-width:1.5;stroke-dasharray:5 3}\n"
    "svg circle.fp{fill:#1f5fa8}\nsvg circle.final{fill:#fff;stroke:#666;stroke-width:1.5}\n"
    "table{border-collapse:collapse;margin:6px 0;max-width:100%}\n"
    "th,td{border:1px solid #bbb;padding:2px 6px;text-align:left;vertical-align:top;"
    "overflow-wrap:anywhere}\n"
    "th{background:#f2f2f2}\n.n{text-align:right;white-space:nowrap}\nth.n{white-space:normal}\n"
    "tr.gap td{color:#777;background:repeating-linear-gradient(45deg,#fff 0 4px,#f3f3f3 4px 8px)}\n"
    "tr.total th,tr.total td{font-weight:bold;border-top:2px solid #666}\n"
    "td.no-units{font-style:italic}\n.cut{border-bottom:1px dotted #888}\n"
    "table.pareto{width:100%;table-layout:fixed}\ntable.pareto col.what{width:42%}\n"
    "table.pareto col.n{width:8%}\ntable.pareto td{border:none;border-bottom:1px solid #eee}\n"
    ".bar{display:block;height:14px;margin-top:2px;min-width:2px}\n"
    ".bar.unit{background:#1f5fa8}\n"
    ".bar.equipment{border:1px solid #a05a00;"
    "background:repeating-linear-gradient(45deg,#f0b060 0 3px,#fff 3px 6px)}\n"
    "tr.more td{color:#555;font-style:italic}\n"
    "#sources{margin:2px 0;padding-left:20px;overflow-wrap:anywhere}\n";
} // namespace

std::string ReportHtmlPage(const CReportPage& page)
{
    // The periods are chosen once and used for the chart, the headings and the table, so that all
    // of them show the same kind and the same gaps.
    const SShown shown = ShownPeriods(page.periods);
    std::string strNote;
    // Built ahead of the markup because the call also fills strNote, which is placed above the
    // chart.
    const std::string strChart = YieldChart(shown, strNote);
    const std::string strKinds = KindName(shown.eKind, true);
    std::string strHtml = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                          "<meta name=\"viewport\" content=\"width=device-width\">\n<title>" +
                          Esc(page.strTitle) + "</title>\n<style>\n" + g_szStyle +
                          "</style>\n</head>\n<body>\n<h1>" + Esc(page.strTitle) + "</h1>\n";
    if (!page.strSelection.empty())
        strHtml += "<p id=\"selection\">" + Esc(page.strSelection) + "</p>\n";
    strHtml += "<p class=\"made\">" + Esc(page.strSummary) + (page.strSummary.empty() ? "" : ". ") +
               "Made <span id=\"made\">" + UtcTime(page.nGeneratedMs) + "</span>.</p>\n" +
               Tiles(page.totals);
    for (const CReportPageWarning& warning : page.warnings)
        strHtml += "<section id=\"" + Esc(warning.strId) + "\">\n<h2>" + Esc(warning.strTitle) +
                   "</h2>\n<p>" + Esc(warning.strText) + "</p>\n</section>\n";
    strHtml += "<h2 id=\"trend\">Yield per " + std::string(KindName(shown.eKind, false)) +
               "</h2>\n<p class=\"note\" id=\"periods-note\">";
    if (shown.periods.empty())
        strHtml += "No runs in the selection.";
    else
        strHtml += "Shown in " + strKinds +
                   (shown.strWhy.empty() ? std::string(".") : ": " + Esc(shown.strWhy) + ".") +
                   " Each unit counts in the " + KindName(shown.eKind, false) +
                   " of its first run.";
    strHtml += "</p>\n";
    // Inserted unescaped: YieldChart makes the note from fixed sentences and axis numbers, with no
    // text of the record in it.
    if (!strNote.empty())
        strHtml += "<p class=\"note\" id=\"axis-note\">" + strNote + "</p>\n";
    strHtml += strChart;
    strHtml += "<h2 id=\"failures\">Failures</h2>\n<p class=\"note\">The closing lines of the runs "
               "that failed, the most frequent first; the share is of the runs of its kind.</p>\n" +
               Pareto(page);
    strHtml += "<h2>Per " + std::string(KindName(shown.eKind, false)) + "</h2>\n" +
               PeriodTable(shown, page.totals);
    // Without groups the whole section is left out, heading included.
    if (!page.groups.empty())
    {
        std::string strBy;
        for (const std::string& strColumn : page.groupColumns)
            strBy += (strBy.empty() ? "" : ", ") + Esc(strColumn);
        strHtml += "<h2>Per " + strBy + "</h2>\n" + GroupTable(page);
    }
    strHtml += "<h2>Sources</h2>\n<ul id=\"sources\">\n";
    for (const std::string& strSource : page.sources)
        strHtml += "<li>" + Esc(strSource) + "</li>\n";
    // The same moment as under the title, from the same value; only the first one carries the id,
    // which must be unique in the page.
    return strHtml + "</ul>\n<p class=\"made\">Made " + UtcTime(page.nGeneratedMs) +
           " by chipwright-cli report.</p>\n</body>\n</html>\n";
}
