// The run record: one CSV row per programming run, in one file a month.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>

// What one run did; CRunRecord::Append adds the time, the host, the tool's version and, when
// strRunId is empty, a new run id.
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
    int nRepeats = 0;             // repeat events of the run
    std::string strRunId;         // empty: Append gives the row a new one
    std::string strResult;        // "pass", "fail" or "interrupted"
    std::string strStation;       // from chipwright.conf or the command's options, else ""
    std::string strOperator;      // ditto
    std::string strLot;           // ditto
    std::string strSerial;        // the unit's serial number, ditto
    std::string strAdapterSerial; // the USB serial of the port's adapter, where the system shows it
};

// What the dialog and chipwright-cli know of a run before its first command: CRunRecord::StartRow
// makes the run's row of it, for its start entry and, completed by EndRow, its finished row.
struct CRunRecordStart
{
    const char* pszTool = "";     // "dialog" or "cli"
    int nPort = 0;                // COMn; 0 when no programmer was found: no port columns
    std::string strDevice;        // the path the port maps to, or ""
    std::string strProgrammerId;  // "0100 0001", or "" when it did not answer
    std::string strAdapterSerial; // the USB serial of the port's adapter, or ""
    std::string strController;    // "AT89S52"
    std::string strVersion;       // the row name, or ""
    int nCode = 0, nRelease = 0, nScreens = 0;
    int nYear = 0, nMonth = 0, nDay = 0;
    unsigned short wWords[3] = {0, 0, 0}; // the data words about to be sent
    std::string strStation, strOperator, strLot, strSerial;
};

// What they know when it ended.
struct CRunRecordEnd
{
    bool bWordsSent = false;       // the words went out (SetType went through)
    const char* pszLine = nullptr; // the closing line; null: "no closing line"
    bool bProgrammed = false;
    bool bInterrupted = false; // stopped by a signal: result and outcome "interrupted"
    int nStatus = -1;
    int nPolls = 0;
    long long nDurationMs = 0;
    int nRepeats = 0;
};

// The version of the columns, in every row's last field: 2 added run_id to schema at the end of
// the 19 columns of version 1, whose rows have no such field.
enum
{
    RUN_RECORD_SCHEMA = 2,
    RUN_RECORD_COLUMNS_V1 = 19,
    RUN_RECORD_COLUMNS = 27,
};

// The columns in their order: the one definition of a row that the writer and the readers share.
enum ERecordColumn
{
    COLUMN_TIME_UTC,
    COLUMN_HOST,
    COLUMN_TOOL,
    COLUMN_TOOL_VERSION,
    COLUMN_PORT,
    COLUMN_DEVICE,
    COLUMN_PROGRAMMER_ID,
    COLUMN_CONTROLLER,
    COLUMN_VERSION,
    COLUMN_CODE,
    COLUMN_RELEASE,
    COLUMN_SCREENS,
    COLUMN_DATE,
    COLUMN_WORDS,
    COLUMN_OUTCOME,
    COLUMN_STATUS,
    COLUMN_POLLS,
    COLUMN_DURATION_MS,
    COLUMN_REPEATS, // the last of version 1
    COLUMN_RUN_ID,
    COLUMN_RESULT,
    COLUMN_STATION,
    COLUMN_OPERATOR,
    COLUMN_LOT,
    COLUMN_SERIAL,
    COLUMN_ADAPTER_SERIAL,
    COLUMN_SCHEMA,
};
static_assert(COLUMN_REPEATS + 1 == RUN_RECORD_COLUMNS_V1, "version 1 ends with repeats");
static_assert(COLUMN_SCHEMA + 1 == RUN_RECORD_COLUMNS, "schema is the last column");

// The header's name of a column, e.g. "time_utc".
const char* RecordColumnName(ERecordColumn eColumn);

// How long a row waits for its file's lock, held by another writer or a reader: the command's
// limit, and the dialog's, short since it waits on the window's thread (which its pauses keep
// answering).
enum
{
    RUN_RECORD_LOCK_LIMIT_MS = 2000,
    RUN_RECORD_LOCK_LIMIT_DIALOG_MS = 250,
};

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back, without the C
// library's time zone.
long long DaysFromCivil(long long y, long long m, long long d);
void CivilFromDays(long long z, long long& y, long long& m, long long& d);

class CRunRecord
{
public:
    // $XDG_STATE_HOME/chipwright (default ~/.local/state/chipwright); %LOCALAPPDATA%\Chipwright on
    // Windows. Empty when neither the variable nor a home folder is known.
    static std::string DefaultDirectory();

