// chipwright-cli write: checks every argument, then writes each port's unit on a thread of its
// own.
#include "cli/Cli.h"
#include "cli/Common.h"
#include "cli/Interrupt.h"
#include "cli/Json.h"
#include "cli/Unit.h"

#include "port/PortTrace.h"
#include "record/RunRecord.h"
#include "table/DataEncoding.h"
#include "table/RecordSettings.h"
#include "table/VersionTable.h"

#include <cstring>
#include <thread>

namespace
{
bool ParseDate(const std::string& str, int& nYear, int& nMonth, int& nDay)
{
    long long y = 0, m = 0, d = 0;
    if (str.size() != 10 || str[4] != '-' || str[7] != '-' ||
        !ParseNumber(str.substr(0, 4), 0, 9999, y) || !ParseNumber(str.substr(5, 2), 0, 99, m) ||
        !ParseNumber(str.substr(8, 2), 0, 99, d) || !IsDate(y, m, d))
        return false;
    nYear = static_cast<int>(y);
    nMonth = static_cast<int>(m);
    nDay = static_cast<int>(d);
    return true;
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
    while (file.ReadVersion(version))
    {
        const std::string strRow = static_cast<const char*>(version.name);
        if (strShown == strRow)
        {
            found = version;
            return true;
        }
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
    const std::string strWords =
        Hex4(result.words.w1) + " " + Hex4(result.words.w2) + " " + Hex4(result.words.w3);
    if (bJson)
    {
        CJsonLine line;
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
        if (job.bDryRun)
            line.Add("dry_run", true).Add("ready", result.bReady);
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
    if (job.bDryRun)
    {
        output.Result(ComName(result.nPort) + ": " + result.strOutcome + " (words " + strWords +
                      ")");
        return;
    }
    std::string strLine =
        ComName(result.nPort) + ": " + result.strOutcome + " (" +
        (result.nStatus < 0 ? "no status" : "status " + std::to_string(result.nStatus)) + ", " +
        std::to_string(result.nPolls) + " polls, " + std::to_string(result.nDurationMs) +
        " ms, words " + strWords + ")";
    output.Result(strLine);
}
} // namespace

int CliWrite(const std::vector<std::string>& args, CCliIo& io)
{
    CParsedArgs parsed;
    std::string strError;
    if (!ParseArgs(args, {"--json", "-q", "--dry-run", "--trace"},
                   {"--port", "--type", "--version", "--data", "--code", "--release", "--screens",
                    "--date", "--attempts", "--poll-limit", "--data-encoding",
                    // the run record's
                    "--record", "--station", "--operator", "--lot", "--serial"},
                   parsed, strError))
        return UsageError(io, "write", strError);
    if (!parsed.positional.empty())
        return UsageError(io, "write", "unexpected argument " + parsed.positional[0]);

    // The ports: each COMn once.
    std::vector<int> ports;
    const std::string* pPorts = parsed.Value("--port");
    if (!pPorts || pPorts->empty())
        return UsageError(io, "write", "--port is missing");
    for (size_t nPos = 0; nPos <= pPorts->size();)
    {
        size_t nComma = pPorts->find(',', nPos);
        if (nComma == std::string::npos)
            nComma = pPorts->size();
        const std::string strName = pPorts->substr(nPos, nComma - nPos);
        const int nPort = ResolvePort(strName, strError);
        if (!nPort)
            return UsageError(io, "write", strError);
        for (const int nOther : ports)
            if (nOther == nPort)
                return UsageError(io, "write", ComName(nPort) + " given twice (" + strName + ")");
        ports.push_back(nPort);
        nPos = nComma + 1;
    }

    CWriteJob job;
    const std::string* pType = parsed.Value("--type");
    if (!pType)
        return UsageError(io, "write", "--type is missing");
    for (int i = 0; i < 5; ++i)
        if (SameNoCase(*pType, g_pszControllers[i]))
            job.nType = i + 1;
    if (!job.nType)
        return UsageError(io, "write", "unknown controller type " + *pType);

    long long n = 0;
    if (const std::string* pAttempts = parsed.Value("--attempts"))
    {
        if (!ParseNumber(*pAttempts, 1, 100, n))
            return UsageError(io, "write", "--attempts must be 1 to 100");
        job.nAttempts = static_cast<int>(n);
    }
    if (const std::string* pLimit = parsed.Value("--poll-limit"))
    {
        if (!ParseNumber(*pLimit, 1, 100000, n))
            return UsageError(io, "write", "--poll-limit must be 1 to 100000");
        job.nPollLimit = static_cast<int>(n);
    }

    const char* const pszOwn[] = {"--code", "--release", "--screens", "--date"};
    if (const std::string* pVersion = parsed.Value("--version"))
    {
        for (const char* pszName : pszOwn)
            if (parsed.Value(pszName))
                return UsageError(io, "write",
                                  std::string("--version and ") + pszName + " do not go together");
        const std::string* pData = parsed.Value("--data");
        const std::string* pEncoding = parsed.Value("--data-encoding");
        if (pEncoding && !IsKnownDataEncoding(*pEncoding))
            return UsageError(io, "write", "unknown --data-encoding " + *pEncoding);
        // For this table only: the setting applies again afterwards.
        if (pEncoding)
            SetDataEncoding(*pEncoding);
        CVersion version;
        const bool bFound =
            FindVersion(pData ? *pData : std::string("data.txt"), *pVersion, version, strError);
        if (pEncoding)
            SetDataEncoding(std::string());
        if (!bFound)
            return UsageError(io, "write", strError);
        job.strVersion = static_cast<const char*>(version.name);
        const std::string strRow = "version \"" + job.strVersion + "\": ";
        if (version.code < 0 || version.code > 16383)
            return UsageError(io, "write",
                              strRow + "code " + std::to_string(version.code) +
                                  " is outside 0 to 16383");
        if (version.release != 3 && version.release != 4)
            return UsageError(io, "write",
                              strRow + "release " + std::to_string(version.release) +
                                  " is neither 3 nor 4");
        if (version.screens != 1 && version.screens != 2)
            return UsageError(io, "write",
                              strRow + "screens " + std::to_string(version.screens) +
                                  " is neither 1 nor 2");
        if (!IsDate(version.year, version.month, version.day))
            return UsageError(io, "write",
                              strRow + "day " + std::to_string(version.day) + ", month " +
                                  std::to_string(version.month) + ", year " +
                                  std::to_string(version.year) + " is not a date");
        job.nCode = version.code;
        job.nRelease = version.release;
        job.nScreens = version.screens;
        job.nYear = version.year;
        job.nMonth = version.month;
        job.nDay = version.day;
    }
    else
    {
        if (parsed.Value("--data") || parsed.Value("--data-encoding"))
            return UsageError(io, "write", "--data and --data-encoding go with --version");
        for (const char* pszName : pszOwn)
            if (!parsed.Value(pszName))
                return UsageError(io, "write",
                                  std::string("--version or ") + pszName + " is missing");
        if (!ParseNumber(*parsed.Value("--code"), 0, 16383, n))
            return UsageError(io, "write",
                              "--code must be 0 to 16383 (bits 14 and 15 would "
                              "override release and screens)");
        job.nCode = static_cast<int>(n);
        if (!ParseNumber(*parsed.Value("--release"), 3, 4, n))
            return UsageError(io, "write", "--release must be 3 or 4");
        job.nRelease = static_cast<int>(n);
        if (!ParseNumber(*parsed.Value("--screens"), 1, 2, n))
            return UsageError(io, "write", "--screens must be 1 or 2");
        job.nScreens = static_cast<int>(n);
        if (!ParseDate(*parsed.Value("--date"), job.nYear, job.nMonth, job.nDay))
            return UsageError(io, "write",
                              "--date is not a date as YYYY-MM-DD: " + *parsed.Value("--date"));
    }

    // The run record: chipwright.conf's lines, the options over them.
    const CRecordSettings settings = ReadRecordSettings();
    auto setting = [&](const char* pszOption, const std::string& strConf)
    {
        const std::string* pValue = parsed.Value(pszOption);
        return pValue ? *pValue : strConf;
    };
    job.strStation = setting("--station", settings.strStation);
    job.strOperator = setting("--operator", settings.strOperator);
    job.strLot = setting("--lot", settings.strLot);
    const std::string strFolder = setting("--record", settings.strFolder);
    if (parsed.Value("--record") && strFolder.empty())
        return UsageError(io, "write", "--record needs a folder");
    // One serial number a port, in the order of --port; the one of chipwright.conf goes to all.
    std::vector<std::string> serials(ports.size(), settings.strSerial);
    if (const std::string* pSerials = parsed.Value("--serial"))
    {
        std::vector<std::string> given;
        for (size_t nPos = 0; nPos <= pSerials->size();)
        {
            size_t nComma = pSerials->find(',', nPos);
            if (nComma == std::string::npos)
                nComma = pSerials->size();
            given.push_back(pSerials->substr(nPos, nComma - nPos));
            nPos = nComma + 1;
        }
        if (given.size() != ports.size())
            return UsageError(io, "write",
                              "--serial names " + std::to_string(given.size()) +
                                  " serial numbers for " + std::to_string(ports.size()) +
                                  " ports (one a port, comma-separated)");
        serials = given;
    }
    CRunRecord record(strFolder.empty() ? CRunRecord::DefaultDirectory() : strFolder);

    job.bDryRun = parsed.Has("--dry-run");
    const bool bJson = parsed.Has("--json");
    const bool bQuiet = parsed.Has("-q");
    CPortTraceScope trace(parsed.Has("--trace") ? io.pErr : nullptr);
    COutput output(io, !bJson && !bQuiet);
    std::vector<std::string> labels;
    for (const int nPort : ports)
        labels.push_back(ComName(nPort));
    output.StartProgress(labels);

    // One device and one thread per port; a signal stops them all at their next step, and each
    // records its unit as interrupted.
    CInterruptCatch interrupts;
    job.pStop = &CInterruptCatch::Flag();
    std::vector<CUnitResult> results(ports.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < ports.size(); ++i)
        threads.emplace_back(
            [&, i]
            {
                results[i] = WriteUnit(job, ports[i], i, output, bQuiet);
                if (job.bDryRun)
                    return; // nothing was programmed, so there is nothing to record
                // A record that cannot be written does not change what happened to the unit.
                std::string strRecordError;
                if (!RecordUnit(job, results[i], serials[i], record, strRecordError))
                    output.Message(ComName(ports[i]) +
                                   ": the run record was not written: " + strRecordError);
            });
    for (std::thread& thread : threads)
        thread.join();
    output.EndProgress();
    // Rows kept from failed writes get one more try before the command ends.
    std::string strRecordError;
    if (record.Pending() > 0 && !record.Flush(strRecordError))
        output.Message(
            "chipwright-cli: write: " + std::to_string(record.Pending()) +
            " rows of the run record are not written: " +
            (record.LastPath().empty() ? std::string("no folder for it") : record.LastPath()) +
            ": " + strRecordError);
    const int nSignal = CInterruptCatch::Flag().load();

    bool bAll = true;
    for (const CUnitResult& result : results)
    {
        PrintResult(job, result, bJson, output);
        bAll = bAll && (job.bDryRun ? result.bReady : result.bProgrammed);
    }
    if (nSignal != 0)
    {
        output.Message(std::string("chipwright-cli: write: stopped by ") + CInterruptCatch::Name() +
                       "; units in progress are recorded as interrupted");
        return CInterruptCatch::ExitStatus();
    }
    return bAll ? CLI_DONE : CLI_FAILED;
}
