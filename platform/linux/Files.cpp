// A whole file and a folder's names, for the Linux backend's readers of the system's files.
#include "platform/linux/private/Files.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>

namespace kqplatform
{

// Reads system files and folder listings for callers that treat absence as emptiness. Content is
// read in chunks until the end, since files in /proc report no useful size. If the open fails,
// this overload leaves strContent untouched.
bool ReadWholeFile(const std::string& strPath, std::string& strContent)
{
    FILE* pFile = std::fopen(strPath.c_str(), "rb");
    if (!pFile)
        return false;
    strContent.clear();
    char chunk[4096];
    size_t nGot;
    while ((nGot = std::fread(chunk, 1, sizeof(chunk), pFile)) > 0)
        strContent.append(chunk, nGot);
    std::fclose(pFile);
    return true;
}

// A file that cannot be opened looks the same as an empty one here.
std::string ReadWholeFile(const std::string& strPath)
{
    std::string strContent;
    ReadWholeFile(strPath, strContent);
    return strContent;
}

std::vector<std::string> FolderNames(const std::string& strFolder)
{
    std::vector<std::string> names;
    if (DIR* pDir = opendir(strFolder.c_str()))
    {
        while (const dirent* pEntry = readdir(pDir))
            if (pEntry->d_name[0] != '.')
                names.push_back(pEntry->d_name);
        closedir(pDir);
    }
    // readdir promises no order, so sorting makes results repeatable.
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace kqplatform
