// CFTDI over the fake D2XX library with all fourteen functions.
#include "tests/port/FtdiFixture.h"

#include <functional>

namespace
{
// Checks that CFTDI passes calls on to the D2XX library and turns the returned status into its own
// result: 1 and state 0 for FT_OK, otherwise 0 with the status as the state. A port starts unbound
// and refuses its operations, Init binds the functions, and Open or OpenEx stores the handle that
// later calls pass. The fake library logs what reaches it, and Mark sets the point from which
// NewCalls reports, so a test can compare its own calls alone. The fake outlives a single port, so
// a device left open by one port is still open for the next.
struct SOperation
{
    // Also the start of the port's own refusal, as in "FT_Read is not valid!", so it must match
    // that spelling exactly.
    const char* pszName;
    std::function<int(CFTDI&)> call;
};

// One call of every forwarding operation, with harmless arguments.
std::vector<SOperation> Operations()
{
    // Static because the returned lambdas run after this function has ended and still write
    // through these addresses.
    static DWORD s_dwCount;
    static BYTE s_buffer[4];
    return {
        {"FT_ListDevices",
         [](CFTDI& p) { return p.ListDevices(&s_dwCount, nullptr, 0x80000000u); }},
        {"FT_Open", [](CFTDI& p) { return p.Open(0); }},
        {"FT_OpenEx", [](CFTDI& p) { return p.OpenEx(const_cast<char*>("FAKE0000"), 1); }},
        {"FT_Close", [](CFTDI& p) { return p.Close(); }},
        {"FT_Read", [](CFTDI& p) { return p.Read(s_buffer, 1, &s_dwCount); }},
        {"FT_Write", [](CFTDI& p) { return p.Write(s_buffer, 1, &s_dwCount); }},
        {"FT_ResetDevice", [](CFTDI& p) { return p.ResetDevice(); }},
        {"FT_ResetPort", [](CFTDI& p) { return p.ResetPort(); }},
        {"FT_Purge", [](CFTDI& p) { return p.Purge(3); }},
        {"FT_SetTimeouts", [](CFTDI& p) { return p.SetTimeouts(1000, 1000); }},
        {"FT_GetQueueStatus", [](CFTDI& p) { return p.GetQueueStatus(&s_dwCount); }},
        {"FT_SetUSBParameters", [](CFTDI& p) { return p.SetUSBParameters(4096, 4096); }},
        {"FT_SetBaudRate", [](CFTDI& p) { return p.SetBaudRate(4); }},
        {"FT_SetDataCharacteristics", [](CFTDI& p) { return p.SetDataCharacteristics(8, 0, 2); }},
    };
}
} // namespace

class FtdiPortTest : public FtdiFixture
{
};

TEST_F(FtdiPortTest, ANewPortIsNotInitialisedAndCallsNothing)
{
    CFTDI port;
    EXPECT_EQ(0, port.IsInit());
    EXPECT_EQ(0u, State(port));
    EXPECT_EQ(0u, port.GetStatus()->GetObjectId());
    EXPECT_STREQ("FTDI", port.GetStatus()->GetObjectName());

    // One port serves the whole loop and its state is the same after each refusal, so it is the
    // text that shows which operation reported.
    for (const SOperation& op : Operations())
    {
        SCOPED_TRACE(op.pszName);
        EXPECT_EQ(0, op.call(port));
        EXPECT_EQ(static_cast<unsigned>(FTDI_LIBRARY_ERROR), State(port));
        EXPECT_EQ(std::string(op.pszName) + " is not valid!", Text(port));
    }
    EXPECT_TRUE(m_fake.Calls().empty());
}

TEST_F(FtdiPortTest, InitBindsTheLibraryWithoutCallingItOrTouchingTheState)
{
    CFTDI port;
    // Any value but 0 would do: from state 0, an Init that cleared the state would go unnoticed.
    port.GetStatus()->SetState(5);
    EXPECT_EQ(1, port.Init());
    EXPECT_EQ(1, port.IsInit());
    EXPECT_EQ(5u, State(port));
    EXPECT_TRUE(m_fake.Calls().empty());
}

