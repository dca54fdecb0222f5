// What a programming run sends and how it ends: shared by the dialog and chipwright-cli.
#pragma once

#include "platform/WinTypes.h"

// The controller types, in the order of their type numbers 1 to 5.
inline const char* const g_pszControllers[] = {"AT89S51", "AT89S52", "AT89S53", "AT89S8252",
                                               "AT89S8253"};

enum
{
    WRITE_POLL_PAUSE_MS = 100, // after each answered status poll
    WRITE_POLL_LIMIT = 1000,   // polls whose answers are evaluated
};

struct CDataWords
{
    WORD w1; // settings: code, release 4.1.7 (0x4000), two monitors (0x8000)
    WORD w2; // day in the high byte, month in the low byte
    WORD w3; // the full year
};

// The code is not masked: its bits 14 and 15 stay set whatever the flags say, and bits above
// 15 are dropped.
inline CDataWords BuildDataWords(int nCode, BOOL bRelease4, BOOL bTwoMonitors, WORD wDay,
                                 WORD wMonth, WORD wYear)
{
    unsigned nSettings = static_cast<unsigned>(nCode);
    if (bRelease4)
        nSettings |= 0x4000;
    if (bTwoMonitors)
        nSettings |= 0x8000;
    return CDataWords{static_cast<WORD>(nSettings & 0xFFFF),
                      static_cast<WORD>((wDay << 8) | wMonth), wYear};
}

// Whether a status byte means programming is still under way.
inline bool IsBusyStatus(BYTE status)
{
    return status >= 1 && status <= 223;
}

// The closing line of a run that ended with this status; null for 228 to 255, which have no
// meaning and no line.
inline const char* ClosingLine(BYTE status)
{
    static const char* const s_lines[] = {"Error power on!", "Error chip erase!",
                                          "Error chip write!", "Error chip type!"};
    if (status == 0)
        return "***** OK! *****";
    if (status >= 224 && status <= 227)
        return s_lines[status - 224];
    return nullptr;
}
