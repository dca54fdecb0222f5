// Test seam of the Linux serial stand-ins: makes chosen calls fail with a chosen Win32 error.
#pragma once

#ifndef _WIN32

#include "platform/WinTypes.h"

enum ECommCall
{
    COMM_CREATE_FILE,
    COMM_GET_STATE,
    COMM_SET_STATE,
    COMM_GET_TIMEOUTS,
    COMM_SET_TIMEOUTS,
    COMM_PURGE,
    COMM_READ,
    COMM_WRITE,
    COMM_CALL_COUNT
};

// The next nCount calls of eCall fail with dwError, without touching the device.
void CommFailNext(ECommCall eCall, DWORD dwError, int nCount = 1);
// Drops every pending failure.
void CommFailReset();

#endif
