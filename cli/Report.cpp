// chipwright-cli report: the line's yield from the run records of one or several folders.
#include "cli/Report.h"
#include "cli/Command.h"
#include "cli/Json.h"

#include "record/RunRecord.h"
#include "record/Utf8.h"
#include "table/RecordSettings.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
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

namespace
{
const char g_szPassLine[] = "***** OK! *****";

uint64_t Hash(const char* p, size_t n, uint64_t h = 14695981039346656037ULL)
{
    for (size_t i = 0; i < n; ++i)
    {
        h ^= static_cast<unsigned char>(p[i]);
        h *= 1099511628211ULL;
    }
    // A final mix, so that the low bits the tables index by depend on every byte.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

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
    template <typename TFn> void ForEach(TFn fn) const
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

struct SEmpty
{
};

// A unit's first run, by its time stamp: the group it counts in and whether it passed.
struct SFirstRun
{
    long long nTime = 0;
    uint32_t nGroup = 0;
    bool bPassed = false;
};

// "2026-03-05T14:03:07.412Z" as 20260305140307412, which sorts as the times do.
long long SortableTime(const std::string& str)
{
    long long n = 0;
    for (char c : str)
        if (c >= '0' && c <= '9')
            n = n * 10 + (c - '0');
    return n;
}

// The formula guard's apostrophe is the record's, not the name's.
std::string Unguarded(const std::string& str)
{
    if (str.size() >= 2 && str[0] == '\'' && CRunRecord::LooksLikeFormula(str.substr(1)))
        return str.substr(1);
    return str;
}

class CReportBuilder
{
public:
    CReport& m_report;
    explicit CReportBuilder(CReport& report) : m_report(report) {}

    void Row(const std::vector<std::string>& fields, size_t nFields)
    {
        if (nFields < RUN_RECORD_COLUMNS_V1 || fields[0].size() < 10 || fields[0][4] != '-')
        {
            ++m_report.nUnreadable;
            return;
        }
        const bool bV2 = nFields >= RUN_RECORD_COLUMNS - 1 && !fields[19].empty();
        // The same run twice (a share copied into another, a file read twice) counts once. Rows
        // of the first version carry no id: the whole row is theirs.
        uint64_t nId;
        if (bV2)
            nId = Hash(fields[19].data(), fields[19].size());
        else
        {
            nId = 0;
            for (size_t i = 0; i < nFields; ++i)
                nId = Hash(fields[i].data(), fields[i].size(), nId ^ (i + 1));
        }
        bool bNew = false;
        m_seen.Find(nId, bNew);
        if (!bNew)
        {
            ++m_report.nDuplicates;
            return;
        }
        ++m_report.nRows;

        const std::string& strResult = bV2 ? fields[20] : std::string();
        const bool bPassed = bV2 ? strResult == "pass" : fields[14] == g_szPassLine;
        const bool bInterrupted = bV2 && strResult == "interrupted";
        const std::string& strStation =
            bV2 && !fields[21].empty() ? fields[21] : fields[1]; // else the host
        m_strKey.assign(fields[0], 0, 10);
        for (const std::string* pPart : {&strStation, &fields[8], &fields[7]})
        {
            m_strKey += '\x1f';
            m_strKey += *pPart;
        }
        auto it = m_index.find(m_strKey);
        uint32_t nGroup;
        if (it == m_index.end())
        {
            nGroup = static_cast<uint32_t>(m_report.groups.size());
            m_index.emplace(m_strKey, nGroup);
            CReportGroup group;
            group.strDay = fields[0].substr(0, 10);
            group.strStation = Unguarded(strStation);
            group.strVersion = Unguarded(fields[8]);
            group.strController = Unguarded(fields[7]);
            m_report.groups.push_back(std::move(group));
        }
        else
            nGroup = it->second;
        CReportGroup& group = m_report.groups[nGroup];
        ++group.nRuns;
        if (bPassed)
            ++group.nPassed;
        else if (bInterrupted)
            ++group.nInterrupted;
        else
        {
            ++group.nFailed;
            ++group.failures[Unguarded(fields[14])];
        }
        long long nMs = 0;
        if (ParseNumber(fields[17], 0, 999999999999LL, nMs))
            group.durations.Add(nMs);

        // A unit is its serial number where the row has one, else the run itself.
        const std::string& strSerial = bV2 ? fields[24] : std::string();
        if (strSerial.empty())
        {
            ++group.nUnits;
            if (bPassed)
                ++group.nFirstPassed;
            return;
        }
        SFirstRun& first = m_units.Find(Hash(strSerial.data(), strSerial.size()), bNew);
        const long long nTime = SortableTime(fields[0]);
        if (bNew || nTime < first.nTime)
        {
            first.nTime = nTime;
            first.nGroup = nGroup;
            first.bPassed = bPassed;
        }
    }

    void Finish()
    {
        m_units.ForEach(
            [&](const SFirstRun& first)
            {
                CReportGroup& group = m_report.groups[first.nGroup];
                ++group.nUnits;
                if (first.bPassed)
                    ++group.nFirstPassed;
            });
        std::sort(m_report.groups.begin(), m_report.groups.end(),
                  [](const CReportGroup& a, const CReportGroup& b)
                  {
                      return std::tie(a.strDay, a.strStation, a.strVersion, a.strController) <
                             std::tie(b.strDay, b.strStation, b.strVersion, b.strController);
                  });
    }

private:
    CHashTable<SEmpty> m_seen;
    CHashTable<SFirstRun> m_units;
    std::unordered_map<std::string, uint32_t> m_index;
    std::string m_strKey;
};

// RFC 4180 records, read in large blocks; each record's fields go to the builder.
bool ReadRecordFile(const std::string& strPath, CReportBuilder& builder, std::string& strError)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(strPath.c_str(), "rb"), std::fclose);
    if (!file)
    {
        strError = strPath + ": cannot be read";
        return false;
    }
    ++builder.m_report.nFiles;
    std::vector<char> buffer(1 << 20);
    std::vector<std::string> fields(32);
    size_t nField = 0;
    bool bQuoted = false, bAfterQuote = false, bFirst = true, bAny = false;
    auto endRecord = [&]()
    {
        std::string& strLast = fields[nField];
        if (!bAfterQuote && !strLast.empty() && strLast.back() == '\r')
            strLast.pop_back();
        const size_t nCount = nField + 1;
        // The header line (of either version) names columns; it is no run.
        const bool bHeader = bFirst && fields[0] == "time_utc";
        if (!bHeader && (nCount > 1 || !fields[0].empty()))
            builder.Row(fields, nCount);
        bFirst = false;
        for (size_t i = 0; i <= nField; ++i)
            fields[i].clear();
        nField = 0;
        bAfterQuote = false;
        bAny = false;
    };
    size_t nRead;
    while ((nRead = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0)
    {
        const char* p = buffer.data();
        const char* const pEnd = p + nRead;
        while (p < pEnd)
        {
            if (bQuoted)
            {
                const char* pQuote =
                    static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(pEnd - p)));
                if (!pQuote)
                {
                    fields[nField].append(p, pEnd);
                    p = pEnd;
                    break;
                }
                fields[nField].append(p, pQuote);
                p = pQuote + 1;
                bQuoted = false;
                bAfterQuote = true;
                continue;
            }
            // The run of plain bytes up to the next comma, quote or line end.
            const char* q = p;
            while (q < pEnd && *q != ',' && *q != '\n' && *q != '"')
                ++q;
            if (q > p)
            {
                fields[nField].append(p, q);
                bAny = true;
            }
            if (q == pEnd)
                break;
            const char c = *q;
            p = q + 1;
            if (c == '"')
            {
                // A quote after a closing one is a doubled quote within the field.
                if (bAfterQuote)
                    fields[nField] += '"';
                bQuoted = true;
                bAfterQuote = false;
                bAny = true;
            }
            else if (c == ',')
            {
                if (++nField >= fields.size())
                    fields.resize(fields.size() * 2);
                bAfterQuote = false;
            }
            else
                endRecord();
        }
    }
    if (bAny || nField > 0 || !fields[0].empty())
        endRecord();
    return true;
}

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

