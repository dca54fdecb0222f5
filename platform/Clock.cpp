// The clock seam: the installed clock and the real one.
#include "platform/Clock.h"

#include <atomic>

namespace
{
class CRealClock : public CClock
{
public:
    void Pause(DWORD ms) override { ::Sleep(ms); }
};

CRealClock g_realClock;
std::atomic<CClock*> g_pClock{&g_realClock};
} // namespace

void CClock::Sleep(DWORD ms)
{
    g_pClock.load(std::memory_order_acquire)->Pause(ms);
}

CClock* CClock::Install(CClock* pClock)
{
    return g_pClock.exchange(pClock ? pClock : &g_realClock, std::memory_order_acq_rel);
}

CClock& CClock::Real()
{
    return g_realClock;
}
