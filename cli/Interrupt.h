// The signals that stop chipwright-cli write: the first stops the runs, a second exits at once.
#pragma once

#include <atomic>

// For the life of the object, SIGINT and SIGTERM (on Windows Ctrl+C, and Ctrl+Break or the
// console's closing as SIGTERM) set the flag to the signal's number, and nothing else; the runs
// look at it before each step. A second signal while the flag is set ends the process at once
// with 128 + its number. The handlers in place before come back at the end.
class CInterruptCatch
{
public:
    CInterruptCatch();
    ~CInterruptCatch();
    CInterruptCatch(const CInterruptCatch&) = delete;
    CInterruptCatch& operator=(const CInterruptCatch&) = delete;

    // 0 until a signal came, then its number (2 for SIGINT, 15 for SIGTERM).
    static const std::atomic<int>& Flag();
    // The exit status for the signal that came: 130 for SIGINT, 143 for SIGTERM.
    static int ExitStatus() { return 128 + Flag().load(); }
    // "SIGINT", "SIGTERM".
    static const char* Name();
};
