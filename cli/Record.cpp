// The run record of chipwright-cli: one row a unit, in the file the dialog also writes.
#include "cli/Unit.h"

#include "record/RunRecord.h"

#include <cstdio>

// Copies a job and one unit's result into a row and appends it to the run record. On failure it
// returns false with strError naming the place as well as the cause.
bool RecordUnit(const CWriteJob& job, const CUnitResult& result, const std::string& strSerial,
                CRunRecord& record, std::string& strError)
{
    CRunRecordRow row;
    row.strTool = "cli";
    row.strPort = "COM" + std::to_string(result.nPort);
    row.strDevice = result.strDevice;
    row.strProgrammerId = result.strProgrammerId;
    // nType counts from 1: type 1 takes element 0. A job with type 0 must not get here.
    row.strController = g_pszControllers[job.nType - 1];
    row.strVersion = job.strVersion;
    row.nCode = job.nCode;
    row.nRelease = job.nRelease;
    row.nScreens = job.nScreens;
    row.nYear = job.nYear;
    row.nMonth = job.nMonth;
    row.nDay = job.nDay;
    row.wWords[0] = result.words.w1;
    row.wWords[1] = result.words.w2;
    row.wWords[2] = result.words.w3;
    row.bWordsSent = result.bWordsSent;
    row.strOutcome = result.strOutcome;
    row.nStatus = result.nStatus;
    row.nPolls = result.nPolls;
    row.nDurationMs = result.nDurationMs;
    row.nRepeats = result.nRepeats;
    // The interruption is looked at first, so it decides the result whatever bProgrammed holds.
    row.strResult = result.bInterrupted ? "interrupted" : CRunRecord::ResultOf(result.bProgrammed);
    row.strStation = job.strStation;
    row.strOperator = job.strOperator;
    row.strLot = job.strLot;
    row.strSerial = strSerial;
    row.strAdapterSerial = CRunRecord::AdapterSerial(result.nPort);
    if (record.Append(row, strError))
        return true;
    // LastPath may be empty after a failed Append; the folder is named then, and failing that a
    // fixed text.
    const std::string strWhere = record.LastPath().empty() ? record.Directory() : record.LastPath();
    strError = (strWhere.empty() ? std::string("no folder for it") : strWhere) + ": " + strError;
    return false;
}
