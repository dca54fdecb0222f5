// chipwright-cli write: checks every argument, then writes each port's unit on a thread of its
// own.
#include "cli/Command.h"
#include "cli/Interrupt.h"
#include "cli/Json.h"
#include "cli/Unit.h"

#include "platform/TextFile.h"
#include "platform/UserFolders.h"
#include "port/PortTrace.h"
#include "record/RunRecord.h"
#include "table/DataEncoding.h"
#include "table/RecordSettings.h"
#include "table/VersionTable.h"

#include <cstring>
#include <thread>
#include <utility>

using namespace kqplatform;

namespace
{
// Checks a write command completely, then carries it out. CheckWrite fills a CCheckedWrite from
// the options, the version table and the record settings, and stops at the first thing it must
// refuse. WriteUnits then starts one thread a port; the threads share the job, the output, the run
// record and the stop flag, while each fills its own place in the results. Those are printed in
// the order of the ports once every thread has been joined, and they decide the exit status.
bool ParseDate(const std::string& str, int& nYear, int& nMonth, int& nDay)
{
    long long y = 0, m = 0, d = 0;
    // The length is tested first, so the fixed positions that follow exist. Month and day are
    // parsed as any two digits, and IsDate decides whether the three numbers make a date:
    // "2024-13-01" parses as 2024, 13 and 1 and is turned down there.
    if (str.size() != 10 || str[4] != '-' || str[7] != '-' ||
        !ParseNumber(str.substr(0, 4), 0, 9999, y) || !ParseNumber(str.substr(5, 2), 0, 99, m) ||
        !ParseNumber(str.substr(8, 2), 0, 99, d) || !IsDate(y, m, d))
        return false;
    // Written after every test has passed, so a refused date leaves the caller's values as they
    // were.
    nYear = static_cast<int>(y);
    nMonth = static_cast<int>(m);
    nDay = static_cast<int>(d);
    return true;
}

// Where a table is to be had when ./data.txt is not there: the dialog's folder of the desktop
// menu and the installed sample, those that exist.
std::string DataTableHint()
{
    std::string strHint = "; looked in the working folder";
    const std::string strWorking = WorkingFolder();
    if (!strWorking.empty())
        strHint += " " + strWorking;
    strHint += "; give the table with --data FILE";
    const std::string strDialog = UserDataFolder();
    // A place without a known folder gets an empty path, which the loop passes over.
    const std::pair<std::string, const char*> places[] = {
        {strDialog.empty() ? std::string() : strDialog + FolderSeparator() + "data.txt",
         "the dialog's, from the desktop menu"},
        {CHIPWRIGHT_SAMPLE_TABLE, "the installed sample"}};
    for (const auto& place : places)
    {
        CConfFile file;
        // Opening the file is the test: a place is suggested if its table can be opened right now.
        if (!place.first.empty() && file.OpenConf(CString(), CString(place.first.c_str())))
            strHint += ", e.g. " + place.first + " (" + place.second + ")";
    }
    return strHint;
}

// The row of the version table named strName (as shown, or with "_" for its blanks).
bool FindVersion(const std::string& strFile, const std::string& strName, CVersion& found,
                 std::string& strError)
{
    CConfFile file;
    if (!file.OpenConf(CString(), CString(strFile.c_str())))
    {
        strError = "cannot read " + strFile + ": " + file.Problem();
        return false;
    }
    std::string strShown = strName;
    for (char& c : strShown)
        if (c == '_')
            c = ' ';
    // The name as written wins; else one row that differs only in letter case.
    CVersion version;
    int nNoCase = 0;
    // Reads on after a match that differs in letter case, because an exact match may still follow
    // and must win.
    while (file.ReadVersion(version))
    {
        const std::string strRow = static_cast<const char*>(version.name);
        if (strShown == strRow)
        {
            found = version;
            return true;
        }
        // The count goes up for each row that matches but for the case, while found keeps the
        // first of them. Asked for "abc", a table with "ABC" and "Abc" ends with a count of 2 and
        // is refused as ambiguous; with "ABC" alone that row is taken. So found may be filled
        // although the result is false, and callers may use it after true alone.
        if (SameNoCase(strShown, strRow) && nNoCase++ == 0)
            found = version;
    }
    if (nNoCase == 1)
        return true;
    strError = nNoCase > 1
                   ? "several versions are named \"" + strName + "\" but for the letter case in " +
                         strFile + "; give one as written"
                   : "no version named \"" + strName + "\" in " + strFile;
    return false;
}

std::string DateText(const CWriteJob& job)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%04d-%02d-%02d", job.nYear, job.nMonth, job.nDay);
    return sz;
}

