// The settings reader: files read within their bounds, lines split into key and value.
#include "platform/Settings.h"

#include "platform/TextFile.h"
#include "platform/Trim.h"
#include "platform/UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/types.h>

namespace kqplatform
{

namespace
{
// Reads settings files in stages: the path is looked at, the text read within its size bound, and
// each line parsed into a key and a value. Trouble with a file or a line is kept as data in the
// result; only the lookup of a single setting prints it, once per distinct text for the life of
// the process. That lookup reads the file anew at each call. The key lists and the nearest-key
// search serve to report keys that are not recognised.
char AsciiLower(char ch)
{
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

std::string Lower(std::string str)
{
    std::transform(str.begin(), str.end(), str.begin(), AsciiLower);
    return str;
}

// Why a path that lstat does not find as absent cannot be looked at; empty when stat works.
std::string MissingReason(const std::string& strPath, bool& bExists)
{
    struct stat st;
    if (stat(strPath.c_str(), &st) == 0)
    {
        bExists = true;
        return std::string();
    }
    // Kept at once, because the lstat below may overwrite errno.
    const int nStat = errno;
#ifndef _WIN32
    if (lstat(strPath.c_str(), &st) == 0)
    {
        bExists = true;
        // lstat found the link itself, so the error of stat speaks of what the link leads to.
        if (nStat == ELOOP)
            return "a loop of symbolic links";
        if (nStat == ENOENT || nStat == ENOTDIR)
            return "a symbolic link to nothing";
        return std::strerror(nStat);
    }
    const int nLstat = errno;
#else
    const int nLstat = nStat;
#endif
    // Only ENOENT means absent. A folder that may not be searched gives EACCES, which counts as
    // existing, with a reason.
    bExists = nLstat != ENOENT;
    return bExists ? std::strerror(nLstat) : std::string();
}

std::mutex g_mutex;
// The texts already printed, guarded by g_mutex.
std::set<std::string> g_warned;

void WarnOnce(const std::string& strText)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_warned.insert(strText).second)
        std::fprintf(stderr, "chipwright: %s\n", strText.c_str());
}
} // namespace

bool SettingKeyIs(const std::string& strKey, const char* pszKey)
{
    const size_t nLength = std::strlen(pszKey);
    if (strKey.size() != nLength)
        return false;
    for (size_t i = 0; i < nLength; ++i)
        if (AsciiLower(strKey[i]) != AsciiLower(pszKey[i]))
            return false;
    return true;
}

bool ParseSettingLine(const std::string& strLine, int nLine, CSettingLine& line)
{
    line = CSettingLine();
    line.nLine = nLine;
    line.strText = Trim(strLine);
    // Measured on the raw line, comment and blanks included. It still returns true, so that the
    // caller can report the line instead of losing it.
    if (strLine.size() > TEXT_LINE_MAX)
    {
        line.bTooLong = true;
        return true;
    }
    // The first '#' starts the comment even within a value: "lot = A#7" gives "A".
    const std::string strBody = Trim(strLine.substr(0, strLine.find('#')));
    if (strBody.empty())
        return false;
    // Splits at the first '=', so "lot = a=b" has the value "a=b". A line without one is still
    // returned, with bSetting false.
    const size_t nEqual = strBody.find('=');
    if (nEqual != std::string::npos)
    {
        line.bSetting = true;
        line.strKey = Trim(strBody.substr(0, nEqual));
        line.strValue = Trim(strBody.substr(nEqual + 1));
    }
    return true;
}

std::vector<CSettingLine> ParseSettings(const std::string& strText)
{
    std::vector<CSettingLine> lines;
    int nNumber = 0;
    for (const std::string& strLine : SplitLines(strText))
    {
        CSettingLine line;
        // The number advances for blank and comment lines too, so it matches the line in the file.
        if (ParseSettingLine(strLine, ++nNumber, line))
            lines.push_back(line);
    }
    return lines;
}

