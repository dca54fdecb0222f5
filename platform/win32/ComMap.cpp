// The COM ports Windows knows: the serial devices of its device map, and its DOS device names,
// less those that the exclude lines of chipwright.conf keep the tool off.
#include "platform/ComMap.h"

#include "platform/Settings.h"
#include "platform/TextFile.h"
#include "platform/Trim.h"
#include "platform/UserFolders.h"
#include "platform/WinTypes.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace kqplatform
{

namespace
{
// The exclude lines of chipwright.conf, and what identifies the file they came from.
struct SExcludes
{
    std::string strFile;
    bool bFound = false;
    DWORD dwSizeLow = 0;
    DWORD dwAttributes = 0;
    FILETIME written{};
    std::map<int, std::string> reasons; // why each excluded number is left out
    // Set while the file is there but cannot be read: its exclude lines may be what keeps the
    // tool off a port, so every port is left out until it can be read.
    std::string strUnreadable;
};

std::mutex g_mutex;
SExcludes g_excludes;
// The CComMapPass objects alive on this thread: while there is one, the exclude lines are taken
// as they are.
thread_local int t_nPasses = 0;

// Lines "exclude = COM5, COM7"; the file's other lines belong to other readers. An exclude line
// that names anything but COM ports is reported on standard error with its line number.
void ParseExcludes(const std::vector<CSettingLine>& lines, SExcludes& excludes)
{
    excludes.reasons.clear();
    for (const CSettingLine& line : lines)
    {
        const int nLine = line.nLine;
        if (line.bTooLong)
        {
            std::fprintf(stderr, "chipwright: %s:%d: line ignored: longer than %zu bytes\n",
                         excludes.strFile.c_str(), nLine, TEXT_LINE_MAX);
            continue;
        }
        if (!line.bSetting || !SettingKeyIs(line.strKey, "exclude"))
            continue;
        const std::string& strValue = line.strValue;
        std::vector<int> ports;
        if (!ComMapParseExcludeList(strValue, ports))
        {
            std::fprintf(stderr,
                         "chipwright: %s:%d: line ignored: %s (exclude = COM5, COM7 names ports)\n",
                         excludes.strFile.c_str(), nLine, line.strText.c_str());
            continue;
        }
        for (const int nPort : ports)
            if (!excludes.reasons.count(nPort))
                excludes.reasons[nPort] = "excluded by chipwright.conf line " +
                                          std::to_string(nLine) + " (" + strValue + ")";
    }
}

// Brings the exclude lines up to date: one look at the file when nothing changed. A file that is
// there but cannot be read (a folder, no right) is said so.
void Refresh()
{
    const std::string strFile = UserConfigFile("chipwright.conf");
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    const bool bFound =
        !strFile.empty() && GetFileAttributesExA(strFile.c_str(), GetFileExInfoStandard, &data);
    if (bFound == g_excludes.bFound && strFile == g_excludes.strFile &&
        (!bFound || (data.nFileSizeLow == g_excludes.dwSizeLow &&
                     data.dwFileAttributes == g_excludes.dwAttributes &&
                     CompareFileTime(&data.ftLastWriteTime, &g_excludes.written) == 0)))
        return;
    g_excludes.strFile = strFile;
    g_excludes.bFound = bFound;
    g_excludes.dwSizeLow = data.nFileSizeLow;
    g_excludes.dwAttributes = data.dwFileAttributes;
    g_excludes.written = data.ftLastWriteTime;
    // The settings reader: a regular file of at most 1 MiB, BOM dropped.
    const CSettingsFile file = bFound ? ReadSettingsFile(strFile) : CSettingsFile();
    g_excludes.strUnreadable.clear();
    if (file.bExists && !file.strProblem.empty())
    {
        g_excludes.strUnreadable = strFile + " cannot be read (" + file.strProblem +
                                   "): no port is searched until it can be read";
        std::fprintf(stderr,
                     "chipwright: %s: ignored: %s; no port is searched until it can be read\n",
                     strFile.c_str(), file.strProblem.c_str());
    }
    ParseExcludes(file.lines, g_excludes);
}

// Why the exclude lines keep the tool off COMn; empty when they do not.
std::string ExcludeReason(int nPort)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (t_nPasses == 0)
        Refresh();
    if (!g_excludes.strUnreadable.empty())
        return g_excludes.strUnreadable;
    const auto it = g_excludes.reasons.find(nPort);
    return it == g_excludes.reasons.end() ? std::string() : it->second;
}

// What the system's device tree tells of a COM port that a USB driver made.
struct SUsbPort
{
    std::string strVendorProduct; // "0403:6001"
    std::string strSerial;        // empty when the device has none
};

// The four hexadecimal digits after pszKey ("VID_") in a device id, in lower case.
std::string IdDigits(const std::string& strId, const char* pszKey)
{
    const size_t nAt = strId.find(pszKey);
    if (nAt == std::string::npos || nAt + std::strlen(pszKey) + 4 > strId.size())
        return std::string();
    std::string strDigits = strId.substr(nAt + std::strlen(pszKey), 4);
    for (char& c : strDigits)
    {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::string();
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return strDigits;
}

// The names of the subkeys of hKey.
std::vector<std::string> SubkeyNames(HKEY hKey)
{
    std::vector<std::string> names;
    for (DWORD dwIndex = 0;; ++dwIndex)
    {
        char szName[256] = {};
        DWORD cchName = sizeof szName;
        const LONG nResult =
            RegEnumKeyExA(hKey, dwIndex, szName, &cchName, nullptr, nullptr, nullptr, nullptr);
        if (nResult == ERROR_NO_MORE_ITEMS)
            break;
        if (nResult == ERROR_SUCCESS)
            names.push_back(szName);
    }
    return names;
}

// The COM ports of one bus of the device tree, HKLM\SYSTEM\CurrentControlSet\Enum\<bus>\<device
// id>\<instance id>, by their "Device Parameters" value PortName. The serial is the instance id
// on the USB bus (where the system made one up, it holds '&'), and the third part of FTDI's
// device id "VID_0403+PID_6001+<serial><port letter>".
void AddUsbPorts(const char* pszBus, std::map<int, SUsbPort>& ports)
{
    HKEY hBus = nullptr;
    const std::string strBus = std::string("SYSTEM\\CurrentControlSet\\Enum\\") + pszBus;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, strBus.c_str(), 0, KEY_READ, &hBus) != ERROR_SUCCESS)
        return;
    const bool bFtdiBus = std::strcmp(pszBus, "FTDIBUS") == 0;
    for (const std::string& strDevice : SubkeyNames(hBus))
    {
        HKEY hDevice = nullptr;
        if (RegOpenKeyExA(hBus, strDevice.c_str(), 0, KEY_READ, &hDevice) != ERROR_SUCCESS)
            continue;
        for (const std::string& strInstance : SubkeyNames(hDevice))
        {
            char szPort[32] = {};
            DWORD cbPort = sizeof szPort;
            if (RegGetValueA(hDevice, (strInstance + "\\Device Parameters").c_str(), "PortName",
                             RRF_RT_REG_SZ, nullptr, szPort, &cbPort) != ERROR_SUCCESS)
                continue;
            const int nPort = ComMapParseName(szPort);
            const std::string strVid = IdDigits(strDevice, "VID_");
            const std::string strPid = IdDigits(strDevice, "PID_");
            if (nPort == 0 || strVid.empty() || strPid.empty())
                continue;
            SUsbPort& port = ports[nPort];
            port.strVendorProduct = strVid + ":" + strPid;
            if (bFtdiBus)
            {
                const size_t nPlus = strDevice.find('+', strDevice.find("PID_"));
                if (nPlus != std::string::npos && strDevice.size() > nPlus + 2)
                    port.strSerial = strDevice.substr(nPlus + 1, strDevice.size() - nPlus - 2);
            }
            else if (strInstance.find('&') == std::string::npos)
            {
                port.strSerial = strInstance;
            }
        }
        RegCloseKey(hDevice);
    }
    RegCloseKey(hBus);
}
} // namespace

