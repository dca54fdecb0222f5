// CFTDI over a fake D2XX library that lacks FT_SetUSBParameters.
#include "device/Device.h"
#include "tests/port/FtdiFixture.h"

#include <functional>

// Runs CFTDI against a library in which one function lookup fails, to pin down how far a partial
// binding goes. Init returns 0, yet the library stays loaded and what was found before the gap can
// still be called. The tests look at the state after Init, then at operations on both sides of the
// gap, then at what CDevice::Reset makes of such a port. They depend on the lookup order inside
// Init: moving FT_SetUSBParameters in that order changes which operations are expected to work.
class FtdiNoUsbTest : public FtdiFixture
{
};

TEST_F(FtdiNoUsbTest, InitStopsAtTheMissingFunctionButKeepsTheLibrary)
{
    CFTDI port;
    EXPECT_EQ(0, port.Init());
    EXPECT_EQ(static_cast<unsigned>(FTDI_LIBRARY_ERROR), State(port));
    EXPECT_EQ("Can't Find FT_SetUSBParameters", Text(port));
    // IsInit tells whether the library is held, not whether Init succeeded, so 1 here goes with
    // the 0 returned above.
    EXPECT_EQ(1, port.IsInit());
}

// The functions looked up before the missing one work; the missing one and those after it in
// the lookup order were never bound, and the library is not called for them.
TEST_F(FtdiNoUsbTest, FunctionsFoundBeforeTheGapWorkAndTheOthersAreNotValid)
{
    CFTDI port;
    ASSERT_EQ(0, port.Init());
    ASSERT_EQ(1, port.Open(0));
    Mark();

    static DWORD s_dwCount;
    // Static, so that the lambdas in the table can use it without a capture; the 'p' is the byte
    // expected in Written() at the end.
    static BYTE s_buffer[4] = {'p'};
    // FT_Close has to stay last: the rows before it that reach the library need the handle from
    // Open(0).
    const struct
    {
        const char* pszName;
        std::function<int(CFTDI&)> call;
        const char* pszNotValid; // null: the call reaches the library
    } cases[] = {
        {"FT_Write", [](CFTDI& p) { return p.Write(s_buffer, 1, &s_dwCount); }, nullptr},
        {"FT_Read", [](CFTDI& p) { return p.Read(s_buffer, 1, &s_dwCount); }, nullptr},
        {"FT_ListDevices", [](CFTDI& p) { return p.ListDevices(&s_dwCount, nullptr, 0x80000000u); },
         nullptr},
        {"FT_ResetDevice", [](CFTDI& p) { return p.ResetDevice(); }, nullptr},
        {"FT_ResetPort", [](CFTDI& p) { return p.ResetPort(); }, nullptr},
        {"FT_Purge", [](CFTDI& p) { return p.Purge(3); }, nullptr},
        {"FT_SetTimeouts", [](CFTDI& p) { return p.SetTimeouts(1000, 1000); }, nullptr},
        {"FT_GetQueueStatus", [](CFTDI& p) { return p.GetQueueStatus(&s_dwCount); }, nullptr},
        {"FT_SetUSBParameters", [](CFTDI& p) { return p.SetUSBParameters(65536, 65536); },
         "FT_SetUSBParameters is not valid!"},
        {"FT_SetBaudRate", [](CFTDI& p) { return p.SetBaudRate(4); },
         "FT_SetBaudRate is not valid!"},
        {"FT_SetDataCharacteristics", [](CFTDI& p) { return p.SetDataCharacteristics(8, 0, 2); },
         "FT_SetDataCharacteristics is not valid!"},
        {"FT_Close", [](CFTDI& p) { return p.Close(); }, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        const size_t nBefore = m_fake.Calls().size();
        if (c.pszNotValid)
        {
            EXPECT_EQ(0, c.call(port));
            EXPECT_EQ(static_cast<unsigned>(FTDI_LIBRARY_ERROR), State(port));
            EXPECT_EQ(c.pszNotValid, Text(port));
            EXPECT_EQ(nBefore, m_fake.Calls().size());
        }
        else
        {
            EXPECT_EQ(1, c.call(port));
            EXPECT_EQ("FT_OK", Text(port));
            ASSERT_EQ(nBefore + 1, m_fake.Calls().size());
            // Position 0 means that the log entry starts with the name; arguments may follow, as
            // in "FT_Purge(3)".
            EXPECT_EQ(0u, m_fake.Calls().back().find(c.pszName));
        }
    }
    EXPECT_EQ("p", m_fake.Written());
}

// The device treats a port whose Init failed as a missing library, though IsInit says 1.
TEST_F(FtdiNoUsbTest, DeviceResetReportsTheLibraryAsAbsent)
{
    CEventFosList events;
    CDevice device;
    EXPECT_EQ(0, device.Reset(PORT_FTDI, 0, &events));
    CEventFos event;
    ASSERT_EQ(1, events.PopMessage(event));
    EXPECT_STREQ("Supporting DLL is absent!", event.szMessage);
    EXPECT_EQ(0, events.PopMessage(event));
    EXPECT_STREQ("Can't Find FT_SetUSBParameters", device.GetStatus().GetLowPtr()->GetStateText());
    // FT_Open was bound, but Reset gives up on the failed Init before it tries to open anything.
    EXPECT_TRUE(m_fake.Calls().empty());
}
