// White space cut off both ends of a line: shared by the reader and the writer of ports.conf.
#pragma once

#include <cctype>
#include <string>

inline std::string Trim(const std::string& str)
{
    size_t nBegin = 0, nEnd = str.size();
    while (nBegin < nEnd && std::isspace(static_cast<unsigned char>(str[nBegin])))
        ++nBegin;
    while (nEnd > nBegin && std::isspace(static_cast<unsigned char>(str[nEnd - 1])))
        --nEnd;
    return str.substr(nBegin, nEnd - nBegin);
}
