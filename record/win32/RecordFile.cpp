// The run record's file chores on Windows: folders, a locked append, FlushFileBuffers.
#include "record/RecordFile.h"

#include <windows.h>

namespace
{
bool Fail(const char* pszWhat, DWORD dwError, std::string& strError)
{
    char szText[512] = {};
    DWORD dwLen = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, dwError, 0, szText, sizeof szText, nullptr);
    while (dwLen > 0 && (szText[dwLen - 1] == '\r' || szText[dwLen - 1] == '\n' ||
                         szText[dwLen - 1] == ' ' || szText[dwLen - 1] == '.'))
        szText[--dwLen] = '\0';
    strError = std::string(pszWhat) + ": " +
               (dwLen ? std::string(szText) : "error " + std::to_string(dwError));
    return false;
}
} // namespace

std::string RecordHostName()
{
    char szName[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD dwSize = sizeof szName;
    if (!GetComputerNameA(szName, &dwSize))
        return std::string();
    return std::string(szName, dwSize);
}

bool RecordMakeDirectories(const std::string& strPath, std::string& strError)
{
    if (strPath.empty())
    {
        strError = "no folder for the record (LOCALAPPDATA is not set)";
        return false;
    }
    // Each level after the drive ("C:\") or the share ("\\server\share\").
    size_t nStart = 0;
    if (strPath.size() >= 2 && strPath[1] == ':')
        nStart = 3;
    else if (strPath.compare(0, 2, "\\\\") == 0)
    {
        nStart = strPath.find('\\', 2);
        nStart = nStart == std::string::npos ? strPath.size() : strPath.find('\\', nStart + 1);
        if (nStart == std::string::npos)
            nStart = strPath.size();
    }
    for (size_t nPos = nStart; nPos <= strPath.size(); ++nPos)
    {
        if (nPos < strPath.size() && strPath[nPos] != '\\' && strPath[nPos] != '/')
            continue;
        if (nPos == 0)
            continue;
        const std::string strLevel = strPath.substr(0, nPos);
        if (!CreateDirectoryA(strLevel.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return Fail(strLevel.c_str(), GetLastError(), strError);
    }
    const DWORD dwAttributes = GetFileAttributesA(strPath.c_str());
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
        return Fail(strPath.c_str(), GetLastError(), strError);
    if (!(dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return Fail(strPath.c_str(), ERROR_DIRECTORY, strError);
    return true;
}

bool RecordAppend(const std::string& strPath, const std::string& strHeader,
                  const std::string& strRow, std::string& strError)
{
    HANDLE hFile = CreateFileA(strPath.c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return Fail("open", GetLastError(), strError);

    // Every writer takes the lock, so the header goes in once and first, and rows never mix.
    OVERLAPPED ov = {};
    if (!LockFileEx(hFile, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &ov))
    {
        const DWORD dwError = GetLastError();
        CloseHandle(hFile);
        return Fail("lock", dwError, strError);
    }

    bool bOk = false;
    LARGE_INTEGER size = {};
    LARGE_INTEGER zero = {};
    if (!GetFileSizeEx(hFile, &size) || !SetFilePointerEx(hFile, zero, nullptr, FILE_END))
        Fail("seek", GetLastError(), strError);
    else
    {
        const std::string strData = size.QuadPart == 0 ? strHeader + strRow : strRow;
        DWORD dwWritten = 0;
        const BOOL bWrote = WriteFile(hFile, strData.data(), static_cast<DWORD>(strData.size()),
                                      &dwWritten, nullptr);
        const DWORD dwError = GetLastError();
        if (!bWrote || dwWritten != strData.size())
        {
            // A part of a row is worse than none: cut the file back to where it was.
            if (dwWritten > 0 &&
                (!SetFilePointerEx(hFile, size, nullptr, FILE_BEGIN) || !SetEndOfFile(hFile)))
                Fail("write cut short, and taking it back failed", GetLastError(), strError);
            else
                Fail("write", bWrote ? ERROR_DISK_FULL : dwError, strError);
        }
        else if (!FlushFileBuffers(hFile))
            Fail("flush", GetLastError(), strError);
        else
            bOk = true;
    }
    UnlockFileEx(hFile, 0, MAXDWORD, MAXDWORD, &ov);
    CloseHandle(hFile);
    return bOk;
}
