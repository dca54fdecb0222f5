// The frame layer: building frames, writing them whole, reading and decoding replies.
#include "tests/support/DeviceProbe.h"
#include "tests/support/FakePort.h"
#include "tests/support/VirtualClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace kqplatform;

namespace
{
// Checks how CDeviceProbe turns values into request bytes and reply bytes back into values,
// against a fake port and a clock that records the pauses. A request starts with TxInit, grows in
// m_TxBuf through the other Tx calls and goes out with TxExecute; the Rx calls take bytes that
// Feed has queued on the port. The calls return 1 for success and 0 for failure. Not every failure
// sets the device state: a silent line or a full buffer leaves it 0.
class Frame : public testing::Test
{
protected:
    // The frame layer alone, on a line that has gone quiet.
    void SetUp() override
    {
        device.Attach(port);
        device.m_bSettle = false;
    }

    CVirtualClock clock;
    // Built from clock, so it has to be declared after it; members are destroyed in reverse order,
    // which ends the scope while the clock still exists.
    CClockScope scope{clock};
    CFakePort* port = new CFakePort; // owned by the device
    CDeviceProbe device;
};

struct STxCase
{
    const char* pszName;
    std::function<int(CDeviceProbe&)> append;
    std::string expected; // bytes after the command byte
};

TEST_F(Frame, TransmitEncodingsMostSignificantFirst)
{
    const STxCase cases[] = {
        {"TxByte", [](CDeviceProbe& d) { return d.TxByte(0xA5); }, "\xA5"},
        {"TxWord", [](CDeviceProbe& d) { return d.TxWord(0x1234); }, "\x12\x34"},
        {"TxDWord", [](CDeviceProbe& d) { return d.TxDWord(0x1234); },
         std::string("\0\0\x12\x34", 4)},
        {"TxHexByte 0A", [](CDeviceProbe& d) { return d.TxHexByte(0x0A); }, "0A"},
        {"TxHexByte FF", [](CDeviceProbe& d) { return d.TxHexByte(0xFF); }, "FF"},
        {"TxHexWord", [](CDeviceProbe& d) { return d.TxHexWord(0x1234); }, "1234"},
        {"TxHexWord abcd", [](CDeviceProbe& d) { return d.TxHexWord(0xABCD); }, "ABCD"},
        {"TxHexDWord", [](CDeviceProbe& d) { return d.TxHexDWord(0xAB); }, "000000AB"},
    };
    for (const STxCase& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        // TxInit begins a new frame, so one device can serve every case without bytes from the
        // case before.
        EXPECT_EQ(1, device.TxInit(CDevice::CMD_DATA));
        EXPECT_EQ(1, c.append(device));
        EXPECT_EQ("v" + c.expected, device.Frame());
    }
}

TEST_F(Frame, TxInitSendsTheLowByteOfTheCommandAlone)
{
    // Bytes left from an earlier frame: the result "S" shows that TxInit drops them.
    device.TxHexWord(0x1111);
    EXPECT_EQ(1, device.TxInit(CDevice::CMD_IS_PROG));
    EXPECT_EQ("S", device.Frame());
}

TEST_F(Frame, BufferHoldsOneHundredBytesAndNoMore)
{
    device.TxInit(CDevice::CMD_DATA);
    for (int i = 0; i < 98; ++i)
        ASSERT_EQ(1, device.TxByte('x'));
    EXPECT_EQ(99, device.m_nTxLen);

    // 99 bytes: the hex byte's first character fits, the second does not.
    EXPECT_EQ(0, device.TxHexByte(0x3C));
    EXPECT_EQ(100, device.m_nTxLen);
    EXPECT_EQ('3', device.m_TxBuf[99]);

    EXPECT_EQ(0, device.TxByte('y'));
    EXPECT_EQ(100, device.m_nTxLen);
    // A full buffer shows only in the return value; the device state stays 0.
    EXPECT_EQ(0u, device.GetStatus().GetState());
}

TEST_F(Frame, ExecuteWritesTheWholeFrameOnce)
{
    device.TxInit(CDevice::CMD_SET_TYPE);
    device.TxHexByte(3);
    EXPECT_EQ(1, device.TxExecute());
    ASSERT_EQ(1u, port->m_writes.size());
    EXPECT_EQ("t03", port->m_writes[0]);
    EXPECT_EQ(0u, clock.Total());
    EXPECT_EQ(0u, device.GetStatus().GetState());
}

TEST_F(Frame, ShortWritesAreRepeatedWholeThreeTimesWithPauses)
{
    port->m_nWriteLimit = 5;
    device.TxInit(CDevice::CMD_DATA);
    device.TxHexWord(0x1234);
    device.TxHexByte(0x56);
    ASSERT_EQ(7, device.m_nTxLen);

    EXPECT_EQ(0, device.TxExecute());
    ASSERT_EQ(3u, port->m_writes.size());
    // Each attempt offers the frame again from its first byte, not just the 2 bytes that did not
    // fit.
    for (const std::string& w : port->m_writes)
        EXPECT_EQ("v123456", w);
    // The third attempt is followed by a pause too, though no fourth comes.
    EXPECT_EQ(std::vector<DWORD>({1, 1, 1}), clock.Pauses());
    EXPECT_STREQ("DV_ERR_SEND", device.GetStatus().GetStateText());
}

TEST_F(Frame, RefusedWriteGetsNoSecondAttempt)
{
    port->m_nRefuseWrites = 1;
    device.TxInit(CDevice::CMD_PROGRAMM);
    EXPECT_EQ(0, device.TxExecute());
    // A refused write, unlike a short one, ends the sending at once and without a pause, but
    // leaves the same DV_ERR_SEND.
    EXPECT_EQ(1u, port->m_writes.size());
    EXPECT_EQ(0u, clock.Total());
    EXPECT_EQ(DV_ERR_SEND, static_cast<int>(device.GetStatus().GetState()));
}

TEST_F(Frame, ShortWriteThenFullWriteSucceeds)
{
    port->m_nWriteLimit = 0;
    device.TxInit(CDevice::CMD_GET_ID);
    // The fake takes nothing at first; open it up after the first pause.
    struct COpener : CClock
    {
        CFakePort* pPort;
        void Pause(DWORD) override { pPort->m_nWriteLimit = -1; }
    } opener;
    opener.pPort = port;
    // Takes the place of the fixture's clock, so the pause after the short write calls COpener and
    // lifts the limit.
    CClockScope inner(opener);
    EXPECT_EQ(1, device.TxExecute());
    EXPECT_EQ(2u, port->m_writes.size());
}

TEST_F(Frame, WithoutPortEverySideFailsWithPortState)
{
    CDeviceProbe bare;
    BYTE b = 0x77;
    bare.TxInit(CDevice::CMD_GET_ID);
    EXPECT_EQ(0, bare.TxExecute());
    EXPECT_STREQ("DV_ERR_PORT", bare.GetStatus().GetStateText());
    bare.SetState(DV_OK);
    EXPECT_EQ(0, bare.RxByte(b, 500));
    EXPECT_EQ(DV_ERR_PORT, static_cast<int>(bare.GetStatus().GetState()));
    EXPECT_EQ(0x77, b);
}

TEST_F(Frame, ReceiveDecodings)
{
    // Four replies back to back: 2 raw bytes, 4 hex characters, 8 hex characters, 4 raw bytes. A
    // read that took too many or too few would spoil the next one.
    port->Feed(std::string("\x12\x34", 2) + "12AB" + "00C0FFEE" +
               std::string("\xDE\xAD\xBE\xEF", 4));
    WORD w = 0;
    DWORD d = 0;
    EXPECT_EQ(1, device.RxWord(w, 500));
    EXPECT_EQ(0x1234, w);
    EXPECT_EQ(1, device.RxHexWord(w, 500));
    EXPECT_EQ(0x12AB, w);
    EXPECT_EQ(1, device.RxHexDWord(d, 500));
    EXPECT_EQ(0x00C0FFEEu, d);
    EXPECT_EQ(1, device.RxDWord(d, 500));
    EXPECT_EQ(0xDEADBEEFu, d);
    EXPECT_EQ(0u, clock.Total());
}

TEST_F(Frame, HexRejectsLowerCaseAndNonDigitsEarly)
{
    BYTE b = 0x55;
    port->Feed("3f");
    EXPECT_EQ(0, device.RxHexByte(b, 500));
    // The valid '3' was read first, yet b is untouched: the value is stored only when both digits
    // are good.
    EXPECT_EQ(0x55, b);
    EXPECT_EQ(2u, port->m_nReads);

    port->Feed("G0");
    EXPECT_EQ(0, device.RxHexByte(b, 500));
    EXPECT_EQ(3u, port->m_nReads); // '0' is left unread
    BYTE next = 0;
    EXPECT_EQ(1, device.RxByte(next, 500));
    EXPECT_EQ('0', next);
    EXPECT_EQ(0u, device.GetStatus().GetState());
}

TEST_F(Frame, GetTetradeTable)
{
    // GetTetrade converts its argument in place and leaves it alone on refusal. '/', ':', '@' and
    // 'G' are the direct neighbours of the two accepted ranges.
    const struct
    {
        char c;
        int nResult;
        BYTE value;
    } cases[] = {{'0', 1, 0},   {'9', 1, 9},   {'A', 1, 10},  {'F', 1, 15},  {'a', 0, 'a'},
                 {'f', 0, 'f'}, {'G', 0, 'G'}, {'/', 0, '/'}, {':', 0, ':'}, {'@', 0, '@'}};
    for (const auto& c : cases)
    {
        BYTE b = static_cast<BYTE>(c.c);
        EXPECT_EQ(c.nResult, device.GetTetrade(b)) << c.c;
        EXPECT_EQ(c.value, b) << c.c;
    }
}

TEST_F(Frame, SilentPortIsAskedWaitTimesWithAPauseAfterEach)
{
    BYTE b = 0;
    // The wait is a number of questions: 500 times the queue is asked, found empty and followed by
    // a pause of 1.
    EXPECT_EQ(0, device.RxByte(b, 500));
    EXPECT_EQ(500u, port->m_nQueueStatusCalls);
    EXPECT_EQ(500u, clock.Count(1));
    EXPECT_EQ(500u, clock.Total());
    EXPECT_EQ(0u, port->m_nReads);
    EXPECT_EQ(0u, device.GetStatus().GetState());
}

TEST_F(Frame, WaitOfZeroIsOneLookWithoutPause)
{
    BYTE b = 0;
    EXPECT_EQ(0, device.RxByte(b, 0));
    EXPECT_EQ(1u, port->m_nQueueStatusCalls);
    EXPECT_EQ(0u, clock.Total());

    port->Feed("x");
    EXPECT_EQ(1, device.RxByte(b, 0));
    EXPECT_EQ('x', b);
}

TEST_F(Frame, ByteArrivingOnTheLastQuestionIsRead)
{
    // Bytes appear on the third pause: the fourth question finds them.
    struct CFeeder : CClock
    {
        CFakePort* pPort;
        int nPauses = 0;
        void Pause(DWORD) override
        {
            if (++nPauses == 3)
                pPort->Feed("k");
        }
    } feeder;
    feeder.pPort = port;
    CClockScope inner(feeder);
    BYTE b = 0;
    EXPECT_EQ(1, device.RxByte(b, 4));
    EXPECT_EQ('k', b);
    EXPECT_EQ(4u, port->m_nQueueStatusCalls);

    feeder.nPauses = 0;
    EXPECT_EQ(0, device.RxByte(b, 3)); // the byte comes after the third question
    EXPECT_EQ(1, device.RxByte(b, 1)); // and waits for the next read
}

TEST_F(Frame, QueueAndReadFailuresEndTheReceiveWithoutDeviceState)
{
    BYTE b = 0;
    port->m_bFailQueueStatus = true;
    EXPECT_EQ(0, device.RxByte(b, 500));
    EXPECT_EQ(1u, port->m_nQueueStatusCalls);
    EXPECT_EQ(0u, clock.Total());

    port->m_bFailQueueStatus = false;
    port->m_bFailRead = true;
    // Reports a byte as waiting, so that RxByte gets past the queue and reaches the failing read.
    port->m_nQueueCount = 1;
    EXPECT_EQ(0, device.RxByte(b, 500));
    EXPECT_EQ(0u, device.GetStatus().GetState());
    EXPECT_EQ(1u, port->m_Status.GetState()); // the port's own reason, below
}
} // namespace
