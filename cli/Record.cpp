// The run record of chipwright-cli: a start entry and a row a unit, in the files the dialog writes.
#include "cli/Unit.h"

#include "record/RunRecord.h"

// Writes a unit's run to the record in two steps that share m_row: Start appends the start entry,
// Finish adds the outcome with EndRow and appends the row. Both call MakeRow, which fills the row
// only the first time, so port, programmer id and words stay as they were at that call. Failures
// come back as false, with the place put before strError by Where.
void CUnitRecord::MakeRow(const CUnitResult& result)
{
    if (m_bMade)
        return;
    m_bMade = true;
    CRunRecordStart start;
    start.pszTool = "cli";
    start.nPort = result.nPort;
    start.strDevice = result.strDevice;
    start.strProgrammerId = result.strProgrammerId;
    start.strAdapterSerial = CRunRecord::AdapterSerial(result.nPort);
    // nType counts from 1 and the array from 0, so type 1 takes the first name; nType must not be
    // 0.
    start.strController = g_pszControllers[m_job.nType - 1];
    start.strVersion = m_job.strVersion;
    start.nCode = m_job.nCode;
    start.nRelease = m_job.nRelease;
    start.nScreens = m_job.nScreens;
    start.nYear = m_job.nYear;
    start.nMonth = m_job.nMonth;
    start.nDay = m_job.nDay;
    start.wWords[0] = result.words.w1;
    start.wWords[1] = result.words.w2;
    start.wWords[2] = result.words.w3;
    start.strStation = m_job.strStation;
    start.strOperator = m_job.strOperator;
    start.strLot = m_job.strLot;
    start.strSerial = m_strSerial;
    m_row = CRunRecord::StartRow(start);
}

std::string CUnitRecord::Where(const std::string& strError) const
{
    // The last file's path is preferred, then the folder, then a phrase, so that the message
    // always names something.
    std::string strWhere = m_record.LastPath();
    if (strWhere.empty())
        strWhere = m_record.Directory();
    return (strWhere.empty() ? std::string("no folder for it") : strWhere) + ": " + strError;
}

bool CUnitRecord::Start(const CUnitResult& result, std::string& strError)
{
    MakeRow(result);
    if (m_record.AppendStart(m_row, strError))
        return true;
    strError = Where(strError);
    return false;
}

bool CUnitRecord::Finish(const CUnitResult& result, std::string& strError)
{
    MakeRow(result); // a unit that never started: no programmer, or stopped before
    CRunRecordEnd end;
    end.bWordsSent = result.bWordsSent;
    end.pszLine = result.strOutcome.c_str();
    end.bProgrammed = result.bProgrammed;
    end.bInterrupted = result.bInterrupted;
    end.nStatus = result.nStatus;
    end.nPolls = result.nPolls;
    end.nDurationMs = result.nDurationMs;
    end.nRepeats = result.nRepeats;
    CRunRecord::EndRow(m_row, end);
    if (m_record.Append(m_row, strError))
        return true;
    strError = Where(strError);
    return false;
}
