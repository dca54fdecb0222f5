// Device commands: reset, single tries, retries with their events, and the status chain.
#include "device/DeviceLib.h"
#include "tests/support/DeviceProbe.h"
#include "tests/support/FakePort.h"
#include "tests/support/VirtualClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace kqplatform;

namespace
{
std::vector<std::string> Drain(CEventFosList& list)
{
    std::vector<std::string> out;
    CEventFos e;
    while (list.PopMessage(e))
    {
        EXPECT_STREQ("CDevice", e.szSource);
        out.push_back(e.szMessage);
    }
    return out;
}

const std::string kIdReply = ".KQPROG00120034";

class Device : public testing::Test
{
protected:
    void SetUp() override { device.Attach(port, &events); }

    CVirtualClock clock;
    CClockScope scope{clock};
    CEventFosList events;
    CFakePort* port = new CFakePort; // owned by the device
    CDeviceProbe device;
};

TEST(DeviceReset, InvalidKindLeavesNoPort)
{
    CEventFosList events;
    CDevice device;
    EXPECT_EQ(0, device.Reset(static_cast<EPortType>(2), 1, &events));
    EXPECT_STREQ("DV_ERR_PORT", device.GetStatus().GetStateText());
    EXPECT_EQ(nullptr, device.GetStatus().GetLowPtr());
    EXPECT_EQ(std::vector<std::string>{"Invalid port!"}, Drain(events));

    unsigned char type = 0;
    EXPECT_EQ(0, device.SetType_R(3));
    EXPECT_EQ(DV_ERR_PORT, static_cast<int>(device.GetStatus().GetState()));
    EXPECT_EQ(0, device.IsProg_R(type));
    EXPECT_EQ(DV_ERR_PORT, static_cast<int>(device.GetStatus().GetState()));
    unsigned short a = 0, b = 0;
    EXPECT_EQ(0, device.GetId_R(a, b, 0));
    EXPECT_STREQ("DV_ERR_CHANGE", device.GetStatus().GetStateText());
}

TEST(DeviceReset, FailedOpenKeepsThePortObjectLinkedUntilTheNextReset)
{
    CVirtualClock clock;
    CClockScope scope(clock);
    CEventFosList events;
    CDevice device;
    // A serial port refuses number 0.
    EXPECT_EQ(0, device.Reset(PORT_SERIAL, 0, &events));
    EXPECT_EQ(0u, device.GetStatus().GetState());
    CStatus* pLow = device.GetStatus().GetLowPtr();
    ASSERT_NE(nullptr, pLow);
    EXPECT_EQ(1u, pLow->GetObjectId());
    EXPECT_EQ(3u, pLow->GetState()); // SP_INVALID_PARAMETER
    EXPECT_EQ(std::vector<std::string>{"Device not responding!"}, Drain(events));

    EXPECT_EQ(0, device.Reset(static_cast<EPortType>(7), 0, nullptr));
    EXPECT_EQ(nullptr, device.GetStatus().GetLowPtr());
    device.ClosePort(); // nothing left to close
}

TEST_F(Device, ClosePortUnlinksClosesAndDeletes)
{
    bool bDestroyed = false;
    port->m_pDestroyed = &bDestroyed;
    EXPECT_EQ(&port->m_Status, device.GetStatus().GetLowPtr());
    device.ClosePort();
    EXPECT_TRUE(bDestroyed);
    EXPECT_EQ(nullptr, device.GetStatus().GetLowPtr());
    EXPECT_EQ(nullptr, device.m_pPort);
}

TEST_F(Device, EveryCommandByteForByte)
{
    port->Expect("I", kIdReply);
    port->Expect("t03", ".");
    port->Expect("T", ".05");
    port->Expect("v40010A0B0015", ".");
    port->Expect("v", ".C4D205030"
                      "7DB");
    port->Expect("p", ".");
    port->Expect("S", ".E1");

    unsigned short a = 0, b = 0, w1 = 0, w2 = 0, w3 = 0;
    unsigned char type = 0, status = 0;
    EXPECT_EQ(1, device.GetId_R(a, b, 0));
    EXPECT_EQ(0x0012, a);
    EXPECT_EQ(0x0034, b);
    EXPECT_EQ(1, device.SetType_R(3));
    EXPECT_EQ(1, device.GetType_R(type));
    EXPECT_EQ(5, type);
    EXPECT_EQ(1, device.SetDataKQ_R(0x4001, 0x0A0B, 0x0015));
    EXPECT_EQ(1, device.GetDataKQ_R(w1, w2, w3));
    EXPECT_EQ(0xC4D2, w1);
    EXPECT_EQ(0x0503, w2);
    EXPECT_EQ(0x07DB, w3);
    EXPECT_EQ(1, device.Programm_R());
    EXPECT_EQ(1, device.IsProg_R(status));
    EXPECT_EQ(225, status);

    EXPECT_TRUE(port->Done());
    EXPECT_EQ("It03Tv40010A0B0015vpS", port->m_written);
    EXPECT_TRUE(Drain(events).empty());
    EXPECT_EQ(0u, device.GetStatus().GetState());
}

TEST_F(Device, IdentifyFailuresAreChangeState)
{
    const struct
    {
        const char* pszReply;
        unsigned short nExpectA; // a after the failure
        size_t nReads;           // bytes read before giving up
    } cases[] = {
        {".KQPROX00120034", 0xEEEE, 7}, // sixth letter wrong: hex words not read
        {"?KQPROG00120034", 0xEEEE, 1}, // wrong first byte: nothing more read
        {".KQPROG00120a34", 0x0012, 13},
        {".KQPROG001", 0xEEEE, 10},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszReply);
        CFakePort* p = new CFakePort;
        device.Attach(p, &events);
        device.SetRepeat(1);
        p->Expect("I", c.pszReply);
        unsigned short a = 0xEEEE, b = 0xEEEE;
        EXPECT_EQ(0, device.GetId_R(a, b, 0));
        EXPECT_STREQ("DV_ERR_CHANGE", device.GetStatus().GetStateText());
        EXPECT_EQ(c.nExpectA, a);
        EXPECT_EQ(0xEEEE, b);
        EXPECT_EQ(c.nReads, p->m_nReads);
    }
}

