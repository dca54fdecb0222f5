// The COM port map of Linux: the device each "COMn" opens, and a seam to point it at fixtures.
#pragma once

#ifndef _WIN32

#include <string>

// The number n of "COMn" or "\\.\COMn" (any letter case), 1 to 255; 0 for any other name.
int ComMapParseName(const char* pszName);

// The device path of port n: from chipwright/ports.conf under $XDG_CONFIG_HOME (default ~/.config),
// else from the automatic series (COM1-32 ttyS0-31, COM33-64 ttyUSB0-31, COM65-96 ttyACM0-31).
// False when n is not mapped.
bool ComMapLookup(int nPort, std::string& strPath);

// Test seam: the roots in which the automatic part looks for sysfs ("/sys") and device nodes
// ("/dev"); null puts back the real one.
void ComMapSetRoots(const char* pszSysfsRoot, const char* pszDevRoot);

#endif