CSettingsFile ReadSettingsFile(const std::string& strPath)
{
    CSettingsFile file;
    file.strPath = strPath;
    file.strProblem = MissingReason(strPath, file.bExists);
    if (!file.bExists || !file.strProblem.empty())
        return file;
    // The test for "no such file" below depends on the exact wording of ErrnoText in
    // platform/TextFile.cpp; change both together.
    if (!ReadTextFile(strPath, CONF_FILE_MAX, file.strText, file.strProblem))
    {
        // Gone since the look above: as absent.
        if (file.strProblem == "no such file")
        {
            file.bExists = false;
            file.strProblem.clear();
        }
        return file;
    }
    file.lines = ParseSettings(file.strText);
    return file;
}

std::string ConfSetting(const char* pszKey, int* pnLine)
{
    const std::string strPath = UserConfigFile("chipwright.conf");
    if (strPath.empty())
        return std::string();
    const CSettingsFile file = ReadSettingsFile(strPath);
    if (!file.strProblem.empty())
        WarnOnce(strPath + ": ignored: " + file.strProblem);
    std::string strValue;
    for (const CSettingLine& line : file.lines)
    {
        if (line.bTooLong)
            WarnOnce(strPath + ":" + std::to_string(line.nLine) + ": line ignored: longer than " +
                     std::to_string(TEXT_LINE_MAX) + " bytes");
        else if (line.bSetting && SettingKeyIs(line.strKey, pszKey))
        {
            // No break here: a later line of the same key replaces the earlier one, even with an
            // empty value. *pnLine is left as it was when no line matches.
            strValue = line.strValue;
            if (pnLine)
                *pnLine = line.nLine;
        }
    }
    return strValue;
}

const std::vector<std::string>& ChipwrightConfKeys()
{
    // The run record's lines (table/RecordSettings.h), the code page of data.txt, and on Windows
    // the ports the tool keeps off (platform/win32/ComMap.cpp).
    static const std::vector<std::string> s_keys = {
        "data-encoding", "record", "station", "operator", "lot", "serial", "sites", "scan-start",
#ifdef _WIN32
        "exclude",
#endif
    };
    return s_keys;
}

const std::vector<std::string>& PortsConfKeys()
{
    static const std::vector<std::string> s_keys = {"auto", "exclude", "probe"};
    return s_keys;
}

std::string NearestSettingKey(const std::string& strKey, const std::vector<std::string>& keys)
{
    // Edits of the optimal string alignment: insertion, deletion, change, swap of neighbours.
    const std::string strA = Lower(strKey);
    std::string strBest;
    size_t nBest = 3;
    for (const std::string& strCandidate : keys)
    {
        const std::string strB = Lower(strCandidate);
        const size_t nA = strA.size(), nB = strB.size();
        // d[i][j] is the least number of edits that turns the first i letters of strA into the
        // first j of strB. Row 0 and column 0 are pure insertions and deletions.
        std::vector<std::vector<size_t>> d(nA + 1, std::vector<size_t>(nB + 1));
        for (size_t i = 0; i <= nA; ++i)
            d[i][0] = i;
        for (size_t j = 0; j <= nB; ++j)
            d[0][j] = j;
        for (size_t i = 1; i <= nA; ++i)
            for (size_t j = 1; j <= nB; ++j)
            {
                const size_t nCost = strA[i - 1] == strB[j - 1] ? 0 : 1;
                d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + nCost});
                // Two neighbours in swapped order cost one edit instead of two changes: "exlcude"
                // is 1 away from "exclude".
                if (i > 1 && j > 1 && strA[i - 1] == strB[j - 2] && strA[i - 2] == strB[j - 1])
                    d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        // Near enough that the key is still recognised: a short key allows one edit.
        const size_t nAllowed = std::min<size_t>(2, std::max<size_t>(1, nB / 3));
        // "record" has six letters and allows 2 edits, "lot" only 1. The strict comparison with
        // nBest keeps the earlier key of the list on a tie.
        if (d[nA][nB] <= nAllowed && d[nA][nB] < nBest)
        {
            nBest = d[nA][nB];
            strBest = strCandidate;
        }
    }
    return strBest;
}
} // namespace kqplatform
