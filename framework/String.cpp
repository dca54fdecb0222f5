// CString: construction, access, concatenation and formatting.
#include "framework/String.h"

#include "framework/Check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

// Wraps a std::string behind the CString interface. Null pointers count as empty text in
// construction, assignment, appending and comparison, and lengths or repeat counts of zero or less
// give an empty string. The + operators copy the left side and append with +=, so they share these
// rules.
CString::CString(const char* psz)
{
    if (psz)
        m_str = psz;
}

// Takes exactly nLength bytes, NUL bytes included, so pch needs no terminator.
CString::CString(const char* pch, int nLength)
{
    if (pch && nLength > 0)
        m_str.assign(pch, static_cast<size_t>(nLength));
}

CString::CString(char ch, int nRepeat)
{
    if (nRepeat > 0)
        m_str.assign(static_cast<size_t>(nRepeat), ch);
}

CString& CString::operator=(const char* psz)
{
    if (psz)
        m_str = psz; // std::string copes with psz pointing into m_str
    else
        m_str.clear();
    return *this;
}

CString& CString::operator=(char ch)
{
    m_str.assign(1, ch);
    return *this;
}

char CString::GetAt(int nIndex) const
{
    AFX_CHECK_INDEX(nIndex, GetLength());
    return m_str[static_cast<size_t>(nIndex)];
}

void CString::SetAt(int nIndex, char ch)
{
    AFX_CHECK_INDEX(nIndex, GetLength());
    m_str[static_cast<size_t>(nIndex)] = ch;
}

CString& CString::operator+=(const CString& str)
{
    m_str += str.m_str;
    return *this;
}

CString& CString::operator+=(const char* psz)
{
    if (psz)
        m_str += psz;
    return *this;
}

CString& CString::operator+=(char ch)
{
    m_str += ch;
    return *this;
}

CString operator+(const CString& a, const CString& b)
{
    CString result(a);
    result += b;
    return result;
}

CString operator+(const CString& a, const char* b)
{
    CString result(a);
    result += b;
    return result;
}

CString operator+(const char* a, const CString& b)
{
    CString result(a);
    result += b;
    return result;
}

CString operator+(const CString& a, char b)
{
    CString result(a);
    result += b;
    return result;
}

CString operator+(char a, const CString& b)
{
    CString result(a);
    result += b;
    return result;
}

// Compares bytes, with case, up to the first NUL: a string holding one in the middle equals its
// part before it.
int CString::Compare(const char* psz) const
{
    return std::strcmp(m_str.c_str(), psz ? psz : "");
}

void CString::Format(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    va_list copy;
    // The measuring call uses up its argument list, so it gets a copy and the writing call keeps
    // the original.
    va_copy(copy, args);
    int nLength = std::vsnprintf(nullptr, 0, pszFormat, copy);
    va_end(copy);
    if (nLength < 0)
    {
        m_str.clear();
        va_end(args);
        return;
    }
    // The extra byte is for the terminator: 42 with "%d" measures 2 and needs 3. Writing to a
    // separate buffer keeps m_str unchanged until the end, so an argument may point into this
    // string's own text.
    std::vector<char> buffer(static_cast<size_t>(nLength) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), pszFormat, args);
    va_end(args);
    m_str.assign(buffer.data(), static_cast<size_t>(nLength));
}
