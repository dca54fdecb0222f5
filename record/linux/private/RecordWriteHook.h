// Private to the record's Linux backend: the hook through which tests make its writes fail.
#pragma once

#include <atomic>
#include <cstddef>
#include <sys/types.h>

// Takes the place of write(2) for the record's file when set: returns what write returns, with
// errno. Null in the shipped program: only a test library installs one.
typedef ssize_t (*PRECORDWRITEHOOK)(int fd, const void* pData, size_t nSize);
extern std::atomic<PRECORDWRITEHOOK> g_pfnRecordWriteHook;
