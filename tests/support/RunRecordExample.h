// A typical run-record row and the start it grew from: the example version programmed at once,
// for tests and benchmarks.
#pragma once

#include "record/RunRecord.h"

#include <cstdio>
#include <string>

// The run id of a test's run n: a valid UUID that sorts as n does.
inline std::string ExampleRunId(int n)
{
    char sz[40];
    std::snprintf(sz, sizeof sz, "00000000-0000-4000-8000-%012d", n);
    return sz;
}

inline CRunRecordRow ExampleRunRow()
{
    CRunRecordRow row;
    row.strTool = "dialog";
    row.strPort = "COM3";
    row.strDevice = "/dev/ttyUSB0";
    row.strProgrammerId = "0100 0001";
    row.strController = "AT89S52";
    row.strVersion = "Example";
    row.nCode = 1234;
    row.nRelease = 4;
    row.nScreens = 2;
    row.nYear = 2011;
    row.nMonth = 3;
    row.nDay = 5;
    row.wWords[0] = 0xC4D2;
    row.wWords[1] = 0x0503;
    row.wWords[2] = 0x07DB;
    row.strOutcome = "***** OK! *****";
    row.nStatus = 0;
    row.nPolls = 4;
    row.nDurationMs = 412;
    row.nRepeats = 1;
    return row;
}

// The start of such a run, as chipwright-cli begins it, with the station's lines set.
inline CRunRecordStart ExampleRunStart()
{
    CRunRecordStart start;
    start.pszTool = "cli";
    start.nPort = 3;
    start.strDevice = "/dev/ttyUSB0";
    start.strProgrammerId = "0100 0001";
    start.strAdapterSerial = "A600XYZ";
    start.strController = "AT89S52";
    start.strVersion = "Example";
    start.nCode = 1234;
    start.nRelease = 4;
    start.nScreens = 2;
    start.nYear = 2011;
    start.nMonth = 3;
    start.nDay = 5;
    start.wWords[0] = 0xC4D2;
    start.wWords[1] = 0x0503;
    start.wWords[2] = 0x07DB;
    start.strStation = "Bench 7";
    start.strOperator = "Ann";
    start.strLot = "L-1";
    start.strSerial = "SN-1";
    return start;
}
