// The run record's file chores on Linux: folders, flock, one write() with O_APPEND, fsync.
#include "record/RecordFile.h"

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

bool RecordAppend(const std::string& strPath, const std::string& strHeader,
                  const std::string& strRow, std::string& strError)
{
    const int fd = open(strPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return Fail("open", errno, strError);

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

    bool bOk = false;
    struct stat st;
    if (fstat(fd, &st) != 0)
        Fail("stat", errno, strError);
    else
    {
        const bool bNew = st.st_size == 0;
        const std::string strData = bNew ? strHeader + strRow : strRow;
        ssize_t nWritten;
        do
            nWritten = write(fd, strData.data(), strData.size());
        while (nWritten < 0 && errno == EINTR);
        const int nErrno = errno;
        if (nWritten != static_cast<ssize_t>(strData.size()))
        {
            // A part of a row is worse than none: cut the file back to where it was.
            if (nWritten > 0 && ftruncate(fd, st.st_size) != 0)
                Fail("write cut short, and taking it back failed", errno, strError);
            else
                Fail("write", nWritten < 0 ? nErrno : ENOSPC, strError);
        }
        else if (fdatasync(fd) != 0)
            Fail("fsync", errno, strError);
        else
        {
            bOk = true;
            // A new file's name must reach the disk too.
            if (bNew)
            {
                const int dfd = OpenDirectoryOf(strPath);
                if (dfd < 0 || fsync(dfd) != 0)
                    bOk = Fail("fsync of the folder", errno, strError);
                if (dfd >= 0)
                    close(dfd);
            }
        }
    }
    flock(fd, LOCK_UN);
    if (close(fd) != 0 && bOk)
        return Fail("close", errno, strError);
    return bOk;
}
