// The user's folders on every OS: a file in the settings folder.
#include "platform/UserFolders.h"

namespace kqplatform
{

std::string UserConfigFile(const std::string& strName)
{
    const std::string strFolder = UserConfigFolder();
    return strFolder.empty() ? std::string() : strFolder + FolderSeparator() + strName;
}
} // namespace kqplatform
