// Private to the Linux backend: the one place where an errno value becomes a Win32 error code.
#pragma once

#include "platform/WinTypes.h"

DWORD Win32ErrorFromErrno(int nErrno);

// Sets the last error from errno value nErrno; returns FALSE for the failing call to return.
BOOL FailWithErrno(int nErrno);

// Sets the last error to dwError; returns FALSE.
BOOL FailWithError(DWORD dwError);
