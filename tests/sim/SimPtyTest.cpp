// The simulator's line driver in-process: a thread answering on a pty, faults set while it runs,
// Stop.
#include "sim/SimPty.h"
#include "tests/sim/SimTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <unistd.h>

namespace
{
class SimPty : public ::testing::Test
{
protected:
    void StartWith(const CSimConfig& config)
    {
        ASSERT_TRUE(m_log.Open(PathIn(m_dir, "log.txt")));
        m_pPty.reset(new CSimPty(config, m_log));
        std::string strError;
        ASSERT_TRUE(m_pPty->Open(strError)) << strError;
        m_end = std::async(std::launch::async, [this] { return m_pPty->Run(); });
        m_nFd = OpenRaw(m_pPty->SlavePath());
        ASSERT_GE(m_nFd, 0);
    }
    void TearDown() override
    {
        if (m_pPty)
        {
            m_pPty->Stop();
            m_end.wait();
        }
        if (m_nFd >= 0)
            close(m_nFd);
    }

    CTempDir m_dir;
    CSimLog m_log;
    std::unique_ptr<CSimPty> m_pPty;
    std::future<CSimPty::ERunEnd> m_end;
    int m_nFd = -1;
};
} // namespace

TEST_F(SimPty, FaultsSetWhileRunningApplyToTheNextRequests)
{
    StartWith(CSimConfig());
    EXPECT_EQ(Exchange(m_nFd, "T", 3), ".00");
    m_pPty->AddFault(
        []
        {
            CSimFault f;
            f.m_eKind = FAULT_WRONG_ACK;
            f.m_nValue = 'X';
            f.m_nCount = 1;
            return f;
        }());
    EXPECT_EQ(Exchange(m_nFd, "T", 3), "X00");
    EXPECT_EQ(Exchange(m_nFd, "T", 3), ".00");
    m_pPty->SetRandomFaults(1.0, 3);
    Exchange(m_nFd, "T", 3, 100);
    m_pPty->SetRandomFaults(0.0, 3);
    ReadQuiet(m_nFd, 700); // whatever a late or slow fault still sends
    EXPECT_EQ(Exchange(m_nFd, "T", 3), ".00");
    EXPECT_EQ(m_pPty->Commands(), 5);
    m_pPty->Stop();
    EXPECT_EQ(m_end.get(), CSimPty::RUN_STOPPED);
    m_pPty.reset();
    std::vector<std::string> traffic = Traffic(ReadLog(PathIn(m_dir, "log.txt")));
    ASSERT_GE(traffic.size(), 9u);
    EXPECT_EQ(traffic[3], "FAULT wrong-ack");
    EXPECT_EQ(traffic[8].rfind("FAULT ", 0), 0u) << traffic[8]; // the random one
    EXPECT_EQ(traffic.back(), "TX .00");
}

TEST_F(SimPty, StopEndsALongDelayAtOnce)
{
    CSimConfig config;
    CSimFault fault;
    std::string strError;
    ASSERT_TRUE(CSimFault::Parse("delay=60000", fault, strError));
    config.m_faults.push_back(fault);
    StartWith(config);
    ASSERT_EQ(write(m_nFd, "I", 1), 1);
    ASSERT_TRUE(WaitFor([&] { return m_pPty->Commands() == 1; }));
    m_pPty->Stop();
    ASSERT_EQ(m_end.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(m_end.get(), CSimPty::RUN_STOPPED);
    m_pPty.reset();
    EXPECT_EQ(ReadQuiet(m_nFd, 50), "");
}

TEST_F(SimPty, StopBeforeRunIsKept)
{
    m_pPty.reset(new CSimPty(CSimConfig(), m_log));
    std::string strError;
    ASSERT_TRUE(m_pPty->Open(strError)) << strError;
    m_pPty->Stop();
    EXPECT_EQ(m_pPty->Run(), CSimPty::RUN_STOPPED);
    m_pPty.reset();
}
