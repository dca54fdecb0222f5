// The run record's file chores on Linux: folders, a flock within a limit, O_APPEND, fdatasync.
#include "record/RecordFile.h"
#include "record/linux/private/RecordWriteHook.h"

#include "platform/Clock.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kqplatform;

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

int Sync(int fd, bool bFolder)
{
    const PRECORDSYNCHOOK pfnHook = g_pfnRecordSyncHook.load(std::memory_order_acquire);
    if (pfnHook)
        return pfnHook(fd, bFolder);
    return bFolder ? fsync(fd) : fdatasync(fd);
}

// Tries without blocking, so that a reader holding the file (flock --shared, a script) costs
// the row a later try and never holds the run, nor a stop asked for by a signal.
bool LockWithin(int fd, const CRecordLockWait& wait, std::string& strError)
{
    const uint64_t nStart = CClock::Ticks();
    for (;;)
    {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return Fail("lock", errno, strError);
        if (!RecordLockWaitAgain(wait, nStart, strError))
            return false;
    }
}

bool ReadAt(int fd, char* pBuffer, size_t nSize, off_t nOffset)
{
    while (nSize > 0)
    {
        const ssize_t nRead = pread(fd, pBuffer, nSize, nOffset);
        if (nRead < 0 && errno == EINTR)
            continue;
        if (nRead <= 0)
            return false;
        pBuffer += nRead;
        nSize -= static_cast<size_t>(nRead);
        nOffset += nRead;
    }
    return true;
}

// What must go before the next row of a file of nSize bytes: nothing when it ends in a line end;
// after part of a row (a cut copy, an older writer's cut write) a line end, and a closing quote
// first when the part ends inside a quoted field, which would take the line end as its own. Only
// such a file is read through; a whole one costs one byte.
bool LineEndBefore(int fd, off_t nSize, std::string& strPrefix, std::string& strError)
{
    strPrefix.clear();
    char cLast = 0;
    if (nSize == 0)
        return true;
    if (!ReadAt(fd, &cLast, 1, nSize - 1))
        return Fail("read", errno ? errno : EIO, strError);
    if (cLast == '\n')
        return true;
    bool bQuoted = false;
    char szBlock[65536];
    for (off_t nPos = 0; nPos < nSize;)
    {
        const off_t nLeft = nSize - nPos;
        const size_t nPart = nLeft < static_cast<off_t>(sizeof szBlock) ? static_cast<size_t>(nLeft)
                                                                        : sizeof szBlock;
        if (!ReadAt(fd, szBlock, nPart, nPos))
            return Fail("read", errno ? errno : EIO, strError);
        for (size_t i = 0; i < nPart; ++i)
            bQuoted = bQuoted != (szBlock[i] == '"');
        nPos += static_cast<off_t>(nPart);
    }
    if (bQuoted)
        strPrefix = "\"\r\n";
    else
        strPrefix = cLast == '\r' ? "\n" : "\r\n";
    return true;
}

// Whether the row's bytes are where an earlier try put them, in this very file.
bool StillThere(int fd, const struct stat& st, const CRecordAppendState& state,
                const std::string& strRow)
{
    if (static_cast<unsigned long long>(st.st_dev) != state.nVolume ||
        static_cast<unsigned long long>(st.st_ino) != state.nFile ||
        st.st_size < state.nOffset + static_cast<off_t>(strRow.size()))
        return false;
    std::string strThere(strRow.size(), '\0');
    return ReadAt(fd, &strThere[0], strThere.size(), static_cast<off_t>(state.nOffset)) &&
           strThere == strRow;
}

enum EAppend
{
    APPEND_DONE,
    APPEND_FAILED,
    APPEND_AGAIN, // the file was removed under us: open it anew
};

