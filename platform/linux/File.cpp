// Linux stand-ins for the Win32 file-system calls: working directory and executable path.
#include "platform/WinFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace kqplatform;

namespace
{
// Answers two Win32 path queries from getcwd and the /proc/self/exe link, and translates errno for
// them. Both return a length without the terminator on success and 0 with the last error set on
// failure.
DWORD ErrnoToWin32(int nErr)
{
    switch (nErr)
    {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
        return ERROR_ACCESS_DENIED;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_GEN_FAILURE;
    }
}
} // namespace

DWORD kqplatform::GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer)
{
    // getcwd with a null buffer allocates one of the right size, so any length works.
    char* pszCwd = getcwd(nullptr, 0);
    if (pszCwd == nullptr)
    {
        SetLastError(ErrnoToWin32(errno));
        return 0;
    }
    size_t nLen = strlen(pszCwd);
    DWORD dwResult;
    // The length plus one has to fit a DWORD, as the branch below returns it.
    if (nLen >= MAXDWORD)
    {
        SetLastError(ERROR_GEN_FAILURE);
        dwResult = 0;
    }
    else if (lpBuffer == nullptr || nLen + 1 > nBufferLength)
    {
        // Too small a buffer is no error: the needed size with terminator is returned and nothing
        // is written. For "/home", a length of 5 returns 6, while 6 copies the path and returns 5.
        dwResult = static_cast<DWORD>(nLen + 1);
    }
    else
    {
        memcpy(lpBuffer, pszCwd, nLen + 1);
        dwResult = static_cast<DWORD>(nLen);
    }
    free(pszCwd);
    return dwResult;
}

DWORD kqplatform::GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize)
{
    if (hModule != nullptr || lpFilename == nullptr || nSize == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string strPath(PATH_MAX, '\0');
    ssize_t nLen;
    // A completely filled buffer may hide a cut path, so it is doubled until the result is
    // shorter.
    while ((nLen = readlink("/proc/self/exe", &strPath[0], strPath.size())) ==
           static_cast<ssize_t>(strPath.size()))
        strPath.resize(strPath.size() * 2);
    if (nLen < 0)
    {
        SetLastError(ErrnoToWin32(errno));
        return 0;
    }
    DWORD dwCopy = static_cast<DWORD>(nLen) < nSize ? static_cast<DWORD>(nLen) : nSize - 1;
    memcpy(lpFilename, strPath.data(), dwCopy);
    // readlink writes no terminator, so it is added here, within the nSize bytes.
    lpFilename[dwCopy] = '\0';
    return dwCopy;
}
