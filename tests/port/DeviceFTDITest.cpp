// CDevice over a real CFTDI, driven through the fake D2XX library byte for byte.
#include "device/Device.h"
#include "tests/port/FtdiFixture.h"
#include "tests/support/DeviceProbe.h"
#include "tests/support/VirtualClock.h"

#include <functional>

namespace
{
std::vector<std::string> Events(CEventFosList& list)
{
    std::vector<std::string> events;
    CEventFos event;
    while (list.PopMessage(event))
        events.push_back(event.szMessage);
    return events;
}

const std::vector<std::string> g_polls = {"FT_GetQueueStatus", "FT_Read(1)"};
} // namespace

class DeviceFtdiTest : public FtdiFixture
{
protected:
    void SetUp() override
    {
        FtdiFixture::SetUp();
        if (HasFatalFailure())
            return;
        // An adapter whose latency timer is 2 ms, at the chip's own 9600 baud: two characters
        // take 2.3 ms, so the line must stay quiet for 4.3 ms: 5 ms on the virtual clock.
        m_fake.SetLatencyTimer(2);
        ASSERT_EQ(1, m_device.Reset(PORT_FTDI, 0, &m_events));
        m_clock.Reset();
        Mark();
    }
    enum
    {
        QUIET_MS = 5
    };
    // The first try on the new port waits for a quiet line: a count, the timer asked once, and a
    // count after the quiet time.
    static std::vector<std::string> Settle()
    {
        return {"FT_GetQueueStatus", "FT_GetLatencyTimer", "FT_GetQueueStatus"};
    }

    CVirtualClock m_clock;
    CClockScope m_clockScope{m_clock};
    CEventFosList m_events;
    CDeviceProbe m_device;
};

TEST_F(DeviceFtdiTest, ResetOpensResetsAndPurgesThePortAndLinksItsStatus)
{
    EXPECT_EQ((std::vector<std::string>{"FT_Open(0)", "FT_ResetDevice", "FT_Purge(3)"}),
              m_fake.Calls());
    CStatus* pLow = m_device.GetStatus().GetLowPtr();
    ASSERT_NE(nullptr, pLow);
    EXPECT_STREQ("FTDI", pLow->GetObjectName());
    EXPECT_STREQ("FT_OK", pLow->GetStateText());
    EXPECT_TRUE(Events(m_events).empty());
    EXPECT_EQ(0u, m_clock.Total());

    m_device.ClosePort();
    EXPECT_EQ(nullptr, m_device.GetStatus().GetLowPtr());
    EXPECT_EQ("FT_Close", m_fake.Calls().back());
}

