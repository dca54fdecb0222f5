// Which processes hold a device: the links of /proc/PID/fd that lead to it.
#include "platform/linux/private/Holders.h"

#include "platform/Trim.h"
#include "platform/linux/private/Files.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kqplatform
{

using namespace kqplatform;

namespace
{
// Finds who uses a device from what /proc shows. PortHolders matches the open descriptors of each
// process against the device's path, FileLocked looks up its inode in the lock table, and
// HolderText words one holder for a message.
std::string Resolved(const std::string& strPath)
{
    char szReal[PATH_MAX];
    return realpath(strPath.c_str(), szReal) ? std::string(szReal) : std::string();
}
} // namespace

// Processes whose fd folder may not be read are passed over, so an empty result does not prove
// that the port is free.
std::vector<SPortHolder> PortHolders(const std::string& strProcRoot, const std::string& strPath,
                                     bool bResolveLinks)
{
    std::vector<SPortHolder> holders;
    // The kernel's fd links name the real node, so a path that is itself a link must be resolved
    // before the comparison. A path that does not resolve is compared as given.
    std::string strReal = Resolved(strPath);
    if (strReal.empty())
        strReal = strPath;
    for (const std::string& strPid : FolderNames(strProcRoot))
    {
        // Nine digits at most keep the number within an int for atoi.
        if (strPid.find_first_not_of("0123456789") != std::string::npos || strPid.size() > 9)
            continue;
        const std::string strFds = strProcRoot + "/" + strPid + "/fd";
        bool bHolds = false;
        for (const std::string& strFd : FolderNames(strFds))
        {
            char szLink[PATH_MAX];
            const ssize_t nLink =
                readlink((strFds + "/" + strFd).c_str(), szLink, sizeof szLink - 1);
            if (nLink <= 0)
                continue;
            const std::string strTarget(szLink, static_cast<size_t>(nLink));
            // The test for a slash leaves out targets such as "socket:[123]", which are not paths.
            if (strTarget == strReal || strTarget == strPath ||
                (bResolveLinks && strTarget[0] == '/' && Resolved(strFds + "/" + strFd) == strReal))
            {
                bHolds = true;
                break;
            }
        }
        if (bHolds)
            holders.push_back({std::atoi(strPid.c_str()),
                               Trim(ReadWholeFile(strProcRoot + "/" + strPid + "/comm"))});
    }
    return holders;
}

// nDev is the file system that holds the node (st_dev), not the device number of the port.
bool FileLocked(const std::string& strLocksFile, unsigned long long nDev, unsigned long long nIno)
{
    // "1: FLOCK  ADVISORY  WRITE 4242 00:1e:48 0 EOF": the file as major:minor (hex):inode.
    std::istringstream in(ReadWholeFile(strLocksFile));
    std::string strLine;
    while (std::getline(in, strLine))
    {
        std::istringstream fields(strLine);
        std::string strField;
        // Stops at the sixth field. An arrow is not counted, so a waiter's line ends on the same
        // field.
        for (int i = 0; i < 6 && fields >> strField; ++i)
        {
            if (strField == "->")
                --i; // a waiter's line: "1: -> FLOCK ..."
        }
        unsigned nMajor = 0, nMinor = 0;
        unsigned long long nLockIno = 0;
        // 00:1e:48 gives major 0, minor 30 and inode 48. A short line ends on some other field,
        // which does not parse as three numbers.
        if (std::sscanf(strField.c_str(), "%x:%x:%llu", &nMajor, &nMinor, &nLockIno) == 3 &&
            makedev(nMajor, nMinor) == nDev && nLockIno == nIno)
            return true;
    }
    return false;
}

// Gives "PID 4242 (minicom)", or "PID 4242" when the name could not be read.
std::string HolderText(const SPortHolder& holder)
{
    return "PID " + std::to_string(holder.nPid) +
           (holder.strName.empty() ? std::string() : " (" + holder.strName + ")");
}
} // namespace kqplatform