TEST_F(Device, WrongFirstByteFailsTheTryAndLeavesStateOk)
{
    port->Expect("t01", "xx");
    port->Expect("T", "xx");
    port->Expect("p", "xx");
    unsigned char type = 0;
    device.SetRepeat(1);
    EXPECT_EQ(0, device.SetType_R(1));
    EXPECT_EQ(0u, device.GetStatus().GetState());
    EXPECT_EQ(0, device.GetType_R(type));
    EXPECT_EQ(0, device.Programm_R());
    EXPECT_EQ(0u, device.GetStatus().GetState());
    EXPECT_EQ(3u, port->m_nReads);
}

// Every try starts on an empty receive side: what came before its frame is no reply to it.
TEST_F(Device, EveryTryPurgesTheReceiveSideBeforeItsFrame)
{
    port->Feed(".");
    port->Expect("t01", "x"); // the stale '.' would have made this try succeed
    port->Expect("t01", ".");
    EXPECT_EQ(1, device.SetType_R(1));
    std::vector<std::string> writes;
    for (size_t i = 0; i + 1 < port->m_calls.size(); ++i)
        if (port->m_calls[i + 1].rfind("Write", 0) == 0)
            writes.push_back(port->m_calls[i]);
    EXPECT_EQ((std::vector<std::string>{"Purge(1)", "Purge(1)"}), writes);
    EXPECT_EQ(std::vector<std::string>{"...repeat SetType"}, Drain(events));
    EXPECT_EQ(0u, device.GetStatus().GetState());
}

