// A typical run-record row: the example version programmed at once, for tests and benchmarks.
#pragma once

#include "record/RunRecord.h"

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
