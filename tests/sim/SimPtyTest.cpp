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
// Runs a simulator on its own thread and talks to it through the slave end of its pty, as a serial
// client would. StartWith opens the log and the pty, starts Run as an async task and opens the
// slave; tests then swap bytes with it and compare the replies, the reason Run returned and the
// log. The runner must have ended before the simulator is destroyed, so Stop and a wait on the
// future come first.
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
        // A test that has called get() on m_end, or never started the thread, resets m_pPty first:
        // wait() on a future without shared state is undefined.
        if (m_pPty)
        {
            m_pPty->Stop();
            m_end.wait();
        }
        if (m_nFd >= 0)
            close(m_nFd);
    }

    // Destruction runs upwards from the last member, so the simulator goes before the log it was
    // given, and the log before its folder.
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
    // The reply depends on which fault is drawn, so the result is ignored and 100 ms of silence
    // ends the wait.
    Exchange(m_nFd, "T", 3, 100);
    m_pPty->SetRandomFaults(0.0, 3);
    ReadQuiet(m_nFd, 700); // whatever a late or slow fault still sends
    EXPECT_EQ(Exchange(m_nFd, "T", 3), ".00");
    // Each of the five T requests counts, the faulted ones included.
    EXPECT_EQ(m_pPty->Commands(), 5);
    m_pPty->Stop();
    EXPECT_EQ(m_end.get(), CSimPty::RUN_STOPPED);
    m_pPty.reset();
    std::vector<std::string> traffic = Traffic(ReadLog(PathIn(m_dir, "log.txt")));
    // Two plain lines, then RX, FAULT, TX put wrong-ack at index 3; two more plain lines and the
    // fourth RX put the random fault at index 8, hence at least 9 entries.
    ASSERT_GE(traffic.size(), 9u);
    EXPECT_EQ(traffic[3], "FAULT wrong-ack");
    EXPECT_EQ(traffic[8].rfind("FAULT ", 0), 0u) << traffic[8]; // the random one
    EXPECT_EQ(traffic.back(), "TX .00");
}

// Stop ends the run at once while bytes wait: a late reply, or a copy due long after its reply.
TEST_F(SimPty, StopEndsItAtOnceWhileBytesWait)
{
    struct
    {
        const char* pszFault;
        const char* pszBefore; // what arrives before Stop
    } cases[] = {{"delay=60000", ""}, {"again=60000", ".KQPROG01000001"}};
    for (const auto& c : cases)
    {
        CSimLog log;
        CSimConfig config;
        config.m_faults.push_back(ParseFault(c.pszFault));
        CSimPty pty(config, log);
        std::string strError;
        ASSERT_TRUE(pty.Open(strError)) << strError;
        std::future<CSimPty::ERunEnd> end =
            std::async(std::launch::async, [&] { return pty.Run(); });
        const int fd = OpenRaw(pty.SlavePath());
        ASSERT_GE(fd, 0);
        EXPECT_EQ(Exchange(fd, "I", 15, 300), c.pszBefore) << c.pszFault;
        // Makes sure the request was taken in before Stop; with the delayed reply, silence alone
        // would not show that.
        ASSERT_TRUE(WaitFor([&] { return pty.Commands() == 1; }));
        pty.Stop();
        // Five seconds is far below the 60000 ms of either fault, so a run that sat out its wait
        // would fail here.
        ASSERT_EQ(end.wait_for(std::chrono::seconds(5)), std::future_status::ready) << c.pszFault;
        EXPECT_EQ(end.get(), CSimPty::RUN_STOPPED) << c.pszFault;
        // The bytes still waiting are dropped by Stop, not flushed.
        EXPECT_EQ(ReadQuiet(fd, 50), "") << c.pszFault;
        close(fd);
    }
}

// The copy waits on the line while the runner goes on answering; it comes after its gap.
TEST_F(SimPty, ACopyWaitsWhileTheNextRequestsAreAnswered)
{
    CSimConfig config;
    config.m_faults.push_back(ParseFault("again=150,cmd=I,count=1"));
    StartWith(config);
    // Taken before the request goes out, so the time measured covers the whole gap and cannot come
    // out below 150 ms through slow scheduling.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Exchange(m_nFd, "I", 15), ".KQPROG01000001");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Exchange(m_nFd, "T", 3), ".00") << i;
    std::vector<CTimedRead> copy = ReadTimed(m_nFd, 15);
    EXPECT_EQ(Joined(copy), ".KQPROG01000001");
    ASSERT_FALSE(copy.empty());
    EXPECT_GE(copy.front().at - start, std::chrono::milliseconds(150));
    EXPECT_EQ(ReadQuiet(m_nFd, 50), "");
    m_pPty->Stop();
    m_end.wait();
    m_pPty.reset();
    EXPECT_EQ(
        Traffic(ReadLog(PathIn(m_dir, "log.txt"))),
        (std::vector<std::string>{"RX I", "FAULT again", "TX .KQPROG01000001", "RX T", "TX .00",
                                  "RX T", "TX .00", "RX T", "TX .00", "EXTRA .KQPROG01000001"}));
}

// A go-away closes the line once what is on its way is out, a late reply included.
TEST_F(SimPty, GoAwayClosesOnceTheBytesOnTheirWayAreOut)
{
    CSimConfig config;
    config.m_faults = {ParseFault("delay=100,cmd=I"), ParseFault("go-away,cmd=T")};
    StartWith(config);
    EXPECT_EQ(Exchange(m_nFd, "IT", 15), ".KQPROG01000001");
    ASSERT_EQ(m_end.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(m_end.get(), CSimPty::RUN_GONE);
    m_pPty.reset();
    std::vector<CLogLine> log = ReadLog(PathIn(m_dir, "log.txt"));
    EXPECT_EQ(Traffic(log), (std::vector<std::string>{"RX I", "FAULT delay", "RX T",
                                                      "FAULT go-away", "TX .KQPROG01000001"}));
    // Guards the unsigned subtraction below, which would wrap with fewer than two lines.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2].strText, "go-away");
}

TEST_F(SimPty, StopBeforeRunIsKept)
{
    m_pPty.reset(new CSimPty(CSimConfig(), m_log));
    std::string strError;
    ASSERT_TRUE(m_pPty->Open(strError)) << strError;
    m_pPty->Stop();
    // Run is called on the test's own thread, so a forgotten Stop would hang here instead of
    // failing.
    EXPECT_EQ(m_pPty->Run(), CSimPty::RUN_STOPPED);
    m_pPty.reset();
}