    explicit CRunRecord(std::string strDirectory = DefaultDirectory());

    // Writes what is pending from earlier calls (see Flush), then appends the row to
    // runs-YYYY-MM.csv (the month of the time stamp, UTC), whole or not at all, and returns once
    // it is on the disk. Creates the folder, and the file with its header line. Fills time_utc,
    // host, tool_version and a missing run_id. False with the reason in strError: the row, and
    // any before it that could not be written, stay in memory for the next call, Flush or the
    // destructor. Safe to call from several threads.
    bool Append(const CRunRecordRow& row, std::string& strError);
    // The run's start entry, before its first command: the row with result "started", no
    // outcome, status, polls or time yet and the words about to be sent, stamped now, into
    // started-YYYY-MM.csv beside the month's file, with the same header, written and kept as
    // Append writes and keeps its rows. Gives the row its run id first when it has none, so that
    // the finished row carries the same.
    bool AppendStart(CRunRecordRow& row, std::string& strError);
    // Writes the rows kept from failed appends, in their order; false with the reason while any
    // is left.
    bool Flush(std::string& strError);
    // The rows kept in memory.
    size_t Pending();
    // Tries the rows kept once more.
    ~CRunRecord();
    CRunRecord(const CRunRecord&) = delete;
    CRunRecord& operator=(const CRunRecord&) = delete;

    // The lock's limit for every write to come, and the stop flag that cuts its wait short.
    void SetLockWait(unsigned nLimitMs, const std::atomic<int>* pStop = nullptr);

    // Another folder for the rows to come (chipwright.conf's record line, --record).
    void SetDirectory(std::string strDirectory);
    const std::string& Directory() const { return m_strDirectory; }
    // The file of the last Append, written or not; a copy, since another thread may be appending.
    std::string LastPath();

    // The clock of the time stamps, milliseconds since 1970 UTC; null puts the system's back.
    typedef long long (*PFNNOW)();
    void SetNow(PFNNOW pfnNow) { m_pfnNow = pfnNow; }

    // The row of a run about to start, with a new run id and its words not yet sent; EndRow
    // completes it. The dialog's and the command's rows are made only so.
    static CRunRecordRow StartRow(const CRunRecordStart& start);
    static void EndRow(CRunRecordRow& row, const CRunRecordEnd& end);

    // The header line and one row as written, each with its CRLF.
    static std::string Header();
    static std::string FormatRow(const CRunRecordRow& row, long long nTimeMs,
                                 const std::string& strHost);
    // One text field: RFC 4180 quoting, a leading apostrophe before what a spreadsheet would
    // take for a formula (=, +, -, @, tab, carriage return, also after blanks, no-break spaces
    // and byte order marks), invalid UTF-8 as U+FFFD. On Windows the text is first taken from
    // the system's code page unless it is UTF-8 already.
    static std::string Field(const std::string& strText);
    // Whether a spreadsheet would take the text for a formula: the guard's test.
    static bool LooksLikeFormula(const std::string& strText);
    // A new run id: a random UUID (version 4), e.g. "1b4e28ba-2fa1-41d2-883f-0016d3cca427".
    static std::string NewRunId();
    // The USB serial number of the adapter behind COMn, where the system shows one (sysfs on
    // Linux); empty otherwise.
    static std::string AdapterSerial(int nPort);
    // The "pass"/"fail" of a run by whether it was programmed.
    static const char* ResultOf(bool bProgrammed) { return bProgrammed ? "pass" : "fail"; }
    // "0100 0001": words as four upper-case hexadecimal digits each, blank-separated.
    static std::string HexWords(const unsigned short* pWords, int nCount);
    // "runs-YYYY-MM.csv" for the UTC month of the time.
    static std::string FileName(long long nTimeMs);
    // "started-YYYY-MM.csv", the start entries of that month's runs.
    static std::string StartedFileName(long long nTimeMs);

private:
    struct SPendingRow;
    bool FlushLocked(std::string& strError);
    // With the mutex held; it lets go of it while the row goes out, when no row is kept before it.
    bool AppendLocked(std::unique_lock<std::mutex>& lock, const CRunRecordRow& row,
                      const std::string& strKind, std::string& strError);

    std::mutex m_mutex;
    std::string m_strDirectory;
    std::string m_strLastPath;
    std::string m_strHost;
    PFNNOW m_pfnNow = nullptr;
    unsigned m_nLockLimitMs = RUN_RECORD_LOCK_LIMIT_MS;
    const std::atomic<int>* m_pStop = nullptr;
    std::deque<SPendingRow> m_pending;
};
