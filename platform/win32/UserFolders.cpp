// The user's folders on Windows: the known folders of roaming and local application data, as
// their environment variables name them.
#include "platform/UserFolders.h"

#include <cstdlib>

namespace kqplatform
{

namespace
{
std::string KnownFolder(const char* pszVariable)
{
    const char* psz = std::getenv(pszVariable);
    if (!psz || !psz[0])
        return std::string();
    return std::string(psz) + "\\Chipwright";
}
} // namespace

char FolderSeparator()
{
    return '\\';
}

std::string UserConfigFolder()
{
    return KnownFolder("APPDATA");
}

std::string UserStateFolder()
{
    return KnownFolder("LOCALAPPDATA");
}

std::string UserCacheFolder()
{
    const std::string strFolder = KnownFolder("LOCALAPPDATA");
    return strFolder.empty() ? strFolder : strFolder + "\\Cache";
}

std::string UserDataFolder()
{
    return std::string(); // the installer's page chooses it; the Start-menu entry starts there
}
} // namespace kqplatform
