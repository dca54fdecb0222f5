// CConfFile: opening the version table and scanning its lines into rows as they are read.
#include "table/VersionTable.h"

#include "platform/CodePage.h"
#include "platform/Trim.h"
#include "platform/Utf8.h"
#include "table/DataEncoding.h"

#include <algorithm>
#include <climits>
#include <cstring>

using namespace kqplatform;

namespace
{
const size_t CHUNK_SIZE = 64 * 1024;

// The raw bytes of a name token kept: enough for the first VERSION_NAME_SIZE - 1 bytes of it in
// UTF-8 after a conversion from any code page whose characters take at most four bytes.
const size_t NAME_KEEP = 4 * VERSION_NAME_SIZE + 4;

bool IsDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}

// "%s %d %d %d %d %d %d" over a line that comes byte by byte: the name token, then up to six
// numbers, each white space, an optional sign and digits; the scan stops at the first number that
// does not read, after the sixth, and at a zero byte, as over a C string. It keeps the first
// nKeep bytes of the name token and nothing else of the line.
class CVersionLineScan
{
public:
    CVersionLineScan(size_t nKeep, int* const ppnNumbers[6]) : m_nKeep(nKeep), m_ppn(ppnNumbers) {}

    void Take(char ch)
    {
        switch (m_eState)
        {
        case STATE_DONE:
            return;
        case STATE_LEAD:
            if (ch == '\0' || IsWhiteSpace(ch))
            {
                m_eState = ch == '\0' ? STATE_DONE : STATE_LEAD;
                return;
            }
            m_bName = true;
            m_eState = STATE_NAME;
            Keep(ch);
            return;
        case STATE_NAME:
            if (ch == '\0')
                m_eState = STATE_DONE;
            else if (IsWhiteSpace(ch))
                m_eState = STATE_GAP;
            else
                Keep(ch);
            return;
        case STATE_SIGN:
            if (IsDigit(ch))
                Digit(ch);
            else
                m_eState = STATE_DONE;
            return;
        case STATE_DIGITS:
            if (IsDigit(ch))
            {
                Digit(ch);
                return;
            }
            Commit();
            if (m_eState == STATE_DONE)
                return;
            break; // the byte after the digits begins the gap to the next number
        case STATE_GAP:
            break;
        }
        // STATE_GAP
        if (IsWhiteSpace(ch))
            m_eState = STATE_GAP;
        else if (ch == '+' || ch == '-')
        {
            m_bNegative = ch == '-';
            m_nMagnitude = 0;
            m_eState = STATE_SIGN;
        }
        else if (IsDigit(ch))
        {
            m_bNegative = false;
            m_nMagnitude = 0;
            Digit(ch);
        }
        else
            m_eState = STATE_DONE;
    }

    // Ends the line: the fields written, as ScanVersionLine counts them.
    int Finish()
    {
        if (m_eState == STATE_DIGITS)
            Commit();
        m_eState = STATE_DONE;
        return m_bName ? 1 + m_nNumbers : -1;
    }

    const std::string& Name() const { return m_strName; }

private:
    enum EState
    {
        STATE_LEAD,   // white space before the name
        STATE_NAME,   // in the name token
        STATE_GAP,    // white space before a number
        STATE_SIGN,   // after a number's sign
        STATE_DIGITS, // in a number's digits
        STATE_DONE,   // the rest of the line is ignored
    };

    void Keep(char ch)
    {
        if (m_strName.size() < m_nKeep)
            m_strName += ch;
    }

    void Digit(char ch)
    {
        // Magnitude up to one past INT_MAX, so that INT_MIN reads exactly; beyond, it saturates.
        const long long nLimit = static_cast<long long>(INT_MAX) + 1;
        if (m_nMagnitude < nLimit)
            m_nMagnitude = m_nMagnitude * 10 + (ch - '0');
        m_eState = STATE_DIGITS;
    }

    void Commit()
    {
        const long long nLimit = static_cast<long long>(INT_MAX) + 1;
        int nValue;
        if (m_bNegative)
            nValue = m_nMagnitude >= nLimit ? INT_MIN : static_cast<int>(-m_nMagnitude);
        else
            nValue = m_nMagnitude > INT_MAX ? INT_MAX : static_cast<int>(m_nMagnitude);
        *m_ppn[m_nNumbers++] = nValue;
        m_eState = m_nNumbers == 6 ? STATE_DONE : STATE_GAP;
    }

    const size_t m_nKeep;
    int* const* m_ppn;
    EState m_eState = STATE_LEAD;
    bool m_bName = false;
    std::string m_strName;
    int m_nNumbers = 0;
    bool m_bNegative = false;
    long long m_nMagnitude = 0;
};

