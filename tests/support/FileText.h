// The text of files, for tests that compare what a program wrote.
#pragma once

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>

// The whole of a file as bytes; empty when the file cannot be read.
inline std::string ReadWholeFile(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// How often strPart stands in strText, overlaps counted.
inline size_t Occurrences(const std::string& strText, const std::string& strPart)
{
    size_t n = 0;
    for (size_t nPos = strText.find(strPart); nPos != std::string::npos;
         nPos = strText.find(strPart, nPos + 1))
        ++n;
    return n;
}
