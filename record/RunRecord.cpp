// The run record: the row's text (RFC 4180, formula guard) and the monthly file it goes into.
#include "record/RunRecord.h"

#include "platform/UserFolders.h"
#include "record/RecordFile.h"
#include "record/Utf8.h"

#include <chrono>
#include <cstdio>

#ifndef CHIPWRIGHT_VERSION_TEXT
#define CHIPWRIGHT_VERSION_TEXT "0"
#endif

namespace
{
const char g_szTool[] = CHIPWRIGHT_VERSION_TEXT;

long long SystemNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

struct SUtcTime
{
    int nYear, nMonth, nDay, nHour, nMinute, nSecond, nMilli;
};

// Days since 1970-01-01 to the proleptic Gregorian calendar, without the C library's time zone.
SUtcTime SplitTime(long long nTimeMs)
{
    long long nDays = nTimeMs / 86400000;
    long long nRest = nTimeMs % 86400000;
    if (nRest < 0)
    {
        nRest += 86400000;
        --nDays;
    }
    nDays += 719468;
    const long long nEra = (nDays >= 0 ? nDays : nDays - 146096) / 146097;
    const long long nDoe = nDays - nEra * 146097;
    const long long nYoe = (nDoe - nDoe / 1460 + nDoe / 36524 - nDoe / 146096) / 365;
    const long long nDoy = nDoe - (365 * nYoe + nYoe / 4 - nYoe / 100);
    const long long nMp = (5 * nDoy + 2) / 153;
    SUtcTime t;
    t.nDay = static_cast<int>(nDoy - (153 * nMp + 2) / 5 + 1);
    t.nMonth = static_cast<int>(nMp < 10 ? nMp + 3 : nMp - 9);
    t.nYear = static_cast<int>(nYoe + nEra * 400 + (t.nMonth <= 2 ? 1 : 0));
    t.nHour = static_cast<int>(nRest / 3600000);
    t.nMinute = static_cast<int>(nRest / 60000 % 60);
    t.nSecond = static_cast<int>(nRest / 1000 % 60);
    t.nMilli = static_cast<int>(nRest % 1000);
    return t;
}

std::string Number(long long n)
{
    return std::to_string(n);
}
} // namespace

std::string CRunRecord::DefaultDirectory()
{
    return UserStateFolder();
}

CRunRecord::CRunRecord(std::string strDirectory)
    : m_strDirectory(std::move(strDirectory)), m_strHost(RecordHostName())
{
}

std::string CRunRecord::Header()
{
    return "time_utc,host,tool,tool_version,port,device,programmer_id,controller,version,code,"
           "release,screens,date,words,outcome,status,polls,duration_ms,repeats\r\n";
}

std::string CRunRecord::Field(const std::string& strText)
{
    std::string strValue = Utf8Repaired(strText);
    // A spreadsheet runs a cell that begins like a formula; the apostrophe makes it text.
    if (!strValue.empty() && (strValue[0] == '=' || strValue[0] == '+' || strValue[0] == '-' ||
                              strValue[0] == '@' || strValue[0] == '\t' || strValue[0] == '\r'))
        strValue.insert(0, 1, '\'');
    if (strValue.find_first_of(",\"\r\n") == std::string::npos)
        return strValue;
    std::string strQuoted = "\"";
    for (char c : strValue)
    {
        if (c == '"')
            strQuoted += '"';
        strQuoted += c;
    }
    strQuoted += '"';
    return strQuoted;
}

std::string CRunRecord::HexWords(const unsigned short* pWords, int nCount)
{
    std::string strOut;
    for (int i = 0; i < nCount; ++i)
    {
        char szWord[8];
        std::snprintf(szWord, sizeof szWord, "%04X", static_cast<unsigned>(pWords[i]));
        if (i > 0)
            strOut += ' ';
        strOut += szWord;
    }
    return strOut;
}

std::string CRunRecord::FileName(long long nTimeMs)
{
    const SUtcTime t = SplitTime(nTimeMs);
    char szName[40];
    std::snprintf(szName, sizeof szName, "runs-%04d-%02d.csv", t.nYear, t.nMonth);
    return szName;
}

std::string CRunRecord::FormatRow(const CRunRecordRow& row, long long nTimeMs,
                                  const std::string& strHost)
{
    const SUtcTime t = SplitTime(nTimeMs);
    char szTime[40];
    std::snprintf(szTime, sizeof szTime, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.nYear, t.nMonth,
                  t.nDay, t.nHour, t.nMinute, t.nSecond, t.nMilli);
    char szDate[40];
    std::snprintf(szDate, sizeof szDate, "%04d-%02d-%02d", row.nYear, row.nMonth, row.nDay);

    std::string strRow;
    strRow.reserve(256);
    strRow += szTime;
    for (const std::string& strText :
         {strHost, row.strTool, std::string(g_szTool), row.strPort, row.strDevice,
          row.strProgrammerId, row.strController, row.strVersion})
    {
        strRow += ',';
        strRow += Field(strText);
    }
    for (long long n : {row.nCode, row.nRelease, row.nScreens})
    {
        strRow += ',';
        strRow += Number(n);
    }
    strRow += ',';
    strRow += Field(szDate);
    strRow += ',';
    if (row.bWordsSent)
        strRow += HexWords(row.wWords, 3);
    strRow += ',';
    strRow += Field(row.strOutcome);
    strRow += ',';
    if (row.nStatus >= 0)
        strRow += Number(row.nStatus);
    for (long long n : {static_cast<long long>(row.nPolls), row.nDurationMs,
                        static_cast<long long>(row.nRepeats)})
    {
        strRow += ',';
        strRow += Number(n);
    }
    strRow += "\r\n";
    return strRow;
}

bool CRunRecord::Append(const CRunRecordRow& row, std::string& strError)
{
    const long long nNow = m_pfnNow ? m_pfnNow() : SystemNow();
    m_strLastPath = m_strDirectory.empty() ? std::string()
                                           : m_strDirectory + FolderSeparator() + FileName(nNow);
    if (!RecordMakeDirectories(m_strDirectory, strError))
        return false;
    return RecordAppend(m_strLastPath, Header(), FormatRow(row, nNow, m_strHost), strError);
}
