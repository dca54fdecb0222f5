// chipwright-sim as a process on a real pseudo-terminal: replies, log, faults, ports.conf, signals.
#include "tests/sim/SimTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <poll.h>
#include <set>
#include <sstream>
#include <unistd.h>

namespace
{
class SimExecutable : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (m_nFd >= 0)
            close(m_nFd);
    }

    // Starts the simulator logging to log.txt and opens its slave end.
    void Start(std::vector<std::string> args)
    {
        args.push_back("--log");
        args.push_back(Log());
        ASSERT_TRUE(m_sim.Start(args));
        ASSERT_EQ(m_sim.SlavePath().rfind("/dev/pts/", 0), 0u) << m_sim.SlavePath();
        m_nFd = OpenRaw(m_sim.SlavePath());
        ASSERT_GE(m_nFd, 0);
    }
    std::string Log() const { return PathIn(m_dir, "log.txt"); }
    // Stops the simulator and returns the traffic of its log.
    std::vector<std::string> StopAndTraffic()
    {
        m_sim.Signal(SIGTERM);
        EXPECT_EQ(m_sim.Wait(), 0);
        return Traffic(ReadLog(Log()));
    }

    CTempDir m_dir;
    CSimProcess m_sim;
    int m_nFd = -1;
};

// utime + stime of a process, in clock ticks.
long CpuTicks(pid_t nPid)
{
    std::ifstream in("/proc/" + std::to_string(nPid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(s.substr(s.rfind(')') + 2));
    std::string strField;
    long nUser = 0, nSystem = 0;
    for (int i = 3; i <= 15 && fields >> strField; ++i)
    {
        if (i == 14)
            nUser = std::stol(strField);
        if (i == 15)
            nSystem = std::stol(strField);
    }
    return nUser + nSystem;
}
} // namespace

TEST_F(SimExecutable, AnswersEveryCommandAndLogsEachFrame)
{
    Start(
        {"--id-a", "12", "--id-b", "abcd", "--busy", "5", "--busy-polls", "1", "--outcome", "227"});
    struct
    {
        const char* pszFrame;
        const char* pszReply;
    } exchanges[] = {
        {"I", ".KQPROG0012ABCD"}, {"t03", "."}, {"T", ".03"}, {"v40010A0B0015", "."},
        {"v", ".40010A0B0015"},   {"p", "."},   {"S", ".05"}, {"S", ".E3"},
    };
    std::vector<std::string> expected;
    for (const auto& e : exchanges)
    {
        std::string strReply(e.pszReply);
        EXPECT_EQ(Exchange(m_nFd, e.pszFrame, strReply.size()), strReply) << e.pszFrame;
        expected.push_back(std::string("RX ") + e.pszFrame);
        expected.push_back("TX " + strReply);
    }
    EXPECT_EQ(ReadQuiet(m_nFd, 50), ""); // nothing more than asked for
    EXPECT_EQ(StopAndTraffic(), expected);

    std::vector<CLogLine> log = ReadLog(Log());
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.front().strKind, "INFO");
    EXPECT_EQ(log.front().strText, "open " + m_sim.SlavePath());
    EXPECT_EQ(log.back().strText, "close " + m_sim.SlavePath());
    for (size_t i = 1; i < log.size(); ++i)
        EXPECT_GE(log[i].nMicros, log[i - 1].nMicros) << i;
}

TEST_F(SimExecutable, FaultsReachTheWire)
{
    Start({"--fault", "silence,cmd=I,count=1", "--fault", "lower-hex,cmd=I", "--fault",
           "twice,cmd=T", "--fault", "wrong-ack=!,cmd=p", "--fault", "truncate=2,cmd=S", "--id-a",
           "BEEF"});
    EXPECT_EQ(Exchange(m_nFd, "I", 1, 150), "");
    EXPECT_EQ(Exchange(m_nFd, "I", 15), ".KQPROGbeef0001");
    EXPECT_EQ(Exchange(m_nFd, "T", 6), ".00.00");
    EXPECT_EQ(Exchange(m_nFd, "p", 1), "!");
    EXPECT_EQ(Exchange(m_nFd, "S", 3, 150), ".0");
    EXPECT_EQ(
        StopAndTraffic(),
        (std::vector<std::string>{"RX I", "FAULT silence,lower-hex", "RX I", "FAULT lower-hex",
                                  "TX .KQPROGbeef0001", "RX T", "FAULT twice", "TX .00.00", "RX p",
                                  "FAULT wrong-ack", "TX !", "RX S", "FAULT truncate", "TX .0"}));
}