// A reply with bytes right behind it is not taken, in every command; the next try discards the
// rest and takes its own reply. The state stays as for a malformed reply.
TEST_F(Device, ReplyWithBytesBehindItIsNotTaken)
{
    unsigned short a = 0, b = 0, w1 = 0, w2 = 0, w3 = 0;
    unsigned char type = 0, status = 0;
    const struct
    {
        const char* pszName;
        std::string frame;
        std::string reply; // the good one
        std::function<int()> command;
        unsigned nFailedState;
    } cases[] = {
        {"GetId", "I", kIdReply, [&] { return device.GetId_R(a, b, 0); }, DV_ERR_CHANGE},
        {"SetType", "t03", ".", [&] { return device.SetType_R(3); }, DV_OK},
        {"GetType", "T", ".05", [&] { return device.GetType_R(type); }, DV_OK},
        {"SetDataKQ", "v000100020003", ".", [&] { return device.SetDataKQ_R(1, 2, 3); }, DV_OK},
        {"GetDataKQ", "v", ".000100020003", [&] { return device.GetDataKQ_R(w1, w2, w3); }, DV_OK},
        {"Programm", "p", ".", [&] { return device.Programm_R(); }, DV_OK},
        {"IsProg", "S", ".E2", [&] { return device.IsProg_R(status); }, DV_OK},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        CFakePort* p = new CFakePort;
        device.Attach(p, &events);
        // Doubled, then the start of the next reply behind it, then the good one.
        p->Expect(c.frame, c.reply + c.reply);
        p->Expect(c.frame, c.reply + ".");
        p->Expect(c.frame, c.reply);
        EXPECT_EQ(1, c.command());
        EXPECT_TRUE(p->Done());
        EXPECT_EQ(2u, Drain(events).size());

        device.SetRepeat(1);
        p->Expect(c.frame, c.reply + "0");
        EXPECT_EQ(0, c.command());
        EXPECT_EQ(c.nFailedState, device.GetStatus().GetState());
        p->m_bFailReceived = true;
        p->Expect(c.frame, c.reply);
        EXPECT_EQ(0, c.command()); // the count could not be read: the reply is not taken
        device.SetRepeat(CDevice::DEFAULT_REPEAT);
        Drain(events);
    }
    EXPECT_EQ(226, status);
    EXPECT_EQ(0x0012, a);
}

// The waits of the line, on a port whose quiet time is 3 ms: every reply but a status reply is
// taken only after the line stayed quiet that long; a try after a failed one, or with bytes
// waiting, or the first on a new port, first waits until the count has not moved for that long;
// a status reply is looked at without a wait (its pause follows), and bytes that IsQuiet finds
// behind it make the next try wait too.
TEST_F(Device, LineWaitsItsQuietTimeWhereARestMayBeOnItsWay)
{
    port->m_dwQuietTimeUs = 3000;
    unsigned char status = 0;
    const auto setType = [&] { return device.SetType_R(1); };
    const auto poll = [&] { return device.IsProg_R(status); };
    const struct
    {
        const char* pszStep;
        std::string stale;                // waiting before the command
        std::string frame;                // of every try
        std::vector<std::string> replies; // one per try
        std::function<int()> command;
        int nResult;
        std::vector<DWORD> pauses;
        std::string behind; // arrives after the command, before IsQuiet; "-": no look
    } steps[] = {
        {"first command on the new port", "", "t01", {"."}, setType, 1, {3, 3}, "-"},
        {"clean", "", "t01", {"."}, setType, 1, {3}, "-"},
        {"a failed try, then the reply", "", "t01", {"x", "."}, setType, 1, {3, 3}, "-"},
        {"bytes waiting before the request", ".", "t01", {"."}, setType, 1, {3, 3}, "-"},
        {"every try fails", "", "t01", {"x", "x", "x"}, setType, 0, {3, 3}, "-"},
        {"after a failed command", "", "t01", {"."}, setType, 1, {3, 3}, "-"},
        {"a status reply waits for nothing", "", "S", {".01"}, poll, 1, {}, ""},
        {"bytes behind it after the pause", "", "S", {".00"}, poll, 1, {}, ".E2"},
        {"the next poll waits for a quiet line", "", "S", {".E2"}, poll, 1, {3}, ""},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.pszStep);
        clock.Reset();
        port->Feed(step.stale);
        for (const std::string& reply : step.replies)
            port->Expect(step.frame, reply);
        EXPECT_EQ(step.nResult, step.command());
        EXPECT_TRUE(port->Done());
        EXPECT_EQ(step.pauses, clock.Pauses());
        if (step.behind != "-")
        {
            port->Feed(step.behind);
            EXPECT_EQ(step.behind.empty() ? 1 : 0, device.IsQuiet());
        }
    }
    EXPECT_EQ(226, status);
    EXPECT_EQ(3u, Drain(events).size()); // the repeats of the failed tries
}

