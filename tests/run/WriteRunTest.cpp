// The shared Write run on the scripted port and the virtual clock: outcomes, hooks, read-back,
// pauses.
#include "run/WriteRun.h"
#include "tests/support/DeviceProbe.h"
#include "tests/support/FakePort.h"
#include "tests/support/VirtualClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace kqplatform;

namespace
{
const char g_szOk[] = "***** OK! *****";
const char g_szData[] = "vC4D2050307DB"; // 1234, 4.1.7, two monitors, 5 March 2011
const std::vector<std::string> g_start = {"t01", g_szData, "p"};

// The scripted port whose status polls take virtual time on the line, one delay per poll before
// it goes out, and one per poll before the first byte of its reply is read.
class CSlowPort : public CFakePort
{
public:
    explicit CSlowPort(CVirtualClock& clock) : m_clock(clock) {}

    int Write(const BYTE* pBuffer, DWORD dwCount, DWORD* pdwWritten) override
    {
        const bool bPoll = dwCount == 1 && pBuffer[0] == 'S';
        if (bPoll && m_nPoll < m_pollDelays.size())
            m_clock.Pause(m_pollDelays[m_nPoll++]);
        m_bReplyDue = bPoll && m_nReply < m_replyDelays.size();
        if (bPoll && m_nPolls++ == m_nLatePoll)
            m_nLateAt = m_clock.Now() + m_dwLateMs;
        return CFakePort::Write(pBuffer, dwCount, pdwWritten);
    }
    int GetReceived(DWORD* pdwCount) override
    {
        if (m_nLateAt != UINT64_MAX && m_clock.Now() >= m_nLateAt)
        {
            Feed(m_strLate);
            m_nLateAt = UINT64_MAX;
        }
        return CFakePort::GetReceived(pdwCount);
    }
    int Read(BYTE* pBuffer, DWORD dwCount, DWORD* pdwRead) override
    {
        if (m_bReplyDue)
        {
            m_clock.Pause(m_replyDelays[m_nReply++]);
            m_bReplyDue = false;
        }
        return CFakePort::Read(pBuffer, dwCount, pdwRead);
    }
    DWORD GetReplyWindowUs() override { return REPLY_WINDOW_US; }

    enum
    {
        REPLY_WINDOW_US = 5478 // a pty's or a UART's at 115200 8E1
    };
    std::vector<DWORD> m_pollDelays;
    std::vector<DWORD> m_replyDelays; // ms
    // Bytes that come m_dwLateMs after poll m_nLatePoll was written, seen by the next count.
    std::string m_strLate;
    size_t m_nLatePoll = SIZE_MAX;
    DWORD m_dwLateMs = 0;

private:
    CVirtualClock& m_clock;
    size_t m_nPoll = 0;
    size_t m_nReply = 0;
    bool m_bReplyDue = false;
    size_t m_nPolls = 0;
    uint64_t m_nLateAt = UINT64_MAX;
};

// Every hook in order, with the clock's time at the status results and the polls' hooks.
class CRecorder : public CWriteEvents
{
public:
    explicit CRecorder(const CVirtualClock& clock) : m_clock(clock) {}

    void OnCommand(char cCommand, int nResult) override
    {
        m_log.push_back(std::string(1, cCommand) + " " + std::to_string(nResult));
        if (cCommand == 'S')
            m_answeredAt.push_back(m_clock.Now());
    }
    void OnStarted() override
    {
        m_log.push_back("started");
        m_nStartedAt = m_clock.Now();
    }
    void OnPolled(int nPoll, unsigned char status) override
    {
        m_log.push_back("polled " + std::to_string(nPoll) + " " + std::to_string(status));
        m_polledAt.push_back(m_clock.Now());
        if (m_fnPolled)
            m_fnPolled(nPoll);
    }

    std::vector<std::string> m_log;
    uint64_t m_nStartedAt = 0;
    std::vector<uint64_t> m_answeredAt;
    std::vector<uint64_t> m_polledAt;
    std::function<void(int)> m_fnPolled;

private:
    const CVirtualClock& m_clock;
};

class WriteRun : public testing::Test
{
protected:
    void SetUp() override
    {
        device.Attach(port);
        request.words = CDataWords{0xC4D2, 0x0503, 0x07DB};
    }

