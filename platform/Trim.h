// White space as the C locale has it, and a text cut free of it at both ends: for every reader.
#pragma once

#include <string>

namespace kqplatform
{

// Blank, tab, line feed, vertical tab, form feed and carriage return, whatever the current
// locale: the files read are the same under every locale.
inline bool IsWhiteSpace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

inline std::string Trim(const std::string& str)
{
    size_t nBegin = 0, nEnd = str.size();
    while (nBegin < nEnd && IsWhiteSpace(str[nBegin]))
        ++nBegin;
    while (nEnd > nBegin && IsWhiteSpace(str[nEnd - 1]))
        --nEnd;
    return str.substr(nBegin, nEnd - nBegin);
}
} // namespace kqplatform
