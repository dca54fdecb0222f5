// Private to the Linux backend: the one place where an errno value becomes a Win32 error code.
#pragma once

#include "platform/WinTypes.h"

namespace kqplatform
{

DWORD Win32ErrorFromErrno(int nErrno);

// Sets the last error from errno value nErrno; returns FALSE for the failing call to return.
BOOL FailWithErrno(int nErrno);

// Sets the last error to dwError; returns FALSE.
BOOL FailWithError(DWORD dwError);

// Sets the last error for COM number nPort that the COM map leaves without a device:
// ERROR_FILE_NOT_FOUND, whose text then says so; returns FALSE.
BOOL FailUnmappedPort(int nPort);

// The device that CreateFileA tried last on this thread; the access-denied text names its group.
void NoteDevicePath(const char* pszPath);
} // namespace kqplatform
