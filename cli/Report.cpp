// chipwright-cli report: the line's yield from the run records of one or several folders, as
// text, JSON, CSV and a page.
#include "cli/Report.h"
#include "cli/Command.h"
#include "cli/Json.h"
#include "cli/ReportPage.h"
#include "cli/Store.h"
#include "cli/TimeZone.h"

#include "platform/Utf8.h"
#include "record/RunRecord.h"
#include "table/RecordSettings.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <set>

namespace
{
// Turns a CReport into a text report, JSON lines, CSV and an HTML page. CliReport reads the
// options into CReportOptions, opens the record store, has BuildReport fill the report and hands
// it to the writers, which only read it. Text and CSV share TableHeader and TableRows, and text
// and page share Warnings; the pfnName passed in decides whether names are escaped and cut or left
// as they are. Lists are cut to different lengths for the different outputs, with a count of what
// was left out.
std::string Percent(long long nPart, long long nAll)
{
    // Nothing to divide by gives "-" instead of a figure; otherwise Percent(1, 3) is "33.3%".
    if (nAll <= 0)
        return "-";
    char sz[16];
    std::snprintf(sz, sizeof sz, "%.1f%%",
                  100.0 * static_cast<double>(nPart) / static_cast<double>(nAll));
    return sz;
}

// The formula guard's apostrophe is the record's, not the name's.
std::string Unguarded(const std::string& str)
{
    return RecordUnguarded(str);
}

// The most frequent failure lines first, then by their text; nLeft gets the lines left out.
std::vector<std::pair<std::string, long long>>
TopFailures(const std::map<std::string, long long>& failures, size_t nMost, long long& nLeft)
{
    // The map is ordered by text, so its pairs are copied to a vector that can be sorted by count.
    // {A: 2, B: 5, C: 2} with nMost 2 gives B, A and nLeft 1: nLeft counts texts, not their runs.
    std::vector<std::pair<std::string, long long>> lines(failures.begin(), failures.end());
    // The keys of a map differ, so the text settles every tie and equal input gives equal order.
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
    // Continuation bytes have the form 10xxxxxx and add 0, so the two bytes of an accented letter
    // such as U+00E9 count as one.
    for (char c : str)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Names in the text tables: escaped, and at most this many code points, cut with a mark.
const size_t g_nCellWidth = 40;
// Lists in the text: the first so many; in the page, and kept at all (CLowestTexts).
const size_t g_nTextList = 10;
const size_t g_nHtmlList = 100;
// The pareto's bars of each kind on the page.
const size_t g_nPageBars = 10;
// The pareto's lines in JSON.
const size_t g_nJsonList = 100;

std::string Cut(const std::string& str, size_t nMax)
{
    // nMax must be at least 1: the mark takes one place, so a longer text keeps its first nMax - 1
    // code points and ends up nMax wide.
    if (Width(str) <= nMax)
        return str;
    size_t nPos = 0;
    // "abcd" cut to 3 stops at c, where the third code point begins, and gives "ab" and the mark.
    // nPoints moves on at leading bytes only, so the cut does not fall inside a UTF-8 sequence.
    for (size_t nPoints = 0; nPos < str.size(); ++nPos)
        if ((static_cast<unsigned char>(str[nPos]) & 0xC0) != 0x80 && nPoints++ == nMax - 1)
            break;
    return str.substr(0, nPos) + "\xE2\x80\xA6"; // …
}

std::string TextCell(const std::string& str)
{
    // Escaping comes first, so that the cut measures the text as it is printed.
    return Cut(TerminalSafe(str), g_nCellWidth);
}

// A path, run id or serial in a warning line: longer than a cell, cut still.
std::string TextItem(const std::string& str)
{
    return Cut(TerminalSafe(str), 5 * g_nCellWidth);
}

// Closing lines of the failed runs, the most frequent first, with how many more there are.
std::string FailuresText(const std::map<std::string, long long>& failures, size_t nMost,
                         std::string (*pfnName)(const std::string&))
{
    long long nLeft = 0;
    std::string strText;
    for (const auto& line : TopFailures(failures, nMost, nLeft))
        strText += (strText.empty() ? "" : ", ") + pfnName(line.first) + " (" +
                   std::to_string(line.second) + ")";
    if (nLeft)
        strText += ", " + More(nLeft);
    return strText;
}

// The pfnName for output that wants names whole: CSV cells are quoted later by CRunRecord::Field,
// and the page's model takes them unchanged.
std::string AsIs(const std::string& str)
{
    return str;
}

// The columns of the figures, after the grouping's.
const char* const g_pszFigureColumns[] = {
    "units",      "runs",       "passed",  "failed",       "equipment", "interrupted", "unfinished",
    "first-pass", "final-pass", "retests", "never-passed", "median_ms", "p95_ms",      "failures"};
// Counted from the array, so a new name widens the header by itself. FigureCells then needs a cell
// at the same place, or the figures shift under the wrong names and PrintText reads past the end
// of a row.
const size_t g_nFigureColumns = sizeof g_pszFigureColumns / sizeof g_pszFigureColumns[0];

std::vector<std::string> TableHeader(const CReport& report)
{
    std::vector<std::string> header;
    // The grouping fields come first and PrintText counts on it: it takes the columns from
    // fields.size() on as figures.
    for (EReportField eField : report.fields)
        header.push_back(ReportFieldName(eField));
    header.insert(header.end(), g_pszFigureColumns, g_pszFigureColumns + g_nFigureColumns);
    return header;
}

// The figures' cells; pszNone for a figure without a value (a yield of no units).
std::vector<std::string> FigureCells(const CReportFigures& figures,
                                     std::string (*pfnName)(const std::string&),
                                     const char* pszNone)
{
    // Both yields are shares of units, not of runs: nFirstPassed 8 with nUnits 10 gives 80.0%,
    // whatever nRuns is.
    auto percent = [&](long long nPart)
    { return figures.nUnits > 0 ? Percent(nPart, figures.nUnits) : std::string(pszNone); };
    // A negative quantile stands for no durations, so 0 ms still prints as a figure.
    auto ms = [&](long long nMs) { return nMs < 0 ? std::string(pszNone) : std::to_string(nMs); };
    // The order is that of g_pszFigureColumns. The failures stay last because PrintText treats the
    // last column as text of any length.
    return {std::to_string(figures.nUnits),        std::to_string(figures.nRuns),
            std::to_string(figures.nPassed),       std::to_string(figures.nFailed),
            std::to_string(figures.nEquipment),    std::to_string(figures.nInterrupted),
            std::to_string(figures.nUnfinished),   percent(figures.nFirstPassed),
            percent(figures.nFinalPassed),         std::to_string(figures.nRetests),
            std::to_string(figures.NeverPassed()), ms(figures.durations.Quantile(0.5)),
            ms(figures.durations.Quantile(0.95)),  FailuresText(figures.failures, 3, pfnName)};
}

// Each group's row, then the total's ("total" in the first column).
std::vector<std::vector<std::string>>
TableRows(const CReport& report, std::string (*pfnName)(const std::string&), const char* pszNone)
{
    std::vector<std::vector<std::string>> rows;
    for (const CReportGroup& group : report.groups)
    {
        std::vector<std::string> row;
        // values runs parallel to report.fields, a value for each field, which puts the cell under
        // its header.
        for (size_t i = 0; i < group.values.size(); ++i)
            row.push_back(pfnName(group.values[i]));
        const std::vector<std::string> cells = FigureCells(group.figures, pfnName, pszNone);
        row.insert(row.end(), cells.begin(), cells.end());
        rows.push_back(std::move(row));
    }
    // Blank cells for the grouping columns keep the total's figures under those of the groups.
    // Without a grouping field there is no cell for the word "total", and the row holds figures
    // only.
    std::vector<std::string> total(report.fields.size());
    if (!total.empty())
        total[0] = "total";
    const std::vector<std::string> cells = FigureCells(report.total, pfnName, pszNone);
    total.insert(total.end(), cells.begin(), cells.end());
    rows.push_back(std::move(total));
    return rows;
}

// "N rows unreadable: 2 of neither 19 nor 27 fields, 1 over 64 KiB".
std::string UnreadableText(const CReport& report)
{
    std::string strText = std::to_string(report.nUnreadable) + " rows unreadable:";
    // A blank follows the colon, and a comma separates the reasons from the second one on; reasons
    // with a count of 0 are passed over.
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
    // items may hold only the part that was kept, so the remainder is reckoned from nAll. With
    // nAll 250, 100 items and nMost 10, ten are listed and "+240 more" follows.
    size_t nShown = 0;
    for (const auto& item : items)
    {
        if (nShown == nMost)
            break;
        strText += (nShown++ ? ", " : "") + fnItem(item);
    }
    // If no item was shown the count stands alone, without a comma before it.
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
// Makes a line for each kind of trouble whose count is not 0, in a fixed order. nMost caps the
// list inside a line, not the number of lines. pfnName prepares paths, run ids and serials for the
// output: TextItem for the terminal, AsIs for the page.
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
                                             // The guard's apostrophe comes off before pfnName, so
                                             // that it neither shows nor takes a place in a cut
                                             // serial.
                                             return pfnName(Unguarded(item.first)) + " (" +
                                                    std::to_string(item.second) + ")";
                                         })});
    return warnings;
}

