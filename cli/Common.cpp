// Pieces every command of chipwright-cli uses: usage errors, numbers, COM names, output.
#include "cli/Common.h"

#include "platform/ComMap.h"
#include "platform/Utf8.h"
#include "platform/WinFile.h"
#include "platform/WinTypes.h"
#include "record/RunRecord.h"
#include "table/RecordSettings.h"

#include <algorithm>

#include <cstdio>
#include <cstring>

using namespace kqplatform;

// pszCommand may be "" but not null, since its first character is read. "write" gives "Try
// 'chipwright-cli write --help'.", "" gives "Try 'chipwright-cli --help'."
int UsageError(CCliIo& io, const char* pszCommand, const std::string& strReason)
{
    std::fprintf(io.pErr, "chipwright-cli: %s%s%s\n", pszCommand, *pszCommand ? ": " : "",
                 strReason.c_str());
    std::fprintf(io.pErr, "Try 'chipwright-cli %s%s--help'.\n", pszCommand, *pszCommand ? " " : "");
    return CLI_USAGE;
}

bool ParseNumber(const std::string& str, long long nMin, long long nMax, long long& nValue)
{
    size_t i = 0;
    const bool bNegative = !str.empty() && str[0] == '-';
    if (bNegative)
        ++i;
    // At most 12 digits, leading zeros included, keep n below 10^12, so the sum cannot overflow. A
    // lone "-" has no digit and fails here.
    if (i >= str.size() || str.size() - i > 12)
        return false;
    long long n = 0;
    for (; i < str.size(); ++i)
    {
        if (str[i] < '0' || str[i] > '9')
            return false;
        n = n * 10 + (str[i] - '0');
    }
    if (bNegative)
        n = -n;
    if (n < nMin || n > nMax)
        return false;
    nValue = n;
    return true;
}

bool IsDate(long long nYear, long long nMonth, long long nDay)
{
    static const int s_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it indexes s_days below.
    if (nYear < 1601 || nYear > 9999 || nMonth < 1 || nMonth > 12 || nDay < 1)
        return false;
    // 2000 is a leap year, 1900 is not; bLeap then adds one day to February as 0 or 1.
    const bool bLeap = (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0;
    return nDay <= s_days[nMonth - 1] + (nMonth == 2 && bLeap);
}

int ResolvePort(const std::string& strName, std::string& strError)
{
    // 0 is the answer for no port, so it can never be a valid number here.
    if (const int nPort = ComMapParseName(strName.c_str()))
        return nPort;
    if (!strName.empty() && strName[0] == '/')
    {
        if (const int nPort = ComMapFindPath(strName))
            return nPort;
        strError = "no COM number leads to " + strName +
                   " ('chipwright-cli list' shows the map; a line COMn = " + strName +
                   " in ports.conf adds one)";
        return 0;
    }
    strError = "not a port: \"" + strName + "\" (COM1 to COM255, or a device path)";
    return 0;
}

bool SameNoCase(const std::string& strA, const std::string& strB)
{
    // Folding is done by hand on a to z, whatever the locale; bytes of other letters must be
    // equal.
    if (strA.size() != strB.size())
        return false;
    for (size_t i = 0; i < strA.size(); ++i)
    {
        char a = strA[i], b = strB[i];
        if (a >= 'a' && a <= 'z')
            a = static_cast<char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z')
            b = static_cast<char>(b - 'a' + 'A');
        if (a != b)
            return false;
    }
    return true;
}

std::string ComName(int nPort)
{
    return "COM" + std::to_string(nPort);
}

std::string Counted(long long nCount, const char* pszOne, const char* pszMany)
{
    return std::to_string(nCount) + " " + (nCount == 1 ? pszOne : pszMany);
}

std::string Hex4(unsigned nWord)
{
    char sz[8];
    // The mask keeps the text at four digits, so it fits sz: 0x12 gives "0012", 0x12345 gives
    // "2345".
    std::snprintf(sz, sizeof sz, "%04X", nWord & 0xFFFF);
    return sz;
}

// io is kept by reference and must outlive this object.
COutput::COutput(CCliIo& io, bool bProgress) : m_io(io), m_bProgress(bProgress && io.bErrTerminal)
{
}

COutput::~COutput()
{
    EndProgress();
}

void COutput::Result(const std::string& strLine)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::fprintf(m_io.pOut, "%s\n", strLine.c_str());
    std::fflush(m_io.pOut);
}

