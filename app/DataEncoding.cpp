// The code page of data.txt files written on Windows: the setting, and iconv to UTF-8.
#include "app/DataEncoding.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#ifndef _WIN32
#include <iconv.h>
#endif

const char g_szDefaultDataEncoding[] = "windows-1251";

namespace
{
std::mutex g_mutex;
std::string g_strSet;           // from SetDataEncoding
std::set<std::string> g_warned; // unknown names already reported

std::string Trim(const std::string& str)
{
    const size_t nBegin = str.find_first_not_of(" \t\r");
    if (nBegin == std::string::npos)
        return std::string();
    return str.substr(nBegin, str.find_last_not_of(" \t\r") - nBegin + 1);
}

std::string ConfPath()
{
    const char* pszConfig = std::getenv("XDG_CONFIG_HOME");
    if (pszConfig && pszConfig[0] == '/')
        return std::string(pszConfig) + "/chipwright/chipwright.conf";
    const char* pszHome = std::getenv("HOME");
    if (pszHome && pszHome[0] == '/')
        return std::string(pszHome) + "/.config/chipwright/chipwright.conf";
    return std::string();
}

// The value of the last data-encoding line of the settings file, with its line number.
std::string SettingFromFile(const std::string& strPath, int& nLine)
{
    std::string strValue;
    std::ifstream in(strPath);
    int nNumber = 0;
    for (std::string strLine; std::getline(in, strLine);)
    {
        ++nNumber;
        const size_t nHash = strLine.find('#');
        if (nHash != std::string::npos)
            strLine.erase(nHash);
        const size_t nEquals = strLine.find('=');
        if (nEquals == std::string::npos || Trim(strLine.substr(0, nEquals)) != "data-encoding")
            continue;
        strValue = Trim(strLine.substr(nEquals + 1));
        nLine = nNumber;
    }
    return strValue;
}
} // namespace

bool IsKnownDataEncoding(const std::string& strName)
{
    if (strName.empty())
        return false;
#ifdef _WIN32
    // Tables are read in the system's code page there; a name is taken as it is.
    return true;
#else
    iconv_t cd = iconv_open("UTF-8", strName.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
#endif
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
    const std::string strPath = ConfPath();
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

bool ConvertToUtf8(const std::string& strBytes, const std::string& strEncoding,
                   std::string& strText)
{
#ifdef _WIN32
    (void)strBytes;
    (void)strEncoding;
    (void)strText;
    return false;
#else
    iconv_t cd = iconv_open("UTF-8", strEncoding.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    strText.clear();
    char* pIn = const_cast<char*>(strBytes.data());
    size_t nIn = strBytes.size();
    char szOut[4096];
    while (nIn > 0)
    {
        char* pOut = szOut;
        size_t nOut = sizeof szOut;
        const size_t nResult = iconv(cd, &pIn, &nIn, &pOut, &nOut);
        strText.append(szOut, static_cast<size_t>(pOut - szOut));
        if (nResult != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL: a byte without a character in this code page, or a sequence cut
        // off at the end.
        strText += "\xEF\xBF\xBD";
        ++pIn;
        --nIn;
    }
    // The shift state back to the start, for the encodings that have one.
    char* pOut = szOut;
    size_t nOut = sizeof szOut;
    if (iconv(cd, nullptr, nullptr, &pOut, &nOut) != static_cast<size_t>(-1))
        strText.append(szOut, static_cast<size_t>(pOut - szOut));
    iconv_close(cd);
    return true;
#endif
}