// The first line of the text report: what was read, then the counts that are not 0, then the
// limits and the time zone. PageOf builds a shorter one of its own, because the page gives the
// limits in Selection; a new count has to be added in both places.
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
    // What was asked, as given.
    if (!report.strFrom.empty())
        strText += ", from " + TerminalSafe(report.strFrom);
    // With both limits the text reads ", from A to B"; with no start it needs a comma of its own,
    // ", to B".
    if (!report.strTo.empty())
        strText +=
            std::string(report.strFrom.empty() ? ", " : " ") + "to " + TerminalSafe(report.strTo);
    // UTC goes unsaid, and an empty name counts as UTC.
    if (report.strTimeZone != "UTC" && !report.strTimeZone.empty())
        strText += ", days in " + TerminalSafe(report.strTimeZone);
    return strText;
}

// The failure lines of a kind: "unit failures: 7 runs", then each line with its count, share and
// the share of the lines so far, at most nMost of them and how many more.
void PrintPareto(FILE* pOut, const char* pszTitle, const std::vector<CReportLine>& lines,
                 long long nAll, size_t nMost)
{
    // The blank line above the title is printed with it, so a kind without failures leaves no gap.
    if (lines.empty())
        return;
    std::fprintf(pOut, "\n%s: %s\n", pszTitle, Counted(nAll, "run", "runs").c_str());
    // Only the lines to be printed are measured, and after TextCell, so a long line beyond nMost
    // does not widen the block.
    size_t nWidth = 0, nCountWidth = 0;
    for (size_t i = 0; i < lines.size() && i < nMost; ++i)
    {
        nWidth = std::max(nWidth, Width(TextCell(lines[i].strLine)));
        nCountWidth = std::max(nCountWidth, std::to_string(lines[i].nCount).size());
    }
    long long nSoFar = 0;
    for (size_t i = 0; i < lines.size() && i < nMost; ++i)
    {
        // With nAll 10, counts of 5 and 3 print as 50.0% and 30.0%, and their running shares as
        // 50.0% and 80.0%.
        nSoFar += lines[i].nCount;
        const std::string strLine = TextCell(lines[i].strLine);
        const std::string strCount = std::to_string(lines[i].nCount);
        std::fprintf(pOut, "  %s%s  %s%s  %6s  %6s\n", strLine.c_str(),
                     std::string(nWidth - Width(strLine), ' ').c_str(),
                     std::string(nCountWidth - strCount.size(), ' ').c_str(), strCount.c_str(),
                     Percent(lines[i].nCount, nAll).c_str(), Percent(nSoFar, nAll).c_str());
    }
    // More gets the number of lines, nLeft the runs behind them: counts of 5, 3, 2 and 1 with
    // nMost 2 leave 2 lines and 3 runs.
    if (lines.size() > nMost)
    {
        long long nLeft = 0;
        for (size_t i = nMost; i < lines.size(); ++i)
            nLeft += lines[i].nCount;
        std::fprintf(pOut, "  %s (%s)\n",
                     More(static_cast<long long>(lines.size() - nMost)).c_str(),
                     Counted(nLeft, "run", "runs").c_str());
    }
}

