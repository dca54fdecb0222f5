// The wait for a record file's lock, alike on every OS: the stop, the limit and the pause.
#include "platform/Clock.h"
#include "record/RecordFile.h"

using namespace kqplatform;

bool RecordLockWaitAgain(const CRecordLockWait& wait, uint64_t nStartMs, std::string& strError)
{
    if (wait.pStop && wait.pStop->load() != 0)
    {
        strError = "lock: another program holds the file, and the run was stopped";
        return false;
    }
    const uint64_t nWaited = CClock::Ticks() - nStartMs;
    if (nWaited >= wait.nLimitMs)
    {
        strError = "lock: another program holds the file (waited " + std::to_string(wait.nLimitMs) +
                   " ms)";
        return false;
    }
    const uint64_t nLeft = wait.nLimitMs - nWaited;
    const uint64_t nPause = RECORD_LOCK_PAUSE_MS;
    CClock::Sleep(static_cast<DWORD>(nLeft < nPause ? nLeft : nPause));
    return true;
}