TEST_F(DeviceFtdiTest, ResetStopsAtTheFirstCallTheLibraryRefuses)
{
    const struct
    {
        const char* pszFunction;
        FT_STATUS status;
        const char* pszStatus;
        const char* pszEvent;
        std::vector<std::string> calls;
    } cases[] = {
        {"FT_Open",
         FT_DEVICE_NOT_FOUND,
         "FT_DEVICE_NOT_FOUND",
         "Device not responding!",
         {"FT_Open(0)"}},
        {"FT_ResetDevice",
         FT_IO_ERROR,
         "FT_IO_ERROR",
         "Device not reset!",
         {"FT_Open(0)", "FT_ResetDevice"}},
        {"FT_Purge",
         FT_INVALID_PARAMETER,
         "FT_INVALID_PARAMETER",
         "Purge error!",
         {"FT_Open(0)", "FT_ResetDevice", "FT_Purge(3)"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszEvent);
        m_device.ClosePort();
        m_fake.Reset();
        m_fake.FailNext(c.pszFunction, c.status);
        EXPECT_EQ(0, m_device.Reset(PORT_FTDI, 0, &m_events));
        EXPECT_EQ(c.calls, m_fake.Calls());
        EXPECT_EQ(std::vector<std::string>{c.pszEvent}, Events(m_events));
        // The device keeps DV_OK; the reason is the port's.
        EXPECT_EQ(static_cast<unsigned>(DV_OK), m_device.GetStatus().GetState());
        ASSERT_NE(nullptr, m_device.GetStatus().GetLowPtr());
        EXPECT_EQ(c.status, m_device.GetStatus().GetLowPtr()->GetState());
        EXPECT_STREQ(c.pszStatus, m_device.GetStatus().GetLowPtr()->GetStateText());
    }
}

TEST_F(DeviceFtdiTest, SetDefaultParametersSetsTheLineAndPauses20Ms)
{
    EXPECT_EQ(1, m_device.SetDefaultParameters());
    EXPECT_EQ(
        (std::vector<std::string>{"FT_SetBaudRate(115200)", "FT_SetDataCharacteristics(8,0,2)",
                                  "FT_SetUSBParameters(65536,65536)", "FT_SetTimeouts(1000,1000)"}),
        NewCalls());
    EXPECT_EQ(std::vector<DWORD>{20}, m_clock.Pauses());
    EXPECT_TRUE(Events(m_events).empty());
}

TEST_F(DeviceFtdiTest, SetDefaultParametersReportsARefusedStep)
{
    m_fake.FailNext("FT_SetUSBParameters", FT_INVALID_PARAMETER);
    EXPECT_EQ(0, m_device.SetDefaultParameters());
    EXPECT_EQ(std::vector<std::string>{"Set transfer parameter error!\n"}, Events(m_events));
    EXPECT_EQ(0u, m_fake.Count("FT_SetTimeouts(1000,1000)"));
    EXPECT_TRUE(m_clock.Pauses().empty());
    EXPECT_STREQ("FT_INVALID_PARAMETER", m_device.GetStatus().GetLowPtr()->GetStateText());
}

// Each command: the frame goes out in one FT_Write, each reply byte is polled for and read alone.
TEST_F(DeviceFtdiTest, CommandsGoOutAndComeBackByteForByte)
{
    unsigned short a = 0, b = 0, w1 = 0, w2 = 0, w3 = 0;
    unsigned char type = 0, status = 0;
    const struct
    {
        const char* pszName;
        std::function<int()> command;
        std::string frame;
        std::string reply;
        std::function<void()> check;
    } cases[] = {
        {"GetId", [&] { return m_device.GetId_R(a, b, 0); }, "I", ".KQPROG00120034",
         [&]
         {
             EXPECT_EQ(0x0012, a);
             EXPECT_EQ(0x0034, b);
         }},
        {"SetType", [&] { return m_device.SetType_R(3); }, "t03", ".", [] {}},
        {"GetType", [&] { return m_device.GetType_R(type); }, "T", ".0A",
         [&] { EXPECT_EQ(0x0A, type); }},
        {"SetDataKQ", [&] { return m_device.SetDataKQ_R(0x4001, 0x0A0B, 0x0015); }, "v40010A0B0015",
         ".", [] {}},
        {"GetDataKQ", [&] { return m_device.GetDataKQ_R(w1, w2, w3); }, "v", ".FFFF00010BCD",
         [&]
         {
             EXPECT_EQ(0xFFFF, w1);
             EXPECT_EQ(0x0001, w2);
             EXPECT_EQ(0x0BCD, w3);
         }},
        {"Programm", [&] { return m_device.Programm_R(); }, "p", ".", [] {}},
        {"IsProg", [&] { return m_device.IsProg_R(status); }, "S", ".E3",
         [&] { EXPECT_EQ(227, status); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        const size_t nWritten = m_fake.Written().size();
        Mark();
        m_fake.Reply(c.reply);
        EXPECT_EQ(1, c.command());
        EXPECT_EQ(c.frame, m_fake.Written().substr(nWritten));
        // The receive side is counted and purged before the frame goes out; after the reply the
        // line stays quiet for its quiet time (a status reply waits for nothing: its pause
        // follows), and one more count finds nothing.
        std::vector<std::string> expected =
            &c == &cases[0] ? Settle() : std::vector<std::string>{"FT_GetQueueStatus"};
        expected.push_back("FT_Purge(1)");
        expected.push_back("FT_Write(" + std::to_string(c.frame.size()) + ")");
        for (size_t n = 0; n < c.reply.size(); ++n)
            expected.insert(expected.end(), g_polls.begin(), g_polls.end());
        expected.push_back("FT_GetQueueStatus");
        EXPECT_EQ(expected, NewCalls());
        c.check();
        EXPECT_EQ(static_cast<unsigned>(DV_OK), m_device.GetStatus().GetState());
    }
    EXPECT_TRUE(Events(m_events).empty());
    // Every byte was there at the first poll: the pauses are the wait for a quiet line on the new
    // port, and the quiet time after every reply but the status reply.
    std::vector<DWORD> pauses(7, QUIET_MS);
    EXPECT_EQ(pauses, m_clock.Pauses());
}

// The quiet time and the reply window follow the rate set and the adapter's timer, asked once;
// a library that does not tell the timer gets the 16 ms that chips start with.
TEST_F(DeviceFtdiTest, QuietTimeFollowsTheRateAndTheLatencyTimer)
{
    const struct
    {
        const char* pszName;
        bool bDefaults; // SetDefaultParameters: 115200 baud
        BYTE nTimer;
        bool bTimerRefused;
        DWORD dwQuiet;    // ms on the virtual clock, which pauses whole ms
        DWORD dwQuietUs;  // two characters and the timer
        DWORD dwWindowUs; // five characters, twice the timer and 5 ms
    } cases[] = {
        {"9600 baud, 2 ms", false, 2, false, 5, 4292, 14730},
        {"115200 baud, 2 ms", true, 2, false, 3, 2191, 9478},
        {"115200 baud, 16 ms", true, 16, false, 17, 16191, 37478},
        {"115200 baud, 1 ms", true, 1, false, 2, 1191, 7478},
        {"no timer from the library", true, 1, true, 17, 16191, 37478},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        m_fake.SetLatencyTimer(c.nTimer);
        ASSERT_EQ(1, m_device.Reset(PORT_FTDI, 0, nullptr));
        if (c.bDefaults)
        {
            ASSERT_EQ(1, m_device.SetDefaultParameters());
        }
        if (c.bTimerRefused)
            m_fake.FailNext("FT_GetLatencyTimer", FT_IO_ERROR);
        m_fake.Flush();
        m_fake.Reply(".");
        m_clock.Reset();
        EXPECT_EQ(1, m_device.Programm_R());
        EXPECT_EQ(c.dwQuiet, m_clock.Pauses().back());
        EXPECT_EQ(c.dwQuietUs, m_device.m_pPort->GetQuietTimeUs());
        EXPECT_EQ(c.dwWindowUs, m_device.m_pPort->GetReplyWindowUs());
        EXPECT_STREQ("FT_OK", m_device.GetStatus().GetLowPtr()->GetStateText());
    }
}

// A silent programmer: each of the three tries polls 500 times with a 1 ms pause after each.
TEST_F(DeviceFtdiTest, SilentDeviceCostsThreeWaitsOf500Polls)
{
    unsigned short a = 0, b = 0;
    EXPECT_EQ(0, m_device.GetId_R(a, b, 0));
    EXPECT_EQ(static_cast<unsigned>(DV_ERR_CHANGE), m_device.GetStatus().GetState());
    EXPECT_EQ("III", m_fake.Written());
    // A count before each request, and the wait for a quiet line before each: the port is new,
    // then every try follows a failed one.
    EXPECT_EQ(3u + 3u + 1500u, m_fake.Count("FT_GetQueueStatus"));
    EXPECT_EQ(0u, m_fake.Count("FT_Read(1)"));
    EXPECT_EQ(1500u, m_clock.Count(1));
    EXPECT_EQ(3u, m_clock.Count(QUIET_MS));
    EXPECT_EQ(1503u, m_clock.Total());
    EXPECT_EQ((std::vector<std::string>{"...repeat GetId", "...repeat GetId"}), Events(m_events));
}

// The 500th poll still counts; a byte that shows only after it waits for the next read.
TEST_F(DeviceFtdiTest, ReplyByteIsTakenUpToTheLastPoll)
{
    // Polls of the reply byte, after the wait for a quiet line; a reply taken is followed by the
    // quiet time.
    const struct
    {
        DWORD dwEmptyPolls;
        int nResult;
        size_t nPolls;
    } cases[] = {
        {0, 1, 0},
        {499, 1, 499},
        {500, 0, 500},
    };
    m_device.SetRepeat(1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dwEmptyPolls);
        m_fake.Flush();
        m_device.m_bSettle = true;
        m_clock.Reset();
        m_fake.SetQueueDelay(c.dwEmptyPolls);
        m_fake.Reply(".");
        EXPECT_EQ(c.nResult, m_device.Programm_R());
        EXPECT_EQ(c.nPolls, m_clock.Count(1));
        EXPECT_EQ(1 + c.nPolls + (c.nResult ? 1 : 0), m_clock.Total());
    }
}

// A call the library refuses in the middle of a command: the device's state says where, the
// port's state says why, and the next try starts from a cleared chain.
TEST_F(DeviceFtdiTest, RefusedCallFailsTheTryAndTheNextTryClearsIt)
{
    // The count before the request is the first FT_GetQueueStatus of a try; the one refused
    // here is the poll for the reply.
    const struct
    {
        const char* pszFunction;
        DWORD dwSkip;
        EDeviceStates eDeviceState;
    } cases[] = {
        {"FT_Write", 0, DV_ERR_SEND},
        {"FT_GetQueueStatus", 1, DV_OK},
        {"FT_Read", 0, DV_OK},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszFunction);
        // Each part starts on a quiet line, so that the counts are those of the tries alone.
        m_fake.Flush();
        m_device.m_bSettle = false;
        m_device.SetRepeat(1);
        m_fake.FailNext(c.pszFunction, FT_IO_ERROR, c.dwSkip);
        m_fake.Reply(".");
        EXPECT_EQ(0, m_device.SetType_R(3));
        EXPECT_EQ(static_cast<unsigned>(c.eDeviceState), m_device.GetStatus().GetState());
        EXPECT_STREQ("FT_IO_ERROR", m_device.GetStatus().GetLowPtr()->GetStateText());

        m_fake.Flush();
        m_device.m_bSettle = false;
        m_device.SetRepeat(3);
        m_fake.FailNext(c.pszFunction, FT_IO_ERROR, c.dwSkip);
        m_fake.Reply(".");
        m_fake.Reply(".");
        EXPECT_EQ(1, m_device.SetType_R(3));
        EXPECT_EQ(static_cast<unsigned>(DV_OK), m_device.GetStatus().GetState());
        EXPECT_STREQ("FT_OK", m_device.GetStatus().GetLowPtr()->GetStateText());
        EXPECT_EQ(std::vector<std::string>{"...repeat SetType"}, Events(m_events));
    }
}

// The count before a request only hints: refused, it leaves the try to go on, with a clear chain
// and without a wait for a quiet line, which it could not count either.
TEST_F(DeviceFtdiTest, RefusedCountBeforeTheRequestDecidesNothing)
{
    m_fake.Reply(".");
    ASSERT_EQ(1, m_device.SetType_R(3)); // the new port's first command waits for a quiet line
    m_clock.Reset();
    m_fake.FailNext("FT_GetQueueStatus", FT_IO_ERROR);
    m_fake.Reply(".");
    EXPECT_EQ(1, m_device.SetType_R(3));
    EXPECT_EQ(static_cast<unsigned>(DV_OK), m_device.GetStatus().GetState());
    EXPECT_STREQ("FT_OK", m_device.GetStatus().GetLowPtr()->GetStateText());
    EXPECT_TRUE(Events(m_events).empty());
    EXPECT_EQ(std::vector<DWORD>{QUIET_MS}, m_clock.Pauses());
}
