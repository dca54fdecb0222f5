// Test seam of the run record's Linux backend: its writes fail as on a full disk at a chosen byte.
#pragma once

#ifndef _WIN32

#include "record/linux/private/RecordWriteHook.h"

#include <cerrno>
#include <unistd.h>

// The bytes the record may still write before the disk is full; negative: no limit.
inline std::atomic<long long>& RecordFaultRoom()
{
    static std::atomic<long long> s_nRoom{-1};
    return s_nRoom;
}

// Writes as much as there is room for; with none left, fails with ENOSPC, as a full disk does.
inline ssize_t RecordFaultWrite(int fd, const void* pData, size_t nSize)
{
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

#endif
