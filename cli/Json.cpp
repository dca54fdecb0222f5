// One JSON object a line: strings escaped as JSON wants, always valid UTF-8: a byte that is not
// part of a well-formed UTF-8 sequence becomes U+FFFD.
#include "cli/Json.h"

#include "platform/Utf8.h"

#include <cstdio>

using namespace kqplatform;

// Builds one JSON object field by field: each Add writes its key through Key, which also places
// the comma, then appends the value to m_strBody, and Text puts the braces around it. Strings and
// keys go through Quote, while numbers, true, false, null and raw JSON are appended without
// quotes. Nothing looks for a key added twice.
std::string CJsonLine::Quote(const std::string& str)
{
    std::string out = "\"";
    for (size_t i = 0; i < str.size(); ++i)
    {
        const char c = str[i];
        if (static_cast<unsigned char>(c) >= 0x80)
        {
            const size_t nLength = Utf8SequenceLength(
                reinterpret_cast<const unsigned char*>(str.data()) + i, str.size() - i);
            // One bad byte gives one U+FFFD and the scan goes on at the next byte, so two stray
            // bytes give two.
            if (nLength == 0)
                out += "\\ufffd";
            else
            {
                out.append(str, i, nLength);
                // The loop's ++i steps over the last byte: a three-byte sequence at 5 adds 2 here
                // and the scan goes on at 8.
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
    // A null pointer is written as "", not as null; AddNull is for that.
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
    // strJson must be complete JSON, since nothing checks or escapes it.
    Key(pszKey);
    m_strBody += strJson;
    return *this;
}