// Prints the summary, the warnings, the table and the two paretos. The table takes two passes,
// because a column's width is known only after all its cells have been measured.
void PrintText(const CReport& report, FILE* pOut)
{
    std::fprintf(pOut, "%s\n", Summary(report).c_str());
    for (const SWarning& warning : Warnings(report, g_nTextList, TextItem))
        std::fprintf(pOut, "warning: %s\n", warning.strLine.c_str());
    std::fprintf(pOut, "\n");
    const std::vector<std::string> header = TableHeader(report);
    const std::vector<std::vector<std::string>> rows = TableRows(report, TextCell, "-");
    const size_t nColumns = header.size(), nFields = report.fields.size();
    std::vector<size_t> widths(nColumns);
    for (size_t i = 0; i < nColumns; ++i)
        widths[i] = Width(header[i]);
    for (const auto& row : rows)
        for (size_t i = 0; i < nColumns; ++i)
            widths[i] = std::max(widths[i], Width(row[i]));
    // Pads by code points, as Width counts them; printf's own field width counts bytes and would
    // misplace names outside ASCII.
    auto printRow = [&](const std::vector<std::string>& row)
    {
        std::string strLine;
        for (size_t i = 0; i < nColumns; ++i)
        {
            // Numbers to the right, names to the left.
            const bool bRight = i >= nFields && i + 1 < nColumns;
            // widths holds the largest Width of the column, header included, so this subtraction
            // cannot go below zero.
            const std::string strPad(widths[i] - Width(row[i]), ' ');
            if (i)
                strLine += "  ";
            // The last column gets no padding, since its text ends the line.
            strLine += bRight ? strPad + row[i] : row[i] + (i + 1 < nColumns ? strPad : "");
        }
        // No blanks after an empty last cell.
        strLine.erase(strLine.find_last_not_of(' ') + 1);
        std::fprintf(pOut, "%s\n", strLine.c_str());
    };
    printRow(header);
    for (const auto& row : rows)
        printRow(row);
    // Each kind is measured against its own total, so equipment errors do not lower the shares of
    // the unit failures.
    PrintPareto(pOut, "unit failures", report.pareto.unitLines, report.pareto.nUnitFailures,
                g_nTextList);
    PrintPareto(pOut, "equipment errors", report.pareto.equipmentLines,
                report.pareto.nEquipmentErrors, g_nTextList);
}