void PrintResult(const CWriteJob& job, const CUnitResult& result, bool bJson, COutput& output)
{
    // The words come from the result, not from a new calculation, so the line shows what the unit
    // was built with, even if nothing was sent.
    const std::string strWords =
        Hex4(result.words.w1) + " " + Hex4(result.words.w2) + " " + Hex4(result.words.w3);
    if (bJson)
    {
        CJsonLine line;
        // nType runs from 1 to 5 and the table of names from 0, hence the 1 taken off. CheckWrite
        // has ruled out 0, which would read before the table.
        line.Add("port", ComName(result.nPort))
            .Add("device", result.strDevice)
            .Add("programmer_id", result.strProgrammerId)
            .Add("controller", g_pszControllers[job.nType - 1])
            .Add("version", job.strVersion)
            .Add("code", job.nCode)
            .Add("release", job.nRelease)
            .Add("screens", job.nScreens)
            .Add("date", DateText(job))
            .Add("words", strWords)
            .Add("outcome", result.strOutcome)
            .Add("programmed", result.bProgrammed)
            .Add("interrupted", result.bInterrupted);
        // These two fields appear for a dry run alone; "programmed" is then false, since nothing
        // was written.
        if (job.bDryRun)
            line.Add("dry_run", true).Add("ready", result.bReady);
        // -1 means that no status byte came. JSON shows that as null, so it cannot be taken for a
        // status, and the text below says "no status".
        if (result.nStatus < 0)
            line.AddNull("status");
        else
            line.Add("status", result.nStatus);
        line.Add("polls", result.nPolls)
            .Add("duration_ms", result.nDurationMs)
            .Add("repeats", result.nRepeats);
        output.Result(line.Text());
        return;
    }
    // Polls, status and duration are left out, because a dry run ends once the programmer has
    // answered or failed to.
    if (job.bDryRun)
    {
        output.Result(ComName(result.nPort) + ": " + result.strOutcome + " (words " + strWords +
                      ")");
        return;
    }
    std::string strLine =
        ComName(result.nPort) + ": " + result.strOutcome + " (" +
        (result.nStatus < 0 ? "no status" : "status " + std::to_string(result.nStatus)) + ", " +
        Counted(result.nPolls, "poll", "polls") + ", " + std::to_string(result.nDurationMs) +
        " ms, words " + strWords + ")";
    output.Result(strLine);
}

// A write whose arguments are checked: what every unit is given, and each port's own.
struct CCheckedWrite
{
    // WriteUnits works on a copy of it, because the stop flag is added there and the checked write
    // is handed over as const.
    CWriteJob job;
    std::vector<int> ports;
    // Must be as long as ports, since WriteUnits uses one index for both; CheckSerials sees to it.
    // An empty entry is a unit without a serial number.
    std::vector<std::string> serials; // one a port, in the same order
    std::string strRecordFolder;      // empty: the record's default
    bool bJson = false, bQuiet = false, bTrace = false;
};

// Leaves the reason for the usage error; false.
bool Refuse(std::string& strError, const std::string& strReason)
{
    // Returning false lets a check set the reason and leave in one statement.
    strError = strReason;
    return false;
}

// The comma list's items, empty ones too.
std::vector<std::string> SplitCommas(const std::string& str)
{
    std::vector<std::string> items;
    // The "<=" lets the loop run once more after a closing comma, so an empty last item is not
    // lost: "A," gives "A" and "", "A,,B" gives three items, and an empty text gives one empty
    // item. The length of the list can thus be compared with the number of ports.
    for (size_t nPos = 0; nPos <= str.size();)
    {
        size_t nComma = str.find(',', nPos);
        if (nComma == std::string::npos)
            nComma = str.size();
        items.push_back(str.substr(nPos, nComma - nPos));
        nPos = nComma + 1;
    }
    return items;
}

