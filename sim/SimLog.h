// The simulator's log: one time-stamped line per frame received, reply sent, fault or event.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

// Line format: "YYYY-MM-DDTHH:MM:SS.uuuuuu KIND[ TEXT]", time in UTC with microseconds.
// KIND is RX (a whole request), TX (one reply burst as written), EXTRA (bytes sent apart from
// any reply), DROP (received bytes that made no request), FAULT (faults applied to the reply of
// the RX before it) or INFO.
// Bytes outside '!'..'~' and the backslash are written as \xHH.
class CSimLog
{
public:
    CSimLog() = default;
    ~CSimLog();
    CSimLog(const CSimLog&) = delete;
    CSimLog& operator=(const CSimLog&) = delete;

    // Logs to a file of its own (truncated); 0 when it cannot be opened.
    int Open(const std::string& strPath);
    // Logs to a stream it does not own, such as stdout; null logs nothing.
    void Attach(FILE* pFile);

    void Write(const char* pszKind, const std::string& strText);
    void WriteBytes(const char* pszKind, const std::string& bytes);

    static std::string Escape(const std::string& bytes);
    static std::string Timestamp();

private:
    std::mutex m_mutex;
    FILE* m_pFile = nullptr;
    bool m_bOwned = false;
};
