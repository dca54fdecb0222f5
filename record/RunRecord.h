// The run record: one CSV row per programming run, in one file a month.
#pragma once

#include <string>

// What one run did; CRunRecord::Append adds the time, the host and the tool's version.
struct CRunRecordRow
{
    std::string strTool;         // "dialog" or "cli"
    std::string strPort;         // "COM3"
    std::string strDevice;       // the path the port maps to, or ""
    std::string strProgrammerId; // the two identify words, hex, e.g. "0100 0001"
    std::string strController;   // "AT89S52"
    std::string strVersion;      // the row name, or "" when none
    int nCode = 0;
    int nRelease = 0; // 3 or 4
    int nScreens = 0; // 1 or 2
    int nYear = 0;
    int nMonth = 0;
    int nDay = 0;
    unsigned short wWords[3] = {0, 0, 0}; // the data words as sent
    bool bWordsSent = true;               // false: the run ended before the words went out
    std::string strOutcome;               // the closing line, or "no closing line"
    int nStatus = -1;                     // the last status byte; -1 none
    int nPolls = 0;                       // status polls answered
    long long nDurationMs = 0;
    int nRepeats = 0; // repeat events of the run
};

class CRunRecord
{
public:
    // $XDG_STATE_HOME/chipwright (default ~/.local/state/chipwright); %LOCALAPPDATA%\Chipwright on
    // Windows. Empty when neither the variable nor a home folder is known.
    static std::string DefaultDirectory();

    explicit CRunRecord(std::string strDirectory = DefaultDirectory());

    // Appends the row to runs-YYYY-MM.csv (the month of the time stamp, UTC), whole or not at all,
    // and returns once it is on the disk. Creates the folder, and the file with its header line.
    // Fills time_utc, host and tool_version. False with the reason in strError.
    bool Append(const CRunRecordRow& row, std::string& strError);

    const std::string& Directory() const { return m_strDirectory; }
    // The file of the last Append, written or not.
    const std::string& LastPath() const { return m_strLastPath; }

    // The clock of the time stamps, milliseconds since 1970 UTC; null puts the system's back.
    typedef long long (*PFNNOW)();
    void SetNow(PFNNOW pfnNow) { m_pfnNow = pfnNow; }

    // The header line and one row as written, each with its CRLF.
    static std::string Header();
    static std::string FormatRow(const CRunRecordRow& row, long long nTimeMs,
                                 const std::string& strHost);
    // One text field: RFC 4180 quoting, a leading apostrophe before what a spreadsheet would
    // take for a formula (=, +, -, @, tab, carriage return), invalid UTF-8 as U+FFFD.
    static std::string Field(const std::string& strText);
    // "0100 0001": words as four upper-case hexadecimal digits each, blank-separated.
    static std::string HexWords(const unsigned short* pWords, int nCount);
    // "runs-YYYY-MM.csv" for the UTC month of the time.
    static std::string FileName(long long nTimeMs);

private:
    std::string m_strDirectory;
    std::string m_strLastPath;
    std::string m_strHost;
    PFNNOW m_pfnNow = nullptr;
};
