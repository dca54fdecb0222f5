// Test COM port maps: a ports.conf under a temporary XDG_CONFIG_HOME, and fixture trees.
#pragma once

#include "tests/support/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Writes a file below dir, making its folders; through a rename, so that each write is a new
// file, as an editor saving it would make.
inline bool WriteTree(const CTempDir& dir, const std::string& strRelative,
                      const std::string& strContent)
{
    const std::filesystem::path path = std::filesystem::path(dir.Path()) / strRelative;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    const std::string strTemp = path.string() + ".new";
    {
        std::ofstream file(strTemp, std::ios::binary | std::ios::trunc);
        if (!file)
            return false;
        file << strContent;
    }
    return std::rename(strTemp.c_str(), path.string().c_str()) == 0;
}

inline bool MakeTree(const CTempDir& dir, const std::string& strRelative)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(dir.Path()) / strRelative, ec);
    return !ec;
}

// A USB serial device in a fixture tree below root: its /dev node, its sysfs entry whose device
// link leads through the interface to the USB device with its ids (listed in sys/bus/usb/devices),
// the driver it is bound to, and a /dev/serial/by-id link when strById is not empty.
inline bool MakeUsbTty(const CTempDir& root, const std::string& strName,
                       const std::string& strVendor, const std::string& strProduct,
                       const std::string& strSerial, const std::string& strDriver,
                       const std::string& strById)
{
    namespace fs = std::filesystem;
    const std::string strUsb = "sys/devices/pci0000:00/usb1/1-" + strName;
    const std::string strPortDevice = strUsb + "/1-1:1.0/" + strName;
    std::error_code ec;
    bool bOk = WriteTree(root, "dev/" + strName, "") &&
               WriteTree(root, strUsb + "/idVendor", strVendor + "\n") &&
               WriteTree(root, strUsb + "/idProduct", strProduct + "\n") &&
               (strSerial.empty() || WriteTree(root, strUsb + "/serial", strSerial + "\n")) &&
               MakeTree(root, strPortDevice) &&
               MakeTree(root, "sys/bus/usb/drivers/" + strDriver) &&
               MakeTree(root, "sys/class/tty/" + strName);
    fs::create_symlink(fs::path(root.Path()) / strPortDevice,
                       fs::path(root.Path()) / "sys/class/tty" / strName / "device", ec);
    bOk = bOk && !ec;
    fs::create_symlink(fs::path(root.Path()) / "sys/bus/usb/drivers" / strDriver,
                       fs::path(root.Path()) / strPortDevice / "driver", ec);
    bOk = bOk && !ec;
    // The USB device among the bus's devices, as sysfs lists every one.
    bOk = bOk && MakeTree(root, "sys/bus/usb/devices");
    fs::create_symlink(fs::path(root.Path()) / strUsb,
                       fs::path(root.Path()) / "sys/bus/usb/devices" / ("1-" + strName), ec);
    bOk = bOk && !ec;
    if (!strById.empty())
    {
        bOk = bOk && MakeTree(root, "dev/serial/by-id");
        fs::create_symlink("../../" + strName, fs::path(root.Path()) / "dev/serial/by-id" / strById,
                           ec);
        bOk = bOk && !ec;
    }
    return bOk;
}

inline void SetEnvironment(const char* pszName, const char* pszValue)
{
#ifdef _WIN32
    _putenv_s(pszName, pszValue != nullptr ? pszValue : "");
#else
    if (pszValue != nullptr)
        setenv(pszName, pszValue, 1);
    else
        unsetenv(pszName);
#endif
}

// Points XDG_CONFIG_HOME at a temporary folder for the life of the object.
class CTempPortsConf
{
public:
    CTempPortsConf()
    {
        const char* pszOld = std::getenv("XDG_CONFIG_HOME");
        m_bHadOld = pszOld != nullptr;
        if (pszOld)
            m_strOld = pszOld;
        SetEnvironment("XDG_CONFIG_HOME", m_dir.Path().c_str());
    }
    ~CTempPortsConf() { SetEnvironment("XDG_CONFIG_HOME", m_bHadOld ? m_strOld.c_str() : nullptr); }
    CTempPortsConf(const CTempPortsConf&) = delete;
    CTempPortsConf& operator=(const CTempPortsConf&) = delete;

    bool Write(const std::string& strContent) const
    {
        return WriteTree(m_dir, "chipwright/ports.conf", strContent);
    }
    std::string File() const { return m_dir.Path() + "/chipwright/ports.conf"; }

private:
    CTempDir m_dir;
    bool m_bHadOld = false;
    std::string m_strOld;
};
