// The Win32 base types the device library's interface is declared with: the system's on Windows,
// ours elsewhere. It is one of the installed headers, so on Linux it includes no system header
// and puts at global scope only the types the classes' signatures and public fields name.
#pragma once

#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace kqplatform
{
using ::CRITICAL_SECTION;
}

#else

typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef unsigned int DWORD; // 32 bits wide, as on Windows, also on 64-bit Linux
static_assert(sizeof(WORD) == 2 && sizeof(DWORD) == 4, "WORD and DWORD as on Windows");

// Field order as in the Windows structure.
struct SYSTEMTIME
{
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

namespace kqplatform
{

// Recursive like its Windows namesake: the owning thread may enter again. Room for a pthread
// mutex, which only the critical section calls see (platform/linux/Base.cpp checks the size), so
// that the header needs no <pthread.h>.
struct CRITICAL_SECTION
{
    alignas(void*) unsigned char storage[64];
};

} // namespace kqplatform

#endif