// The most frequent failure lines first, then by their text.
std::vector<std::pair<std::string, long long>> TopFailures(const CReportGroup& group, size_t nMost)
{
    std::vector<std::pair<std::string, long long>> lines(group.failures.begin(),
                                                         group.failures.end());
    std::sort(lines.begin(), lines.end(),
              [](const auto& a, const auto& b)
              { return a.second != b.second ? a.second > b.second : a.first < b.first; });
    if (lines.size() > nMost)
        lines.resize(nMost);
    return lines;
}

std::string FailuresText(const CReportGroup& group)
{
    std::string strText;
    for (const auto& line : TopFailures(group, 3))
        strText +=
            (strText.empty() ? "" : ", ") + line.first + " (" + std::to_string(line.second) + ")";
    return strText;
}

// Per day, over every station, version and controller: what the chart shows.
struct SDay
{
    std::string strDay;
    long long nUnits = 0, nFirstPassed = 0, nRuns = 0, nPassed = 0;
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
    }
    return days;
}

std::vector<std::vector<std::string>> TableRows(const CReport& report)
{
    std::vector<std::vector<std::string>> rows;
    for (const CReportGroup& group : report.groups)
        rows.push_back({group.strDay, group.strStation, group.strVersion, group.strController,
                        std::to_string(group.nUnits), std::to_string(group.nRuns),
                        std::to_string(group.nPassed), std::to_string(group.nFailed),
                        std::to_string(group.nInterrupted),
                        Percent(group.nFirstPassed, group.nUnits),
                        Ms(group.durations.Quantile(0.5)), Ms(group.durations.Quantile(0.95)),
                        FailuresText(group)});
    return rows;
}

