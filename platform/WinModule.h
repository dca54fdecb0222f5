// Win32 module calls: the system's on Windows, our stand-ins over dlopen on Linux.
#pragma once

#include "platform/WinTypes.h"

#ifndef _WIN32

typedef void* HMODULE;
typedef void (*FARPROC)();

namespace kqplatform
{

// Loads a shared library by file name, with the system's search order; null on failure, with
// ERROR_MOD_NOT_FOUND (ERROR_INVALID_PARAMETER for a null or empty name).
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
// Null on failure, with ERROR_PROC_NOT_FOUND (ERROR_INVALID_HANDLE for a null module).
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
BOOL FreeLibrary(HMODULE hLibModule);

} // namespace kqplatform

#endif

namespace kqplatform
{

// An address from GetProcAddress as the function type it really has. The detour through
// void (*)() keeps compilers from warning about the cast between function types.
template <typename TFunction> TFunction ProcAs(FARPROC pProc)
{
    return reinterpret_cast<TFunction>(reinterpret_cast<void (*)()>(pProc));
}

} // namespace kqplatform
