// Private to the record's Linux backend: the hooks through which tests make its calls fail.
#pragma once

#include <atomic>
#include <cstddef>
#include <sys/types.h>

// Takes the place of write(2) for the record's file when set: returns what write returns, with
// errno. Null in the shipped program: only a test library installs one.
typedef ssize_t (*PRECORDWRITEHOOK)(int fd, const void* pData, size_t nSize);
extern std::atomic<PRECORDWRITEHOOK> g_pfnRecordWriteHook;

// Takes the place of the syncs when set: fdatasync(2) of the file (bFolder false) and fsync(2) of
// its folder (bFolder true); returns what they return, with errno. Null in the shipped program.
typedef int (*PRECORDSYNCHOOK)(int fd, bool bFolder);
extern std::atomic<PRECORDSYNCHOOK> g_pfnRecordSyncHook;