    // Type, words and start, each answered.
    void Start()
    {
        for (const std::string& frame : g_start)
            port->Expect(frame, ".");
    }
    void Polls(const std::vector<std::string>& replies)
    {
        for (const std::string& reply : replies)
            port->Expect("S", reply);
    }
    // A command that no try gets an answer to.
    void Silent(const std::string& frame)
    {
        for (int i = 0; i < CDevice::DEFAULT_REPEAT; ++i)
            port->Expect(frame, "");
    }
    size_t Sent(const std::string& frame) const
    {
        size_t n = 0;
        for (const std::string& written : port->m_writes)
            n += written == frame ? 1u : 0u;
        return n;
    }
    CWriteResult Run() { return RunWrite(device, request, events); }

    CVirtualClock clock;
    CClockScope scope{clock};
    CSlowPort* port = new CSlowPort(clock); // owned by the device
    CDeviceProbe device;
    CWriteRequest request;
    CRecorder events{clock};
};

std::string Line(const CWriteResult& result)
{
    return result.pszLine ? result.pszLine : "(none)";
}

// Each status ends the run as it says: the closing lines, none for 228..255, 1..223 poll again.
TEST_F(WriteRun, EachStatusEndsTheRunAsItSays)
{
    const struct
    {
        const char* pszName;
        std::vector<std::string> replies;
        const char* pszLine; // null: none
        int nStatus;
    } cases[] = {
        {"ok at once", {".00"}, g_szOk, 0},
        {"ok after the busy extremes", {".01", ".DF", ".00"}, g_szOk, 0},
        {"power on", {".E0"}, "Error power on!", 224},
        {"chip erase", {".E1"}, "Error chip erase!", 225},
        {"chip write after busy", {".05", ".E2"}, "Error chip write!", 226},
        {"chip type", {".E3"}, "Error chip type!", 227},
        {"228 has no line", {".E4"}, nullptr, 228},
        {"255 has no line", {".02", ".FF"}, nullptr, 255},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        port = new CSlowPort(clock);
        device.Attach(port);
        Start();
        Polls(c.replies);
        const CWriteResult result = Run();
        EXPECT_EQ(Line(result), c.pszLine ? c.pszLine : "(none)");
        EXPECT_EQ(result.nStatus, c.nStatus);
        EXPECT_EQ(result.nPolls, static_cast<int>(c.replies.size()));
        EXPECT_EQ(result.bProgrammed, c.nStatus == 0);
        EXPECT_TRUE(result.bWordsSent);
        EXPECT_TRUE(result.bStarted);
        EXPECT_FALSE(result.bReadBackDiffers);
        std::vector<std::string> frames = g_start;
        frames.insert(frames.end(), c.replies.size(), "S");
        EXPECT_EQ(port->m_writes, frames);
    }
}

// The limit counts the answers looked at; the poll after the last of them is still sent and its
// answer ignored, even a 0.
TEST_F(WriteRun, PollLimitSendsOneMorePollAndIgnoresItsAnswer)
{
    const struct
    {
        const char* pszName;
        int nLimit;
        int nBusy; // busy answers before the last poll's
        const char* pszLast;
        const char* pszLine;
    } cases[] = {
        {"the 1001st answer of 0 is ignored", WRITE_POLL_LIMIT, 1000, ".00", "Error Timeout!"},
        {"the 1000th answer of 0 counts", WRITE_POLL_LIMIT, 999, ".00", g_szOk},
        {"limit 0: the first answer is ignored", 0, 0, ".E2", "Error Timeout!"},
        {"limit 2: the third answer is ignored", 2, 2, ".00", "Error Timeout!"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        port = new CSlowPort(clock);
        device.Attach(port);
        events.m_log.clear();
        request.nPollLimit = c.nLimit;
        Start();
        Polls(std::vector<std::string>(static_cast<size_t>(c.nBusy), ".01"));
        Polls({c.pszLast});
        const CWriteResult result = Run();
        EXPECT_EQ(Line(result), c.pszLine);
        EXPECT_TRUE(port->Done());
        EXPECT_EQ(Sent("S"), static_cast<size_t>(c.nBusy + 1));
        EXPECT_EQ(result.nPolls, c.nBusy + 1);
        EXPECT_EQ(result.bProgrammed, std::string(c.pszLine) == g_szOk);
        // The ignored poll still has its progress hook.
        EXPECT_EQ(events.m_log.back(),
                  "polled " + std::to_string(c.nBusy) + " " + std::to_string(result.nStatus));
    }
}

// A command that fails ends the run with its line, and the result says how far it got.
TEST_F(WriteRun, FailedCommandEndsTheRunWithItsLine)
{
    const struct
    {
        const char* pszName;
        std::function<void()> script;
        const char* pszLine;
        bool bWordsSent, bStarted;
        int nStatus, nPolls;
        std::vector<std::string> log;
    } cases[] = {
        {"type", [this] { Silent("t01"); }, "Error SetType!", false, false, -1, 0, {"t 0"}},
        {"words",
         [this]
         {
             port->Expect("t01", ".");
             Silent(g_szData);
         },
         "Error SetDataKQ!",
         true,
         false,
         -1,
         0,
         {"t 1", "v 0"}},
        {"start",
         [this]
         {
             port->Expect("t01", ".");
             port->Expect(g_szData, ".");
             Silent("p");
         },
         "Error ProgrammStart!",
         true,
         false,
         -1,
         0,
         {"t 1", "v 1", "p 0"}},
        {"first poll",
         [this]
         {
             Start();
             Silent("S");
         },
         "Error ProgAnswer!",
         true,
         true,
         -1,
         0,
         {"t 1", "v 1", "p 1", "started", "S 0"}},
        {"poll after a busy one",
         [this]
         {
             Start();
             Polls({".07"});
             Silent("S");
         },
         "Error ProgAnswer!",
         true,
         true,
         7,
         1,
         {"t 1", "v 1", "p 1", "started", "S 1", "polled 0 7", "S 0"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        port = new CSlowPort(clock);
        device.Attach(port);
        events.m_log.clear();
        c.script();
        const CWriteResult result = Run();
        EXPECT_EQ(Line(result), c.pszLine);
        EXPECT_EQ(result.bWordsSent, c.bWordsSent);
        EXPECT_EQ(result.bStarted, c.bStarted);
        EXPECT_FALSE(result.bProgrammed);
        EXPECT_EQ(result.nStatus, c.nStatus);
        EXPECT_EQ(result.nPolls, c.nPolls);
        // Nothing is sent after the failed command's tries.
        EXPECT_EQ(events.m_log, c.log);
        EXPECT_TRUE(port->Done());
    }
}

// The dialog's run: each hook in order with its arguments, each poll's hook after a full 100 ms
// behind its answer, however long the exchange took.
TEST_F(WriteRun, HooksComeInOrderAndEachPollHookAfterAFullPause)
{
    Start();
    Polls({".01", ".01", ".00"});
    port->m_pollDelays = {30, 150, 0};
    const CWriteResult result = Run();
    EXPECT_EQ(Line(result), g_szOk);
    EXPECT_EQ(events.m_log,
              (std::vector<std::string>{"t 1", "v 1", "p 1", "started", "S 1", "polled 0 1", "S 1",
                                        "polled 1 1", "S 1", "polled 2 0"}));
    ASSERT_EQ(events.m_polledAt.size(), 3u);
    ASSERT_EQ(events.m_answeredAt.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(events.m_polledAt[i] - events.m_answeredAt[i], 100u) << "poll " << i;
}

// chipwright-cli's run: a poll every 100 ms from the start, the pause being what the exchange
// left of the period; an exchange that took the whole period starts the grid anew behind it.
TEST_F(WriteRun, PollGridPausesForWhatIsLeftOfThePeriod)
{
    request.bPollGrid = true;
    Start();
    Polls({".01", ".01", ".01", ".00"});
    port->m_pollDelays = {30, 150, 60, 0};
    const CWriteResult result = Run();
    EXPECT_EQ(Line(result), g_szOk);
    ASSERT_EQ(events.m_polledAt.size(), 4u);
    const std::vector<uint64_t>& at = events.m_polledAt;
    EXPECT_EQ(at[0], events.m_nStartedAt + 100);
    // The second exchange overran its period: a whole pause behind it, and the grid from there.
    EXPECT_GT(events.m_answeredAt[1], at[0] + 100);
    EXPECT_EQ(at[1], events.m_answeredAt[1] + 100);
    EXPECT_EQ(at[2], at[1] + 100);
    EXPECT_EQ(at[3], at[2] + 100);
    EXPECT_LE(events.m_polledAt[2] - events.m_answeredAt[2], 40u); // 60 ms of it on the line
}

// chipwright-cli reads the words back before the start: the run stops when they differ or the
// read-back fails, and says what the programmer holds.
TEST_F(WriteRun, ReadBackStopsTheRunBeforeTheStart)
{
    const struct
    {
        const char* pszName;
        const char* pszReply; // to the read-back, at every try; "" silent
        const char* pszLine;
        bool bDiffers;
        CDataWords held;
    } cases[] = {
        {"the same words", ".C4D2050307DB", g_szOk, false, {0xC4D2, 0x0503, 0x07DB}},
        {"the year differs",
         ".C4D2050307DC",
         "Error data words differ!",
         true,
         {0xC4D2, 0x0503, 0x07DC}},
        {"the settings differ",
         ".44D2050307DB",
         "Error data words differ!",
         true,
         {0x44D2, 0x0503, 0x07DB}},
        {"no answer", "", "Error GetDataKQ!", false, {0, 0, 0}},
    };
    request.bReadBack = true;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        port = new CSlowPort(clock);
        device.Attach(port);
        events.m_log.clear();
        port->Expect("t01", ".");
        port->Expect(g_szData, ".");
        const bool bAnswered = *c.pszReply != '\0';
        for (int i = 0; i < (bAnswered ? 1 : CDevice::DEFAULT_REPEAT); ++i)
            port->Expect("v", c.pszReply);
        const bool bStarts = bAnswered && !c.bDiffers;
        if (bStarts)
        {
            port->Expect("p", ".");
            Polls({".00"});
        }
        const CWriteResult result = Run();
        EXPECT_EQ(Line(result), c.pszLine);
        EXPECT_EQ(result.bReadBackDiffers, c.bDiffers);
        if (bAnswered)
        {
            EXPECT_EQ(result.readBack.w1, c.held.w1);
            EXPECT_EQ(result.readBack.w2, c.held.w2);
            EXPECT_EQ(result.readBack.w3, c.held.w3);
        }
        EXPECT_EQ(result.bStarted, bStarts);
        EXPECT_EQ(Sent("p"), bStarts ? 1u : 0u);
        EXPECT_TRUE(port->Done());
        ASSERT_GE(events.m_log.size(), 3u);
        EXPECT_EQ(events.m_log[2], bAnswered ? "V 1" : "V 0");
    }
}

// A status reply counts only if the line stayed quiet through the pause behind it: bytes there
// (fed from the poll's hook, which comes after the pause) make the run poll again, and that poll
// counts toward the limit.
TEST_F(WriteRun, StatusWithBytesBehindItInThePauseMakesTheRunPollAgain)
{
    const struct
    {
        const char* pszName;
        std::vector<std::string> replies;
        std::map<int, std::string> fed; // poll -> bytes that came in its pause
        int nLimit;
        const char* pszLine;
        int nPolls;
    } cases[] = {
        {"a 0 with a copy behind it, then a 0", {".00", ".00"}, {{0, ".00"}}, 1000, g_szOk, 2},
        {"a 0 with a stray byte behind it, then busy and 226",
         {".00", ".01", ".E2"},
         {{0, "x"}},
         1000,
         "Error chip write!",
         3},
        {"a 226 with bytes behind it shows no line, then a 0",
         {".E2", ".00"},
         {{0, ".E2"}},
         1000,
         g_szOk,
         2},
        {"the poll again counts toward the limit",
         {".00", ".00"},
         {{0, "0"}},
         1,
         "Error Timeout!",
         2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        port = new CSlowPort(clock);
        device.Attach(port);
        request.nPollLimit = c.nLimit;
        events.m_fnPolled = [&](int nPoll)
        {
            const auto it = c.fed.find(nPoll);
            if (it != c.fed.end())
                port->Feed(it->second);
        };
        Start();
        Polls(c.replies);
        const CWriteResult result = Run();
        EXPECT_EQ(Line(result), c.pszLine);
        EXPECT_EQ(result.nPolls, c.nPolls);
        EXPECT_EQ(result.bProgrammed, std::string(c.pszLine) == g_szOk);
        EXPECT_TRUE(port->Done());
        EXPECT_EQ(Sent("S"), c.replies.size());
    }
}

// A status 0 ends the run only if its reply began within the port's reply window after the poll:
// a later one is out of step, the run polls again, and that poll counts toward the limit; a late
// busy or failure status is taken as it comes. With a last look (the CLI), bytes in the look
// after a 0 make the run poll again too.
TEST_F(WriteRun, LateZeroOrBytesInTheLastLookMakeTheRunPollAgain)
{
    const struct
    {
        const char* pszName;
        std::vector<std::string> replies;
        std::vector<DWORD> delays; // ms from each poll to its reply's first byte
        DWORD dwLastLookMs;
        DWORD dwLateMs; // poll 0's own answer, .E2, comes this long after it; 0: never
        int nLimit;
        const char* pszLine;
        int nPolls;
    } cases[] = {
        {"a 0 5 ms after its poll", {".00"}, {5}, 0, 0, 1000, g_szOk, 1},
        {"a 0 6 ms after, then one at once", {".00", ".00"}, {6, 0}, 0, 0, 1000, g_szOk, 2},
        {"a 0 400 ms after, then busy and 226",
         {".00", ".01", ".E2"},
         {400, 0, 0},
         0,
         0,
         1000,
         "Error chip write!",
         3},
        {"a late busy status polls on as ever", {".01", ".00"}, {300, 0}, 0, 0, 1000, g_szOk, 2},
        {"a late 226 ends the run", {".E2"}, {300}, 0, 0, 1000, "Error chip write!", 1},
        {"the poll again counts toward the limit",
         {".00", ".00"},
         {50, 0},
         0,
         0,
         1,
         "Error Timeout!",
         2},
        {"a quiet last look", {".00"}, {0}, 100, 0, 1000, g_szOk, 1},
        {"the poll's own answer 150 ms late, in the last look, then 226",
         {".00", ".E2"},
         {0, 0},
         100,
         150,
         1000,
         "Error chip write!",
         2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        port = new CSlowPort(clock);
        port->m_replyDelays = c.delays;
        device.Attach(port);
        request.nPollLimit = c.nLimit;
        request.dwLastLookMs = c.dwLastLookMs;
        if (c.dwLateMs != 0)
        {
            port->m_strLate = ".E2";
            port->m_nLatePoll = 0;
            port->m_dwLateMs = c.dwLateMs;
        }
        clock.Reset();
        Start();
        Polls(c.replies);
        const CWriteResult result = Run();
        EXPECT_EQ(Line(result), c.pszLine);
        EXPECT_EQ(result.nPolls, c.nPolls);
        EXPECT_TRUE(port->Done());
        EXPECT_EQ(Sent("S"), c.replies.size());
        // The look is one pause of its length, after the 0 alone.
        const size_t nLooks =
            c.dwLastLookMs == 0 ? 0u : clock.Count(c.dwLastLookMs) - c.replies.size();
        EXPECT_EQ(nLooks, c.dwLastLookMs == 0 ? 0u : 1u);
    }
}

// The search's presence check is the identify with the device's repeat count.
TEST_F(WriteRun, PresenceCheckIdentifiesWithTheDevicesRepeatCount)
{
    port->Expect("I", ".KQPROG01000001");
    unsigned short a = 0, b = 0;
    EXPECT_EQ(CheckPresence(device, a, b), 1);
    EXPECT_EQ(a, 0x0100);
    EXPECT_EQ(b, 0x0001);

    device.SetRepeat(2);
    port->Expect("I", "");
    port->Expect("I", "");
    EXPECT_EQ(CheckPresence(device, a, b), 0);
    EXPECT_EQ(port->m_writes, (std::vector<std::string>{"I", "I", "I"}));
}
} // namespace
