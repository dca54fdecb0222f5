// The run record's file chores on Windows: folders, a lock within a limit, FlushFileBuffers.
#include "record/RecordFile.h"
#include "platform/Utf8.h"

#include "platform/Clock.h"

#include <windows.h>

using namespace kqplatform;

namespace
{
// Appends record rows to a file that several processes may share, and supplies the folder, host
// name and text conversion that go with it. An append opens the file, refuses links and devices,
// takes an exclusive lock and then reads the size, which decides on the header and is the point a
// failed write is cut back to. A file found marked for removal under the lock is opened anew, up
// to eight tries in all. Folder and append failures leave their reason in strError.
bool Fail(const char* pszWhat, DWORD dwError, std::string& strError)
{
    char szText[512] = {};
    DWORD dwLen = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, dwError, 0, szText, sizeof szText, nullptr);
    // System messages end in a full stop and a line break; trimming them lets the text stand
    // inside a one-line report.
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
    // On entry dwSize was the whole buffer; on success it is the length without the terminator.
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
    // With C:\a\b the scan starts at index 3, past the drive's root, and creates C:\a and then
    // C:\a\b.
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
        // A path that begins with a separator has an empty first level, which cannot be created.
        if (nPos == 0)
            continue;
        const std::string strLevel = strPath.substr(0, nPos);
        // An existing level is the normal case on every run but the first, so it is no failure.
        if (!CreateDirectoryA(strLevel.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return Fail(strLevel.c_str(), GetLastError(), strError);
    }
    // ERROR_ALREADY_EXISTS is also what a plain file of that name gives, so the last level must
    // still prove to be a folder.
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
    // Text that is already valid UTF-8 must not be converted a second time. Empty text counts as
    // ASCII and leaves here too, before the sizing call, which fails on a length of 0.
    if (bAscii || IsValidUtf8(strText.data(), strText.size()))
        return strText;
    const int nSize = static_cast<int>(strText.size());
    // There is no direct way from the code page to UTF-8, so the text goes through UTF-16, each
    // step sized by a first call without a buffer. In code page 1252 the byte E9 becomes C3 A9. If
    // sizing fails the text goes back unconverted.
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

// Tries without blocking, so that a reader holding the file costs the row a later try and never
// holds the run, nor a stop.
bool LockWithin(HANDLE hFile, OVERLAPPED& ov, const CRecordLockWait& wait, std::string& strError)
{
    const uint64_t nStart = CClock::Ticks();
    for (;;)
    {
        if (LockFileEx(hFile, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                       MAXDWORD, &ov))
            return true;
        const DWORD dwError = GetLastError();
        if (dwError != ERROR_LOCK_VIOLATION && dwError != ERROR_IO_PENDING)
            return Fail("lock", dwError, strError);
        if (!RecordLockWaitAgain(wait, nStart, strError))
            return false;
    }
}

bool ReadAt(HANDLE hFile, char* pBuffer, DWORD dwSize, long long nOffset)
{
    LARGE_INTEGER at = {};
    at.QuadPart = nOffset;
    if (!SetFilePointerEx(hFile, at, nullptr, FILE_BEGIN))
        return false;
    while (dwSize > 0)
    {
        DWORD dwRead = 0;
        if (!ReadFile(hFile, pBuffer, dwSize, &dwRead, nullptr) || dwRead == 0)
            return false;
        pBuffer += dwRead;
        dwSize -= dwRead;
    }
    return true;
}

// What must go before the next row: nothing after a line end; after part of a row a line end,
// and first a closing quote when the part ends inside a quoted field.
bool LineEndBefore(HANDLE hFile, long long nSize, std::string& strPrefix, std::string& strError)
{
    strPrefix.clear();
    char cLast = 0;
    if (nSize == 0)
        return true;
    if (!ReadAt(hFile, &cLast, 1, nSize - 1))
        return Fail("read", GetLastError(), strError);
    if (cLast == '\n')
        return true;
    bool bQuoted = false;
    char szBlock[65536];
    for (long long nPos = 0; nPos < nSize;)
    {
        const long long nLeft = nSize - nPos;
        const DWORD dwPart = nLeft < static_cast<long long>(sizeof szBlock)
                                 ? static_cast<DWORD>(nLeft)
                                 : static_cast<DWORD>(sizeof szBlock);
        if (!ReadAt(hFile, szBlock, dwPart, nPos))
            return Fail("read", GetLastError(), strError);
        for (DWORD i = 0; i < dwPart; ++i)
            bQuoted = bQuoted != (szBlock[i] == '"');
        nPos += dwPart;
    }
    if (bQuoted)
        strPrefix = "\"\r\n";
    else
        strPrefix = cLast == '\r' ? "\n" : "\r\n";
    return true;
}

bool StillThere(HANDLE hFile, const BY_HANDLE_FILE_INFORMATION& info, long long nSize,
                const CRecordAppendState& state, const std::string& strRow)
{
    const unsigned long long nFile =
        (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    if (info.dwVolumeSerialNumber != state.nVolume || nFile != state.nFile ||
        nSize < state.nOffset + static_cast<long long>(strRow.size()))
        return false;
    std::string strThere(strRow.size(), '\0');
    return ReadAt(hFile, &strThere[0], static_cast<DWORD>(strThere.size()), state.nOffset) &&
           strThere == strRow;
}

EAppend AppendLocked(HANDLE hFile, const std::string& strHeader, const std::string& strRow,
                     CRecordAppendState& state, std::string& strError)
{
    FILE_STANDARD_INFO standard = {};
    if (GetFileInformationByHandleEx(hFile, FileStandardInfo, &standard, sizeof standard) &&
        standard.DeletePending)
        return APPEND_AGAIN;
    BY_HANDLE_FILE_INFORMATION info = {};
    LARGE_INTEGER size = {};
    if (!GetFileInformationByHandle(hFile, &info) || !GetFileSizeEx(hFile, &size))
        return Fail("stat", GetLastError(), strError), APPEND_FAILED;
    // Bytes that went in whole on an earlier try, whose flush failed, are flushed, not added
    // again; when they are gone the row goes in anew.
    if (state.bAppended && !StillThere(hFile, info, size.QuadPart, state, strRow))
        state = CRecordAppendState();
    if (!state.bAppended)
    {
        const bool bNew = size.QuadPart == 0;
        std::string strPrefix;
        if (!LineEndBefore(hFile, size.QuadPart, strPrefix, strError))
            return APPEND_FAILED;
        LARGE_INTEGER zero = {};
        if (!SetFilePointerEx(hFile, zero, nullptr, FILE_END))
            return Fail("seek", GetLastError(), strError), APPEND_FAILED;
        const std::string strData = (bNew ? strHeader : strPrefix) + strRow;
        DWORD dwWritten = 0;
        const BOOL bWrote = WriteFile(hFile, strData.data(), static_cast<DWORD>(strData.size()),
                                      &dwWritten, nullptr);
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
        state.bAppended = true;
        state.bNewFile = bNew;
        state.nVolume = info.dwVolumeSerialNumber;
        state.nFile =
            (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        state.nOffset = size.QuadPart + static_cast<long long>(strData.size() - strRow.size());
    }
    if (!FlushFileBuffers(hFile))
        return Fail("flush", GetLastError(), strError), APPEND_FAILED;
    state = CRecordAppendState();
    return APPEND_DONE;
}
} // namespace

bool RecordAppend(const std::string& strPath, const std::string& strHeader,
                  const std::string& strRow, const CRecordLockWait& wait, CRecordAppendState& state,
                  std::string& strError)
{
    for (int nTry = 0; nTry < 8; ++nTry)
    {
        // The link itself is opened, never what it points to, and then refused.
        HANDLE hFile =
            CreateFileA(strPath.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (hFile == INVALID_HANDLE_VALUE)
            return Fail("open", GetLastError(), strError);
        BY_HANDLE_FILE_INFORMATION info = {};
        const bool bInfo = GetFileInformationByHandle(hFile, &info) != 0;
        if (bInfo && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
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
        // A second name of some other file (a hard link) would have the rows written there.
        if (bInfo && info.nNumberOfLinks > 1)
        {
            CloseHandle(hFile);
            strError = "open: the file has " + std::to_string(info.nNumberOfLinks) +
                       " links, and the record writes only a file of its own";
            return false;
        }

        // Every writer takes the lock, so the header goes in once and first, and rows never mix.
        OVERLAPPED ov = {};
        if (!LockWithin(hFile, ov, wait, strError))
        {
            CloseHandle(hFile);
            return false;
        }
        const EAppend eResult = AppendLocked(hFile, strHeader, strRow, state, strError);
        UnlockFileEx(hFile, 0, MAXDWORD, MAXDWORD, &ov);
        CloseHandle(hFile);
        if (eResult != APPEND_AGAIN)
            return eResult == APPEND_DONE;
    }
    strError = "open: the file keeps being removed";
    return false;
}
