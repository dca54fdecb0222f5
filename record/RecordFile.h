// The run record's file chores, one backend per OS: folders, host name, the synced append. Its
// default folder is the user's state folder (platform/UserFolders.h).
#pragma once

#include <string>

// The machine's name.
std::string RecordHostName();
// Creates the folder and the parents it lacks; false with the reason.
bool RecordMakeDirectories(const std::string& strPath, std::string& strError);
// Under an exclusive lock on the file (created when absent): writes strHeader followed by strRow
// when the file is empty, else strRow alone, in one write, then syncs it to the disk. A write
// that fails part-way is taken back. False with the reason.
bool RecordAppend(const std::string& strPath, const std::string& strHeader,
                  const std::string& strRow, std::string& strError);