// Every forwarding operation reaches its function with the arguments mapped as D2XX wants them,
// and a success leaves state 0 whatever the state was before.
TEST_F(FtdiPortTest, OperationsPassTheirArgumentsOnAndSucceedWithFtOk)
{
    static DWORD s_dwCount;
    static BYTE s_buffer[8];
    struct SCase
    {
        std::function<int(CFTDI&)> call;
        // The log entry expected, with the arguments as the library received them:
        // SetDataCharacteristics(8, 1, 1) becomes "(8,2,1)", because stop code 1 turns into 2
        // while parity 1 stays.
        const char* pszLogged;
    };
    const SCase cases[] = {
        {[](CFTDI& p) { return p.ResetDevice(); }, "FT_ResetDevice"},
        {[](CFTDI& p) { return p.ResetPort(); }, "FT_ResetPort"},
        {[](CFTDI& p) { return p.Close(); }, "FT_Close"},
        {[](CFTDI& p) { return p.SetTimeouts(1000, 250); }, "FT_SetTimeouts(1000,250)"},
        {[](CFTDI& p) { return p.SetUSBParameters(65536, 4096); },
         "FT_SetUSBParameters(65536,4096)"},
        {[](CFTDI& p) { return p.Write(s_buffer, 3, &s_dwCount); }, "FT_Write(3)"},
        {[](CFTDI& p) { return p.Read(s_buffer, 8, &s_dwCount); }, "FT_Read(8)"},
        {[](CFTDI& p) { return p.GetQueueStatus(&s_dwCount); }, "FT_GetQueueStatus"},
        {[](CFTDI& p) { return p.ListDevices(&s_dwCount, nullptr, 0x80000000u); },
         "FT_ListDevices(0x80000000)"},
        // Purge: bit 0 receive, bit 1 transmit, the other bits dropped.
        {[](CFTDI& p) { return p.Purge(1); }, "FT_Purge(1)"},
        {[](CFTDI& p) { return p.Purge(2); }, "FT_Purge(2)"},
        {[](CFTDI& p) { return p.Purge(3); }, "FT_Purge(3)"},
        {[](CFTDI& p) { return p.Purge(4); }, "FT_Purge(0)"},
        {[](CFTDI& p) { return p.Purge(0xFFFFFFFFu); }, "FT_Purge(3)"},
        // Data bits unchanged; stop code 1 is D2XX's 2, anything else 0; parity 0..2 kept, else 0.
        {[](CFTDI& p) { return p.SetDataCharacteristics(8, 0, 2); },
         "FT_SetDataCharacteristics(8,0,2)"},
        {[](CFTDI& p) { return p.SetDataCharacteristics(8, 1, 1); },
         "FT_SetDataCharacteristics(8,2,1)"},
        {[](CFTDI& p) { return p.SetDataCharacteristics(7, 2, 5); },
         "FT_SetDataCharacteristics(7,0,0)"},
        {[](CFTDI& p) { return p.SetDataCharacteristics(8, 7, 9); },
         "FT_SetDataCharacteristics(8,0,0)"},
        {[](CFTDI& p) { return p.SetDataCharacteristics(5, -1, -1); },
         "FT_SetDataCharacteristics(5,0,0)"},
        {[](CFTDI& p) { return p.SetDataCharacteristics(255, 1, 0); },
         "FT_SetDataCharacteristics(255,2,0)"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.pszLogged);
        // A port does not close its device when it is destroyed, so without this the next OpenPort
        // would find the device still held from the round before.
        m_fake.Reset();
        CFTDI port;
        OpenPort(port);
        port.GetStatus()->SetState(FT_IO_ERROR);
        EXPECT_EQ(1, c.call(port));
        // OpenPort leaves the mark behind its own calls, so exactly one entry is left to compare.
        EXPECT_EQ(std::vector<std::string>{c.pszLogged}, NewCalls());
        EXPECT_EQ(0u, State(port));
        EXPECT_STREQ("FT_OK", port.GetStatus()->GetStateText());
    }
}