// The few real-time checks: a late reply and slow bytes keep their pauses.
TEST_F(SimExecutable, DelayAndSlowBytesTakeTheirTime)
{
    Start({"--fault", "delay=120,cmd=p", "--fault", "slow=30,cmd=S", "--busy-polls", "0"});
    EXPECT_EQ(Exchange(m_nFd, "p", 1), ".");
    EXPECT_EQ(Exchange(m_nFd, "S", 3), ".00");
    // A reply's TX line is written once its last byte is out, which may be after this process
    // has read that byte.
    std::vector<CLogLine> frames;
    WaitFor(
        [&]
        {
            frames.clear();
            for (const CLogLine& l : ReadLog(Log()))
                if (l.strKind == "RX" || l.strKind == "TX")
                    frames.push_back(l);
            return frames.size() >= 4;
        });
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_GE(frames[1].nMicros - frames[0].nMicros, 120000);
    EXPECT_GE(frames[3].nMicros - frames[2].nMicros, 60000); // two gaps between three bytes
}

// At a UART's pace the bytes of a reply come one by one: the last byte of a 15-byte identify
// is there 15 * 95.5 us after the request at the earliest. What this process sees of the spread
// shrinks when it is slow to read the first byte, so the best of a few tries counts for that.
TEST_F(SimExecutable, APacedReplyComesByteByByte)
{
    Start({"--pace-us", "95.5"});
    std::chrono::steady_clock::duration best{};
    size_t nMostReads = 0;
    for (int i = 0; i < 5; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(write(m_nFd, "I", 1), 1);
        std::vector<CTimedRead> reads = ReadTimed(m_nFd, 15);
        ASSERT_EQ(Joined(reads), ".KQPROG01000001") << i;
        EXPECT_GE(reads.back().at - start, std::chrono::microseconds(1432)) << i;
        best = std::max(best, reads.back().at - reads.front().at);
        nMostReads = std::max(nMostReads, reads.size());
    }
    EXPECT_GE(best, std::chrono::microseconds(1200));
    EXPECT_GT(nMostReads, 1u);
    EXPECT_EQ(ReadQuiet(m_nFd, 20), "");
    std::vector<std::string> traffic = StopAndTraffic();
    ASSERT_EQ(traffic.size(), 10u);
    EXPECT_EQ(traffic.back(), "TX .KQPROG01000001"); // one line for the whole reply
}

// At the pty's pace a burst is one write: a doubled reply, and a late one with the replies to
// the requests that came during its delay, each arrive in one piece.
TEST_F(SimExecutable, AnUnpacedBurstArrivesInOnePiece)
{
    Start({"--fault", "twice,cmd=T", "--fault", "delay=100,cmd=I"});
    ASSERT_EQ(write(m_nFd, "T", 1), 1);
    std::vector<CTimedRead> reads = ReadTimed(m_nFd, 6);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].bytes, ".00.00");
    ASSERT_EQ(write(m_nFd, "I", 1), 1);
    PauseMs(30);
    ASSERT_EQ(write(m_nFd, "pT", 2), 2);
    reads = ReadTimed(m_nFd, 22);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].bytes, ".KQPROG01000001..00.00");
    EXPECT_EQ(StopAndTraffic(),
              (std::vector<std::string>{"RX T", "FAULT twice", "TX .00.00", "RX I", "FAULT delay",
                                        "RX p", "RX T", "FAULT twice", "TX .KQPROG01000001", "TX .",
                                        "TX .00.00"}));
}

