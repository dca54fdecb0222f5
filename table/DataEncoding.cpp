// The code page of data.txt files written on Windows: the setting in chipwright.conf.
#include "table/DataEncoding.h"

#include "platform/CodePage.h"
#include "platform/TextFile.h"
#include "platform/Trim.h"
#include "platform/UserFolders.h"

#include <cstdio>
#include <mutex>
#include <set>

const char g_szDefaultDataEncoding[] = "windows-1251";

namespace
{
std::mutex g_mutex;
std::string g_strSet;           // from SetDataEncoding
std::set<std::string> g_warned; // unknown names already reported

// Reports a problem of the settings file once per text.
void Warn(const std::string& strText)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_warned.insert(strText).second)
        std::fprintf(stderr, "chipwright: %s\n", strText.c_str());
}

// The value of the last strKey line of the settings file, with its line number: a regular file
// within the bounds of platform/TextFile.h; a line over its bound is skipped.
std::string SettingFromFile(const std::string& strPath, int& nLine,
                            const char* pszKey = "data-encoding")
{
    std::string strText, strProblem;
    if (!ReadTextFile(strPath, CONF_FILE_MAX, strText, strProblem))
    {
        if (strProblem != "no such file")
            Warn(strPath + ": ignored: " + strProblem);
        return std::string();
    }
    std::string strValue;
    size_t nStart = 0;
    for (int nNumber = 1; nStart < strText.size(); ++nNumber)
    {
        size_t nEnd = strText.find('\n', nStart);
        if (nEnd == std::string::npos)
            nEnd = strText.size();
        std::string strLine = strText.substr(nStart, nEnd - nStart);
        nStart = nEnd + 1;
        if (strLine.size() > TEXT_LINE_MAX)
        {
            Warn(strPath + ":" + std::to_string(nNumber) + ": line ignored: longer than " +
                 std::to_string(TEXT_LINE_MAX) + " bytes");
            continue;
        }
        const size_t nHash = strLine.find('#');
        if (nHash != std::string::npos)
            strLine.erase(nHash);
        const size_t nEquals = strLine.find('=');
        if (nEquals == std::string::npos || Trim(strLine.substr(0, nEquals)) != pszKey)
            continue;
        strValue = Trim(strLine.substr(nEquals + 1));
        nLine = nNumber;
    }
    return strValue;
}
} // namespace

bool IsKnownDataEncoding(const std::string& strName)
{
    return !strName.empty() && CodePageIsKnown(strName);
}

bool SetDataEncoding(const std::string& strName)
{
    if (!strName.empty() && !IsKnownDataEncoding(strName))
        return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_strSet = strName;
    return true;
}

std::string DataEncoding()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_strSet.empty())
            return g_strSet;
    }
    const std::string strPath = UserConfigFile("chipwright.conf");
    int nLine = 0;
    const std::string strName = strPath.empty() ? std::string() : SettingFromFile(strPath, nLine);
    if (strName.empty())
        return g_szDefaultDataEncoding;
    if (IsKnownDataEncoding(strName))
        return strName;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_warned.insert(strName).second)
        std::fprintf(stderr,
                     "chipwright: %s:%d: data-encoding \"%s\" is not an encoding this system "
                     "knows; data.txt is read as %s\n",
                     strPath.c_str(), nLine, strName.c_str(), g_szDefaultDataEncoding);
    return g_szDefaultDataEncoding;
}

std::string ConfSetting(const char* pszKey)
{
    const std::string strPath = UserConfigFile("chipwright.conf");
    int nLine = 0;
    return strPath.empty() ? std::string() : SettingFromFile(strPath, nLine, pszKey);
}
