// The COM ports on every OS: what each "COMn" opens, for listing and diagnosis. On Linux the
// map of ports.conf and the automatic series; on Windows the COM ports the system knows.
#pragma once

#include <string>
#include <vector>

namespace kqplatform
{

// What the map knows of one COM number, for listing and diagnosis; read from ports.conf and
// sysfs on Linux, from the system's device map and device tree on Windows; nothing is opened.
struct CComMapEntry
{
    int nPort = 0;
    std::string strPath;           // what opening COMn opens
    std::string strSource;         // where the number comes from: ports.conf, auto or system
    std::string strDevice;         // the tty device behind it ("ttyUSB0"); empty when unknown
    std::vector<std::string> byId; // its /dev/serial/by-id names
    std::string strVendorProduct;  // USB "vvvv:pppp", empty when it is no USB device
    std::string strSerial;         // USB serial number, where there is one
    std::string strDriver;         // kernel driver bound to it ("ftdi_sio")
    bool bFromConf = false;        // a COMn line of ports.conf
    bool bSearched = false;        // the device search opens it
    std::string strReason;         // why not, when it does not
    bool bAsk = false; // nothing tells what is behind it: list and the doctor ask the port itself
};

// A ports.conf line the map ignored, or the whole file (nLine 0) (Linux's map; Windows has no
// ports.conf).
struct CComMapProblem
{
    std::string strFile;
    int nLine = 0;
    std::string strText;   // the line as written; empty when it is not shown
    std::string strReason; // why it is ignored; empty: it is not in any form the file takes
};

// Every number the map knows: ports.conf entries and the devices of the automatic series that
// exist, also those the search leaves out. On Windows, the COM ports of the system's device map
// (HARDWARE\DEVICEMAP\SERIALCOMM) and DOS device names, strPath the device each names
// (\Device\Serial0); the search opens every one that no exclude line of chipwright.conf names.
std::vector<CComMapEntry> ComMapList();
// What to say when ComMapList has no entry.
const char* ComMapEmptyText();

// The device path that opening COMn opens: from chipwright/ports.conf in the user's settings
// folder, else from the automatic series (COM1-32 ttyS0-31, COM33-64 ttyUSB0-31, COM65-96
// ttyACM0-31) less the devices that its exclude and probe lines leave out; empty when n is not
// mapped. Always empty on Windows, where the system opens COMn itself.
std::string ComMapPath(int nPort);

// What a run's record says of COMn's device: the path that opening it opens (ComMapPath) and the
// USB serial number of its adapter, empty where there is none or the system does not show it.
// Only COMn is looked at, not the whole map.
struct CComMapDevice
{
    std::string strPath;
    std::string strSerial;
};
CComMapDevice ComMapDeviceOf(int nPort);

// While one lives, the COM map that its thread looks up is the one read at its start: a search
// over COM255 to COM1 looks at the settings file once, not at every open. The next pass reads
// it again, so a change between two searches is seen by the second. Passes nest.
class CComMapPass
{
public:
    CComMapPass();
    ~CComMapPass();
    CComMapPass(const CComMapPass&) = delete;
    CComMapPass& operator=(const CComMapPass&) = delete;
};

// The number whose device is the one at strPath (a device path, a /dev/serial/by-id name; links
// resolved), the explicit lines of ports.conf first; 0 when no number leads to it, and always 0
// on Windows.
int ComMapFindPath(const std::string& strPath);

// The number n of "COMn" or "\\.\COMn" (any letter case), 1 to 255; 0 for any other name.
int ComMapParseName(const char* pszName);

// The numbers of an exclude line's value "COM5, COM7" (names apart by commas or blanks), the
// one reader of such a value on every OS; false, with nothing added, when a part is no COM name.
bool ComMapParseExcludeList(const std::string& strValue, std::vector<int>& ports);

// Whether the settings keep every open off COMn on an OS where the system opens COMn itself:
// on Windows an exclude line of chipwright.conf in the settings folder (the serial port's open
// then fails with ERROR_FILE_NOT_FOUND). Always false on Linux, whose map leaves an excluded
// number unmapped instead (ComMapPath).
bool ComMapExcludes(int nPort);
} // namespace kqplatform
