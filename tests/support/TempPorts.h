// A COM port map of the tests' own: temporary folders, and a ports.conf under a temporary
// XDG_CONFIG_HOME.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// A folder that lives as long as the object.
class CTempDir
{
public:
    CTempDir()
    {
        std::string strTemplate = (std::filesystem::temp_directory_path() / "chipwright-XXXXXX");
        if (mkdtemp(strTemplate.data()))
            m_strPath = strTemplate;
    }
    ~CTempDir()
    {
        std::error_code ec;
        if (!m_strPath.empty())
            std::filesystem::remove_all(m_strPath, ec);
    }
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const std::string& Path() const { return m_strPath; }

    // Writes a file below the folder, making its folders; through a rename, so that each write
    // is a new file as an editor saving it would make.
    bool WriteFile(const std::string& strRelative, const std::string& strContent) const
    {
        const std::filesystem::path path = std::filesystem::path(m_strPath) / strRelative;
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        const std::string strTemp = path.string() + ".new";
        {
            std::ofstream file(strTemp, std::ios::binary | std::ios::trunc);
            if (!file)
                return false;
            file << strContent;
        }
        return std::rename(strTemp.c_str(), path.c_str()) == 0;
    }

    bool MakeDir(const std::string& strRelative) const
    {
        std::error_code ec;
        return std::filesystem::create_directories(std::filesystem::path(m_strPath) / strRelative,
                                                   ec) ||
               !ec;
    }

private:
    std::string m_strPath;
};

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
        setenv("XDG_CONFIG_HOME", m_dir.Path().c_str(), 1);
    }
    ~CTempPortsConf()
    {
        if (m_bHadOld)
            setenv("XDG_CONFIG_HOME", m_strOld.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    CTempPortsConf(const CTempPortsConf&) = delete;
    CTempPortsConf& operator=(const CTempPortsConf&) = delete;

    bool Write(const std::string& strContent) const
    {
        return m_dir.WriteFile("chipwright/ports.conf", strContent);
    }
    std::string File() const { return m_dir.Path() + "/chipwright/ports.conf"; }

private:
    CTempDir m_dir;
    bool m_bHadOld = false;
    std::string m_strOld;
};