// A share in per cent as a JSON number, one decimal.
std::string Share(long long nPart, long long nAll)
{
    // No per cent sign and no quotes, because the callers add this through AddRaw. With nothing to
    // divide by it gives 0.0, where Percent's "-" would not be a JSON number.
    char sz[64];
    std::snprintf(sz, sizeof sz, "%.1f",
                  nAll > 0 ? 100.0 * static_cast<double>(nPart) / static_cast<double>(nAll) : 0.0);
    return sz;
}

// A JSON list of the texts kept, and "<key>_more": how many are not in it.
template <typename TFn>
void AddJsonList(CJsonLine& json, const char* pszKey, const std::map<std::string, long long>& items,
                 long long nAll, TFn fnItem)
{
    // items is the part kept and nAll the full count: 100 kept of 250 gives 150 under
    // "<key>_more". fnItem must return finished JSON, since AddRaw takes the list as it stands.
    std::string strList = "[";
    for (const auto& item : items)
        strList += (strList.size() > 1 ? "," : "") + fnItem(item);
    json.AddRaw(pszKey, strList + "]")
        .Add((std::string(pszKey) + "_more").c_str(), nAll - static_cast<long long>(items.size()));
}

// The most frequent lines, at most nMost, as {"outcome","count"}, and "<key>_more".
void AddJsonLines(CJsonLine& json, const char* pszKey,
                  const std::map<std::string, long long>& lines, size_t nMost)
{
    // The lines are ranked by count here, while AddJsonList keeps the map's order. nLeft is set by
    // TopFailures and counts lines, not runs.
    long long nLeft = 0;
    std::string strList = "[";
    for (const auto& line : TopFailures(lines, nMost, nLeft))
        strList += std::string(strList.size() > 1 ? "," : "") +
                   CJsonLine().Add("outcome", line.first).Add("count", line.second).Text();
    json.AddRaw(pszKey, strList + "]").Add((std::string(pszKey) + "_more").c_str(), nLeft);
}

// The figures; runs and unfinished left to a line that gave them already (the total).
void AddJsonFigures(CJsonLine& json, const CReportFigures& figures, bool bRuns = true)
{
    json.Add("units", figures.nUnits);
    if (bRuns)
        json.Add("runs", figures.nRuns);
    json.Add("passed", figures.nPassed)
        .Add("failed", figures.nFailed)
        .Add("equipment", figures.nEquipment)
        .Add("interrupted", figures.nInterrupted);
    if (bRuns)
        json.Add("unfinished", figures.nUnfinished);
    json.Add("first_pass", figures.nFirstPassed)
        .Add("final_pass", figures.nFinalPassed)
        .Add("retests", figures.nRetests)
        .Add("never_passed", figures.NeverPassed())
        .Add("untried", figures.nUntried);
    // One test serves both figures: they come from the same durations, so if the median is missing
    // p95 is too. null leaves 0 free for a real duration.
    const long long nMedian = figures.durations.Quantile(0.5);
    if (nMedian < 0)
        json.AddNull("median_ms").AddNull("p95_ms");
    else
        json.Add("median_ms", nMedian).Add("p95_ms", figures.durations.Quantile(0.95));
}

