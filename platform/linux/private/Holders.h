// Private to the Linux backend: which processes hold a device open, from /proc.
#pragma once

#include <string>
#include <vector>

namespace kqplatform
{

struct SPortHolder
{
    int nPid = 0;
    std::string strName; // its comm, empty when it cannot be read
};

// The processes below strProcRoot ("/proc") with a descriptor open on the device at strPath
// (links resolved). Only the processes whose descriptors the user may look at are seen. With
// bResolveLinks each descriptor's link is resolved too, for fixture trees whose links lead
// through their own root.
std::vector<SPortHolder> PortHolders(const std::string& strProcRoot, const std::string& strPath,
                                     bool bResolveLinks);

// Whether the kernel's lock table (strLocksFile, "/proc/locks") has a lock on the file of device
// nDev and inode nIno: an flock or fcntl lock of another program on a device node.
bool FileLocked(const std::string& strLocksFile, unsigned long long nDev, unsigned long long nIno);

// "PID 1234 (minicom)", or "PID 1234" when its name is not known.
std::string HolderText(const SPortHolder& holder);
} // namespace kqplatform
