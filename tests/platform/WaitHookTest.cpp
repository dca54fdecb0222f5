// The clock's wait hook: run during real pauses and between slices of long serial waits, which
// still end when they should.
#include "platform/Clock.h"
#include "platform/WinComm.h"
#include "tests/support/Pty.h"
#include "tests/support/VirtualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace kqplatform;

namespace
{
using CMonotonic = std::chrono::steady_clock;

std::atomic<int> g_nHookCalls{0};

void CountCall()
{
    ++g_nHookCalls;
}

long long MsSince(CMonotonic::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(CMonotonic::now() - start).count();
}

class WaitHook : public testing::Test
{
protected:
    WaitHook() : m_pfnPrevious(CClock::SetWaitHook(&CountCall)) { g_nHookCalls = 0; }
    ~WaitHook() override { CClock::SetWaitHook(m_pfnPrevious); }

    CClock::TWaitHook m_pfnPrevious;
};

TEST_F(WaitHook, RealPauseRunsTheHookInsideItAndEndsOnTime)
{
    const auto start = CMonotonic::now();
    CClock::Sleep(120);
    const long long nMs = MsSince(start);
    EXPECT_GE(nMs, 120);
    EXPECT_LT(nMs, 1000);
    // At the start and every 50 ms.
    EXPECT_GE(g_nHookCalls.load(), 3);

    // A virtual pause takes no time: the hook runs once after it.
    CVirtualClock clock;
    CClockScope scope(clock);
    g_nHookCalls = 0;
    CClock::Sleep(100);
    EXPECT_EQ(g_nHookCalls.load(), 1);
    EXPECT_EQ(clock.Now(), 100u);
}

TEST_F(WaitHook, LongSerialWaitRunsTheHookAndKeepsItsTimes)
{
    CPty pty;
    ASSERT_TRUE(pty.IsOpen());
    HANDLE hComm = CreateFileA(pty.SlavePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hComm, INVALID_HANDLE_VALUE);
    COMMTIMEOUTS timeouts{MAXDWORD, MAXDWORD, 350, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(hComm, &timeouts));

    // Nothing comes: the read times out after its 350 ms, not after the first slice.
    char c = 0;
    DWORD dwRead = 99;
    auto start = CMonotonic::now();
    EXPECT_TRUE(ReadFile(hComm, &c, 1, &dwRead, nullptr));
    long long nMs = MsSince(start);
    EXPECT_EQ(dwRead, 0u);
    EXPECT_GE(nMs, 345);
    EXPECT_LT(nMs, 2500);
    EXPECT_GE(g_nHookCalls.load(), 3);

    // A byte that comes between slices is read as it comes.
    g_nHookCalls = 0;
    std::thread sender(
        [&pty]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(220));
            pty.Send("Z");
        });
    start = CMonotonic::now();
    EXPECT_TRUE(ReadFile(hComm, &c, 1, &dwRead, nullptr));
    nMs = MsSince(start);
    sender.join();
    EXPECT_EQ(dwRead, 1u);
    EXPECT_EQ(c, 'Z');
    EXPECT_GE(nMs, 200);
    EXPECT_LT(nMs, 340);
    EXPECT_GE(g_nHookCalls.load(), 2);
    EXPECT_TRUE(CloseHandle(hComm));
}
} // namespace