// The wait for a quiet line ends when nothing more comes, or at its bound when bytes keep
// coming; either way the try then discards them and sends.
TEST_F(Device, WaitForAQuietLineIsBounded)
{
    struct CTrickle : CVirtualClock
    {
        CFakePort* pPort = nullptr;
        int nBytes = 0; // one arrives with each pause while it lasts
        void Pause(DWORD ms) override
        {
            CVirtualClock::Pause(ms);
            if (nBytes > 0 && nBytes--)
                pPort->Feed("x");
        }
    } trickle;
    trickle.pPort = port;
    CClockScope inner(trickle);
    const struct
    {
        int nBytes;
        size_t nPauses; // before the frame goes out
    } cases[] = {{0, 1}, {5, 6}, {100000, CDevice::SETTLE_LIMIT_MS}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.nBytes);
        trickle.Reset();
        trickle.nBytes = c.nBytes;
        port->Feed("x");
        port->Expect("t01", ".");
        device.m_pPort->Purge(PORT_PURGE_RX);
        port->Feed("x");
        device.TxInit(CDevice::CMD_SET_TYPE);
        device.TxHexByte(1);
        EXPECT_EQ(1, device.TxExecute());
        EXPECT_EQ(c.nPauses, trickle.Total());
        trickle.nBytes = 0;
        port->Purge(PORT_PURGE_RX);
    }
}

TEST_F(Device, RetriesAddRepeatEventsBeforeEveryLaterTry)
{
    const struct
    {
        int nCount;
        size_t nTries;
    } cases[] = {{0, 3}, {1, 1}, {5, 5}, {-2, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.nCount);
        port->m_writes.clear();
        clock.Reset();
        unsigned short a = 0, b = 0;
        EXPECT_EQ(0, device.GetId_R(a, b, c.nCount));
        EXPECT_EQ(c.nTries, port->m_writes.size());
        EXPECT_EQ(std::vector<std::string>(c.nTries - 1, "...repeat GetId"), Drain(events));
        // 500 polls on each silent try, each after 1 ms of a quiet line: the port is new, then
        // every try follows a failed one.
        EXPECT_EQ(c.nTries * 501, clock.Count(1));
    }
}

TEST_F(Device, EachRetryingCommandHasItsRepeatText)
{
    unsigned char c = 0;
    unsigned short w = 0;
    const struct
    {
        const char* pszEvent;
        std::function<int()> run;
    } cases[] = {
        {"...repeat SetType", [&] { return device.SetType_R(1); }},
        {"...repeat GetType", [&] { return device.GetType_R(c); }},
        {"...repeat SetDataKQ", [&] { return device.SetDataKQ_R(1, 2, 3); }},
        {"...repeat GetDataKQ", [&] { return device.GetDataKQ_R(w, w, w); }},
        {"...repeat Programm", [&] { return device.Programm_R(); }},
        {"...repeat IsProg", [&] { return device.IsProg_R(c); }},
    };
    device.SetRepeat(2);
    for (const auto& k : cases)
    {
        EXPECT_EQ(0, k.run());
        EXPECT_EQ(std::vector<std::string>{k.pszEvent}, Drain(events));
    }
}