// A copy and a stray status reply go out apart from their replies, after their gaps, while the
// next request is answered; the log shows them as EXTRA.
TEST_F(SimExecutable, AgainAndFollowSendExtrasAfterTheirGaps)
{
    Start({"--pace-us", "95.5", "--fault", "again=250,cmd=I,count=1", "--fault",
           "follow=60.5,cmd=S,count=1"});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Exchange(m_nFd, "I", 15), ".KQPROG01000001");
    const auto polled = std::chrono::steady_clock::now();
    EXPECT_EQ(Exchange(m_nFd, "S", 3), ".00");
    std::vector<CTimedRead> reads = ReadTimed(m_nFd, 18);
    ASSERT_EQ(Joined(reads), ".00.KQPROG01000001");
    // The first read after the gap starts with the stray reply, the copy comes after its own.
    EXPECT_GE(reads.front().at - polled, std::chrono::microseconds(60500));
    auto copy =
        std::find_if(reads.begin(), reads.end(),
                     [](const CTimedRead& r) { return r.bytes.find('K') != std::string::npos; });
    ASSERT_NE(copy, reads.end());
    EXPECT_GE(copy->at - start, std::chrono::milliseconds(250));
    EXPECT_LT(copy->at - start, std::chrono::seconds(2));
    EXPECT_EQ(
        StopAndTraffic(),
        (std::vector<std::string>{"RX I", "FAULT again", "TX .KQPROG01000001", "RX S",
                                  "FAULT follow", "TX .00", "EXTRA .00", "EXTRA .KQPROG01000001"}));
}

TEST_F(SimExecutable, ABytewiseFrameAndStrayBytes)
{
    Start({});
    for (char c : std::string("v1234"))
        ASSERT_EQ(write(m_nFd, &c, 1), 1);
    EXPECT_EQ(ReadQuiet(m_nFd, 100), ""); // dropped after the gap, no reply
    EXPECT_EQ(Exchange(m_nFd, std::string("\x01zv", 3), 13), ".000000000000");
    EXPECT_EQ(StopAndTraffic(),
              (std::vector<std::string>{"DROP v1234", "DROP \\x01z", "RX v", "TX .000000000000"}));
}

TEST_F(SimExecutable, ASetDataKQSplitWithinTheGapIsOneFrame)
{
    Start({"--frame-gap", "400"});
    ASSERT_EQ(write(m_nFd, "v1234", 5), 5);
    PauseMs(30);
    EXPECT_EQ(Exchange(m_nFd, "0A0B07DB", 1), ".");
    EXPECT_EQ(Exchange(m_nFd, "v", 13), ".12340A0B07DB");
    EXPECT_EQ(StopAndTraffic(),
              (std::vector<std::string>{"RX v12340A0B07DB", "TX .", "RX v", "TX .12340A0B07DB"}));
}

TEST_F(SimExecutable, SurvivesTheClientClosingAndReopeningWithoutSpinning)
{
    Start({});
    EXPECT_EQ(Exchange(m_nFd, "I", 15), ".KQPROG01000001");
    close(m_nFd);
    m_nFd = -1;
    long nBefore = CpuTicks(m_sim.Pid());
    PauseMs(300);
    // A spinning loop would use the whole 300 ms (30 ticks at 100 Hz).
    EXPECT_LE(CpuTicks(m_sim.Pid()) - nBefore, 5);
    for (int i = 0; i < 3; ++i)
    {
        m_nFd = OpenRaw(m_sim.SlavePath());
        ASSERT_GE(m_nFd, 0);
        EXPECT_EQ(Exchange(m_nFd, "T", 3), ".00") << i;
        close(m_nFd);
        m_nFd = -1;
    }
}

