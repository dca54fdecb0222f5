// A file of the run record opened for reading on Windows: a plain disk file, no reparse point
// unless it was named.
#include "record/RecordInput.h"

#include <windows.h>

namespace
{
std::string ErrorText(DWORD dwError)
{
    char szText[512] = {};
    DWORD dwLen = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, dwError, 0, szText, sizeof szText, nullptr);
    while (dwLen > 0 && (szText[dwLen - 1] == '\r' || szText[dwLen - 1] == '\n' ||
                         szText[dwLen - 1] == ' ' || szText[dwLen - 1] == '.'))
        szText[--dwLen] = '\0';
    return dwLen ? std::string(szText) : "error " + std::to_string(dwError);
}
} // namespace

CRecordInput::~CRecordInput()
{
    Close();
}

void CRecordInput::Close()
{
    if (m_hFile != -1)
        CloseHandle(reinterpret_cast<HANDLE>(m_hFile));
    m_hFile = -1;
}

ERecordEntry CRecordInput::EntryKind(const std::string& strPath)
{
    const DWORD dwAttributes = GetFileAttributesA(strPath.c_str());
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
        return ENTRY_ABSENT;
    if (dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return ENTRY_LINK;
    return (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) ? ENTRY_OTHER : ENTRY_REGULAR;
}

bool CRecordInput::IdentityOf(const std::string& strPath, CRecordFileIdentity& identity)
{
    // Windows' locks belong to a handle, not to the process: opening and closing one is safe.
    CRecordInput input;
    std::string strError;
    if (!input.Open(strPath, true, strError))
        return false;
    identity = input.Identity();
    return true;
}

bool CRecordInput::Open(const std::string& strPath, bool bFollowLink, std::string& strError)
{
    Close();
    const ERecordEntry eKind = EntryKind(strPath);
    if (eKind == ENTRY_ABSENT)
    {
        strError = ErrorText(GetLastError());
        return false;
    }
    if (eKind == ENTRY_LINK && !bFollowLink)
    {
        strError = "a symbolic link inside a folder, which the report does not follow";
        return false;
    }
    HANDLE hFile = CreateFileA(
        strPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | (bFollowLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
    {
        strError = ErrorText(GetLastError());
        return false;
    }
    m_hFile = reinterpret_cast<intptr_t>(hFile);
    BY_HANDLE_FILE_INFORMATION info = {};
    if (GetFileType(hFile) != FILE_TYPE_DISK || !GetFileInformationByHandle(hFile, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    {
        strError = "not a regular file";
        Close();
        return false;
    }
    if (!bFollowLink && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    {
        strError = "a symbolic link inside a folder, which the report does not follow";
        Close();
        return false;
    }
    m_nSize = static_cast<long long>((static_cast<unsigned long long>(info.nFileSizeHigh) << 32) |
                                     info.nFileSizeLow);
    m_identity.nVolume = info.dwVolumeSerialNumber;
    m_identity.nFile = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    // 100 ns since 1601.
    const unsigned long long nWritten =
        (static_cast<unsigned long long>(info.ftLastWriteTime.dwHighDateTime) << 32) |
        info.ftLastWriteTime.dwLowDateTime;
    m_nChanged = (static_cast<long long>(nWritten) - 116444736000000000LL) * 100;
    return true;
}

bool CRecordInput::Seek(long long nOffset, std::string& strError)
{
    LARGE_INTEGER offset;
    offset.QuadPart = nOffset;
    if (!SetFilePointerEx(reinterpret_cast<HANDLE>(m_hFile), offset, nullptr, FILE_BEGIN))
    {
        strError = ErrorText(GetLastError());
        return false;
    }
    return true;
}

long long CRecordInput::Read(char* pBuffer, size_t nMax, std::string& strError)
{
    DWORD dwRead = 0;
    const DWORD dwMax = nMax > 0x40000000u ? 0x40000000u : static_cast<DWORD>(nMax);
    if (!ReadFile(reinterpret_cast<HANDLE>(m_hFile), pBuffer, dwMax, &dwRead, nullptr))
    {
        strError = ErrorText(GetLastError());
        return -1;
    }
    return static_cast<long long>(dwRead);
}
