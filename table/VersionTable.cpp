// CConfFile: opening the version table and scanning its lines into rows.
#include "table/VersionTable.h"

#include "platform/CodePage.h"
#include "platform/Trim.h"
#include "platform/Utf8.h"
#include "table/DataEncoding.h"

#include <climits>
#include <cstring>

namespace
{
bool IsDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}

// Reads "%d" at p: white space, an optional sign, one or more digits. False when no digit.
bool ScanInt(const char*& p, int& nValue)
{
    while (IsWhiteSpace(*p))
        ++p;
    bool bNegative = false;
    if (*p == '+' || *p == '-')
    {
        bNegative = *p == '-';
        ++p;
    }
    if (!IsDigit(*p))
        return false;
    // Magnitude up to one past INT_MAX, so that INT_MIN reads exactly.
    const long long nLimit = static_cast<long long>(INT_MAX) + 1;
    long long nMagnitude = 0;
    for (; IsDigit(*p); ++p)
    {
        if (nMagnitude < nLimit)
            nMagnitude = nMagnitude * 10 + (*p - '0');
    }
    if (bNegative)
        nValue = nMagnitude >= nLimit ? INT_MIN : static_cast<int>(-nMagnitude);
    else
        nValue = nMagnitude > INT_MAX ? INT_MAX : static_cast<int>(nMagnitude);
    return true;
}
} // namespace

int ScanVersionLine(const char* pszLine, char* pszName, int* const ppnNumbers[6])
{
    const char* p = pszLine;
    while (IsWhiteSpace(*p))
        ++p;
    if (*p == '\0')
        return -1;
    size_t nLength = 0;
    for (; *p != '\0' && !IsWhiteSpace(*p); ++p)
    {
        if (nLength < VERSION_NAME_SIZE - 1)
            pszName[nLength++] = *p;
    }
    pszName[nLength] = '\0';
    int nFields = 1;
    for (int i = 0; i < 6; ++i)
    {
        int nValue = 0;
        if (!ScanInt(p, nValue))
            break;
        *ppnNumbers[i] = nValue;
        ++nFields;
    }
    return nFields;
}

CConfFile::~CConfFile() = default;

BOOL CConfFile::OpenConf(const CString& strFolder, const CString& strName)
{
    m_strFolder = strFolder;
    m_strProblem.clear();
    if (!Open(strFolder + strName, CFile::modeRead | CFile::typeText))
    {
        m_strProblem = OpenProblem();
        return FALSE;
    }
    SeekToBegin();
    // The whole table is read at once, within its bounds, so that a file that grows without end
    // or holds one endless line is refused before any row is taken.
    std::string strBytes = ReadRest(DATA_FILE_MAX);
    SkipByteOrderMark(strBytes);
    if (strBytes.size() > DATA_FILE_MAX)
        m_strProblem = SizeLimitText(DATA_FILE_MAX);
    else if (const size_t nLine = FirstLongLine(strBytes, TEXT_LINE_MAX))
        m_strProblem = "line " + std::to_string(nLine) + " is longer than " +
                       std::to_string(TEXT_LINE_MAX) + " bytes";
    if (!m_strProblem.empty())
    {
        Close();
        return FALSE;
    }
    // A table written on Windows is in its code page; where the scanner and the controls take
    // UTF-8 it is converted. On Windows the system's code page applies as it is.
    std::string strText;
    if (CodePageTextIsUtf8() && !IsValidUtf8(strBytes.data(), strBytes.size()) &&
        CodePageToUtf8(strBytes, DataEncoding(), strText))
        strBytes.swap(strText);
    ReplaceRest(strBytes);
    return TRUE;
}

BOOL CConfFile::ReadVersion(CVersion& version)
{
    CString strLine;
    int* const ppnNumbers[6] = {&version.code, &version.release, &version.screens,
                                &version.day,  &version.month,   &version.year};
    while (ReadString(strLine))
    {
        char szName[VERSION_NAME_SIZE];
        std::memset(szName, 0, sizeof szName);
        ScanVersionLine(strLine, szName, ppnNumbers);
        ReplaceUnderscores(szName);
        version.name = szName;
        if (!version.name.IsEmpty() && version.name[0] != ';')
            return TRUE;
    }
    return FALSE;
}

void CConfFile::ReplaceUnderscores(char* psz)
{
    for (; *psz != '\0'; ++psz)
    {
        if (*psz == '_')
            *psz = ' ';
    }
}