TEST_F(Device, LateSuccessStopsRetryingAndClearsThePortState)
{
    port->m_Status.SetState(1);
    port->Expect("S", "#");   // first try: wrong first byte
    port->Expect("S", ".01"); // second try answers
    unsigned char status = 0;
    EXPECT_EQ(1, device.IsProg_R(status));
    EXPECT_EQ(1, status);
    EXPECT_EQ(0u, port->m_Status.GetState());
    EXPECT_EQ(std::vector<std::string>{"...repeat IsProg"}, Drain(events));
    EXPECT_EQ(2u, port->m_writes.size());
}

TEST_F(Device, RepeatOfZeroSendsNothingAndTouchesNothing)
{
    device.SetRepeat(0);
    port->m_Status.SetState(1);
    device.GetStatus().SetState(DV_ERR_SEND);
    unsigned char c = 0;
    EXPECT_EQ(0, device.SetType_R(1));
    EXPECT_EQ(0, device.IsProg_R(c));
    EXPECT_EQ(0, device.Programm_R());
    EXPECT_TRUE(port->m_writes.empty());
    EXPECT_EQ(DV_ERR_SEND, static_cast<int>(device.GetStatus().GetState()));
    EXPECT_EQ(1u, port->m_Status.GetState());
    EXPECT_TRUE(Drain(events).empty());

    unsigned short a = 0, b = 0;
    port->Expect("I", kIdReply);
    EXPECT_EQ(1, device.GetId_R(a, b, 1)); // an explicit count still tries
}

TEST_F(Device, RefusedWriteLeavesSendState)
{
    port->m_nRefuseWrites = 100;
    EXPECT_EQ(0, device.SetDataKQ_R(1, 2, 3));
    EXPECT_STREQ("DV_ERR_SEND", device.GetStatus().GetStateText());
    EXPECT_EQ(3u, port->m_writes.size());
}

TEST_F(Device, SetDefaultParametersCallsAndPause)
{
    EXPECT_EQ(1, device.SetDefaultParameters());
    EXPECT_EQ((std::vector<std::string>{"SetBaudRate(4)", "SetDataCharacteristics(8,0,2)",
                                        "SetUSBParameters(65536,65536)", "SetTimeouts(1000,1000)"}),
              port->m_calls);
    EXPECT_EQ(std::vector<DWORD>{20}, clock.Pauses());
    EXPECT_TRUE(Drain(events).empty());
}

TEST_F(Device, SetDefaultParametersStopsAtTheFirstFailure)
{
    const struct
    {
        int CFakePort::*pKnob;
        const char* pszEvent;
        size_t nCalls;
    } cases[] = {
        {&CFakePort::m_nSetBaudRate, "Set default baud rate error!", 1},
        {&CFakePort::m_nSetData, "Set data characteristics error!\n", 2},
        {&CFakePort::m_nSetUSB, "Set transfer parameter error!\n", 3},
    };
    for (const auto& c : cases)
    {
        CFakePort* p = new CFakePort;
        p->*c.pKnob = 0;
        device.Attach(p, &events);
        clock.Reset();
        EXPECT_EQ(0, device.SetDefaultParameters());
        EXPECT_EQ(c.nCalls, p->m_calls.size());
        EXPECT_EQ(std::vector<std::string>{c.pszEvent}, Drain(events));
        EXPECT_EQ(0u, device.GetStatus().GetState());
        EXPECT_EQ(0u, clock.Total());
    }
}

TEST(DeviceNoList, FailuresRecordNothingAndKeepStates)
{
    CVirtualClock clock;
    CClockScope scope(clock);
    CDeviceProbe device;
    CFakePort* port = new CFakePort;
    device.Attach(port);
    unsigned char type = 0;
    EXPECT_EQ(0, device.GetType_R(type));
    EXPECT_EQ(0u, device.GetStatus().GetState());
    device.AddEvent("ignored"); // no list: no effect, no crash
}

TEST(DeviceNoPort, SetDefaultParametersReportsTheMissingPort)
{
    CDevice device;
    EXPECT_EQ(0, device.SetDefaultParameters());
    EXPECT_STREQ("DV_ERR_PORT", device.GetStatus().GetStateText());
}
} // namespace
