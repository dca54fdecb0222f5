// A clock that records every pause and advances its own time without waiting.
#pragma once

#include "platform/Clock.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class CVirtualClock : public kqplatform::CClock
{
public:
    void Pause(DWORD ms) override;

    // Milliseconds paused in all since construction or Reset.
    uint64_t Now() const override;
    // Every pause, in order.
    std::vector<DWORD> Pauses() const;
    // How many pauses of exactly ms milliseconds happened.
    size_t Count(DWORD ms) const;
    size_t Total() const;
    void Reset();

private:
    mutable std::mutex m_mutex;
    uint64_t m_nNow = 0;
    std::vector<DWORD> m_pauses;
};
