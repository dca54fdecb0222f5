// A temporary folder for file tests, removed with everything in it when the object goes.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

class CTempDir
{
public:
    CTempDir()
    {
        std::random_device random;
        for (int nTry = 0; nTry < 100 && m_path.empty(); ++nTry)
        {
            std::filesystem::path path =
                std::filesystem::temp_directory_path() / ("chipwright-" + std::to_string(random()));
            std::error_code ec;
            if (std::filesystem::create_directory(path, ec))
                m_path = path.string();
        }
    }
    ~CTempDir()
    {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const std::string& Path() const { return m_path; }

    // Writes bytes exactly as given (binary) and returns the file's full path.
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        std::string path = m_path + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

private:
    std::string m_path;
};