bool ComMapExcludes(int nPort)
{
    return !ExcludeReason(nPort).empty();
}

namespace
{
// The device of each COM port the system knows, by number; nOnly non-zero: of that one alone.
std::map<int, std::string> SystemPorts(int nOnly)
{
    // Device name by port: the map names each port's device ("\Device\Serial0" for COM1).
    std::map<int, std::string> ports;
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &hKey) ==
        ERROR_SUCCESS)
    {
        for (DWORD dwIndex = 0;; ++dwIndex)
        {
            char szDevice[256] = {};
            BYTE data[64] = {};
            DWORD cchDevice = sizeof szDevice, cbData = sizeof data - 1, dwType = 0;
            const LONG nResult =
                RegEnumValueA(hKey, dwIndex, szDevice, &cchDevice, nullptr, &dwType, data, &cbData);
            if (nResult == ERROR_NO_MORE_ITEMS)
                break;
            if (nResult != ERROR_SUCCESS || dwType != REG_SZ)
                continue;
            const std::string strName(reinterpret_cast<const char*>(data));
            int nPort = 0;
            if (strName.size() > 3 && _strnicmp(strName.c_str(), "COM", 3) == 0)
                nPort = std::atoi(strName.c_str() + 3);
            if (nPort >= 1 && nPort <= 255 && strName == "COM" + std::to_string(nPort) &&
                (nOnly == 0 || nPort == nOnly))
                ports[nPort] = szDevice;
        }
        RegCloseKey(hKey);
    }
    // Ports that only a DOS device name makes (a driver that leaves the map alone).
    for (int nPort = nOnly ? nOnly : 1; nPort <= (nOnly ? nOnly : 255); ++nPort)
    {
        if (ports.count(nPort))
            continue;
        // A list of targets, the one in effect first.
        char szTarget[1024] = {};
        if (QueryDosDeviceA(("COM" + std::to_string(nPort)).c_str(), szTarget, sizeof szTarget))
            ports[nPort] = szTarget;
    }
    return ports;
}
} // namespace

