// Private to the Linux backend: what sysfs tells of a tty device, under the map's sysfs root.
#pragma once

#include "platform/WinTypes.h"

namespace kqplatform
{

// The latency timer, in ms, of the tty with this device number: its latency_timer where the
// driver has one (ftdi_sio and its kind), 16 for another USB device, 0 for any other.
DWORD ComMapLatencyTimer(unsigned nMajor, unsigned nMinor);
} // namespace kqplatform
