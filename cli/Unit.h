// One unit written on one port: what it is given, what came of it, and how it is recorded.
#pragma once

#include "record/RunRecord.h"
#include "run/WriteRun.h"

#include <atomic>
#include <string>

class CDevice;
class COutput;

// The reason the lowest failing layer of the device's status chain gives.
std::string StatusReason(CDevice& device);

// What every unit of one write is given.
struct CWriteJob
{
    int nType = 0; // 1 to 5
    std::string strVersion;
    int nCode = 0;
    int nRelease = 4;
    int nScreens = 2;
    int nYear = 0, nMonth = 0, nDay = 0;
    int nAttempts = 3;
    int nPollLimit = WRITE_POLL_LIMIT;
    // What every row of the run record says of the line (chipwright.conf, the options).
    std::string strStation, strOperator, strLot;
    const std::atomic<int>* pStop = nullptr; // set: the runs stop before their next step
    // Opens each port and asks the programmer who it is, and no more: nothing that changes the
    // controller is sent.
    bool bDryRun = false;
};

struct CUnitResult
{
    int nPort = 0;
    std::string strDevice;
    std::string strProgrammerId; // "0100 0001", empty when it did not answer
    CDataWords words{};
    bool bWordsSent = false; // the run got as far as sending them
    std::string strOutcome;  // the closing line, or "no closing line"
    bool bProgrammed = false;
    bool bInterrupted = false; // stopped by a signal before its closing line
    bool bReady = false;       // a dry run: the port opened and the programmer answered
    int nStatus = -1;          // the last status byte, -1 when none came
    int nPolls = 0;
    long long nDurationMs = 0;
    int nRepeats = 0;
};

// The run record of one unit: its start entry before the first command that can change the
// controller, its finished row at the end, both with the unit's serial number and one run id.
class CUnitRecord
{
public:
    CUnitRecord(const CWriteJob& job, const std::string& strSerial, CRunRecord& record)
        : m_job(job), m_strSerial(strSerial), m_record(record)
    {
    }
    // The start entry, once the programmer answered; false with a reason when it could not be
    // written (it is then kept in the record's memory, and the run goes on).
    bool Start(const CUnitResult& result, std::string& strError);
    // The finished row; false with a reason as Start.
    bool Finish(const CUnitResult& result, std::string& strError);

private:
    void MakeRow(const CUnitResult& result);
    std::string Where(const std::string& strError) const;

    const CWriteJob& m_job;
    const std::string& m_strSerial;
    CRunRecord& m_record;
    CRunRecordRow m_row;
    bool m_bMade = false;
};

// Runs the whole sequence on port nPort; progress and messages go to output under nIndex; the
// start entry goes to pRecord, where given.
CUnitResult WriteUnit(const CWriteJob& job, int nPort, size_t nIndex, COutput& output, bool bQuiet,
                      CUnitRecord* pRecord = nullptr);
