// The user's folders on Linux: the XDG base directories, over the home folder.
#include "platform/UserFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace kqplatform
{

namespace
{
// An absolute path from the environment, or empty: the XDG rules ignore a relative one.
std::string AbsoluteEnv(const char* pszName)
{
    const char* psz = std::getenv(pszName);
    return psz && psz[0] == '/' ? std::string(psz) : std::string();
}

// $HOME, else the user's entry in the password database.
std::string HomeFolder()
{
    const std::string strHome = AbsoluteEnv("HOME");
    if (!strHome.empty())
        return strHome;
    passwd pw;
    passwd* pResult = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &pResult) == 0 && pResult &&
        pResult->pw_dir && pResult->pw_dir[0] == '/')
        return pResult->pw_dir;
    return std::string();
}

// $pszVariable/chipwright, else the home folder's pszDefault/chipwright.
std::string XdgFolder(const char* pszVariable, const char* pszDefault)
{
    std::string strBase = AbsoluteEnv(pszVariable);
    if (strBase.empty())
    {
        const std::string strHome = HomeFolder();
        if (strHome.empty())
            return std::string();
        strBase = strHome + pszDefault;
    }
    return strBase + "/chipwright";
}
} // namespace

char FolderSeparator()
{
    return '/';
}

std::string UserConfigFolder()
{
    return XdgFolder("XDG_CONFIG_HOME", "/.config");
}

std::string UserDataFolder()
{
    return XdgFolder("XDG_DATA_HOME", "/.local/share");
}

std::string UserStateFolder()
{
    return XdgFolder("XDG_STATE_HOME", "/.local/state");
}

std::string UserCacheFolder()
{
    return XdgFolder("XDG_CACHE_HOME", "/.cache");
}
} // namespace kqplatform