TEST_F(SimExecutable, GoesAwayAfterTheGivenRequests)
{
    std::string strConf = PathIn(m_dir, "ports.conf");
    WriteText(strConf, "auto = off\n");
    Start(
        {"--fault", "go-away=2,cmd=S", "--ports-conf", strConf, "--com", "4", "--busy-polls", "1"});
    EXPECT_EQ(Exchange(m_nFd, "p", 1), ".");
    EXPECT_EQ(Exchange(m_nFd, "S", 3), ".01");
    EXPECT_EQ(Exchange(m_nFd, "S", 3), ".00");
    EXPECT_EQ(Exchange(m_nFd, "S", 3), "");
    EXPECT_EQ(m_sim.Wait(), 0);
    // The line hangs up: reads end at once instead of waiting.
    pollfd pfd{m_nFd, POLLIN, 0};
    EXPECT_EQ(poll(&pfd, 1, 1000), 1);
    EXPECT_NE(pfd.revents & (POLLHUP | POLLERR | POLLIN), 0);
    char c;
    EXPECT_LE(read(m_nFd, &c, 1), 0);
    EXPECT_EQ(ReadLines(strConf), std::vector<std::string>{"auto = off"});
    std::vector<CLogLine> log = ReadLog(Log());
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 3].strText, "go-away");
    EXPECT_EQ(log[log.size() - 2].strText, "go-away");
}

TEST_F(SimExecutable, StopsCleanlyOnEachSignalAndUnregisters)
{
    for (int nSignal : {SIGINT, SIGTERM})
    {
        CTempDir dir;
        std::string strConf = PathIn(dir, "ports.conf");
        WriteText(strConf, "# test map\nauto = off\nCOM3 = /dev/pts/old\nCOM4 = /dev/null\n");
        CSimProcess sim;
        ASSERT_TRUE(sim.Start({"--ports-conf", strConf, "--com", "3"}));
        // Registered before the path was printed.
        EXPECT_EQ(ReadLines(strConf),
                  (std::vector<std::string>{"# test map", "auto = off", "COM3 = " + sim.SlavePath(),
                                            "COM4 = /dev/null"}));
        sim.Signal(nSignal);
        EXPECT_EQ(sim.Wait(), 0) << nSignal;
        EXPECT_EQ(ReadLines(strConf),
                  (std::vector<std::string>{"# test map", "auto = off", "COM4 = /dev/null"}));
        // Without --log the log goes to standard output, after the path.
        std::string strOut = sim.Output();
        EXPECT_NE(strOut.find(" INFO open " + sim.SlavePath() + "\n"), std::string::npos);
        EXPECT_NE(strOut.find(" INFO close " + sim.SlavePath() + "\n"), std::string::npos);
    }
}

TEST_F(SimExecutable, SeveralSimulatorsRegisterAtOnce)
{
    std::string strConf = PathIn(m_dir, "ports.conf");
    WriteText(strConf, "auto = off\n");
    const size_t nSims = 6;
    std::vector<std::unique_ptr<CSimProcess>> sims;
    for (size_t i = 0; i < nSims; ++i)
        sims.push_back(std::make_unique<CSimProcess>());
    // Spawned one after another but not waited for: their registrations overlap.
    std::vector<std::string> lines{"auto = off"};
    for (size_t i = 0; i < nSims; ++i)
        ASSERT_TRUE(sims[i]->Start({"--ports-conf", strConf, "--com", std::to_string(10 + i)}));
    std::vector<std::string> got = ReadLines(strConf);
    ASSERT_EQ(got.size(), nSims + 1);
    for (size_t i = 0; i < nSims; ++i)
    {
        std::string strLine = "COM" + std::to_string(10 + i) + " = " + sims[i]->SlavePath();
        EXPECT_NE(std::find(got.begin(), got.end(), strLine), got.end()) << strLine;
        int fd = OpenRaw(sims[i]->SlavePath());
        ASSERT_GE(fd, 0);
        EXPECT_EQ(Exchange(fd, "I", 15), ".KQPROG01000001");
        close(fd);
    }
    for (auto& sim : sims)
        sim->Signal(SIGTERM);
    for (auto& sim : sims)
        EXPECT_EQ(sim->Wait(), 0);
    EXPECT_EQ(ReadLines(strConf), std::vector<std::string>{"auto = off"});
}

