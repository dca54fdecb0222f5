// The virtual clock: pauses recorded, time advanced without waiting.
#include "tests/support/VirtualClock.h"

#include <algorithm>

// Adds the pause to the running time and to the list under one mutex, which the readers and Reset
// take too, so no caller sees one changed without the other.
void CVirtualClock::Pause(DWORD ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nNow += ms;
    m_pauses.push_back(ms);
}

uint64_t CVirtualClock::Now() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nNow;
}

std::vector<DWORD> CVirtualClock::Pauses() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The copy is made under the lock, so the caller can walk it while pauses go on.
    return m_pauses;
}

size_t CVirtualClock::Count(DWORD ms) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<size_t>(std::count(m_pauses.begin(), m_pauses.end(), ms));
}

size_t CVirtualClock::Total() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pauses.size();
}

void CVirtualClock::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nNow = 0;
    m_pauses.clear();
}
