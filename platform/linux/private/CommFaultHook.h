// Private to the Linux backend: the hook through which tests make chosen serial calls fail.
#pragma once

#include "platform/WinTypes.h"

#include <atomic>

namespace kqplatform
{

enum ECommCall
{
    COMM_CREATE_FILE,
    COMM_GET_STATE,
    COMM_SET_STATE,
    COMM_GET_TIMEOUTS,
    COMM_SET_TIMEOUTS,
    COMM_PURGE,
    COMM_READ,
    COMM_WRITE,
    COMM_CALL_COUNT
};

// True when this call of eCall is to fail; it then has set the last error. Null in the shipped
// program: only a test library installs one.
typedef bool (*PCOMMFAULTHOOK)(ECommCall eCall);
extern std::atomic<PCOMMFAULTHOOK> g_pfnCommFaultHook;

inline bool CommFaultHit(ECommCall eCall)
{
    const PCOMMFAULTHOOK pfnHook = g_pfnCommFaultHook.load(std::memory_order_acquire);
    return pfnHook && pfnHook(eCall);
}
} // namespace kqplatform
