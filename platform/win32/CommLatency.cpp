// The latency of a Windows serial port: the system does not tell, so the usual USB timer.
#include "platform/WinComm.h"

DWORD kqplatform::GetCommLatencyTimer(HANDLE hFile)
{
    // A COM port may be a USB adapter's, whose driver holds received bytes back up to its
    // latency timer, 16 ms unless set otherwise.
    return hFile && hFile != INVALID_HANDLE_VALUE ? 16 : 0;
}
