// The run record's file chores, one backend per OS: folders, host name, the synced append. Its
// default folder is the user's state folder (platform/UserFolders.h).
#pragma once

#include <string>

// The machine's name.
std::string RecordHostName();
// Creates the folder and the parents it lacks; false with the reason.
bool RecordMakeDirectories(const std::string& strPath, std::string& strError);
// Under an exclusive lock on the file (created when absent): writes strHeader followed by strRow
// when the file is empty, else strRow alone, in one write, then syncs it to the disk (on Linux
// once the lock is let go, so that the syncs of several writers overlap). A write
// that fails part-way is taken back, and a file it left empty is removed, so no file is ever
// left without its header or with part of a row. A link in the file's place is refused, not
// followed, and so is anything but a plain file. False with the reason.
bool RecordAppend(const std::string& strPath, const std::string& strHeader,
                  const std::string& strRow, std::string& strError);
// Text of the system's own code page as UTF-8: on Windows from the ANSI code page, unless it is
// well-formed UTF-8 already; elsewhere, where text is UTF-8, as it is.
std::string RecordTextToUtf8(const std::string& strText);
