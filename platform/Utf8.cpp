// UTF-8 checks after the table of well-formed byte sequences.
#include "platform/Utf8.h"

namespace kqplatform
{

size_t Utf8SequenceLength(const unsigned char* p, size_t n)
{
    if (n == 0)
        return 0;
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    size_t nLen;
    unsigned char lo = 0x80, hi = 0xBF; // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF)
        nLen = 2;
    else if (c >= 0xE0 && c <= 0xEF)
    {
        nLen = 3;
        if (c == 0xE0)
            lo = 0xA0; // no overlong forms
        else if (c == 0xED)
            hi = 0x9F; // no surrogates
    }
    else if (c >= 0xF0 && c <= 0xF4)
    {
        nLen = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F; // nothing above U+10FFFF
    }
    else
        return 0;
    if (n < nLen || p[1] < lo || p[1] > hi)
        return 0;
    for (size_t i = 2; i < nLen; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    return nLen;
}

bool IsValidUtf8(const char* p, size_t n)
{
    const unsigned char* pBytes = reinterpret_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n;)
    {
        const size_t nLen = Utf8SequenceLength(pBytes + i, n - i);
        if (nLen == 0)
            return false;
        i += nLen;
    }
    return true;
}

std::string Utf8Repaired(const std::string& strText)
{
    if (IsValidUtf8(strText.data(), strText.size()))
        return strText;
    std::string strOut;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(strText.data());
    for (size_t i = 0; i < strText.size();)
    {
        const size_t nLen = Utf8SequenceLength(p + i, strText.size() - i);
        if (nLen == 0)
        {
            strOut += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        strOut.append(strText, i, nLen);
        i += nLen;
    }
    return strOut;
}

void CUtf8Check::Take(const char* p, size_t n)
{
    const unsigned char* pBytes = reinterpret_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n && m_bValid; ++i)
    {
        const unsigned char c = pBytes[i];
        if (m_nNeed > 0)
        {
            m_bValid = c >= m_lo && c <= m_hi;
            m_lo = 0x80;
            m_hi = 0xBF;
            --m_nNeed;
            continue;
        }
        if (c < 0x80)
            continue;
        // The lead bytes and the second bytes' ranges of Utf8SequenceLength.
        if (c >= 0xC2 && c <= 0xDF)
            m_nNeed = 1;
        else if (c >= 0xE0 && c <= 0xEF)
        {
            m_nNeed = 2;
            if (c == 0xE0)
                m_lo = 0xA0;
            else if (c == 0xED)
                m_hi = 0x9F;
        }
        else if (c >= 0xF0 && c <= 0xF4)
        {
            m_nNeed = 3;
            if (c == 0xF0)
                m_lo = 0x90;
            else if (c == 0xF4)
                m_hi = 0x8F;
        }
        else
            m_bValid = false;
    }
}
} // namespace kqplatform