// A file of serial numbers: one a line, each whole; LF, CRLF and CR end a line.
bool ReadSerials(const std::string& strFile, std::vector<std::string>& serials,
                 std::string& strError)
{
    std::string strText, strProblem;
    // CONF_FILE_MAX is the size limit handed to the reader; a file that it refuses ends the
    // command with the reader's reason.
    if (!ReadTextFile(strFile, CONF_FILE_MAX, strText, strProblem))
        return Refuse(strError, "cannot read " + strFile + ": " + strProblem);
    std::string strLine;
    for (size_t i = 0; i < strText.size(); ++i)
    {
        const char c = strText[i];
        if (c != '\n' && c != '\r')
        {
            strLine += c;
            continue;
        }
        // CR and LF together are one line end. Without this step each CRLF line would be followed
        // by an extra empty serial number, and the numbers would shift against the ports.
        if (c == '\r' && i + 1 < strText.size() && strText[i + 1] == '\n')
            ++i;
        // An empty line counts too, as a unit without a serial number, so the lines after it keep
        // their ports: "A", an empty line and "B" serve three ports.
        serials.push_back(strLine);
        strLine.clear();
    }
    // Takes a last line that has no line end. A file that does end with one gets no further entry.
    if (!strLine.empty())
        serials.push_back(strLine);
    return true;
}