TEST(SimCommandLine, HelpNamesEveryOption)
{
    std::string strOut, strErr;
    ASSERT_EQ(RunSim({"--help"}, strOut, strErr), 0);
    for (const char* psz : {"--id-a",    "--id-b",       "--busy ",   "--busy-polls",
                            "--outcome", "--frame-gap",  "--fault",   "--random-faults",
                            "--seed",    "--ports-conf", "--com",     "--log",
                            "--help",    "silence",      "wrong-ack", "lower-hex",
                            "truncate",  "delay",        "twice",     "slow",
                            "go-away",   "stray",        "cmd=",      "after=",
                            "count=",    "RX",           "TX",        "DROP",
                            "FAULT",     "INFO",         "--pace-us", "stale",
                            "previous",  "again",        "follow",    "gap",
                            "EXTRA"})
        EXPECT_NE(strOut.find(psz), std::string::npos) << psz;
}

// The options, signals and digit counts that --help and the manual page state, each read by its
// own pattern: the two texts are written apart and drift apart unless a test holds them together.
TEST(SimCommandLine, HelpAndManualPageSayTheSame)
{
    std::string strHelp, strErr;
    ASSERT_EQ(RunSim({"--help"}, strHelp, strErr), 0);
    std::ifstream in(std::string(CHIPWRIGHT_SOURCE_DIR) + "/sim/chipwright-sim.1.in");
    ASSERT_TRUE(in) << "no manual page source";
    std::stringstream page;
    page << in.rdbuf();
    // The page writes a minus as \- and fonts as \fB ... \fR, and breaks lines anywhere:
    // compare on plain, unbroken text.
    const std::string strSource = page.str();
    std::string strPage;
    for (size_t i = 0; i < strSource.size(); ++i)
    {
        if (strSource[i] == '\\' && i + 2 < strSource.size() && strSource[i + 1] == 'f')
            i += 2;
        else if (strSource[i] != '\\')
            strPage += strSource[i] == '\n' ? ' ' : strSource[i];
    }
    const auto Options = [](const std::string& strText)
    {
        std::set<std::string> options;
        for (size_t i = strText.find("--"); i != std::string::npos; i = strText.find("--", i + 2))
        {
            size_t j = i + 2;
            while (j < strText.size() &&
                   (std::islower(static_cast<unsigned char>(strText[j])) || strText[j] == '-'))
                ++j;
            if (j > i + 2)
                options.insert(strText.substr(i, j - i));
        }
        return options;
    };
    EXPECT_EQ(Options(strHelp), Options(strPage));
    for (const char* psz : {"SIGINT", "SIGTERM", "SIGHUP", "1 to 4 hex"})
    {
        EXPECT_NE(strHelp.find(psz), std::string::npos) << "--help lacks " << psz;
        EXPECT_NE(strPage.find(psz), std::string::npos) << "the manual page lacks " << psz;
    }
}

TEST(SimCommandLine, RefusesBadOptions)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--busy", "0"},
        {"--busy", "224"},
        {"--outcome", "1"},
        {"--outcome", "223"},
        {"--outcome", "256"},
        {"--id-a", "12345"},
        {"--id-b", "xyz"},
        {"--fault", "bogus"},
        {"--random-faults", "1.5"},
        {"--random-faults", "x"},
        {"--seed", "-1"},
        {"--com", "3"},
        {"--ports-conf", "/tmp/x"},
        {"--com", "0", "--ports-conf", "/tmp/x"},
        {"--frame-gap", "0"},
        {"--pace-us", "-1"},
        {"--pace-us", "100001"},
        {"--pace-us", "x"},
        {"--pace-us", "nan"},
        {"--pace-us", "1.5us"},
        {"--fault", "again=1.2345"},
        {"--fault", "previous=1"},
        {"--fault", "stale="},
        {"--nonsense"},
        {"stray"},
    };
    for (const auto& args : cases)
    {
        std::string strOut, strErr;
        EXPECT_EQ(RunSim(args, strOut, strErr), 2) << args[0];
        EXPECT_EQ(strOut, "") << args[0];
        EXPECT_NE(strErr.find("chipwright-sim"), std::string::npos) << args[0];
    }
    std::string strOut, strErr;
    EXPECT_EQ(RunSim({"--log", "/nonexistent-folder/log.txt"}, strOut, strErr), 1);
}