// Writes an object a line, told apart by "kind": groups, days, weeks, months, the two paretos,
// then those of unreadable, skipped, conflicts and repeat_serials that have a count, and the total
// last. The paretos are written even when empty, and the total gives the four counts even when
// they are 0, so a reader need not infer them from a missing line.
void PrintJson(const CReport& report, FILE* pOut)
{
    for (const CReportGroup& group : report.groups)
    {
        CJsonLine json;
        json.Add("kind", "group");
        // The field's name becomes a key beside fixed ones such as "kind" and "units", so a new
        // field must not bear one of those names.
        for (size_t i = 0; i < report.fields.size(); ++i)
            json.Add(ReportFieldName(report.fields[i]), group.values[i]);
        AddJsonFigures(json, group.figures);
        AddJsonLines(json, "failures", group.figures.failures, 5);
        AddJsonLines(json, "equipment_errors", group.figures.equipmentErrors, 5);
        std::fprintf(pOut, "%s\n", json.Text().c_str());
    }
    // The first member serves twice, as the value of "kind" and as the key that holds the period:
    // a day's line has "kind":"day" and then "day".
    const std::pair<const char*, const std::vector<CReportPeriod>*> periods[] = {
        {"day", &report.days}, {"week", &report.weeks}, {"month", &report.months}};
    for (const auto& kind : periods)
        for (const CReportPeriod& period : *kind.second)
        {
            CJsonLine json;
            json.Add("kind", kind.first).Add(kind.first, period.strPeriod);
            AddJsonFigures(json, period.figures);
            std::fprintf(pOut, "%s\n", json.Text().c_str());
        }
    const std::pair<const char*, std::pair<const std::vector<CReportLine>*, long long>> paretos[] =
        {{"unit", {&report.pareto.unitLines, report.pareto.nUnitFailures}},
         {"equipment", {&report.pareto.equipmentLines, report.pareto.nEquipmentErrors}}};
    for (const auto& pareto : paretos)
    {
        const std::vector<CReportLine>& lines = *pareto.second.first;
        const long long nAll = pareto.second.second;
        std::string strList = "[";
        // The list stops at g_nJsonList lines while nAll stays the full count, so the shares of a
        // cut list add up to less than 100.
        for (size_t i = 0; i < lines.size() && i < g_nJsonList; ++i)
            strList += std::string(strList.size() > 1 ? "," : "") +
                       CJsonLine()
                           .Add("outcome", lines[i].strLine)
                           .Add("count", lines[i].nCount)
                           .AddRaw("share_pct", Share(lines[i].nCount, nAll))
                           .Text();
        CJsonLine json;
        json.Add("kind", "pareto")
            .Add("class", pareto.first)
            .Add("runs", nAll)
            .AddRaw("lines", strList + "]")
            .Add("lines_more", lines.size() > g_nJsonList
                                   ? static_cast<long long>(lines.size() - g_nJsonList)
                                   : 0LL);
        std::fprintf(pOut, "%s\n", json.Text().c_str());
    }
    if (report.nUnreadable)
    {
        CJsonLine json;
        json.Add("kind", "unreadable").Add("rows", report.nUnreadable);
        // Indexed like report.unreadable, so the order must be that of ERecordUnreadable. A reason
        // added there needs its key here too, or the array ends in a null pointer.
        static const char* const s_pszKeys[UNREADABLE_REASONS] = {
            "row_too_long", "field_too_long", "fields", "time_utc", "run_id", "result"};
        for (int i = 0; i < UNREADABLE_REASONS; ++i)
            json.Add(s_pszKeys[i], report.unreadable[i]);
        std::fprintf(pOut, "%s\n", json.Text().c_str());
    }
    if (report.nSkipped)
    {
        std::string strList = "[";
        // report.skipped can hold fewer files than nSkipped counts; "files_more" gives the
        // difference.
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
        // Only the run ids are listed; the number stored with each is not written.
        AddJsonList(json, "run_ids", report.conflicts.Items(), report.nConflicts,
                    [](const std::pair<const std::string, long long>& item)
                    { return CJsonLine::Quote(item.first); });
        std::fprintf(pOut, "%s\n", json.Text().c_str());
    }
    if (report.nRepeatSerials)
    {
        CJsonLine json;
        json.Add("kind", "repeat_serials").Add("count", report.nRepeatSerials);
        // Serials lose the record's guard here, so the JSON holds the serial itself, with the
        // number stored for it as "passes".
        AddJsonList(json, "serials", report.repeatSerials.Items(), report.nRepeatSerials,
                    [](const std::pair<const std::string, long long>& item) {
                        return CJsonLine()
                            .Add("serial", Unguarded(item.first))
                            .Add("passes", item.second)
                            .Text();
                    });
        std::fprintf(pOut, "%s\n", json.Text().c_str());
    }
    CJsonLine total;
    total.Add("kind", "total")
        .Add("files", report.nFiles)
        .Add("runs", report.nRows)
        .Add("duplicates", report.nDuplicates)
        .Add("unfinished", report.nUnfinished)
        .Add("unreadable", report.nUnreadable)
        .Add("skipped", report.nSkipped)
        .Add("conflicts", report.nConflicts)
        .Add("repeat_serials", report.nRepeatSerials);
    // false, as "runs" and "unfinished" are in this line already and CJsonLine would write them a
    // second time.
    AddJsonFigures(total, report.total, false);
    // Five lines of each kind, as for a group; the pareto lines written earlier go up to
    // g_nJsonList.
    AddJsonLines(total, "failures", report.total.failures, 5);
    AddJsonLines(total, "equipment_errors", report.total.equipmentErrors, 5);
    std::fprintf(pOut, "%s\n", total.Text().c_str());
}

