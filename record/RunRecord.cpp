// The run record: the row's text (RFC 4180, formula guard) and the monthly file it goes into.
#include "record/RunRecord.h"

#include "platform/ComMap.h"
#include "platform/UserFolders.h"
#include "platform/Utf8.h"
#include "record/RecordFile.h"

#include <chrono>
#include <cstdio>
#include <random>

using namespace kqplatform;

#ifndef CHIPWRIGHT_VERSION_TEXT
// Used when the build defines no version; the text fills the tool_version column.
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

// A time in ms since 1970 as the calendar's fields, in UTC.
SUtcTime SplitTime(long long nTimeMs)
{
    long long nDays = nTimeMs / 86400000;
    long long nRest = nTimeMs % 86400000;
    if (nRest < 0)
    {
        nRest += 86400000;
        --nDays;
    }
    long long y = 0, m = 0, d = 0;
    CivilFromDays(nDays, y, m, d);
    SUtcTime t;
    t.nDay = static_cast<int>(d);
    t.nMonth = static_cast<int>(m);
    t.nYear = static_cast<int>(y);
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

// The length of the blank, no-break space or byte order mark at p, 0 when there is none: what a
// spreadsheet skips before it looks for a formula's first character.
size_t BlankLength(const std::string& str, size_t nPos)
{
    const unsigned char c = static_cast<unsigned char>(str[nPos]);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f')
        return 1;
    const size_t nLen = Utf8SequenceLength(
        reinterpret_cast<const unsigned char*>(str.data()) + nPos, str.size() - nPos);
    if (nLen < 2)
        return 0;
    unsigned long cp = 0;
    for (size_t i = 0; i < nLen; ++i)
    {
        const unsigned char b = static_cast<unsigned char>(str[nPos + i]);
        // The first byte gives the bits below its length marker, each later one six more: C2 A0
        // yields 2, then (2 << 6) | 0x20 = 0xA0, the no-break space.
        cp = i == 0 ? (b & (0x7Fu >> nLen)) : (cp << 6) | (b & 0x3Fu);
    }
    // NBSP, the general spaces and zero-width ones, NNBSP, the ideographic space, the BOM.
    const bool bBlank = cp == 0xA0 || (cp >= 0x2000 && cp <= 0x200B) || cp == 0x202F ||
                        cp == 0x205F || cp == 0x2060 || cp == 0x3000 || cp == 0xFEFF ||
                        cp == 0x1680 || cp == 0x85;
    return bBlank ? nLen : 0;
}

} // namespace

bool CRunRecord::LooksLikeFormula(const std::string& str)
{
    if (str.empty())
        return false;
    // A leading tab or carriage return counts by itself, whatever follows it; the other blanks are
    // skipped to find the first real character.
    if (str[0] == '\t' || str[0] == '\r')
        return true;
    size_t nPos = 0;
    while (nPos < str.size())
    {
        const size_t nBlank = BlankLength(str, nPos);
        if (nBlank == 0)
            break;
        nPos += nBlank;
    }
    if (nPos >= str.size())
        return false;
    const char c = str[nPos];
    // Plain negative numbers match as well, so a text of -5 also gets the apostrophe in Field.
    return c == '=' || c == '+' || c == '-' || c == '@';
}

std::string CRunRecord::DefaultDirectory()
{
    return UserStateFolder();
}

// A row waiting for its file, with what its earlier tries left there.
struct CRunRecord::SPendingRow
{
    std::string strDirectory;
    std::string strPath;
    std::string strRow;
    CRecordAppendState state;
};

CRunRecord::CRunRecord(std::string strDirectory)
    : m_strDirectory(std::move(strDirectory)), m_strHost(RecordHostName())
{
}

// One last try for the rows still pending. The reason for a failure is dropped, and rows that
// cannot be written now are lost with the object.
CRunRecord::~CRunRecord()
{
    std::string strError;
    Flush(strError);
}

std::string CRunRecord::AdapterSerial(int nPort)
{
    return ComMapDeviceOf(nPort).strSerial;
}

// Affects later rows only: those already pending keep the folder they were appended under.
void CRunRecord::SetDirectory(std::string strDirectory)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strDirectory = std::move(strDirectory);
}

const char* RecordColumnName(ERecordColumn eColumn)
{
    static const char* const s_pszNames[RUN_RECORD_COLUMNS] = {
        "time_utc",      "host",           "tool",    "tool_version", "port",     "device",
        "programmer_id", "controller",     "version", "code",         "release",  "screens",
        "date",          "words",          "outcome", "status",       "polls",    "duration_ms",
        "repeats",       "run_id",         "result",  "station",      "operator", "lot",
        "serial",        "adapter_serial", "schema"};
    return eColumn >= 0 && eColumn <= COLUMN_SCHEMA ? s_pszNames[eColumn] : "";
}

void CRunRecord::SetLockWait(unsigned nLimitMs, const std::atomic<int>* pStop)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nLockLimitMs = nLimitMs;
    m_pStop = pStop;
}

