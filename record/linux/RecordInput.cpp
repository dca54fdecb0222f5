// A file of the run record opened for reading on Linux: stat, open without blocking, fstat.
#include "record/RecordInput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace
{
const long g_nProcMagic = 0x9fa0; // PROC_SUPER_MAGIC

[[maybe_unused]] std::string ErrnoTextOf(int nResult, const char* pszBuffer, int nErrno)
{
    return nResult == 0 ? std::string(pszBuffer) : "error " + std::to_string(nErrno);
}
[[maybe_unused]] std::string ErrnoTextOf(const char* pszResult, const char*, int)
{
    return pszResult;
}
std::string ErrnoText(int nErrno)
{
    char szBuffer[256] = {};
    return ErrnoTextOf(strerror_r(nErrno, szBuffer, sizeof szBuffer), szBuffer, nErrno);
}

// Why a file of this mode is no file of the record, or null when it is one.
const char* RefusalOf(mode_t mode)
{
    if (S_ISREG(mode))
        return nullptr;
    if (S_ISLNK(mode))
        return "a symbolic link inside a folder, which the report does not follow";
    if (S_ISDIR(mode))
        return "a folder inside a folder";
    if (S_ISFIFO(mode))
        return "a FIFO, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device, not a regular file";
    return "not a regular file";
}
} // namespace

CRecordInput::~CRecordInput()
{
    Close();
}

void CRecordInput::Close()
{
    if (m_hFile >= 0)
        close(static_cast<int>(m_hFile));
    m_hFile = -1;
}

ERecordEntry CRecordInput::EntryKind(const std::string& strPath)
{
    struct stat st;
    if (lstat(strPath.c_str(), &st) != 0)
        return ENTRY_ABSENT;
    if (S_ISLNK(st.st_mode))
        return ENTRY_LINK;
    return S_ISREG(st.st_mode) ? ENTRY_REGULAR : ENTRY_OTHER;
}

bool CRecordInput::IdentityOf(const std::string& strPath, CRecordFileIdentity& identity)
{
    struct stat st;
    if (stat(strPath.c_str(), &st) != 0)
        return false;
    identity.nVolume = static_cast<uint64_t>(st.st_dev);
    identity.nFile = static_cast<uint64_t>(st.st_ino);
    return true;
}

bool CRecordInput::Open(const std::string& strPath, bool bFollowLink, std::string& strError)
{
    Close();
    struct stat st;
    if ((bFollowLink ? stat(strPath.c_str(), &st) : lstat(strPath.c_str(), &st)) != 0)
    {
        strError = ErrnoText(errno);
        return false;
    }
    if (const char* pszRefusal = RefusalOf(st.st_mode))
    {
        strError = pszRefusal;
        return false;
    }
    // O_NONBLOCK: what was swapped for a FIFO after the look still cannot hold the open.
    const int fd =
        open(strPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (bFollowLink ? 0 : O_NOFOLLOW));
    if (fd < 0)
    {
        strError = errno == ELOOP ? RefusalOf(S_IFLNK) : ErrnoText(errno);
        return false;
    }
    m_hFile = fd;
    struct stat stOpen;
    if (fstat(fd, &stOpen) != 0)
    {
        strError = ErrnoText(errno);
        Close();
        return false;
    }
    if (const char* pszRefusal = RefusalOf(stOpen.st_mode))
    {
        strError = pszRefusal;
        Close();
        return false;
    }
    struct statfs fs;
    if (fstatfs(fd, &fs) == 0 && static_cast<long>(fs.f_type) == g_nProcMagic)
    {
        strError = "a file of /proc, not a file of the record";
        Close();
        return false;
    }
    m_nSize = static_cast<long long>(stOpen.st_size);
    m_identity.nVolume = static_cast<uint64_t>(stOpen.st_dev);
    m_identity.nFile = static_cast<uint64_t>(stOpen.st_ino);
    m_nChanged = static_cast<long long>(stOpen.st_ctim.tv_sec) * 1000000000LL +
                 static_cast<long long>(stOpen.st_ctim.tv_nsec);
    return true;
}

bool CRecordInput::Seek(long long nOffset, std::string& strError)
{
    if (lseek(static_cast<int>(m_hFile), static_cast<off_t>(nOffset), SEEK_SET) < 0)
    {
        strError = ErrnoText(errno);
        return false;
    }
    return true;
}

long long CRecordInput::Read(char* pBuffer, size_t nMax, std::string& strError)
{
    ssize_t nRead;
    do
        nRead = read(static_cast<int>(m_hFile), pBuffer, nMax);
    while (nRead < 0 && errno == EINTR);
    if (nRead < 0)
        strError = ErrnoText(errno);
    return static_cast<long long>(nRead);
}
