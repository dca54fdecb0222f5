// Win32 module calls: the system's on Windows, our stand-ins over dlopen on Linux.
#pragma once

#include "platform/WinTypes.h"

#ifndef _WIN32

typedef void* HMODULE;
typedef void (*FARPROC)();

// Loads a shared library by file name, with the system's search order; null on failure.
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
BOOL FreeLibrary(HMODULE hLibModule);

#endif