TEST_F(FtdiPortTest, BaudRateIndexSelectsFromTheTable)
{
    // The index is the position in this array: 0 gives 9600, 4 gives 115200, 8 gives 1500000.
    // Callers pass bare indexes, so inserting or reordering a rate would silently change the speed
    // they get.
    const DWORD rates[] = {9600, 19200, 38400, 57600, 115200, 250000, 500000, 750000, 1500000};
    CFTDI port;
    OpenPort(port);
    // The bound is the number of rates. Index 9 is also the first one the next test expects to be
    // refused, so a longer table changes both tests.
    for (int nIndex = 0; nIndex < 9; ++nIndex)
    {
        SCOPED_TRACE(nIndex);
        Mark();
        EXPECT_EQ(1, port.SetBaudRate(nIndex));
        EXPECT_EQ(std::vector<std::string>{"FT_SetBaudRate(" + std::to_string(rates[nIndex]) + ")"},
                  NewCalls());
    }
}

TEST_F(FtdiPortTest, BaudRateIndexOutsideTheTableNeverReachesTheLibrary)
{
    CFTDI port;
    OpenPort(port);
    // Just below the table, just past it, far past it, and the smallest int. The last is written
    // as a subtraction because 2147483648 does not fit an int, and a wider literal would not share
    // one list type with the others.
    for (int nIndex : {-1, 9, 1000, -2147483647 - 1})
    {
        SCOPED_TRACE(nIndex);
        EXPECT_EQ(0, port.SetBaudRate(nIndex));
        // The port sets this D2XX status itself, so a caller reads the same text as if the library
        // had refused the rate.
        EXPECT_STREQ("FT_INVALID_BAUD_RATE", port.GetStatus()->GetStateText());
    }
    EXPECT_TRUE(NewCalls().empty());
}

// A status other than FT_OK fails the call and becomes the state, named as the library names it.
TEST_F(FtdiPortTest, StatusOfTheLibraryBecomesTheStateWithItsName)
{
    // Status 20 is left out because the port uses that state for its own messages, whose text
    // comes from a shared slot. Codes without a name must give an empty string; a null pointer
    // would fail the comparison.
    const struct
    {
        FT_STATUS status;
        const char* pszText;
    } cases[] = {
        {0, "FT_OK"},
        {1, "FT_INVALID_HANDLE"},
        {2, "FT_DEVICE_NOT_FOUND"},
        {3, "FT_DEVICE_NOT_OPENED"},
        {4, "FT_IO_ERROR"},
        {5, "FT_INSUFFICIENT_RESOURCES"},
        {6, "FT_INVALID_PARAMETER"},
        {7, "FT_INVALID_BAUD_RATE"},
        {8, "FT_DEVICE_NOT_OPENED_FOR_ERASE"},
        {9, "FT_DEVICE_NOT_OPENED_FOR_WRITE"},
        {10, "FT_FAILED_TO_WRITE_DEVICE"},
        {11, "FT_EEPROM_READ_FAILED"},
        {12, "FT_EEPROM_WRITE_FAILED"},
        {13, "FT_EEPROM_ERASE_FAILED"},
        {14, "FT_EEPROM_NOT_PRESENT"},
        {15, "FT_EEPROM_NOT_PROGRAMMED"},
        {16, "FT_INVALID_ARGS"},
        {17, "FT_NOT_SUPPORTED"},
        {18, "FT_OTHER_ERROR"},
        {19, "FT_DEVICE_LIST_NOT_READY"},
        {21, ""},
        {0xFFFFFFFFu, ""},
    };
    CFTDI port;
    OpenPort(port);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszText);
        // A queued status of 0 is a plain success, so the first row takes the same path as the
        // failures. One port goes through all the rows, so each status also has to replace the one
        // before it.
        m_fake.FailNext("FT_ResetPort", c.status);
        EXPECT_EQ(c.status == 0 ? 1 : 0, port.ResetPort());
        EXPECT_EQ(c.status, State(port));
        EXPECT_STREQ(c.pszText, port.GetStatus()->GetStateText());
    }
}