std::vector<CComMapEntry> ComMapList()
{
    const std::map<int, std::string> ports = SystemPorts(0);
    // The USB adapters behind them: the system's own driver (usbser) and FTDI's.
    std::map<int, SUsbPort> usbPorts;
    AddUsbPorts("USB", usbPorts);
    AddUsbPorts("FTDIBUS", usbPorts);
    std::vector<CComMapEntry> entries;
    for (const auto& port : ports)
    {
        CComMapEntry entry;
        entry.nPort = port.first;
        const auto itUsb = usbPorts.find(port.first);
        if (itUsb != usbPorts.end())
        {
            entry.strVendorProduct = itUsb->second.strVendorProduct;
            entry.strSerial = itUsb->second.strSerial;
        }
        entry.strPath = port.second;
        entry.strSource = "system";
        entry.strReason = ExcludeReason(port.first);
        entry.bSearched = entry.strReason.empty();
        entry.bAsk = entry.bSearched;
        entries.push_back(entry);
    }
    return entries;
}

const char* ComMapEmptyText()
{
    return "the system knows no COM port";
}

std::string ComMapPath(int)
{
    return std::string();
}

CComMapDevice ComMapDeviceOf(int nPort)
{
    CComMapDevice device;
    if (nPort < 1 || nPort > 255 || SystemPorts(nPort).empty())
        return device;
    std::map<int, SUsbPort> usbPorts;
    AddUsbPorts("USB", usbPorts);
    AddUsbPorts("FTDIBUS", usbPorts);
    const auto itUsb = usbPorts.find(nPort);
    if (itUsb != usbPorts.end())
        device.strSerial = itUsb->second.strSerial;
    return device;
}

CComMapPass::CComMapPass()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Refresh();
    ++t_nPasses;
}

CComMapPass::~CComMapPass()
{
    --t_nPasses;
}

int ComMapFindPath(const std::string&)
{
    return 0;
}
} // namespace kqplatform
