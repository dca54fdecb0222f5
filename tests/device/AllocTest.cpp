// Allocation behaviour: frames and exchanges allocate nothing; failed allocations are reported.
#include "device/DeviceLib.h"
#include "tests/support/AllocCounter.h"
#include "tests/support/DeviceProbe.h"
#include "tests/support/VirtualClock.h"

#include <gtest/gtest.h>

#include <string>

using namespace kqplatform;

namespace
{
// A port that answers every frame with a fixed reply and allocates nothing itself.
class CEchoPort : public CPort
{
public:
    // What each frame is answered with. It has to be at least as long as what a command reads,
    // because Read does not check for the end.
    const char* m_pszReply = ".";
    size_t m_nPos = 0;
    DWORD m_dwWritten = 0;

    int Init() override { return 1; }
    int IsInit() override { return 1; }
    int ListDevices(void*, void*, DWORD) override { return 0; }
    int Open(int) override { return 1; }
    int OpenEx(void*, DWORD) override { return 1; }
    int Close() override { return 1; }
    int Read(BYTE* p, DWORD n, DWORD* pRead) override
    {
        // Continues at m_nPos, so a reply may be fetched in one call or byte by byte.
        for (DWORD i = 0; i < n; ++i)
            p[i] = static_cast<BYTE>(m_pszReply[m_nPos++]);
        *pRead = n;
        return 1;
    }
    int Write(const BYTE*, DWORD n, DWORD* pWritten) override
    {
        // Rewinds the reply, so the next frame is answered from its first character again.
        m_nPos = 0;
        m_dwWritten += n;
        *pWritten = n;
        return 1;
    }
    int ResetDevice() override { return 1; }
    int ResetPort() override { return 1; }
    int Purge(DWORD) override { return 1; }
    int SetTimeouts(DWORD, DWORD) override { return 1; }
    // Reports 1 while a character is left and 0 at the terminator, so a fully read reply shows
    // nothing waiting behind it.
    int GetQueueStatus(DWORD* p) override
    {
        *p = m_pszReply[m_nPos] ? 1 : 0;
        return 1;
    }
    int SetUSBParameters(DWORD, DWORD) override { return 1; }
    int SetBaudRate(int) override { return 1; }
    int SetDataCharacteristics(BYTE, int, int) override { return 1; }
    CStatus* GetStatus() override { return &m_Status; }
    CStatus m_Status{5, "Echo", 0, nullptr};
};

TEST(Alloc, CounterSeesAllocations)
{
    CAllocCount count;
    // Through a volatile pointer, so that the compiler cannot drop the pair.
    int* volatile p = new int(3);
    delete p;
    // The new counts as one; the delete adds nothing.
    EXPECT_EQ(1, count.Count());
}

// Pauses without waiting and without keeping a record, which would allocate.
class CNullClock : public CClock
{
public:
    void Pause(DWORD) override {}
};

TEST(Alloc, BuildingAndSendingAFrameAllocatesNothing)
{
    CNullClock clock;
    CClockScope scope(clock);
    CDeviceProbe device;
    CEchoPort* port = new CEchoPort;
    device.Attach(port);

    CAllocCount count;
    device.TxInit(CDevice::CMD_DATA);
    device.TxHexWord(0xC4D2);
    device.TxHexWord(0x0503);
    device.TxHexWord(0x07DB);
    EXPECT_EQ(1, device.TxExecute());
    EXPECT_EQ(1, device.SetDataKQ_R(1, 2, 3));
    EXPECT_EQ(1, device.SetType_R(4));
    port->m_pszReply = ".E0";
    unsigned char status = 0;
    EXPECT_EQ(1, device.IsProg_R(status));
    const long nAllocations = count.Count();

    EXPECT_EQ(0, nAllocations);
    EXPECT_EQ(224, status);
    EXPECT_EQ(13u + 13u + 3u + 1u, port->m_dwWritten);
}

TEST(Alloc, PortThatCannotBeCreatedIsReportedWithTheCyrillicText)
{
    CEventFosList events;
    CDevice device;
    AllocFailNextNothrow(1); // the port object; the event record after it succeeds
    EXPECT_EQ(0, device.Reset(PORT_SERIAL, 1, &events));
    EXPECT_STREQ("DV_ERR_PORT", device.GetStatus().GetStateText());
    // With no port object, there is no lower status to link.
    EXPECT_EQ(nullptr, device.GetStatus().GetLowPtr());
    CEventFos e;
    ASSERT_EQ(1, events.PopMessage(e));
    EXPECT_EQ(std::string("\xCC\xE5\xEC\xEEry allocation error!"), e.szMessage);
    EXPECT_EQ(0, events.PopMessage(e));

    // Without an event list the failure still shows in the state.
    AllocFailNextNothrow(1);
    EXPECT_EQ(0, device.Reset(PORT_FTDI, 0, nullptr));
    EXPECT_STREQ("DV_ERR_PORT", device.GetStatus().GetStateText());
}

TEST(Alloc, EventWithoutMemoryIsRefusedAndTheQueueUnchanged)
{
    CEventFosList list;
    list.AddMessage("first", "s");
    // Armed after the first message is stored, so that only the second one fails.
    AllocFailNextNothrow(1);
    EXPECT_EQ(0, list.AddMessage("lost", "s"));
    CEventFos e;
    ASSERT_EQ(1, list.PopMessage(e));
    EXPECT_STREQ("first", e.szMessage);
    // The refused message left no entry behind the first.
    EXPECT_EQ(0, list.PopMessage(e));
}
} // namespace