CRunRecordRow CRunRecord::StartRow(const CRunRecordStart& start)
{
    CRunRecordRow row;
    row.strTool = start.pszTool;
    if (start.nPort != 0)
    {
        row.strPort = "COM" + std::to_string(start.nPort);
        row.strDevice = start.strDevice;
        row.strProgrammerId = start.strProgrammerId;
        row.strAdapterSerial = start.strAdapterSerial;
    }
    row.strController = start.strController;
    row.strVersion = start.strVersion;
    row.nCode = start.nCode;
    row.nRelease = start.nRelease;
    row.nScreens = start.nScreens;
    row.nYear = start.nYear;
    row.nMonth = start.nMonth;
    row.nDay = start.nDay;
    for (int i = 0; i < 3; ++i)
        row.wWords[i] = start.wWords[i];
    row.bWordsSent = false;
    row.strRunId = NewRunId();
    row.strStation = start.strStation;
    row.strOperator = start.strOperator;
    row.strLot = start.strLot;
    row.strSerial = start.strSerial;
    return row;
}

void CRunRecord::EndRow(CRunRecordRow& row, const CRunRecordEnd& end)
{
    row.bWordsSent = end.bWordsSent;
    row.strOutcome = end.bInterrupted ? "interrupted"
                     : end.pszLine    ? end.pszLine
                                      : "no closing line"; // 228..255 have no meaning and no line
    row.nStatus = end.nStatus;
    row.nPolls = end.nPolls;
    row.nDurationMs = end.nDurationMs;
    row.nRepeats = end.nRepeats;
    row.strResult = end.bInterrupted ? "interrupted" : ResultOf(end.bProgrammed);
}

std::string CRunRecord::Header()
{
    std::string strHeader;
    for (int i = 0; i < RUN_RECORD_COLUMNS; ++i)
    {
        if (i)
            strHeader += ',';
        strHeader += RecordColumnName(static_cast<ERecordColumn>(i));
    }
    return strHeader + "\r\n";
}

std::string CRunRecord::NewRunId()
{
    // One generator, seeded once, serves all objects. The language guards its initialisation, but
    // not the draws, hence the mutex.
    static std::mutex s_mutex;
    static std::mt19937_64 s_random = []
    {
        std::random_device device;
        std::seed_seq seed{device(),
                           device(),
                           device(),
                           device(),
                           device(),
                           device(),
                           static_cast<unsigned>(SystemNow())};
        return std::mt19937_64(seed);
    }();
    unsigned long long a, b;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        a = s_random();
        b = s_random();
    }
    // The digit set here starts the third group, and the two bits set in b make the fourth group
    // begin with 8, 9, a or b.
    a = (a & ~0xF000ULL) | 0x4000ULL;                        // version 4
    b = (b & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL; // the RFC's variant
    char szId[40];
    std::snprintf(szId, sizeof szId, "%08llx-%04llx-%04llx-%04llx-%012llx", a >> 32,
                  (a >> 16) & 0xFFFF, a & 0xFFFF, b >> 48, b & 0xFFFFFFFFFFFFULL);
    return szId;
}

std::string CRunRecord::Field(const std::string& strText)
{
    // The order matters: the text is made valid UTF-8 before the formula check decodes it, and the
    // apostrophe goes in before the quoting so that it ends up inside the quotes.
    std::string strValue = Utf8Repaired(RecordTextToUtf8(strText));
    // A spreadsheet runs a cell that begins like a formula, also after blanks; the apostrophe
    // makes it text.
    if (LooksLikeFormula(strValue))
        strValue.insert(0, 1, '\'');
    if (strValue.find_first_of(",\"\r\n") == std::string::npos)
        return strValue;
    std::string strQuoted = "\"";
    // Inner quotes are doubled, so =A,"B" is written as "'=A,""B""".
    for (char c : strValue)
    {
        if (c == '"')
            strQuoted += '"';
        strQuoted += c;
    }
    strQuoted += '"';
    return strQuoted;
}

// Four digits a word with a space between: 0x12 and 0xABCD give "0012 ABCD". A count of 0 gives an
// empty text.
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

// The month is that of UTC, so near a month's end the file can differ from the local calendar.
std::string CRunRecord::FileName(long long nTimeMs)
{
    const SUtcTime t = SplitTime(nTimeMs);
    char szName[40];
    std::snprintf(szName, sizeof szName, "runs-%04d-%02d.csv", t.nYear, t.nMonth);
    return szName;
}

