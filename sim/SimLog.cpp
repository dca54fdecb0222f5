// The simulator's log lines.
#include "sim/SimLog.h"

#include <ctime>

// Writes time-stamped lines to a stream that the log either owns (Open) or borrows (Attach); only
// an owned one is closed, on replacement or here. The mutex covers both the swap of the stream and
// each whole line.
CSimLog::~CSimLog()
{
    if (m_bOwned && m_pFile)
        std::fclose(m_pFile);
}

int CSimLog::Open(const std::string& strPath)
{
    // Opened before the old stream is touched, so a failure leaves the log as it was.
    FILE* pFile = std::fopen(strPath.c_str(), "w");
    if (!pFile)
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bOwned && m_pFile)
        std::fclose(m_pFile);
    m_pFile = pFile;
    m_bOwned = true;
    return 1;
}

void CSimLog::Attach(FILE* pFile)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bOwned && m_pFile)
        std::fclose(m_pFile);
    m_pFile = pFile;
    m_bOwned = false;
}

std::string CSimLog::Timestamp()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    gmtime_r(&ts.tv_sec, &t);
    char sz[40];
    size_t n = std::strftime(sz, sizeof sz, "%Y-%m-%dT%H:%M:%S", &t);
    // Nanoseconds are cut, not rounded: 1999 gives ".000001".
    std::snprintf(sz + n, sizeof sz - n, ".%06ld", ts.tv_nsec / 1000);
    return sz;
}

std::string CSimLog::Escape(const std::string& bytes)
{
    std::string s;
    for (char c : bytes)
    {
        unsigned char b = static_cast<unsigned char>(c);
        // A space becomes \x20 and a backslash \x5C, so the escapes stay unambiguous.
        if (b >= '!' && b <= '~' && b != '\\')
            s += c;
        else
        {
            char sz[5];
            std::snprintf(sz, sizeof sz, "\\x%02X", b);
            s += sz;
        }
    }
    return s;
}

void CSimLog::Write(const char* pszKind, const std::string& strText)
{
    // Stamping under the lock keeps lines in stamp order.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pFile)
        return;
    std::string strLine = Timestamp() + ' ' + pszKind;
    if (!strText.empty())
        strLine += ' ' + strText;
    strLine += '\n';
    std::fputs(strLine.c_str(), m_pFile);
    std::fflush(m_pFile);
}

void CSimLog::WriteBytes(const char* pszKind, const std::string& bytes)
{
    Write(pszKind, Escape(bytes));
}