TEST_F(FtdiPortTest, OpenWritesTheHandleThatEveryLaterCallPasses)
{
    CFTDI port;
    CStatus* pStatus = port.GetStatus();
    ASSERT_EQ(1, port.Init());
    // No handle yet: the call reaches the library, which refuses it.
    EXPECT_EQ(0, port.ResetDevice());
    EXPECT_STREQ("FT_INVALID_HANDLE", port.GetStatus()->GetStateText());

    EXPECT_EQ(0, port.Open(1)); // the fake has one device
    EXPECT_STREQ("FT_DEVICE_NOT_FOUND", port.GetStatus()->GetStateText());

    // The refused Open above does not spoil the port: it can try again without another Init.
    EXPECT_EQ(1, port.Open(0));
    EXPECT_EQ(1, port.ResetDevice());
    EXPECT_EQ(1, port.Close());
    EXPECT_EQ(0, port.ResetDevice());     // the library forgot the handle on close
    EXPECT_EQ(pStatus, port.GetStatus()); // one status object before, while and after open
}

TEST_F(FtdiPortTest, OpenExHandsItsArgumentsOnAndKeepsTheHandle)
{
    CFTDI port;
    ASSERT_EQ(1, port.Init());
    char szWrong[] = "FAKE9999";
    EXPECT_EQ(0, port.OpenEx(szWrong, 1));
    EXPECT_STREQ("FT_DEVICE_NOT_FOUND", port.GetStatus()->GetStateText());

    char szDescription[] = "Fake KQ programmer";
    EXPECT_EQ(1, port.OpenEx(szDescription, 2));
    // Without a stored handle this would fail with FT_INVALID_HANDLE, so success shows that OpenEx
    // kept the one it was given.
    EXPECT_EQ(1, port.ResetDevice());
    EXPECT_EQ(
        (std::vector<std::string>{"FT_OpenEx(FAKE9999,0x00000001)",
                                  "FT_OpenEx(Fake KQ programmer,0x00000002)", "FT_ResetDevice"}),
        m_fake.Calls());
}

TEST_F(FtdiPortTest, ListDevicesHandsItsArgumentsOn)
{
    CFTDI port;
    ASSERT_EQ(1, port.Init());
    m_fake.SetDeviceCount(3);
    // Starts at 0, so the 3 can only have been written through the pointer during the call.
    DWORD dwCount = 0;
    EXPECT_EQ(1, port.ListDevices(&dwCount, nullptr, 0x80000000u));
    EXPECT_EQ(3u, dwCount);
    EXPECT_EQ(0, port.ListDevices(&dwCount, nullptr, 0x40000000u));
    EXPECT_STREQ("FT_NOT_SUPPORTED", port.GetStatus()->GetStateText());
}

