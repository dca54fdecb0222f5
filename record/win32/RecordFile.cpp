// The run record's file chores on Windows: folders, a locked append, FlushFileBuffers.
#include "record/RecordFile.h"
#include "platform/Utf8.h"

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

std::string RecordTextToUtf8(const std::string& strText)
{
    bool bAscii = true;
    for (char c : strText)
        bAscii = bAscii && static_cast<unsigned char>(c) < 0x80;
    if (bAscii || IsValidUtf8(strText.data(), strText.size()))
        return strText;
    const int nSize = static_cast<int>(strText.size());
    const int nWide = MultiByteToWideChar(CP_ACP, 0, strText.data(), nSize, nullptr, 0);
    if (nWide <= 0)
        return strText;
    std::wstring strWide(static_cast<size_t>(nWide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, strText.data(), nSize, &strWide[0], nWide);
    const int nUtf8 =
        WideCharToMultiByte(CP_UTF8, 0, strWide.data(), nWide, nullptr, 0, nullptr, nullptr);
    if (nUtf8 <= 0)
        return strText;
    std::string strOut(static_cast<size_t>(nUtf8), '\0');
    WideCharToMultiByte(CP_UTF8, 0, strWide.data(), nWide, &strOut[0], nUtf8, nullptr, nullptr);
    return strOut;
}

namespace
{
enum EAppend
{
    APPEND_DONE,
    APPEND_FAILED,
    APPEND_AGAIN, // the file was removed under us: open it anew
};

// Marks the open file for removal, so that an empty one without its header does not stay.
void RemoveOnClose(HANDLE hFile)
{
    FILE_DISPOSITION_INFO info = {};
    info.DeleteFile = TRUE;
    SetFileInformationByHandle(hFile, FileDispositionInfo, &info, sizeof info);
}

EAppend AppendLocked(HANDLE hFile, const std::string& strHeader, const std::string& strRow,
                     std::string& strError)
{
    FILE_STANDARD_INFO standard = {};
    if (GetFileInformationByHandleEx(hFile, FileStandardInfo, &standard, sizeof standard) &&
        standard.DeletePending)
        return APPEND_AGAIN;
    LARGE_INTEGER size = {};
    LARGE_INTEGER zero = {};
    if (!GetFileSizeEx(hFile, &size) || !SetFilePointerEx(hFile, zero, nullptr, FILE_END))
        return Fail("seek", GetLastError(), strError), APPEND_FAILED;
    const bool bNew = size.QuadPart == 0;
    const std::string strData = bNew ? strHeader + strRow : strRow;
    DWORD dwWritten = 0;
    const BOOL bWrote =
        WriteFile(hFile, strData.data(), static_cast<DWORD>(strData.size()), &dwWritten, nullptr);
    const DWORD dwError = GetLastError();
    if (!bWrote || dwWritten != strData.size())
    {
        // A part of a row is worse than none: cut the file back to where it was; a file that
        // would be left empty, without its header, goes.
        Fail("write", bWrote ? ERROR_DISK_FULL : dwError, strError);
        if (dwWritten > 0 &&
            (!SetFilePointerEx(hFile, size, nullptr, FILE_BEGIN) || !SetEndOfFile(hFile)))
            Fail("write cut short, and taking it back failed", GetLastError(), strError);
        else if (bNew)
            RemoveOnClose(hFile);
        return APPEND_FAILED;
    }
    if (!FlushFileBuffers(hFile))
        return Fail("flush", GetLastError(), strError), APPEND_FAILED;
    return APPEND_DONE;
}
} // namespace

bool RecordAppend(const std::string& strPath, const std::string& strHeader,
                  const std::string& strRow, std::string& strError)
{
    for (int nTry = 0; nTry < 8; ++nTry)
    {
        // The link itself is opened, never what it points to, and then refused.
        HANDLE hFile =
            CreateFileA(strPath.c_str(), GENERIC_WRITE | DELETE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (hFile == INVALID_HANDLE_VALUE)
            return Fail("open", GetLastError(), strError);
        BY_HANDLE_FILE_INFORMATION info = {};
        if (GetFileInformationByHandle(hFile, &info) &&
            (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        {
            CloseHandle(hFile);
            strError = "open: the file is a symbolic link, and the record follows no link";
            return false;
        }
        if (GetFileType(hFile) != FILE_TYPE_DISK)
        {
            CloseHandle(hFile);
            strError = "open: not a plain file";
            return false;
        }

        // Every writer takes the lock, so the header goes in once and first, and rows never mix.
        OVERLAPPED ov = {};
        if (!LockFileEx(hFile, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &ov))
        {
            const DWORD dwError = GetLastError();
            CloseHandle(hFile);
            return Fail("lock", dwError, strError);
        }
        const EAppend eResult = AppendLocked(hFile, strHeader, strRow, strError);
        UnlockFileEx(hFile, 0, MAXDWORD, MAXDWORD, &ov);
        CloseHandle(hFile);
        if (eResult != APPEND_AGAIN)
            return eResult == APPEND_DONE;
    }
    strError = "open: the file keeps being removed";
    return false;
}