// One serial number a port, in the order of --port: --serial given once is a comma list, given
// more often one serial each, taken whole; --serials-from a file of them; else the serial line
// of chipwright.conf, for one port only. No serial number goes to two units.
bool CheckSerials(const CParsedArgs& parsed, const std::string& strConf,
                  const std::vector<int>& ports, std::vector<std::string>& serials,
                  std::string& strError)
{
    const std::vector<std::string> given = parsed.Values("--serial");
    const std::string* pFile = parsed.Value("--serials-from");
    const std::string strPorts = Counted(static_cast<long long>(ports.size()), "port", "ports");
    // Holds a reference, so it counts what serials contains when a message is made, not what it
    // contained here.
    auto serialCount = [&serials]()
    { return Counted(static_cast<long long>(serials.size()), "serial number", "serial numbers"); };
    if (!given.empty() && pFile)
        return Refuse(strError, "--serial and --serials-from do not go together");
    if (given.size() == 1)
    {
        // Given once, the text is always split, even for a single port. A serial number with a
        // comma therefore fails the count below, and the message names the ways to give it.
        serials = SplitCommas(given[0]);
        if (serials.size() != ports.size())
            return Refuse(strError, "--serial names " + serialCount() + " for " + strPorts +
                                        " (one a port, comma-separated; a serial number with a "
                                        "comma: --serial once for each of several ports, or "
                                        "--serials-from)");
    }
    else if (!given.empty())
    {
        // Given more than once, each value is one serial number and its commas belong to it: "A,1"
        // and "A,2" serve two ports.
        serials = given;
        if (serials.size() != ports.size())
            return Refuse(strError,
                          "--serial is given " +
                              Counted(static_cast<long long>(serials.size()), "time", "times") +
                              " for " + strPorts + " (one a port, in the order of --port)");
    }
    else if (pFile)
    {
        if (!ReadSerials(*pFile, serials, strError))
            return false;
        if (serials.size() != ports.size())
            return Refuse(strError, *pFile + " holds " + serialCount() + " for " + strPorts +
                                        " (one a line, in the order of --port)");
    }
    else
    {
        if (!strConf.empty() && ports.size() > 1)
            return Refuse(strError, "the serial line of chipwright.conf (" + strConf +
                                        ") would go to all " + strPorts +
                                        "; give each unit its own with --serial or --serials-from");
        // Reached with one port, or with no serial number configured. In both cases no number can
        // be given out twice, so the comparison below is not needed.
        serials.assign(ports.size(), strConf);
        return true;
    }
    // Compares each serial number with those before it, so the message names the earlier port
    // first. Empty ones are left out of it: several units may go without a number.
    for (size_t i = 0; i < serials.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (!serials[i].empty() && serials[i] == serials[j])
                return Refuse(strError, "serial number " + serials[i] + " is given to " +
                                            ComName(ports[j]) + " and " + ComName(ports[i]) +
                                            "; each unit has its own");
    return true;
}

// Every argument, checked before anything is opened; false with the usage error.
bool CheckWrite(const CParsedArgs& parsed, CCheckedWrite& write, std::string& strError)
{
    CWriteJob& job = write.job;
    std::vector<int>& ports = write.ports;

    // The ports: each COMn once.
    const std::string* pPorts = parsed.Value("--port");
    if (!pPorts || pPorts->empty())
        return Refuse(strError, "--port is missing");
    for (const std::string& strName : SplitCommas(*pPorts))
    {
        // A result of 0 means that the name leads to no port; the reason is then already in
        // strError.
        const int nPort = ResolvePort(strName, strError);
        if (!nPort)
            return false;
        // Compares the resolved numbers, not the names, so two names for one port are caught. Two
        // threads would otherwise work on the same port at once. The message adds the name as
        // typed, since it may differ from the COM name.
        for (const int nOther : ports)
            if (nOther == nPort)
                return Refuse(strError, ComName(nPort) + " given twice (" + strName + ")");
        ports.push_back(nPort);
    }

    const std::string* pType = parsed.Value("--type");
    if (!pType)
        return Refuse(strError, "--type is missing");
    // nType stays 0 when no name matches, and the test after the loop relies on that.
    for (int i = 0; i < 5; ++i)
        if (SameNoCase(*pType, g_pszControllers[i]))
            job.nType = i + 1;
    if (!job.nType)
        return Refuse(strError, "unknown controller type " + *pType);

    // Shared by the number checks below. Each one copies it into the job right after its own parse
    // has succeeded.
    long long n = 0;
    // Without the option the default in CWriteJob stands; the same goes for the poll limit.
    if (const std::string* pAttempts = parsed.Value("--attempts"))
    {
        if (!ParseNumber(*pAttempts, 1, 100, n))
            return Refuse(strError, "--attempts must be 1 to 100");
        job.nAttempts = static_cast<int>(n);
    }
    if (const std::string* pLimit = parsed.Value("--poll-limit"))
    {
        if (!ParseNumber(*pLimit, 1, 100000, n))
            return Refuse(strError, "--poll-limit must be 1 to 100000");
        job.nPollLimit = static_cast<int>(n);
    }

    // These four describe the data word by word and are the other way to --version: none of them
    // may go with it, and all are needed without it.
    const char* const pszOwn[] = {"--code", "--release", "--screens", "--date"};
    if (const std::string* pVersion = parsed.Value("--version"))
    {
        for (const char* pszName : pszOwn)
            if (parsed.Value(pszName))
                return Refuse(strError,
                              std::string("--version and ") + pszName + " do not go together");
        const std::string* pData = parsed.Value("--data");
        const std::string* pEncoding = parsed.Value("--data-encoding");
        if (pEncoding && !IsKnownDataEncoding(*pEncoding))
            return Refuse(strError, "unknown --data-encoding " + *pEncoding);
        // For this table only: the setting applies again afterwards.
        if (pEncoding)
            SetDataEncoding(*pEncoding);
        CVersion version;
        const bool bFound =
            FindVersion(pData ? *pData : std::string("data.txt"), *pVersion, version, strError);
        // Depends on the exact text that FindVersion puts together; a change of the wording there
        // would silently drop the hint. A table named with --data gets no hint, since the user has
        // chosen the place.
        if (!bFound && !pData && strError == "cannot read data.txt: no such file")
            strError += DataTableHint();
        // Done before the result of the search is looked at, so that a version that was not found
        // leaves the encoding in the same state as one that was.
        if (pEncoding)
            SetDataEncoding(std::string());
        if (!bFound)
            return false;
        job.strVersion = static_cast<const char*>(version.name);
        const std::string strRow = "version \"" + job.strVersion + "\": ";
        std::string strRowError;
        // The table's row must pass the same limits as the options further down, because both end
        // up in the same job. Keep the two in step. The first value out of range is the one
        // reported.
        if (version.code < 0 || version.code > 16383)
            strRowError =
                strRow + "code " + std::to_string(version.code) + " is outside 0 to 16383";
        else if (version.release != 3 && version.release != 4)
            strRowError =
                strRow + "release " + std::to_string(version.release) + " is neither 3 nor 4";
        else if (version.screens != 1 && version.screens != 2)
            strRowError =
                strRow + "screens " + std::to_string(version.screens) + " is neither 1 nor 2";
        else if (!IsDate(version.year, version.month, version.day))
            strRowError = strRow + "day " + std::to_string(version.day) + ", month " +
                          std::to_string(version.month) + ", year " + std::to_string(version.year) +
                          " is not a date";
        if (!strRowError.empty())
            return Refuse(strError, strRowError);
        job.nCode = version.code;
        job.nRelease = version.release;
        job.nScreens = version.screens;
        job.nYear = version.year;
        job.nMonth = version.month;
        job.nDay = version.day;
    }
    else
    {
        // Refused rather than ignored, since without --version no table is read.
        if (parsed.Value("--data") || parsed.Value("--data-encoding"))
            return Refuse(strError, "--data and --data-encoding go with --version");
        // Once this loop has passed, all four options have a value, so the code below may
        // dereference them without a test.
        for (const char* pszName : pszOwn)
            if (!parsed.Value(pszName))
                return Refuse(strError, std::string("--version or ") + pszName + " is missing");
        // 16383 is the largest number that fits in 14 bits, 0 to 13. A code of 16384 would set bit
        // 14.
        if (!ParseNumber(*parsed.Value("--code"), 0, 16383, n))
            return Refuse(strError,
                          "--code must be 0 to 16383 (bits 14 and 15 would override release and "
                          "screens)");
        job.nCode = static_cast<int>(n);
        if (!ParseNumber(*parsed.Value("--release"), 3, 4, n))
            return Refuse(strError, "--release must be 3 or 4");
        job.nRelease = static_cast<int>(n);
        if (!ParseNumber(*parsed.Value("--screens"), 1, 2, n))
            return Refuse(strError, "--screens must be 1 or 2");
        job.nScreens = static_cast<int>(n);
        if (!ParseDate(*parsed.Value("--date"), job.nYear, job.nMonth, job.nDay))
            return Refuse(strError,
                          "--date is not a date as YYYY-MM-DD: " + *parsed.Value("--date"));
    }

    // The run record: chipwright.conf's lines, the options over them.
    const CRecordSettings settings = ReadRecordSettings();
    auto setting = [&](const char* pszOption, const std::string& strConf)
    {
        const std::string* pValue = parsed.Value(pszOption);
        // An option that is given wins even when its value is empty, so an empty --lot clears the
        // lot of chipwright.conf for this command.
        return pValue ? *pValue : strConf;
    };
    job.strStation = setting("--station", settings.strStation);
    job.strOperator = setting("--operator", settings.strOperator);
    job.strLot = setting("--lot", settings.strLot);
    write.strRecordFolder = setting("--record", settings.strFolder);
    // An empty folder stands for the record's default in WriteUnits, so an empty --record would
    // quietly go there. An empty folder from the settings is allowed and means just that.
    if (parsed.Value("--record") && write.strRecordFolder.empty())
        return Refuse(strError, "--record needs a folder");
    // Comes after the ports have been read, because the number of serial numbers is held against
    // them.
    if (!CheckSerials(parsed, settings.strSerial, ports, write.serials, strError))
        return false;

    job.bDryRun = parsed.Has("--dry-run");
    write.bJson = parsed.Has("--json");
    write.bQuiet = parsed.Has("-q");
    write.bTrace = parsed.Has("--trace");
    return true;
}

// Writes every port's unit, each on a thread of its own, and records it.
int WriteUnits(const CCheckedWrite& write, CCliIo& io)
{
    // Copied so that pStop can be set. The threads refer to this copy, which lives until they have
    // been joined.
    CWriteJob job = write.job;
    const std::vector<int>& ports = write.ports;
    const bool bJson = write.bJson;
    const bool bQuiet = write.bQuiet;
    CRunRecord record(write.strRecordFolder.empty() ? CRunRecord::DefaultDirectory()
                                                    : write.strRecordFolder);
    CPortTraceScope trace(write.bTrace ? io.pErr : nullptr);
    // Progress lines are switched off for JSON as well as for -q.
    COutput output(io, !bJson && !bQuiet);
    std::vector<std::string> labels;
    // The labels follow the order of ports, because WriteUnit reports its progress under the same
    // index.
    for (const int nPort : ports)
        labels.push_back(ComName(nPort));
    output.StartProgress(labels);

    // One device and one thread per port; a signal stops them all at their next step, and each
    // records its unit as interrupted.
    CInterruptCatch interrupts;
    // Set before the first thread starts, since the threads read the job without a lock. WriteUnit
    // and the wait for the record's file look at the same flag.
    job.pStop = &CInterruptCatch::Flag();
    // A reader holding the record's file costs a row its try, never the runs or a stop.
    record.SetLockWait(RUN_RECORD_LOCK_LIMIT_MS, job.pStop);
    // Has its full size from the start, so each thread can write its own element without a lock.
    // Growing the vector while they run would move the elements away from under them.
    std::vector<CUnitResult> results(ports.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < ports.size(); ++i)
        threads.emplace_back(
            [&, i]
            {
                // The start entry and the finished row must come from this one object, which ties
                // them to one run id. It refers to the job and the serial number, both of which
                // outlive the thread. The index i is captured by value because the loop moves on.
                CUnitRecord unitRecord(job, write.serials[i], record);
                // A dry run programs nothing, so there is nothing to record.
                results[i] = WriteUnit(job, ports[i], i, output, bQuiet,
                                       job.bDryRun ? nullptr : &unitRecord);
                if (job.bDryRun)
                    return;
                // A record that cannot be written does not change what happened to the unit.
                std::string strRecordError;
                // Called whatever came of the unit, so a port that could not be opened and an
                // interrupted run go to the record too. Failure here gives a message and does not
                // touch the unit's result.
                if (!unitRecord.Finish(results[i], strRecordError))
                    output.Message(ComName(ports[i]) +
                                   ": the run record was not written: " + strRecordError);
            });
    // Every thread must have ended before the results are read and the progress display is closed.
    for (std::thread& thread : threads)
        thread.join();
    output.EndProgress();
    // Rows kept from failed writes get one more try before the command ends.
    std::string strRecordError;
    // Flush is tried just when rows are waiting. If it fails, the message tells how many and where
    // they belonged, but the exit status still speaks of the units alone.
    if (record.Pending() > 0 && !record.Flush(strRecordError))
        output.Message(
            "chipwright-cli: write: " +
            Counted(static_cast<long long>(record.Pending()), "row", "rows") +
            " of the run record " + (record.Pending() == 1 ? "is" : "are") + " not written: " +
            (record.LastPath().empty() ? std::string("no folder for it") : record.LastPath()) +
            ": " + strRecordError);

    bool bAll = true;
    // The signal's status only where it stopped a unit: one that came after every unit had
    // finished changes nothing of what happened.
    bool bStopped = false;
    for (const CUnitResult& result : results)
    {
        PrintResult(job, result, bJson, output);
        // A dry run is judged by whether the programmer answered, a real one by whether the
        // controller was programmed; one unit that falls short makes the whole command fail.
        bAll = bAll && (job.bDryRun ? result.bReady : result.bProgrammed);
        bStopped = bStopped || result.bInterrupted;
    }
    // Tested before bAll, so that a stopped command returns the signal's status and not the plain
    // CLI_FAILED, even if other units failed for reasons of their own.
    if (bStopped)
    {
        output.Message(std::string("chipwright-cli: write: stopped by ") + CInterruptCatch::Name() +
                       "; units in progress are recorded as interrupted");
        return CInterruptCatch::ExitStatus();
    }
    return bAll ? CLI_DONE : CLI_FAILED;
}
} // namespace

int CliWrite(const CParsedArgs& parsed, CCliIo& io)
{
    CCheckedWrite write;
    std::string strError;
    // A refusal ends the command here, before any port is opened or any run recorded.
    if (!CheckWrite(parsed, write, strError))
        return UsageError(io, "write", strError);
    return WriteUnits(write, io);
}