TEST_F(FtdiPortTest, ReadsAndWritesMoveTheBytesAndReportTheCounts)
{
    CFTDI port;
    OpenPort(port);

    // The zero in the middle shows that the length decides how much is sent, not a string end.
    const BYTE frame[] = {'v', 0, 0xFF, '.'};
    DWORD dwWritten = 0;
    EXPECT_EQ(1, port.Write(frame, 4, &dwWritten));
    EXPECT_EQ(4u, dwWritten);
    // The explicit length is needed: built from the literal alone, the string would end after the
    // 'v'.
    EXPECT_EQ(std::string("v\0\xFF.", 4), m_fake.Written());

    m_fake.Feed("AB");
    DWORD dwWaiting = 0;
    EXPECT_EQ(1, port.GetQueueStatus(&dwWaiting));
    EXPECT_EQ(2u, dwWaiting);

    // Fewer bytes than asked, with FT_OK, is a success; the caller looks at the count.
    BYTE buffer[5] = {};
    DWORD dwRead = 99;
    EXPECT_EQ(1, port.Read(buffer, 5, &dwRead));
    EXPECT_EQ(2u, dwRead);
    EXPECT_EQ('A', buffer[0]);
    EXPECT_EQ('B', buffer[1]);
    // The first read took both bytes, so this one finds nothing and still returns 1. A result of 1
    // therefore does not mean that data arrived.
    EXPECT_EQ(1, port.Read(buffer, 5, &dwRead));
    EXPECT_EQ(0u, dwRead);

    m_fake.FailNext("FT_Read", FT_IO_ERROR);
    EXPECT_EQ(0, port.Read(buffer, 1, &dwRead));
    EXPECT_STREQ("FT_IO_ERROR", port.GetStatus()->GetStateText());
}

TEST_F(FtdiPortTest, PurgeOfTheReceiveSideDropsWaitingBytes)
{
    CFTDI port;
    OpenPort(port);
    m_fake.Feed("xyz");
    // Only the transmit bit is set, so the three received bytes must survive; with the two bits
    // swapped the count below would be 0.
    EXPECT_EQ(1, port.Purge(2));
    DWORD dwWaiting = 0;
    EXPECT_EQ(1, port.GetQueueStatus(&dwWaiting));
    EXPECT_EQ(3u, dwWaiting);
    EXPECT_EQ(1, port.Purge(1));
    EXPECT_EQ(1, port.GetQueueStatus(&dwWaiting));
    EXPECT_EQ(0u, dwWaiting);
}

// One message slot for all FTDI ports: the latest message shows in every port in state 20.
TEST_F(FtdiPortTest, LibraryMessagesShareOneSlotAcrossPorts)
{
    CFTDI first, second;
    // The port is unbound and refuses before the null arguments matter.
    EXPECT_EQ(0, first.Write(nullptr, 0, nullptr));
    EXPECT_STREQ("FT_Write is not valid!", first.GetStatus()->GetStateText());
    EXPECT_EQ(0, second.Read(nullptr, 0, nullptr));
    EXPECT_STREQ("FT_Read is not valid!", second.GetStatus()->GetStateText());
    // Nothing was called on the first port in between. Its state only says that a library message
    // applies, and the text is fetched when asked for, so a caller who needs a message must copy
    // it before another port reports one.
    EXPECT_STREQ("FT_Read is not valid!", first.GetStatus()->GetStateText());
    EXPECT_EQ(static_cast<unsigned>(FTDI_LIBRARY_ERROR), State(first));

    // A port in another state keeps its own text.
    ASSERT_EQ(1, second.Init());
    // Init leaves the old state alone; it is this refused call that takes the second port out of
    // the shared message's state.
    EXPECT_EQ(0, second.ResetDevice());
    EXPECT_STREQ("FT_INVALID_HANDLE", second.GetStatus()->GetStateText());
    EXPECT_STREQ("FT_Read is not valid!", first.GetStatus()->GetStateText());
}

TEST_F(FtdiPortTest, DestroyingAPortLeavesTheDeviceOpen)
{
    {
        CFTDI port;
        OpenPort(port);
    }
    // Closing is the caller's duty: a port that merely goes out of scope sends no FT_Close.
    EXPECT_EQ(0u, m_fake.Count("FT_Close"));

    // The library is still loaded and still holds the device open.
    CFTDI next;
    ASSERT_EQ(1, next.Init());
    // The fake has a single device and it is still held, so a forgotten Close locks out the next
    // port, even one with a successful Init.
    EXPECT_EQ(0, next.Open(0));
    EXPECT_STREQ("FT_DEVICE_NOT_OPENED", next.GetStatus()->GetStateText());
}