// The page's figures of the report's.
CReportPageFigures PageFigures(const CReportFigures& figures)
{
    // Copies the counts and works out the derived figures, so that the page's model holds plain
    // numbers. A median or p95 without durations stays negative here, where FigureCells would put
    // pszNone.
    CReportPageFigures page;
    page.nUnits = figures.nUnits;
    page.nFirstPassed = figures.nFirstPassed;
    page.nFinalPassed = figures.nFinalPassed;
    page.nNeverPassed = figures.NeverPassed();
    page.nRuns = figures.nRuns;
    page.nPassed = figures.nPassed;
    page.nFailed = figures.nFailed;
    page.nEquipment = figures.nEquipment;
    page.nInterrupted = figures.nInterrupted;
    page.nUnfinished = figures.nUnfinished;
    page.nRetests = figures.nRetests;
    page.nMedianMs = figures.durations.Quantile(0.5);
    page.nP95Ms = figures.durations.Quantile(0.95);
    return page;
}

// The pareto's bars of a kind, at most nMost of them, and what is left out.
void AddPareto(CReportPage& page, const std::vector<CReportLine>& lines, long long nAll,
               bool bEquipment, size_t nMost)
{
    // Counts of 9, 4 and 2 with nMost 2 give two bars, with one line and 2 runs left out. Each bar
    // carries nAll, so its share is of all runs of the kind and not of the bars shown.
    long long nMoreRuns = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (i < nMost)
            page.pareto.push_back({lines[i].strLine, lines[i].nCount, nAll, bEquipment});
        else
            nMoreRuns += lines[i].nCount;
    // Compared before subtracting, because the unsigned difference would wrap when there are fewer
    // lines than nMost.
    const long long nMoreLines =
        lines.size() > nMost ? static_cast<long long>(lines.size() - nMost) : 0;
    (bEquipment ? page.nEquipmentLinesMore : page.nUnitLinesMore) = nMoreLines;
    (bEquipment ? page.nEquipmentRunsMore : page.nUnitRunsMore) = nMoreRuns;
}

// "Runs from 2026-03-01 to 2026-03-31; station Bench 7 or Bench 8; days in UTC."
std::string Selection(const CReport& report, const CReportOptions& options)
{
    // With neither limit the sentence opens with "All runs read"; a single limit is enough for
    // "Runs".
    std::string strText = report.strFrom.empty() && report.strTo.empty() ? "All runs read" : "Runs";
    if (!report.strFrom.empty())
        strText += " from " + report.strFrom;
    if (!report.strTo.empty())
        strText += " to " + report.strTo;
    // The filters come in the order of EReportField, not of the command line. Values of one field
    // are joined with "or", and each further field starts after a semicolon.
    for (int i = 0; i < REPORT_FIELDS; ++i)
        if (!options.filters[i].empty())
        {
            strText += std::string("; ") + ReportFieldName(static_cast<EReportField>(i));
            for (size_t j = 0; j < options.filters[i].size(); ++j)
                strText += (j ? " or " : " ") + options.filters[i][j];
        }
    return strText + "; days, weeks and months in " +
           (report.strTimeZone.empty() ? std::string("UTC") : report.strTimeZone) + ".";
}