std::string CRunRecord::StartedFileName(long long nTimeMs)
{
    return "started-" + FileName(nTimeMs).substr(5);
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
    // Words that were not sent leave the field empty, which keeps them apart from three zero
    // words. A negative status is left empty in the same way.
    if (row.bWordsSent)
        strRow += HexWords(row.wWords, 3);
    strRow += ',';
    strRow += Field(row.strOutcome);
    strRow += ',';
    if (row.nStatus >= 0)
        strRow += Number(row.nStatus);
    // The casts give the list a single element type, which its deduction requires.
    for (long long n : {static_cast<long long>(row.nPolls), row.nDurationMs,
                        static_cast<long long>(row.nRepeats)})
    {
        strRow += ',';
        strRow += Number(n);
    }
    // Pointers avoid copying the strings, as a list of std::string would.
    for (const std::string* pText :
         {&row.strRunId, &row.strResult, &row.strStation, &row.strOperator, &row.strLot,
          &row.strSerial, &row.strAdapterSerial})
    {
        strRow += ',';
        strRow += Field(*pText);
    }
    strRow += ',';
    strRow += Number(RUN_RECORD_SCHEMA);
    strRow += "\r\n";
    return strRow;
}

bool CRunRecord::Append(const CRunRecordRow& row, std::string& strError)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return AppendLocked(lock, row, std::string(), strError);
}

bool CRunRecord::AppendStart(CRunRecordRow& row, std::string& strError)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (row.strRunId.empty())
        row.strRunId = NewRunId();
    CRunRecordRow start = row;
    start.bWordsSent = true; // what it is about to send
    start.strOutcome.clear();
    start.nStatus = -1;
    start.nPolls = 0;
    start.nDurationMs = 0;
    start.nRepeats = 0;
    start.strResult = "started";
    return AppendLocked(lock, start, "started", strError);
}

// strKind "started": the start entries' file, else the month's.
bool CRunRecord::AppendLocked(std::unique_lock<std::mutex>& lock, const CRunRecordRow& row,
                              const std::string& strKind, std::string& strError)
{
    const long long nNow = m_pfnNow ? m_pfnNow() : SystemNow();
    SPendingRow pending;
    pending.strDirectory = m_strDirectory;
    const std::string strName = strKind.empty() ? FileName(nNow) : StartedFileName(nNow);
    pending.strPath =
        m_strDirectory.empty() ? std::string() : m_strDirectory + FolderSeparator() + strName;
    if (row.strRunId.empty())
    {
        CRunRecordRow withId = row;
        withId.strRunId = NewRunId();
        pending.strRow = FormatRow(withId, nNow, m_strHost);
    }
    else
        pending.strRow = FormatRow(row, nNow, m_strHost);
    if (!m_pending.empty())
    {
        // Rows kept from failed writes go first, in their order.
        m_pending.push_back(std::move(pending));
        return FlushLocked(strError);
    }
    // Nothing kept: the row goes out beside other threads' rows, not after them; the file's
    // lock keeps each row whole.
    m_strLastPath = pending.strPath;
    CRecordLockWait wait;
    wait.nLimitMs = m_nLockLimitMs;
    wait.pStop = m_pStop;
    lock.unlock();
    const bool bDone =
        RecordMakeDirectories(pending.strDirectory, strError) &&
        RecordAppend(pending.strPath, Header(), pending.strRow, wait, pending.state, strError);
    lock.lock();
    if (bDone)
        return true;
    m_pending.push_back(std::move(pending));
    if (m_pending.size() > 1)
        strError += " (" + std::to_string(m_pending.size()) + " rows kept to write later)";
    return false;
}

bool CRunRecord::Flush(std::string& strError)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return FlushLocked(strError);
}

std::string CRunRecord::LastPath()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strLastPath;
}

size_t CRunRecord::Pending()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending.size();
}

// Oldest first, each into the file of its own time, so that the order of the rows holds.
bool CRunRecord::FlushLocked(std::string& strError)
{
    while (!m_pending.empty())
    {
        SPendingRow& pending = m_pending.front();
        m_strLastPath = pending.strPath;
        CRecordLockWait wait;
        wait.nLimitMs = m_nLockLimitMs;
        wait.pStop = m_pStop;
        if (!RecordMakeDirectories(pending.strDirectory, strError) ||
            !RecordAppend(pending.strPath, Header(), pending.strRow, wait, pending.state, strError))
        {
            if (m_pending.size() > 1)
                strError += " (" + std::to_string(m_pending.size()) + " rows kept to write later)";
            return false;
        }
        m_pending.pop_front();
    }
    return true;
}

long long DaysFromCivil(long long y, long long m, long long d)
{
    y -= m <= 2;
    const long long nEra = (y >= 0 ? y : y - 399) / 400;
    const long long nYoe = y - nEra * 400;
    const long long nDoy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long nDoe = nYoe * 365 + nYoe / 4 - nYoe / 100 + nDoy;
    return nEra * 146097 + nDoe - 719468;
}

void CivilFromDays(long long z, long long& y, long long& m, long long& d)
{
    z += 719468;
    const long long nEra = (z >= 0 ? z : z - 146096) / 146097;
    const long long nDoe = z - nEra * 146097;
    const long long nYoe = (nDoe - nDoe / 1460 + nDoe / 36524 - nDoe / 146096) / 365;
    const long long nDoy = nDoe - (365 * nYoe + nYoe / 4 - nYoe / 100);
    const long long mp = (5 * nDoy + 2) / 153;
    d = nDoy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = nYoe + nEra * 400 + (m <= 2);
}
