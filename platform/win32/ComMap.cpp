// The COM ports Windows knows: the serial devices of its device map, and its DOS device names.
#include "platform/ComMap.h"

#include "platform/WinTypes.h"

#include <cstdlib>
#include <map>

std::vector<CComMapEntry> ComMapList()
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
            if (nPort >= 1 && nPort <= 255 && strName == "COM" + std::to_string(nPort))
                ports[nPort] = szDevice;
        }
        RegCloseKey(hKey);
    }
    // Ports that only a DOS device name makes (a driver that leaves the map alone).
    for (int nPort = 1; nPort <= 255; ++nPort)
    {
        if (ports.count(nPort))
            continue;
        // A list of targets, the one in effect first.
        char szTarget[1024] = {};
        if (QueryDosDeviceA(("COM" + std::to_string(nPort)).c_str(), szTarget, sizeof szTarget))
            ports[nPort] = szTarget;
    }
    std::vector<CComMapEntry> entries;
    for (const auto& port : ports)
    {
        CComMapEntry entry;
        entry.nPort = port.first;
        entry.strPath = port.second;
        entry.strSource = "system";
        entry.bSearched = true;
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

int ComMapFindPath(const std::string&)
{
    return 0;
}
