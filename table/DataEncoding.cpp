// The code page of data.txt files written on Windows: the setting in chipwright.conf.
#include "table/DataEncoding.h"

#include "platform/CodePage.h"
#include "platform/Trim.h"
#include "platform/UserFolders.h"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>

// Picks the encoding name by precedence: the name set for this process, then the settings file,
// then this default. The file is read again on each call that needs it, so an edit takes effect
// without a restart. The name set and the list of names already reported are shared between
// threads under one mutex.
const char g_szDefaultDataEncoding[] = "windows-1251";

namespace
{
std::mutex g_mutex;
std::string g_strSet;           // from SetDataEncoding
std::set<std::string> g_warned; // unknown names already reported

// The value of the last strKey line of the settings file, with its line number.
std::string SettingFromFile(const std::string& strPath, int& nLine,
                            const char* pszKey = "data-encoding")
{
    // Stays empty when the file cannot be opened or has no such key; callers cannot tell these
    // cases from an empty value.
    std::string strValue;
    std::ifstream in(strPath);
    int nNumber = 0;
    for (std::string strLine; std::getline(in, strLine);)
    {
        ++nNumber;
        // A '#' starts a comment anywhere, even inside a value: "lot = A#7" yields "A".
        const size_t nHash = strLine.find('#');
        if (nHash != std::string::npos)
            strLine.erase(nHash);
        const size_t nEquals = strLine.find('=');
        if (nEquals == std::string::npos || Trim(strLine.substr(0, nEquals)) != pszKey)
            continue;
        // No break here, so a later line replaces an earlier one, even with an empty value.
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
        // The inner block releases the mutex before the file is read and before it is locked again
        // below; std::mutex is not recursive.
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
    // insert reports true in second only for a name not yet in the set.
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
