// Test seam of the Linux serial stand-ins: makes chosen calls fail with a chosen Win32 error.
#pragma once

#ifndef _WIN32

#include "platform/WinTypes.h"
#include "platform/linux/private/CommFaultHook.h"

// The next nCount calls of eCall fail with dwError, without touching the device. Installs the
// hook on first use.
void CommFailNext(kqplatform::ECommCall eCall, DWORD dwError, int nCount = 1);
// Drops every pending failure.
void CommFailReset();

#endif