EAppend AppendLocked(int fd, const std::string& strPath, const std::string& strHeader,
                     const std::string& strRow, CRecordAppendState& state, std::string& strError)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return Fail("stat", errno, strError), APPEND_FAILED;
    // A writer that failed on a new file removed it before it let go of the lock.
    if (st.st_nlink == 0)
        return APPEND_AGAIN;
    // Bytes that went in whole on an earlier try, whose sync failed, are synced, not added again;
    // when they are gone (the file cut back or replaced) the row goes in anew.
    if (state.bAppended && !StillThere(fd, st, state, strRow))
        state = CRecordAppendState();
    if (!state.bAppended)
    {
        const bool bNew = st.st_size == 0;
        std::string strPrefix;
        if (!LineEndBefore(fd, st.st_size, strPrefix, strError))
            return APPEND_FAILED;
        const std::string strData = (bNew ? strHeader : strPrefix) + strRow;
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
        state.bAppended = true;
        state.bNewFile = bNew;
        state.nVolume = static_cast<unsigned long long>(st.st_dev);
        state.nFile = static_cast<unsigned long long>(st.st_ino);
        state.nOffset = static_cast<long long>(st.st_size) +
                        static_cast<long long>(strData.size() - strRow.size());
    }
    return APPEND_DONE;
}

// The whole row on the disk, and a new file's name too. Outside the lock: the row is whole in
// the file already (state says where), and the syncs of several writers go to the disk together,
// not in turn. A failure leaves state as it is, so the next try syncs again and adds nothing.
EAppend SyncRow(int fd, const std::string& strPath, CRecordAppendState& state,
                std::string& strError)
{
    if (Sync(fd, false) != 0)
        return Fail("fsync", errno, strError), APPEND_FAILED;
    // A new file's name must reach the disk too.
    if (state.bNewFile)
    {
        const int dfd = OpenDirectoryOf(strPath);
        const bool bSynced = dfd >= 0 && Sync(dfd, true) == 0;
        const int nDirErrno = errno;
        if (dfd >= 0)
            close(dfd);
        if (!bSynced)
            return Fail("fsync of the folder", nDirErrno, strError), APPEND_FAILED;
    }
    state = CRecordAppendState();
    return APPEND_DONE;
}

// Only the record's own files: a link in the file's place, or a name that is a second link to
// some other file, would have the rows written, or a file created, wherever it points.
bool OwnPlainFile(int fd, std::string& strError)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        strError = "open: not a plain file";
    else if (st.st_nlink > 1)
        strError = "open: the file has " + std::to_string(st.st_nlink) +
                   " links, and the record writes only a file of its own";
    else if (st.st_uid != geteuid())
        strError = "open: the file belongs to another user (uid " + std::to_string(st.st_uid) +
                   "), and the record writes only the user's own";
    else
        return true;
    return false;
}
} // namespace

bool RecordAppend(const std::string& strPath, const std::string& strHeader,
                  const std::string& strRow, const CRecordLockWait& wait, CRecordAppendState& state,
                  std::string& strError)
{
    for (int nTry = 0; nTry < 8; ++nTry)
    {
        // No link is followed. O_NONBLOCK keeps a planted FIFO from hanging us; reading is for
        // the file's last byte and a row's check.
        const int fd =
            open(strPath.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                 0644);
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
        if (!OwnPlainFile(fd, strError))
        {
            close(fd);
            return false;
        }

        // Every writer takes the lock, so the header goes in once and first, and rows never mix.
        if (!LockWithin(fd, wait, strError))
        {
            close(fd);
            return false;
        }
        EAppend eResult = AppendLocked(fd, strPath, strHeader, strRow, state, strError);
        flock(fd, LOCK_UN);
        if (eResult == APPEND_DONE)
            eResult = SyncRow(fd, strPath, state, strError);
        // The row is on the disk once synced: a failing close changes nothing of that, and
        // calling it failed would have it appended again.
        close(fd);
        if (eResult == APPEND_AGAIN)
            continue;
        return eResult == APPEND_DONE;
    }
    strError = "open: the file keeps being removed";
    return false;
}
