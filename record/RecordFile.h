// The run record's file chores, one backend per OS: folders, host name, the synced append. Its
// default folder is the user's state folder (platform/UserFolders.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// How long an append waits for the file's lock: tries without blocking, a pause of
// RECORD_LOCK_PAUSE_MS on the system's clock between them, nLimitMs in all. A reader that holds
// the file longer costs the row a later try, never the writer its run.
enum
{
    RECORD_LOCK_PAUSE_MS = 10,
};
struct CRecordLockWait
{
    unsigned nLimitMs = 2000;
    const std::atomic<int>* pStop = nullptr; // set and not 0: one try, and no wait
};

// After a try at the lock found the file held: false with the reason when the run was stopped or
// the wait begun at nStartMs (CClock::Ticks) has reached wait's limit; else pauses until the next
// try and returns true.
bool RecordLockWaitAgain(const CRecordLockWait& wait, uint64_t nStartMs, std::string& strError);

// What one row's earlier tries left on the disk, carried from try to try so that a row goes in
// once: its bytes went in whole and only a sync failed, then the next try checks they are still
// there and syncs again instead of appending them a second time.
struct CRecordAppendState
{
    bool bAppended = false; // the row's bytes are in the file; its sync is owed
    bool bNewFile = false;  // ... and they began the file, so its folder's sync is owed too
    unsigned long long nVolume = 0, nFile = 0; // which file: device and inode, or their like
    long long nOffset = 0;                     // where the row's bytes begin
};

// The machine's name.
std::string RecordHostName();
// Creates the folder and the parents it lacks; false with the reason.
bool RecordMakeDirectories(const std::string& strPath, std::string& strError);
// Under an exclusive lock on the file (created when absent), taken within wait's limit: writes
// strHeader followed by strRow when the file is empty, else strRow alone, in one write, then
// syncs it to the disk (on Linux once the lock is let go, so that the syncs of several writers
// overlap). A file that ends in part of a row gets a line end first (and a closing
// quote, if the part ends inside one), so the part never swallows the row. A write that fails
// part-way is taken back, and a file it left empty is removed, so no file is ever left without
// its header or with part of a row. A link in the file's place is refused, not followed, and so
// is anything but a plain file, a file with more than one link and (where the system says) one
// of another user. With state.bAppended the row's bytes are looked for where they went and only
// synced again. False with the reason; state then says what is owed.
bool RecordAppend(const std::string& strPath, const std::string& strHeader,
                  const std::string& strRow, const CRecordLockWait& wait, CRecordAppendState& state,
                  std::string& strError);
// Text of the system's own code page as UTF-8: on Windows from the ANSI code page, unless it is
// well-formed UTF-8 already; elsewhere, where text is UTF-8, as it is.
std::string RecordTextToUtf8(const std::string& strText);
