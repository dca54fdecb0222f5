// Win32 file-system calls: the system's on Windows, our stand-ins on Linux.
#pragma once

#include "platform/WinTypes.h"

#ifndef _WIN32

typedef void* HMODULE;

namespace kqplatform
{

// Copies the working directory and its terminating zero into lpBuffer and returns its length.
// When nBufferLength is too small, returns the size needed (with the zero) and copies nothing;
// 0 on failure.
DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);

// The path of the running executable for a null module, truncated to nSize - 1 characters
// when longer; returns the characters copied, 0 on failure.
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

} // namespace kqplatform

#endif
