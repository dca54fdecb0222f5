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
