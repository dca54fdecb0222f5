// The paragraphs of chipwright-cli's help that hold on one OS only: one definition in cli/linux/,
// one in cli/win32/, so that each help says only what holds where it runs.
#pragma once

struct CCliOsTexts
{
    const char* pszPorts;          // the program: where the COM ports come from, what a PORT is
    const char* pszList;           // list: what it shows
    const char* pszDoctor;         // doctor: what it checks
    const char* pszWriteSignals;   // write: what stops it, and its exit status then
    const char* pszPortOption;     // write --port: what names a port
    const char* pszEncoding;       // write --data-encoding
    const char* pszExitSignals;    // the exit status after a stop
    const char* pszReportTimeZone; // report --tz: which zones there are
};

const CCliOsTexts& CliOsTexts();
