// ports.conf registration under a lock, with an atomic replace.
#include "sim/PortsConf.h"

#include "platform/Settings.h"
#include "platform/TextFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kqplatform;

namespace
{
// Edits a ports.conf that several processes may change at once. Register and Unregister each hand
// Change a pure text edit, Replace or Remove. Change takes the lock, reads the lines, applies the
// edit and has WriteLines swap in a new file only if the lines differ. The read must come after
// the lock, or an entry another process adds in between would be lost. ParseLine alone decides
// which lines are COM entries; the others pass through untouched.
std::string Line(int nCom, const std::string& strDevice)
{
    return "COM" + std::to_string(nCom) + " = " + strDevice;
}

// Holds the lock file's exclusive lock for its life and removes the file when done, so that no
// lock file stays behind. A waiter may get the lock on a file already unlinked: it sees that the
// path no longer names its file and opens the path again.
class CConfLock
{
public:
    explicit CConfLock(const std::string& strFile) : m_strPath(strFile + ".lock")
    {
        for (;;)
        {
            m_nFd = open(m_strPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
            if (m_nFd < 0)
                return;
            while (flock(m_nFd, LOCK_EX) != 0 && errno == EINTR)
            {
            }
            struct stat held
            {
            };
            struct stat named
            {
            };
            if (fstat(m_nFd, &held) == 0 && stat(m_strPath.c_str(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino)
                return;
            close(m_nFd);
        }
    }
    ~CConfLock()
    {
        if (m_nFd < 0)
            return;
        unlink(m_strPath.c_str()); // while held: a waiter then opens the path anew
        close(m_nFd);              // releases the lock
    }
    CConfLock(const CConfLock&) = delete;
    CConfLock& operator=(const CConfLock&) = delete;
    bool Held() const { return m_nFd >= 0; }

private:
    std::string m_strPath;
    int m_nFd = -1;
};

// Makes the folders of strFile that are missing (0700, as a user's configuration folder is);
// false with the reason when one cannot be made.
bool MakeFolders(const std::string& strFile, std::string& strError)
{
    for (size_t nSlash = strFile.find('/', 1); nSlash != std::string::npos;
         nSlash = strFile.find('/', nSlash + 1))
    {
        const std::string strFolder = strFile.substr(0, nSlash);
        if (mkdir(strFolder.c_str(), 0700) != 0 && errno != EEXIST)
        {
            strError = "cannot make the folder " + strFolder + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// The lines of ports.conf, none when there is no file; a file that is not regular, is over its
// bound or is there but cannot be read (a link to nothing, no right) is refused with the reason
// (platform/Settings.h), as the map would not take it either.
int ReadLines(const std::string& strFile, std::vector<std::string>& lines, mode_t& nMode,
              std::string& strProblem)
{
    lines.clear();
    const CSettingsFile file = ReadSettingsFile(strFile);
    if (!file.bExists)
        return 1;
    strProblem = file.strProblem;
    struct stat st
    {
    };
    if (strProblem.empty() && stat(strFile.c_str(), &st) != 0)
        strProblem = std::strerror(errno);
    if (!strProblem.empty())
        return 0;
    nMode = st.st_mode & 07777;
    lines = SplitLines(file.strText);
    return 1;
}

int WriteLines(const std::string& strFile, const std::vector<std::string>& lines, mode_t nMode,
               std::string& strError)
{
    static std::atomic<unsigned> s_nSerial{0};
    // The temporary file lies beside the target, since rename cannot cross file systems. The
    // process id separates processes and the serial separates calls within one; O_EXCL refuses a
    // name that is already there.
    std::string strTemp =
        strFile + ".tmp." + std::to_string(getpid()) + "." + std::to_string(s_nSerial.fetch_add(1));
    int fd = open(strTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, nMode);
    if (fd < 0)
    {
        strError = "cannot create " + strTemp + ": " + std::strerror(errno);
        return 0;
    }
    std::string text;
    for (const std::string& s : lines)
        text += s + '\n';
    bool bOk = true;
    for (size_t nDone = 0; bOk && nDone < text.size();)
    {
        // write may take only part of the text, so the loop goes on from nDone; an interrupted
        // call is repeated.
        ssize_t n = write(fd, text.data() + nDone, text.size() - nDone);
        if (n > 0)
            nDone += static_cast<size_t>(n);
        else if (!(n < 0 && errno == EINTR))
            bOk = false;
    }
    // fchmod is needed because the umask trims the mode given to open. fsync comes before the
    // rename, so that the new name does not point to data not yet on disk.
    bOk = bOk && fchmod(fd, nMode) == 0 && fsync(fd) == 0;
    // close stands first in the expression so that the descriptor is released after a failure too.
    bOk = close(fd) == 0 && bOk;
    if (!bOk || rename(strTemp.c_str(), strFile.c_str()) != 0)
    {
        strError = "cannot write " + strFile + ": " + std::strerror(errno);
        unlink(strTemp.c_str());
        return 0;
    }
    return 1;
}

template <typename TChange>
int Change(const std::string& strFile, std::string& strError, TChange change)
{
    CConfLock lock(strFile);
    if (!lock.Held())
    {
        strError = "cannot lock " + strFile + ".lock: " + std::strerror(errno);
        return 0;
    }
    std::vector<std::string> lines;
    mode_t nMode = 0644;
    std::string strProblem;
    if (!ReadLines(strFile, lines, nMode, strProblem))
    {
        strError = "cannot read " + strFile + ": " + strProblem;
        return 0;
    }
    std::vector<std::string> changed = change(lines);
    // Nothing to change means no write: removing an entry from a missing file succeeds without
    // creating it.
    if (changed == lines)
        return 1;
    return WriteLines(strFile, changed, nMode, strError);
}
} // namespace

int CPortsConf::ParseLine(const std::string& strLine, std::string& strValue)
{
    CSettingLine line;
    if (!ParseSettingLine(strLine, 0, line) || !line.bSetting)
        return -1;
    const std::string& strKey = line.strKey;
    if (strKey.size() < 4 || !SettingKeyIs(strKey.substr(0, 3), "COM") ||
        strKey.find_first_not_of("0123456789", 3) != std::string::npos)
        return -1;
    long nCom = 0;
    for (size_t i = 3; i < strKey.size(); ++i)
        if (nCom < 100000)
            nCom = nCom * 10 + (strKey[i] - '0');
    strValue = line.strValue;
    return static_cast<int>(nCom);
}

std::vector<std::string> CPortsConf::Replace(const std::vector<std::string>& lines, int nCom,
                                             const std::string& strDevice)
{
    std::vector<std::string> out;
    bool bWritten = false;
    for (const std::string& s : lines)
    {
        std::string strValue;
        // Numbers are compared, not text, so "com03=x" is replaced for COM3 too. nCom must not be
        // negative, as -1 is ParseLine's answer for comments and other lines. Further lines for
        // the same number are dropped.
        if (ParseLine(s, strValue) != nCom)
            out.push_back(s);
        else if (!bWritten)
        {
            out.push_back(Line(nCom, strDevice));
            bWritten = true;
        }
    }
    if (!bWritten)
        out.push_back(Line(nCom, strDevice));
    return out;
}

std::vector<std::string> CPortsConf::Remove(const std::vector<std::string>& lines, int nCom,
                                            const std::string& strDevice)
{
    std::vector<std::string> out;
    for (const std::string& s : lines)
    {
        std::string strValue;
        // The device must match as well, so an entry that has since been given to another device
        // stays.
        if (ParseLine(s, strValue) != nCom || strValue != strDevice)
            out.push_back(s);
    }
    return out;
}

int CPortsConf::Register(const std::string& strFile, int nCom, const std::string& strDevice,
                         std::string& strError)
{
    if (!MakeFolders(strFile, strError))
        return 0;
    return Change(strFile, strError,
                  [&](const std::vector<std::string>& lines)
                  { return Replace(lines, nCom, strDevice); });
}

int CPortsConf::Unregister(const std::string& strFile, int nCom, const std::string& strDevice,
                           std::string& strError)
{
    return Change(strFile, strError,
                  [&](const std::vector<std::string>& lines)
                  { return Remove(lines, nCom, strDevice); });
}
