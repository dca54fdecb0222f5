// Failures that tests plant in the serial stand-ins, through their fault hook.
#include "tests/support/CommFault.h"

#include <mutex>

using namespace kqplatform;

namespace
{
// Keeps one planted error and remaining count per serial call, under a mutex shared by tests and
// the hook. CommFailNext installs Hit as the hook, and Hit uses up one failure per call until the
// count is zero.
struct SFault
{
    DWORD dwError = ERROR_SUCCESS;
    int nCount = 0;
};

std::mutex g_faultMutex;
SFault g_faults[COMM_CALL_COUNT];

bool Hit(ECommCall eCall)
{
    std::lock_guard<std::mutex> lock(g_faultMutex);
    SFault& fault = g_faults[eCall];
    if (fault.nCount <= 0)
        return false;
    --fault.nCount;
    SetLastError(fault.dwError);
    return true;
}
} // namespace

void CommFailNext(ECommCall eCall, DWORD dwError, int nCount)
{
    // Installing before planting is harmless: with a count of zero Hit returns false.
    g_pfnCommFaultHook.store(&Hit, std::memory_order_release);
    std::lock_guard<std::mutex> lock(g_faultMutex);
    g_faults[eCall].dwError = dwError;
    g_faults[eCall].nCount = nCount;
}

void CommFailReset()
{
    std::lock_guard<std::mutex> lock(g_faultMutex);
    for (SFault& fault : g_faults)
        fault = SFault();
}