const char* const g_pszColumns[] = {"day",       "station", "version", "controller",  "units",
                                    "runs",      "passed",  "failed",  "interrupted", "first-pass",
                                    "median_ms", "p95_ms",  "failures"};
const size_t g_nColumns = sizeof g_pszColumns / sizeof g_pszColumns[0];

// Display width: UTF-8 code points.
size_t Width(const std::string& str)
{
    size_t n = 0;
    for (char c : str)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

void PrintText(const CReport& report, FILE* pOut)
{
    std::fprintf(pOut, "%s in %s", Counted(report.nRows, "run", "runs").c_str(),
                 Counted(report.nFiles, "file", "files").c_str());
    if (report.nDuplicates)
        std::fprintf(pOut, ", %lld seen twice", report.nDuplicates);
    if (report.nUnreadable)
        std::fprintf(pOut, ", %lld rows unreadable", report.nUnreadable);
    std::fprintf(pOut, "\n\n");
    const std::vector<std::vector<std::string>> rows = TableRows(report);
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

void PrintJson(const CReport& report, FILE* pOut)
{
    for (const CReportGroup& group : report.groups)
    {
        std::string strFailures = "[";
        for (const auto& line : TopFailures(group, 5))
            strFailures += std::string(strFailures.size() > 1 ? "," : "") +
                           CJsonLine()
                               .Add("outcome", Utf8Repaired(line.first))
                               .Add("count", line.second)
                               .Text();
        strFailures += "]";
        CJsonLine json;
        json.Add("kind", "group")
            .Add("day", Utf8Repaired(group.strDay))
            .Add("station", Utf8Repaired(group.strStation))
            .Add("version", Utf8Repaired(group.strVersion))
            .Add("controller", Utf8Repaired(group.strController))
            .Add("units", group.nUnits)
            .Add("runs", group.nRuns)
            .Add("passed", group.nPassed)
            .Add("failed", group.nFailed)
            .Add("interrupted", group.nInterrupted)
            .Add("first_pass", group.nFirstPassed);
        const long long nMedian = group.durations.Quantile(0.5);
        if (nMedian < 0)
            json.AddNull("median_ms").AddNull("p95_ms");
        else
            json.Add("median_ms", nMedian).Add("p95_ms", group.durations.Quantile(0.95));
        json.AddRaw("failures", strFailures);
        std::fprintf(pOut, "%s\n", json.Text().c_str());
    }
    for (const SDay& day : Days(report))
        std::fprintf(pOut, "%s\n",
                     CJsonLine()
                         .Add("kind", "day")
                         .Add("day", Utf8Repaired(day.strDay))
                         .Add("units", day.nUnits)
                         .Add("runs", day.nRuns)
                         .Add("passed", day.nPassed)
                         .Add("first_pass", day.nFirstPassed)
                         .Text()
                         .c_str());
    std::fprintf(pOut, "%s\n",
                 CJsonLine()
                     .Add("kind", "total")
                     .Add("files", report.nFiles)
                     .Add("runs", report.nRows)
                     .Add("duplicates", report.nDuplicates)
                     .Add("unreadable", report.nUnreadable)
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
        std::to_string(report.nRows) + " runs in " + std::to_string(report.nFiles) + " files";
    if (report.nDuplicates)
        strPage += ", " + std::to_string(report.nDuplicates) + " seen twice";
    if (report.nUnreadable)
        strPage += ", " + std::to_string(report.nUnreadable) + " rows unreadable";
    strPage += ".</p>\n<h2>First-pass yield per day</h2>\n" + YieldChart(days);
    strPage += "<h2>Per day</h2>\n<table id=\"days\">\n<tr><th>day</th><th>units</th><th>runs</th>"
               "<th>passed</th><th>first-pass</th></tr>\n";
    for (const SDay& day : days)
        strPage += "<tr><td>" + Html(day.strDay) + "</td><td class=\"n\">" +
                   std::to_string(day.nUnits) + "</td><td class=\"n\">" +
                   std::to_string(day.nRuns) + "</td><td class=\"n\">" +
                   std::to_string(day.nPassed) + "</td><td class=\"n\">" +
                   Percent(day.nFirstPassed, day.nUnits) + "</td></tr>\n";
    strPage += "</table>\n<h2>Per day, station, version and controller</h2>\n"
               "<table id=\"groups\">\n<tr>";
    for (const char* pszColumn : g_pszColumns)
        strPage += std::string("<th>") + pszColumn + "</th>";
    strPage += "</tr>\n";
    for (const auto& row : TableRows(report))
    {
        strPage += "<tr>";
        for (size_t i = 0; i < row.size(); ++i)
            strPage += std::string(i >= 4 && i + 1 < row.size() ? "<td class=\"n\">" : "<td>") +
                       Html(row[i]) + "</td>";
        strPage += "</tr>\n";
    }
    return strPage + "</table>\n</body>\n</html>\n";
}

bool IsRecordFile(const std::string& strName)
{
    return strName.size() > 9 && strName.compare(0, 5, "runs-") == 0 &&
           strName.compare(strName.size() - 4, 4, ".csv") == 0;
}
} // namespace

bool ReadRunRecords(const std::vector<std::string>& paths, CReport& report, std::string& strError)
{
    CReportBuilder builder(report);
    for (const std::string& strPath : paths)
    {
        std::error_code ec;
        const std::filesystem::path path = std::filesystem::u8path(strPath);
        if (!std::filesystem::is_directory(path, ec))
        {
            if (!ReadRecordFile(strPath, builder, strError))
                return false;
            continue;
        }
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(path, ec))
            if (IsRecordFile(entry.path().filename().u8string()) && entry.is_regular_file(ec))
                files.push_back(entry.path().u8string());
        if (ec)
        {
            strError = strPath + ": " + ec.message();
            return false;
        }
        std::sort(files.begin(), files.end());
        for (const std::string& strFile : files)
            if (!ReadRecordFile(strFile, builder, strError))
                return false;
    }
    builder.Finish();
    return true;
}

int CliReport(const CParsedArgs& parsed, CCliIo& io)
{
    std::string strError;
    std::vector<std::string> folders = parsed.positional;
    if (folders.empty())
    {
        // Where write puts it: the record line of chipwright.conf, else the state folder.
        std::string strDefault = ReadRecordSettings().strFolder;
        if (strDefault.empty())
            strDefault = CRunRecord::DefaultDirectory();
        if (strDefault.empty())
            return UsageError(io, "report", "no folder given, and no state folder is known");
        folders.push_back(strDefault);
    }
    CReport report;
    if (!ReadRunRecords(folders, report, strError))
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
