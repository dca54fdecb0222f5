// One JSON object a line: strings escaped as JSON wants, always valid UTF-8: a byte that is not
// part of a well-formed UTF-8 sequence becomes U+FFFD.
#include "cli/Json.h"

#include <cstdio>

namespace
{
// The length of the well-formed UTF-8 sequence at str[i] (2 to 4), 0 when there is none: no
// overlong form, no surrogate, nothing above U+10FFFF.
size_t Utf8Sequence(const std::string& str, size_t i)
{
    const auto at = [&str](size_t n) { return static_cast<unsigned char>(str[n]); };
    const unsigned char b = at(i);
    size_t nLength = 0;
    unsigned char nLow = 0x80, nHigh = 0xBF; // bounds of the second byte
    if (b >= 0xC2 && b <= 0xDF)
        nLength = 2;
    else if (b >= 0xE0 && b <= 0xEF)
    {
        nLength = 3;
        if (b == 0xE0)
            nLow = 0xA0;
        else if (b == 0xED)
            nHigh = 0x9F;
    }
    else if (b >= 0xF0 && b <= 0xF4)
    {
        nLength = 4;
        if (b == 0xF0)
            nLow = 0x90;
        else if (b == 0xF4)
            nHigh = 0x8F;
    }
    if (nLength == 0 || i + nLength > str.size())
        return 0;
    if (at(i + 1) < nLow || at(i + 1) > nHigh)
        return 0;
    for (size_t n = 2; n < nLength; ++n)
        if (at(i + n) < 0x80 || at(i + n) > 0xBF)
            return 0;
    return nLength;
}
} // namespace

std::string CJsonLine::Quote(const std::string& str)
{
    std::string out = "\"";
    for (size_t i = 0; i < str.size(); ++i)
    {
        const char c = str[i];
        if (static_cast<unsigned char>(c) >= 0x80)
        {
            const size_t nLength = Utf8Sequence(str, i);
            if (nLength == 0)
                out += "\\ufffd";
            else
            {
                out.append(str, i, nLength);
                i += nLength - 1;
            }
            continue;
        }
        switch (c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            {
                char szEscape[8];
                std::snprintf(szEscape, sizeof szEscape, "\\u%04x", static_cast<unsigned char>(c));
                out += szEscape;
            }
            else
                out += c;
        }
    }
    return out + "\"";
}

void CJsonLine::Key(const char* pszKey)
{
    if (!m_strBody.empty())
        m_strBody += ",";
    m_strBody += Quote(pszKey) + ":";
}

CJsonLine& CJsonLine::Add(const char* pszKey, const std::string& strValue)
{
    Key(pszKey);
    m_strBody += Quote(strValue);
    return *this;
}

CJsonLine& CJsonLine::Add(const char* pszKey, const char* pszValue)
{
    return Add(pszKey, std::string(pszValue ? pszValue : ""));
}

CJsonLine& CJsonLine::Add(const char* pszKey, long long nValue)
{
    Key(pszKey);
    m_strBody += std::to_string(nValue);
    return *this;
}

CJsonLine& CJsonLine::Add(const char* pszKey, bool bValue)
{
    Key(pszKey);
    m_strBody += bValue ? "true" : "false";
    return *this;
}

CJsonLine& CJsonLine::AddNull(const char* pszKey)
{
    Key(pszKey);
    m_strBody += "null";
    return *this;
}

CJsonLine& CJsonLine::AddRaw(const char* pszKey, const std::string& strJson)
{
    Key(pszKey);
    m_strBody += strJson;
    return *this;
}