// The page's model of the report, made at nNowMs (UTC).
CReportPage PageOf(const CReport& report, const CReportOptions& options, long long nNowMs)
{
    // Copies the report into the page's model with names uncut. The time is an argument, so this
    // function reads no clock and gives the same model for the same input.
    CReportPage page;
    page.strTitle = "The line's yield";
    page.strSelection = Selection(report, options);
    // What was read; what was asked is the selection's line.
    page.strSummary =
        Counted(report.nRows, "run", "runs") + " in " + Counted(report.nFiles, "file", "files");
    if (report.nDuplicates)
        page.strSummary += ", " + std::to_string(report.nDuplicates) + " seen twice";
    if (report.nUnfinished)
        page.strSummary += ", " + std::to_string(report.nUnfinished) + " unfinished";
    if (report.nUnreadable)
        page.strSummary += ", " + Counted(report.nUnreadable, "row", "rows") + " unreadable";
    // Up to g_nHtmlList items a warning, where the text report stops at g_nTextList.
    for (const SWarning& warning : Warnings(report, g_nHtmlList, AsIs))
        page.warnings.push_back({warning.strId, warning.strTitle, warning.strLine});
    const std::pair<const std::vector<CReportPeriod>*, EReportPeriodKind> kinds[] = {
        {&report.days, PERIOD_DAY}, {&report.weeks, PERIOD_WEEK}, {&report.months, PERIOD_MONTH}};
    // The periods go into one list, days first, then weeks, then months; the kind stored with each
    // tells them apart.
    for (const auto& kind : kinds)
        for (const CReportPeriod& period : *kind.first)
            page.periods.push_back({period.strPeriod, kind.second, PageFigures(period.figures)});
    for (EReportField eField : report.fields)
        page.groupColumns.push_back(ReportFieldName(eField));
    for (const CReportGroup& group : report.groups)
    {
        CReportPageGroup row;
        row.keys = group.values;
        row.figures = PageFigures(group.figures);
        // Three failure lines a group, as in the table's last column; the call itself sets
        // nFailuresMore.
        row.failures = TopFailures(group.figures.failures, 3, row.nFailuresMore);
        page.groups.push_back(std::move(row));
    }
    AddPareto(page, report.pareto.unitLines, report.pareto.nUnitFailures, false, g_nPageBars);
    AddPareto(page, report.pareto.equipmentLines, report.pareto.nEquipmentErrors, true,
              g_nPageBars);
    page.totals = PageFigures(report.total);
    // In one order, so that the page does not depend on the order they were named in.
    page.sources = report.sources;
    std::sort(page.sources.begin(), page.sources.end());
    // unique drops only equal neighbours and so relies on the sort before it: b, a, b becomes a,
    // b.
    page.sources.erase(std::unique(page.sources.begin(), page.sources.end()), page.sources.end());
    page.nGeneratedMs = nNowMs;
    return page;
}

// Writes the file and tells whether all of it got through. A file already there is emptied at the
// open, so after a failure its former content is gone and a part of the new may be in it.
bool WriteWholeFile(const std::string& strPath, const std::string& strBytes)
{
    // Binary mode, so that Windows leaves the CSV's line ends as ReportCsv wrote them.
    FILE* pFile = std::fopen(strPath.c_str(), "wb");
    // The flush belongs to the test: fwrite may only have filled the buffer, and a full disk can
    // show first when that is written out.
    const bool bWritten =
        pFile && std::fwrite(strBytes.data(), 1, strBytes.size(), pFile) == strBytes.size() &&
        std::fflush(pFile) == 0;
    // The file is closed even if the write failed. A failed close sets the pointer to null, which
    // the return then counts as a failure.
    if (pFile && std::fclose(pFile) != 0)
        pFile = nullptr;
    return bWritten && pFile;
}
} // namespace

// The same table as in the text report, with names uncut and an empty cell where the text has "-".
// Warnings and paretos are not part of it.
std::string ReportCsv(const CReport& report)
{
    // The byte order mark tells a spreadsheet on Windows that the names are UTF-8.
    std::string strCsv = "\xEF\xBB\xBF";
    auto addRow = [&](const std::vector<std::string>& cells)
    {
        for (size_t i = 0; i < cells.size(); ++i)
            // Quoted as RFC 4180 says, with the record's guard against formulas.
            strCsv += (i ? "," : "") + CRunRecord::Field(cells[i]);
        strCsv += "\r\n";
    };
    addRow(TableHeader(report));
    for (const auto& row : TableRows(report, AsIs, ""))
        addRow(row);
    return strCsv;
}

