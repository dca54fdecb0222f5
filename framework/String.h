// CString: the framework's 8-bit character string.
#pragma once

#include "platform/WinTypes.h"

#include <string>

#if defined(__GNUC__) || defined(__clang__)
#define AFX_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define AFX_PRINTF_FORMAT(fmt, args)
#endif

// Characters are single bytes taken as they are (the system's ANSI code page). The text may hold
// zero bytes; the LPCTSTR view then ends at the first one. Reading at an index outside
// 0..GetLength()-1 aborts with a message (see framework/Check.h).
class CString
{
public:
    CString() = default;
    CString(const char* psz); // null gives an empty string
    CString(const char* pch, int nLength);
    CString(char ch, int nRepeat = 1);
    CString(const CString& other) = default;
    CString(CString&& other) noexcept = default;
    CString& operator=(const CString& other) = default;
    CString& operator=(CString&& other) noexcept = default;
    CString& operator=(const char* psz);
    CString& operator=(char ch);

    operator LPCTSTR() const { return m_str.c_str(); }
    LPCTSTR GetString() const { return m_str.c_str(); }

    int GetLength() const { return static_cast<int>(m_str.size()); }
    BOOL IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }

    char GetAt(int nIndex) const;
    char operator[](int nIndex) const { return GetAt(nIndex); }
    void SetAt(int nIndex, char ch);

    CString& operator+=(const CString& str);
    CString& operator+=(const char* psz);
    CString& operator+=(char ch);

    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, const char* b);
    friend CString operator+(const char* a, const CString& b);
    friend CString operator+(const CString& a, char b);
    friend CString operator+(char a, const CString& b);

    // Byte-wise comparison as strcmp: < 0, 0 or > 0.
    int Compare(const char* psz) const;

    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
    friend bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
    friend bool operator!=(const char* a, const CString& b) { return !(a == b); }

    // Replaces the text with the printf-formatted arguments; any length.
    void Format(const char* pszFormat, ...) AFX_PRINTF_FORMAT(2, 3);

private:
    std::string m_str;
};
