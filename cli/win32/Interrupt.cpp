// Ctrl+C, Ctrl+Break and the console's closing during chipwright-cli write, as SIGINT and SIGTERM.
#include "cli/Interrupt.h"

#include <windows.h>

#include <cstdlib>

namespace
{
const int SIGNAL_INT = 2, SIGNAL_TERM = 15;
std::atomic<int> g_nSignal{0};

// Runs on a thread of its own that the system starts; it only sets the flag.
BOOL WINAPI OnConsoleCtrl(DWORD dwType)
{
    const int nSignal = dwType == CTRL_C_EVENT ? SIGNAL_INT : SIGNAL_TERM;
    int nNone = 0;
    if (!g_nSignal.compare_exchange_strong(nNone, nSignal))
        _exit(128 + nSignal);
    // The console's closing ends the process when this returns: give the runs time to record.
    if (dwType == CTRL_CLOSE_EVENT)
        Sleep(4000);
    return TRUE;
}
} // namespace

CInterruptCatch::CInterruptCatch()
{
    g_nSignal.store(0);
    SetConsoleCtrlHandler(OnConsoleCtrl, TRUE);
}

CInterruptCatch::~CInterruptCatch()
{
    SetConsoleCtrlHandler(OnConsoleCtrl, FALSE);
}

const std::atomic<int>& CInterruptCatch::Flag()
{
    return g_nSignal;
}

const char* CInterruptCatch::Name()
{
    return g_nSignal.load() == SIGNAL_TERM ? "SIGTERM" : "SIGINT";
}