// Reads the options, builds the report once and writes it wherever it was asked for: a page, a CSV
// file and standard output. Wrong usage returns UsageError's status, a failed build or file write
// CLI_FAILED.
int CliReport(const CParsedArgs& parsed, CCliIo& io)
{
    std::string strError;
    std::vector<std::string> folders = parsed.positional;
    // The default folder steps in only when neither a folder nor --db is given.
    if (folders.empty() && !parsed.Value("--db"))
    {
        const std::string strDefault = DefaultRecordFolder();
        if (strDefault.empty())
            return UsageError(io, "report", "no folder given, and no state folder is known");
        folders.push_back(strDefault);
    }
    CReportOptions options;
    options.fields = DefaultReportFields();
    if (const std::string* pBy = parsed.Value("--by"))
        if (!ParseReportFields(*pBy, options.fields, strError))
            return UsageError(io, "report", strError);
    CTimeZone zone;
    const std::string* pZone = parsed.Value("--tz");
    if (pZone)
    {
        if (!zone.Load(*pZone, strError))
            return UsageError(io, "report", strError);
        options.strTimeZone = *pZone;
        // The lambda holds zone by reference, so fnOffset must not be called after this function
        // returns; BuildReport runs while zone is alive.
        options.fnOffset = [&zone](long long nUtc) { return zone.OffsetAt(nUtc); };
    }
    // Without --tz, times are taken as UTC and pass through unchanged.
    const std::function<long long(long long)> fnUtcOf = [&](long long nLocal)
    { return pZone ? zone.UtcOf(nLocal) : nLocal; };
    for (const char* pszEnd : {"--from", "--to"})
        if (const std::string* pTime = parsed.Value(pszEnd))
        {
            // The third character tells the two options apart: 't' in --to, 'f' in --from.
            const bool bTo = pszEnd[2] == 't';
            if (!ParseReportTime(*pTime, bTo, fnUtcOf, bTo ? options.nTo : options.nFrom))
                return UsageError(io, "report",
                                  std::string(pszEnd) + " takes a day (2026-03-05) or a time "
                                                        "(2026-03-05T14:00, 14:00:07Z in UTC)");
        }
    // Equal limits are refused too; one limit alone is accepted.
    if (options.nFrom && options.nTo && options.nFrom >= options.nTo)
        return UsageError(io, "report", "--from is not before --to");
    // Fields before FIELD_STATION in the enum have no filter. The option is "--" and the field's
    // name, so renaming a field in ReportFieldName also renames its option.
    for (int i = FIELD_STATION; i < REPORT_FIELDS; ++i)
        options.filters[i] =
            parsed.Values(std::string("--") + ReportFieldName(static_cast<EReportField>(i)));
    const std::string* pCsv = parsed.Value("--csv");
    if (pCsv && pCsv->empty())
        return UsageError(io, "report", "--csv needs a file, or - for standard output");
    const bool bCsvOut = pCsv && *pCsv == "-";
    // Only "-" clashes with --json; a CSV file can be written beside JSON on standard output.
    if (bCsvOut && parsed.Has("--json"))
        return UsageError(io, "report", "--csv - and --json both want standard output");

    std::unique_ptr<CRecordStore> pStore;
    // Any status but CLI_DONE is handed on as it is, before pStore is used.
    const int nOpened = OpenRecordStore(parsed, folders, "report", io, pStore);
    if (nOpened != CLI_DONE)
        return nOpened;
    CReport report;
    if (!BuildReport(*pStore, options, report, strError))
    {
        std::fprintf(io.pErr, "chipwright-cli: report: %s\n", strError.c_str());
        return CLI_FAILED;
    }
    // The limits as typed, for Summary and Selection to show; BuildReport has had the parsed ones
    // in options.
    if (const std::string* pFrom = parsed.Value("--from"))
        report.strFrom = *pFrom;
    if (const std::string* pTo = parsed.Value("--to"))
        report.strTo = *pTo;
    // The files come before standard output, so if one cannot be written the command fails with
    // nothing printed there.
    if (const std::string* pHtml = parsed.Value("--html"))
    {
        if (pHtml->empty())
            return UsageError(io, "report", "--html needs a file");
        const long long nNowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
        if (!WriteWholeFile(*pHtml, ReportHtmlPage(PageOf(report, options, nNowMs))))
        {
            std::fprintf(io.pErr, "chipwright-cli: report: cannot write %s\n", pHtml->c_str());
            return CLI_FAILED;
        }
    }
    // A CSV file is an addition, and text or JSON still follows on standard output. If this write
    // fails, a page written just before stays.
    if (pCsv && !bCsvOut && !WriteWholeFile(*pCsv, ReportCsv(report)))
    {
        std::fprintf(io.pErr, "chipwright-cli: report: cannot write %s\n", pCsv->c_str());
        return CLI_FAILED;
    }
    // With "-" the CSV takes the place of the text report, so that the stream holds nothing else.
    if (bCsvOut)
    {
        const std::string strCsv = ReportCsv(report);
        std::fwrite(strCsv.data(), 1, strCsv.size(), io.pOut);
    }
    else if (parsed.Has("--json"))
        PrintJson(report, io.pOut);
    else
        PrintText(report, io.pOut);
    return CLI_DONE;
}
