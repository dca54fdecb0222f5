// The run record's file chores on Linux: folders, flock, one write() with O_APPEND, fsync.
#include "record/RecordFile.h"
#include "record/linux/private/RecordWriteHook.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// strerror_r comes in two flavours; each overload takes what its flavour returns.
[[maybe_unused]] std::string ErrnoTextOf(int nResult, const char* pszBuffer, int nErrno)
{
    if (nResult == 0)
        return pszBuffer;
    return "error " + std::to_string(nErrno);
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

bool Fail(const char* pszWhat, int nErrno, std::string& strError)
{
    strError = std::string(pszWhat) + ": " + ErrnoText(nErrno);
    return false;
}

int OpenDirectoryOf(const std::string& strPath)
{
    const size_t nSlash = strPath.rfind('/');
    const std::string strDir = nSlash == std::string::npos ? "." : strPath.substr(0, nSlash + 1);
    return open(strDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}
} // namespace

std::string RecordHostName()
{
    char szName[HOST_NAME_MAX + 1] = {};
    if (gethostname(szName, sizeof szName - 1) != 0)
        return std::string();
    return szName;
}

bool RecordMakeDirectories(const std::string& strPath, std::string& strError)
{
    if (strPath.empty())
    {
        strError = "no folder for the record (neither XDG_STATE_HOME nor HOME is set)";
        return false;
    }
    // Each level in turn; the XDG rules ask for 0700 on folders created for state.
    for (size_t nPos = 1; nPos <= strPath.size(); ++nPos)
    {
        if (nPos < strPath.size() && strPath[nPos] != '/')
            continue;
        const std::string strLevel = strPath.substr(0, nPos);
        if (mkdir(strLevel.c_str(), 0700) != 0 && errno != EEXIST)
            return Fail(strLevel.c_str(), errno, strError);
    }
    struct stat st;
    if (stat(strPath.c_str(), &st) != 0)
        return Fail(strPath.c_str(), errno, strError);
    if (!S_ISDIR(st.st_mode))
        return Fail(strPath.c_str(), ENOTDIR, strError);
    return true;
}

std::string RecordTextToUtf8(const std::string& strText)
{
    return strText;
}

namespace
{
ssize_t WriteData(int fd, const std::string& strData)
{
    const PRECORDWRITEHOOK pfnHook = g_pfnRecordWriteHook.load(std::memory_order_acquire);
    ssize_t nWritten;
    do
        nWritten = pfnHook ? pfnHook(fd, strData.data(), strData.size())
                           : write(fd, strData.data(), strData.size());
    while (nWritten < 0 && errno == EINTR);
    return nWritten;
}

enum EAppend
{
    APPEND_DONE,
    APPEND_FAILED,
    APPEND_AGAIN, // the file was removed under us: open it anew
};

EAppend AppendLocked(int fd, const std::string& strPath, const std::string& strHeader,
                     const std::string& strRow, bool& bNew, std::string& strError)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return Fail("stat", errno, strError), APPEND_FAILED;
    // A writer that failed on a new file removed it before it let go of the lock.
    if (st.st_nlink == 0)
        return APPEND_AGAIN;
    bNew = st.st_size == 0;
    const std::string strData = bNew ? strHeader + strRow : strRow;
    const ssize_t nWritten = WriteData(fd, strData);
    const int nErrno = errno;
    if (nWritten != static_cast<ssize_t>(strData.size()))
    {
        // A part of a row is worse than none: cut the file back to where it was; a file that
        // would be left empty, without its header, goes.
        Fail("write", nWritten < 0 ? nErrno : ENOSPC, strError);
        if (nWritten > 0 && ftruncate(fd, st.st_size) != 0)
            Fail("write cut short, and taking it back failed", errno, strError);
        else if (bNew)
        {
            struct stat named;
            if (lstat(strPath.c_str(), &named) == 0 && named.st_ino == st.st_ino &&
                named.st_dev == st.st_dev)
                unlink(strPath.c_str());
        }
        return APPEND_FAILED;
    }
    return APPEND_DONE;
}

// The whole row on the disk, and a new file's name too. Outside the lock: the row is whole in
// the file already, and the syncs of several writers go to the disk together, not in turn.
EAppend Sync(int fd, const std::string& strPath, bool bNew, std::string& strError)
{
    if (fdatasync(fd) != 0)
        return Fail("fsync", errno, strError), APPEND_FAILED;
    if (bNew)
    {
        const int dfd = OpenDirectoryOf(strPath);
        const bool bSynced = dfd >= 0 && fsync(dfd) == 0;
        const int nDirErrno = errno;
        if (dfd >= 0)
            close(dfd);
        if (!bSynced)
            return Fail("fsync of the folder", nDirErrno, strError), APPEND_FAILED;
    }
    return APPEND_DONE;
}
} // namespace

bool RecordAppend(const std::string& strPath, const std::string& strHeader,
                  const std::string& strRow, std::string& strError)
{
    for (int nTry = 0; nTry < 8; ++nTry)
    {
        // No link is followed: one planted in the file's place would have the rows written, or a
        // file created, wherever it points. O_NONBLOCK keeps a planted FIFO from hanging us.
        const int fd =
            open(strPath.c_str(),
                 O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        if (fd < 0)
        {
            const int nErrno = errno;
            struct stat st;
            if (nErrno == ELOOP && lstat(strPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            {
                strError = "open: the file is a symbolic link, and the record follows no link";
                return false;
            }
            return Fail("open", nErrno, strError);
        }
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        {
            close(fd);
            strError = "open: not a plain file";
            return false;
        }

        // Every writer takes the lock, so the header goes in once and first, and rows never mix.
        int nResult;
        do
            nResult = flock(fd, LOCK_EX);
        while (nResult != 0 && errno == EINTR);
        if (nResult != 0)
        {
            const int nErrno = errno;
            close(fd);
            return Fail("lock", nErrno, strError);
        }
        bool bNew = false;
        EAppend eResult = AppendLocked(fd, strPath, strHeader, strRow, bNew, strError);
        flock(fd, LOCK_UN);
        if (eResult == APPEND_DONE)
            eResult = Sync(fd, strPath, bNew, strError);
        const bool bClosed = close(fd) == 0;
        if (eResult == APPEND_AGAIN)
            continue;
        if (eResult == APPEND_DONE && !bClosed)
            return Fail("close", errno, strError);
        return eResult == APPEND_DONE;
    }
    strError = "open: the file keeps being removed";
    return false;
}
