// One unit written on one port: what it is given, what came of it, and how it is recorded.
#pragma once

#include "run/WriteRun.h"

#include <atomic>
#include <string>

class CDevice;
class COutput;
class CRunRecord;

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
    int nStatus = -1;          // the last status byte, -1 when none came
    int nPolls = 0;
    long long nDurationMs = 0;
    int nRepeats = 0;
};

// Runs the whole sequence on port nPort; progress and messages go to output under nIndex.
CUnitResult WriteUnit(const CWriteJob& job, int nPort, size_t nIndex, COutput& output, bool bQuiet);

// Appends the unit's row, with its serial number, to the run record; false with a reason when it
// could not (the row is then kept in the record's memory for its next write).
bool RecordUnit(const CWriteJob& job, const CUnitResult& result, const std::string& strSerial,
                CRunRecord& record, std::string& strError);