// The name token into the name buffer: its first VERSION_NAME_SIZE - 1 bytes, terminated.
void CopyName(const std::string& strName, char* pszName)
{
    const size_t nLength = std::min<size_t>(strName.size(), VERSION_NAME_SIZE - 1);
    std::memcpy(pszName, strName.data(), nLength);
    pszName[nLength] = '\0';
}
} // namespace

int ScanVersionLine(const char* pszLine, char* pszName, int* const ppnNumbers[6])
{
    CVersionLineScan scan(VERSION_NAME_SIZE - 1, ppnNumbers);
    for (const char* p = pszLine; *p != '\0'; ++p)
        scan.Take(*p);
    const int nFields = scan.Finish();
    CopyName(scan.Name(), pszName);
    return nFields;
}

CConfFile::~CConfFile() = default;

BOOL CConfFile::OpenConf(const CString& strFolder, const CString& strName)
{
    m_strFolder = strFolder;
    m_strProblem.clear();
    m_strEncoding.clear();
    m_chunk.resize(CHUNK_SIZE);
    m_nPos = m_nEnd = 0;
    m_ends = CLineEnds();
    m_nLine = 0;
    m_strToken.clear();
    if (!Open(strFolder + strName, CFile::modeRead | CFile::typeText))
    {
        m_strProblem = OpenProblem();
        return FALSE;
    }
    SeekToBegin();
    // A table written on Windows is in its code page; where the scanner and the controls take
    // UTF-8 it is converted, the whole file decided by one look over it. On Windows the system's
    // code page applies as it is.
    if (CodePageTextIsUtf8())
    {
        CUtf8Check check;
        while (const size_t nGot = ReadBytes(m_chunk.data(), m_chunk.size()))
            check.Take(m_chunk.data(), nGot);
        if (!check.Valid())
            m_strEncoding = DataEncoding();
        SeekToBegin();
    }
    // The byte-order mark: the first bytes, read to the end of the file at most.
    while (m_nEnd < 3)
    {
        const size_t nGot = ReadBytes(m_chunk.data() + m_nEnd, 3 - m_nEnd);
        if (nGot == 0)
            break;
        m_nEnd += nGot;
    }
    if (m_nEnd == 3 && std::memcmp(m_chunk.data(), "\xEF\xBB\xBF", 3) == 0)
        m_nEnd = 0;
    return TRUE;
}

bool CConfFile::ScanNextLine(char* pszName, int* const ppnNumbers[6])
{
    // A code page's characters are split as ASCII only where every code page of Windows keeps
    // the ASCII bytes as they are: the name token is converted alone.
    CVersionLineScan scan(m_strEncoding.empty() ? VERSION_NAME_SIZE - 1 : NAME_KEEP, ppnNumbers);
    bool bLine = false; // the line has begun
    for (;;)
    {
        if (m_nPos == m_nEnd)
        {
            m_nPos = 0;
            m_nEnd = IsOpen() ? ReadBytes(m_chunk.data(), m_chunk.size()) : 0;
            if (m_nEnd == 0)
                break;
        }
        const char ch = m_chunk[m_nPos++];
        const CLineEnds::EByte eByte = m_ends.Take(ch);
        if (eByte == CLineEnds::BYTE_END)
        {
            bLine = true;
            break;
        }
        if (eByte == CLineEnds::BYTE_TEXT)
        {
            bLine = true;
            scan.Take(ch);
        }
    }
    if (!bLine)
        return false;
    ++m_nLine;
    scan.Finish();
    const std::string& strName = scan.Name();
    std::string strText;
    bool bAscii = true;
    for (const char ch : strName)
        bAscii = bAscii && static_cast<unsigned char>(ch) < 0x80;
    if (!m_strEncoding.empty() && !bAscii && CodePageToUtf8(strName, m_strEncoding, strText))
        CopyName(strText, pszName);
    else
        CopyName(strName, pszName);
    return true;
}

BOOL CConfFile::ReadVersion(CVersion& version)
{
    int* const ppnNumbers[6] = {&version.code, &version.release, &version.screens,
                                &version.day,  &version.month,   &version.year};
    char szName[VERSION_NAME_SIZE];
    for (;;)
    {
        std::memset(szName, 0, sizeof szName);
        if (!ScanNextLine(szName, ppnNumbers))
            return FALSE;
        m_strToken = szName;
        ReplaceUnderscores(szName);
        version.name = szName;
        if (!version.name.IsEmpty() && version.name[0] != ';')
            return TRUE;
    }
}

void CConfFile::ReplaceUnderscores(char* psz)
{
    for (; *psz != '\0'; ++psz)
    {
        if (*psz == '_')
            *psz = ' ';
    }
}