void COutput::Message(const std::string& strLine)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Erasing first and redrawing afterwards puts the message above the progress block.
    EraseBlock();
    std::fprintf(m_io.pErr, "%s\n", strLine.c_str());
    DrawBlock();
    std::fflush(m_io.pErr);
}

void COutput::StartProgress(const std::vector<std::string>& labels)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_labels = labels;
    m_texts.assign(labels.size(), std::string());
    DrawBlock();
    std::fflush(m_io.pErr);
}

void COutput::Progress(size_t nIndex, const std::string& strText)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // After EndProgress m_texts is empty, so a late call from a thread is dropped here.
    if (!m_bProgress || nIndex >= m_texts.size())
        return;
    m_texts[nIndex] = strText;
    EraseBlock();
    DrawBlock();
    std::fflush(m_io.pErr);
}

void COutput::EndProgress()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_io.bOutTerminal)
    {
        EraseBlock();
        std::fflush(m_io.pErr);
    }
    m_labels.clear();
    m_texts.clear();
    m_bDrawn = false;
}

// Back to the first progress line and clear to the end of the screen.
void COutput::EraseBlock()
{
    if (!m_bDrawn)
        return;
    // Each drawn line ended with a line break, so the cursor stands just below the block: with 3
    // labels it goes up 3 lines. The label count must be the one the block was drawn with.
    std::fprintf(m_io.pErr, "\r\033[%zuA\033[J", m_labels.size());
    m_bDrawn = false;
}

void COutput::DrawBlock()
{
    if (!m_bProgress || m_labels.empty())
        return;
    // Clearing to the end of the line removes what a longer earlier text left behind.
    for (size_t i = 0; i < m_labels.size(); ++i)
        std::fprintf(m_io.pErr, "%s: %s\033[K\n", m_labels[i].c_str(), m_texts[i].c_str());
    m_bDrawn = true;
}

std::string EscapedText(const std::string& strText, const char* (*pfnSpecial)(char c))
{
    const std::string str = Utf8Repaired(strText);
    std::string strOut;
    strOut.reserve(str.size());
    for (size_t i = 0; i < str.size();)
    {
        const unsigned char c = static_cast<unsigned char>(str[i]);
        char sz[16];
        if (c < 0x20 || c == 0x7F)
        {
            std::snprintf(sz, sizeof sz, "\\x%02x", c);
            strOut += sz;
            ++i;
            continue;
        }
        if (const char* pszSpecial = c < 0x80 ? pfnSpecial(static_cast<char>(c)) : nullptr)
        {
            strOut += pszSpecial;
            ++i;
            continue;
        }
        const size_t nLen = std::max<size_t>(
            1, Utf8SequenceLength(reinterpret_cast<const unsigned char*>(str.data()) + i,
                                  str.size() - i));
        unsigned long cp = c;
        if (nLen > 1)
        {
            cp = c & (0x7Fu >> nLen);
            for (size_t j = 1; j < nLen; ++j)
                cp = (cp << 6) | (static_cast<unsigned char>(str[i + j]) & 0x3Fu);
        }
        // C1 controls, and the overrides and isolates that reorder what follows on the line.
        if ((cp >= 0x80 && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) ||
            (cp >= 0x2066 && cp <= 0x2069))
        {
            std::snprintf(sz, sizeof sz, "\\u%04lx", cp);
            strOut += sz;
        }
        else
            strOut.append(str, i, nLen);
        i += nLen;
    }
    return strOut;
}

std::string TerminalSafe(const std::string& strText)
{
    return EscapedText(strText, [](char c) -> const char* { return c == '\\' ? "\\\\" : nullptr; });
}

std::string DefaultRecordFolder()
{
    const std::string strFolder = ReadRecordSettings().strFolder;
    return strFolder.empty() ? CRunRecord::DefaultDirectory() : strFolder;
}

std::string WorkingFolder()
{
    using namespace kqplatform; // the system's call on Windows, our stand-in elsewhere
    char szFolder[4096] = "";
    return GetCurrentDirectoryA(sizeof szFolder, szFolder) ? szFolder : std::string();
}
