// The streams a run of chipwright-cli writes to, and its exit statuses.
#pragma once

#include <cstdio>

enum ECliExit
{
    CLI_DONE = 0,   // every unit programmed; ping answered; doctor found no FAIL
    CLI_FAILED = 1, // a unit not programmed, no answer, or a FAIL
    CLI_USAGE = 2,  // usage or bad input: nothing was sent
};

// Where a run writes: results to pOut, messages to pErr.
struct CCliIo
{
    FILE* pOut = stdout;
    FILE* pErr = stderr;
    bool bErrTerminal = false; // progress lines are drawn only on a terminal
    // Results on a terminal too: the progress lines give way to them at the end, so that each
    // outcome is on the screen once.
    bool bOutTerminal = false;
};
