// The code page of data.txt files written on Windows: the setting in chipwright.conf.
#include "table/DataEncoding.h"

#include "platform/CodePage.h"
#include "platform/Settings.h"
#include "platform/UserFolders.h"

#include <cstdio>
#include <mutex>
#include <set>

using namespace kqplatform;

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
    int nLine = 0;
    const std::string strName = ConfSetting("data-encoding", &nLine);
    if (strName.empty())
        return g_szDefaultDataEncoding;
    if (IsKnownDataEncoding(strName))
        return strName;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_warned.insert(strName).second)
        std::fprintf(stderr,
                     "chipwright: %s:%d: data-encoding \"%s\" is not an encoding this system "
                     "knows; data.txt is read as %s\n",
                     UserConfigFile("chipwright.conf").c_str(), nLine, strName.c_str(),
                     g_szDefaultDataEncoding);
    return g_szDefaultDataEncoding;
}
