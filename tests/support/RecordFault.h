// Test seam of the run record's Linux backend: writes that fail as on a full disk at a chosen byte,
// and one call (write, data sync, folder sync) that fails as the disk says no.
#pragma once

#ifndef _WIN32

#include "record/linux/private/RecordWriteHook.h"

#include "record/RunRecord.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

// The bytes the record may still write before the disk is full; negative: no limit.
inline std::atomic<long long>& RecordFaultRoom()
{
    static std::atomic<long long> s_nRoom{-1};
    return s_nRoom;
}

// The calls of the record a test can make fail.
enum ERecordCall
{
    RECORD_CALL_NONE,
    RECORD_CALL_WRITE,       // the append: nothing written
    RECORD_CALL_DATA_SYNC,   // fdatasync of the file, after its bytes went in
    RECORD_CALL_FOLDER_SYNC, // fsync of the folder, after a new file's first bytes went in
};

// The next call of that kind fails with that errno, once.
inline std::atomic<int>& RecordFaultCall()
{
    static std::atomic<int> s_eCall{RECORD_CALL_NONE};
    return s_eCall;
}
inline std::atomic<int>& RecordFaultErrno()
{
    static std::atomic<int> s_nErrno{0};
    return s_nErrno;
}
inline bool RecordFaultTake(ERecordCall eCall)
{
    int eArmed = eCall;
    if (!RecordFaultCall().compare_exchange_strong(eArmed, RECORD_CALL_NONE))
        return false;
    errno = RecordFaultErrno().load();
    return true;
}

inline int RecordFaultSync(int fd, bool bFolder)
{
    if (RecordFaultTake(bFolder ? RECORD_CALL_FOLDER_SYNC : RECORD_CALL_DATA_SYNC))
        return -1;
    return bFolder ? fsync(fd) : fdatasync(fd);
}

// Writes as much as there is room for; with none left, fails with ENOSPC, as a full disk does.
inline ssize_t RecordFaultWrite(int fd, const void* pData, size_t nSize)
{
    if (RecordFaultTake(RECORD_CALL_WRITE))
        return -1;
    const long long nRoom = RecordFaultRoom().load();
    if (nRoom < 0)
        return write(fd, pData, nSize);
    if (nRoom == 0)
    {
        errno = ENOSPC;
        return -1;
    }
    const size_t nPart = static_cast<size_t>(nRoom) < nSize ? static_cast<size_t>(nRoom) : nSize;
    const ssize_t nWritten = write(fd, pData, nPart);
    if (nWritten > 0)
        RecordFaultRoom() -= nWritten;
    return nWritten;
}

// The disk of the record fills after nBytes more; negative lifts the limit.
inline void RecordDiskFullAfter(long long nBytes)
{
    RecordFaultRoom() = nBytes;
    g_pfnRecordWriteHook.store(nBytes < 0 ? nullptr : RecordFaultWrite);
}

// The next call eCall of the record fails with nErrno; RECORD_CALL_NONE puts the calls back.
inline void RecordFailNext(ERecordCall eCall, int nErrno)
{
    RecordFaultErrno() = nErrno;
    RecordFaultCall() = eCall;
    g_pfnRecordWriteHook.store(eCall == RECORD_CALL_NONE ? nullptr : RecordFaultWrite);
    g_pfnRecordSyncHook.store(eCall == RECORD_CALL_NONE ? nullptr : RecordFaultSync);
}

// What a test's line had carried at each sync of the record's files: seen() is asked at every
// sync (install RecordSyncSeeing as the sync hook), its answers kept in order in atSync.
struct SRecordSyncWatch
{
    std::function<std::vector<std::string>()> seen;
    std::vector<std::vector<std::string>> atSync;
};
inline SRecordSyncWatch& RecordSyncWatch()
{
    static SRecordSyncWatch s_watch;
    return s_watch;
}
inline int RecordSyncSeeing(int fd, bool bFolder)
{
    SRecordSyncWatch& watch = RecordSyncWatch();
    if (watch.seen)
        watch.atSync.push_back(watch.seen());
    return bFolder ? fsync(fd) : fdatasync(fd);
}

// The month file and the start entries' file of this month in strFolder, made with their header
// and held with a shared lock, as a reader (flock --shared, a script) holds them; the descriptors
// to close, or none when one could not be made or locked.
inline std::vector<int> HoldRecordFiles(const std::string& strFolder)
{
    const long long nNow = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    std::vector<int> held;
    for (const std::string& strName :
         {CRunRecord::FileName(nNow), CRunRecord::StartedFileName(nNow)})
    {
        const std::string strPath = strFolder + "/" + strName;
        std::ofstream(strPath, std::ios::binary) << CRunRecord::Header();
        const int fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || flock(fd, LOCK_SH) != 0)
        {
            if (fd >= 0)
                close(fd);
            for (int nHeld : held)
                close(nHeld);
            return {};
        }
        held.push_back(fd);
    }
    return held;
}

#endif
