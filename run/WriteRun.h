// The programming run of the dialog and chipwright-cli: words, Write sequence, presence check.
#pragma once

#include "platform/WinTypes.h"

#include <atomic>

class CDevice;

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
CDataWords BuildDataWords(int nCode, BOOL bRelease4, BOOL bTwoMonitors, WORD wDay, WORD wMonth,
                          WORD wYear);

// Whether a status byte means programming is still under way (1 to 223).
bool IsBusyStatus(BYTE status);

// The closing line of a run that ended with this status; null for 228 to 255, which have no
// meaning and no line.
const char* ClosingLine(BYTE status);

// What a caller sees of a run while it goes; every hook does nothing unless overridden.
class CWriteEvents
{
public:
    virtual ~CWriteEvents() = default;
    // After every device command of the run, with its result (1/0): 't', 'v', 'V' (the
    // read-back, GetDataKQ_R), 'p', 'S'.
    virtual void OnCommand(char /*cCommand*/, int /*nResult*/) {}
    // Programm_R went through: the dialog shows "Start programming...".
    virtual void OnStarted() {}
    // After the pause that follows an answered poll, before its answer is looked at; nPoll counts
    // from 0 (the polls answered before this one): the dialog's progress line, the CLI's progress.
    virtual void OnPolled(int /*nPoll*/, unsigned char /*status*/) {}
};

struct CWriteRequest
{
    unsigned char nType = 1; // 1..5; the caller checks the range ("Illegal controller type!")
    CDataWords words{};
    bool bReadBack = false; // read the words back with GetDataKQ_R before Programm_R (the CLI)
    int nPollLimit = WRITE_POLL_LIMIT;
    bool bPollGrid = false; // pauses on a 100 ms grid (the CLI), not 100 ms after each poll
    // When not 0: a status 0 that would end the run is taken only once the line has stayed quiet
    // for this many ms more (the CLI, which would pause that long to close its port anyway).
    DWORD dwLastLookMs = 0;
    // When set and not 0, the run stops before its next command: the CLI's SIGINT and SIGTERM.
    const std::atomic<int>* pStop = nullptr;
};

struct CWriteResult
{
    const char* pszLine = nullptr; // the closing line; null for a status 228..255, which has none
    bool bWordsSent = false;       // the run got as far as sending the words (SetType went through)
    bool bStarted = false;         // Programm_R went through
    bool bProgrammed = false;      // ended on status 0
    int nStatus = -1;              // the last status answered, -1 when none came
    int nPolls = 0;                // polls answered, the one past the limit included
    CDataWords readBack{};         // with bReadBack: what the programmer holds
    bool bReadBackDiffers = false; // ... and it differs from what was sent
    bool bInterrupted = false;     // stopped by pStop, without a closing line
};

// The "Write" sequence: SetType_R, SetDataKQ_R, [GetDataKQ_R and the comparison], Programm_R,
// then status polls, each answer followed by a pause, until a status other than 1..223 comes on a
// line that stayed quiet through its pause (a 0 only when its reply began within the port's reply
// window after the poll, and with dwLastLookMs the line stayed quiet that long more), or
// nPollLimit answers were looked at (the poll after
// them is still sent and its answer ignored: "Error Timeout!"). A command that fails ends the run
// with its line: "Error SetType!", "Error SetDataKQ!", "Error GetDataKQ!", "Error ProgrammStart!",
// "Error ProgAnswer!"; words read back that differ with "Error data words differ!". A stop asked
// for through pStop ends it before the next command, also after a poll's pause, with no line.
// The caller opens the port and closes it.
CWriteResult RunWrite(CDevice& device, const CWriteRequest& request, CWriteEvents& events);

// The presence check on the port the device holds: the identify, with the device's repeat count;
// 1 with the identify words in a and b.
int CheckPresence(CDevice& device, unsigned short& a, unsigned short& b);
// The search's step on COMn: Reset(PORT_SERIAL, nPort, no event list), then the presence check.
int ConnectProgrammer(CDevice& device, int nPort, unsigned short& a, unsigned short& b);
