// The serial port on pseudo-terminals mapped to COM numbers by a ports.conf of the tests' own.
#include "port/Serial.h"
#include "platform/ComMap.h"
#include "platform/linux/private/ComMapLinux.h"
#include "port/private/SerialPrivate.h"
#include "tests/support/CommFault.h"
#include "tests/support/Pty.h"
#include "tests/support/VirtualClock.h"

#include "tests/support/TempPorts.h"
#include <termios.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using namespace kqplatform;

namespace
{
using CMonotonic = std::chrono::steady_clock;

// The steady clock is real time: it runs on while CVirtualClock swallows the pauses made through
// CClock. The cast cuts down to whole milliseconds, so 499.9 ms counts as 499.
long long MsSince(CMonotonic::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(CMonotonic::now() - start).count();
}

// What a COM number without a device of the test's COM map says.
std::string NotMappedText(int nPort)
{
    // For port 4 the text begins "COM4 is not mapped to a device: add a line COM4 = /dev/..."; it
    // must match the port's status text to the byte, the closing CR LF included.
    const std::string strCom = "COM" + std::to_string(nPort);
    return strCom + " is not mapped to a device: add a line " + strCom +
           " = /dev/... to ports.conf.\r\n";
}
const char* const GEN_FAILURE_TEXT = "A device attached to the system is not functioning.\r\n";
const char* const INVALID_PARAMETER_TEXT = "The parameter is incorrect.\r\n";

// Takes the expected text from FormatMessageA itself, so a comparison holds whatever words the
// platform layer has for the code. A text must fit in 98 characters and its terminator.
std::string SystemText(DWORD dwCode)
{
    char szText[99];
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, dwCode, 0, szText, sizeof(szText), nullptr);
    return szText;
}

// Compares the four flag words, the output speed and the control characters, member by member, so
// padding bytes cannot make equal settings differ. The input speed is not looked at.
bool SameTerminal(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && cfgetospeed(&a) == cfgetospeed(&b) &&
           std::memcmp(a.c_cc, b.c_cc, sizeof(a.c_cc)) == 0;
}

// The port with its handle, settings and time-outs in view.
class CSerialProbe : public CSerial
{
public:
    // Looks at the stored handle, not at the device: after a hang-up the port still counts as open
    // until it drops the handle.
    bool IsOpen() const { return m_pPrivate->m_hPort != INVALID_HANDLE_VALUE; }
    // Needs an open port. If the call fails, the expectation marks the test as failed and the
    // caller gets a zeroed DCB.
    DCB State()
    {
        DCB dcb{};
        EXPECT_TRUE(GetCommState(m_pPrivate->m_hPort, &dcb));
        return dcb;
    }
    COMMTIMEOUTS Timeouts()
    {
        COMMTIMEOUTS timeouts{};
        EXPECT_TRUE(GetCommTimeouts(m_pPrivate->m_hPort, &timeouts));
        return timeouts;
    }
    unsigned int Code() { return GetStatus()->GetState(); }
    std::string Text() { return GetStatus()->GetStateText(); }
    std::string Name() { return GetStatus()->GetObjectName(); }
};

// COM3, COM9, COM10 and COM255 are ptys; nothing else is mapped. Pauses go to a virtual clock.
class SerialTest : public ::testing::Test
{
protected:
    // Builds one map line per pty, such as "COM9 = " and the slave's path. The map must be written
    // before a test opens a port, since the numbers lead to the ptys only through it.
    void SetUp() override
    {
        std::string strConf = "auto = off\n";
        for (int nPort : {3, 9, 10, 255})
        {
            m_ptys[nPort].reset(new CPty);
            ASSERT_TRUE(m_ptys[nPort]->IsOpen());
            strConf += "COM" + std::to_string(nPort) + " = " + m_ptys[nPort]->SlavePath() + "\n";
        }
        ASSERT_TRUE(m_conf.Write(strConf));
        // Even if auto were on, it would find nothing here.
        ComMapSetRoots(m_empty.Path().c_str(), m_empty.Path().c_str());
    }
    // Armed failures and the map's roots are set through free functions, not kept in the fixture,
    // so without this they could reach into the next test.
    void TearDown() override
    {
        CommFailReset();
        ComMapSetRoots(nullptr, nullptr);
    }

    // Valid only for 3, 9, 10 and 255: the other slots hold no pty, and dereferencing one would be
    // undefined.
    CPty& Pty(int nPort) { return *m_ptys[nPort]; }

    // Settings of a serial line that differ from the port's in every member it sets, in cooked
    // mode.
    termios Foreign(int nPort)
    {
        termios tio = Pty(nPort).Settings();
        cfsetspeed(&tio, B9600);
        tio.c_cflag |= CSTOPB | PARODD;
        tio.c_iflag |= IXON | INPCK | ICRNL;
        tio.c_lflag |= ICANON | ECHO;
        // The settings are read back after being set, because a terminal may not keep each bit it
        // is given; later comparisons must start from what it really holds.
        EXPECT_TRUE(Pty(nPort).SetSettings(tio));
        return Pty(nPort).Settings();
    }

    CVirtualClock m_clock;
    // Declared after m_clock, so it is built with a living clock and destroyed before that clock
    // goes away.
    CClockScope m_clockScope{m_clock};
    CTempPortsConf m_conf;
    CTempDir m_empty;
    // Indexed directly by COM number, which is why there are 256 slots for four ptys.
    std::unique_ptr<CPty> m_ptys[256];
};

// Numbers up to 9 give the plain name, and 10 and 255 the form with the device prefix. Bytes read
// from the matching pty prove that the name led to the right device, not merely to some device.
TEST_F(SerialTest, OpenFormsTheNameAndOpensThatDevice)
{
    const struct
    {
        int nPort;
        const char* pszName;
    } cases[] = {{9, "COM9"}, {10, "\\\\.\\COM10"}, {255, "\\\\.\\COM255"}, {3, "COM3"}};
    for (const auto& c : cases)
    {
        CSerialProbe port;
        // OpenEx takes the port number in the pointer argument itself, not the address of a
        // number. All flag bits are set, and the port must open all the same.
        const int nOpened = c.nPort == 3
                                ? port.OpenEx(reinterpret_cast<void*>(intptr_t(3)), 0xffffffffu)
                                : port.Open(c.nPort);
        ASSERT_EQ(nOpened, 1) << c.pszName << ": " << port.Text();
        EXPECT_EQ(port.Name(), c.pszName);
        EXPECT_EQ(port.Code(), 0u);
        DWORD dwWritten = 0;
        const BYTE frame[] = {'t', '0', '3'};
        EXPECT_EQ(port.Write(frame, 3, &dwWritten), 1);
        EXPECT_EQ(dwWritten, 3u);
        EXPECT_EQ(Pty(c.nPort).Receive(3), "t03") << c.pszName;

        m_clock.Reset();
        EXPECT_EQ(port.Close(), 1);
        // Close pauses once for 100 ms. The pause goes to the virtual clock, so the test does not
        // wait for it.
        EXPECT_EQ(m_clock.Pauses(), std::vector<DWORD>{100});
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(port.Name(), c.pszName); // the name outlives the handle
        EXPECT_EQ(port.Close(), 1);        // a second Close does nothing
        // Total counts pauses, not milliseconds: it is still 1 after the second Close, so only the
        // first one paused.
        EXPECT_EQ(m_clock.Total(), 1u);
    }
}

// The port refuses these numbers itself, with its own state text instead of the system's, and
// before it has formed a name. As no handle was opened, neither Open nor Close pauses.
TEST_F(SerialTest, NumbersBelowOneFormNoNameAndOpenNothing)
{
    for (int nPort : {0, -1, INT32_MIN})
    {
        CSerialProbe port;
        EXPECT_EQ(port.Open(nPort), 0);
        EXPECT_EQ(port.Code(), unsigned(SP_INVALID_PARAMETER));
        EXPECT_EQ(port.Text(), "SP_INVALID_PARAMETER");
        EXPECT_EQ(port.Name(), "");
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(port.Close(), 1);
    }
    EXPECT_EQ(m_clock.Total(), 0u);
}

// COM4 is a valid number without a map line, so the failure comes from the system. The name is
// already set by then, unlike with a number below one.
TEST_F(SerialTest, AbsentPortFailsWithTheSystemsText)
{
    CSerialProbe port;
    EXPECT_EQ(port.Open(4), 0);
    EXPECT_EQ(port.Code(), unsigned(SP_SYSTEM_ERROR));
    EXPECT_EQ(port.Text(), NotMappedText(4));
    EXPECT_EQ(port.Name(), "COM4");
    EXPECT_FALSE(port.IsOpen());
    BYTE b;
    DWORD dwRead;
    EXPECT_EQ(port.Read(&b, 1, &dwRead), 0);
    // The later Read replaces the system error with the state for a port that is not open.
    EXPECT_EQ(port.Code(), unsigned(SP_PORT_NO_OPENED));
}

// The line starts out foreign, with stale input, so that each checked setting must come from Open
// and the comparison after Close can tell a real restore from settings that never changed.
TEST_F(SerialTest, OpenSetsTheLineAndCloseWritesTheOldOneBack)
{
    const termios found = Foreign(9);
    ASSERT_TRUE(Pty(9).Send("stale"));
    // A real sleep, as the virtual clock would not give the bytes time to cross the pty before
    // Open.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    CSerialProbe port;
    ASSERT_EQ(port.Open(9), 1) << port.Text();
    const termios tio = Pty(9).Settings();
    EXPECT_EQ(cfgetospeed(&tio), speed_t(B115200));
    // Foreign set CSTOPB and PARODD, so finding them clear shows that Open changed them.
    EXPECT_EQ(tio.c_cflag & (CSTOPB | PARODD | CMSPAR | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_iflag & (INPCK | IXON | IXOFF), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    // A pty holds no size and no parity: those are read back through the port's own calls.
    const DCB dcb = port.State();
    EXPECT_EQ(dcb.BaudRate, 115200u);
    EXPECT_EQ(dcb.ByteSize, 8);
    // Even parity is set while fParity stays 0: after Open the parity kind is chosen but its check
    // is off. SetDataCharacteristics turns the check on.
    EXPECT_EQ(dcb.Parity, EVENPARITY);
    EXPECT_EQ(dcb.fParity, 0u);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_EQ(dcb.fOutxCtsFlow, 0u);
    EXPECT_EQ(dcb.fOutxDsrFlow, 0u);
    EXPECT_EQ(dcb.fOutX, 0u);
    EXPECT_EQ(dcb.fInX, 0u);
    EXPECT_EQ(dcb.fDtrControl, unsigned(DTR_CONTROL_DISABLE));
    EXPECT_EQ(dcb.fRtsControl, unsigned(RTS_CONTROL_DISABLE));
    const COMMTIMEOUTS timeouts = port.Timeouts();
    // Under the Win32 rules, MAXDWORD in both members with a constant between zero and MAXDWORD
    // makes a read return as soon as any byte is there, and otherwise give up after the constant,
    // here 500 ms.
    EXPECT_EQ(timeouts.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, MAXDWORD);
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 500u);
    // Both write members at zero mean that writes have no time-out.
    EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, 0u);

    // What came before the port opened is gone.
    ASSERT_EQ(port.SetTimeouts(20, 0), 1);
    BYTE b = 0;
    // Starts at 9 so that the zero below must have been stored by Read.
    DWORD dwRead = 9;
    EXPECT_EQ(port.Read(&b, 1, &dwRead), 0);
    EXPECT_EQ(port.Code(), unsigned(SP_ANSWER_ERROR));
    EXPECT_EQ(dwRead, 0u);

    EXPECT_EQ(port.Close(), 1);
    EXPECT_TRUE(SameTerminal(found, Pty(9).Settings()));
}

// One of the few tests at real speed: the 500 ms read time-out, and its early end.
TEST_F(SerialTest, ReadWaitsUpToTheTimeOutAndReturnsWhenAByteComes)
{
    CSerialProbe port;
    ASSERT_EQ(port.Open(9), 1);
    BYTE b = 0;
    DWORD dwRead = 9;
    auto start = CMonotonic::now();
    EXPECT_EQ(port.Read(&b, 1, &dwRead), 0);
    long long nMs = MsSince(start);
    EXPECT_EQ(port.Code(), unsigned(SP_ANSWER_ERROR));
    EXPECT_EQ(dwRead, 0u);
    // The lower bound leaves 5 ms for timer rounding. The upper one is wide, so a loaded machine
    // does not fail the test.
    EXPECT_GE(nMs, 495);
    EXPECT_LT(nMs, 3000);
    EXPECT_TRUE(port.IsOpen());

    std::thread sender(
        [this]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            Pty(9).Send(".");
        });
    start = CMonotonic::now();
    const int nRead = port.Read(&b, 1, &dwRead);
    // Taken before the join, so the end of the sender thread is not counted in the read's time.
    nMs = MsSince(start);
    sender.join();
    EXPECT_EQ(nRead, 1);
    EXPECT_EQ(b, '.');
    EXPECT_EQ(dwRead, 1u);
    EXPECT_GE(nMs, 90);
    // The byte is sent after about 100 ms. A read that ended only at its time-out would take about
    // 500 ms and break this bound.
    EXPECT_LT(nMs, 450);
    EXPECT_EQ(port.Close(), 1);
}

TEST_F(SerialTest, HeldPortIsRefusedAndTheTextOfState4IsShared)
{
    CSerialProbe holder, second, third;
    ASSERT_EQ(holder.Open(9), 1);
    const termios before = Pty(9).Settings();

    // The second open must fail without touching the line: the settings stay as the holder made
    // them, and the holder can still write.
    EXPECT_EQ(second.Open(9), 0);
    EXPECT_EQ(second.Code(), unsigned(SP_SYSTEM_ERROR));
    EXPECT_EQ(second.Text(), SystemText(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(SameTerminal(before, Pty(9).Settings()));
    DWORD dwWritten = 0;
    EXPECT_EQ(holder.Write(reinterpret_cast<const BYTE*>("I"), 1, &dwWritten), 1);
    EXPECT_EQ(Pty(9).Receive(1), "I");

    // One failure on any serial port object changes the text every one of them shows.
    EXPECT_EQ(third.Open(5), 0);
    EXPECT_EQ(third.Text(), NotMappedText(5));
    EXPECT_EQ(second.Text(), NotMappedText(5));
    // Only the text is shared. The state code belongs to each object, so the holder still shows 0
    // after two failures elsewhere.
    EXPECT_EQ(second.Code(), unsigned(SP_SYSTEM_ERROR));
    EXPECT_EQ(holder.Code(), 0u);

    EXPECT_EQ(holder.Close(), 1);
    EXPECT_EQ(second.Open(9), 1); // free again
    EXPECT_EQ(second.Close(), 1);
}

// Refuses one call inside Open at a time. Whatever Open had already changed on the line must be
// undone before the handle is closed, so the foreign settings are found again.
TEST_F(SerialTest, RefusedOpenWritesTheSettingsBackAndCloses)
{
    for (ECommCall eCall : {COMM_SET_STATE, COMM_SET_TIMEOUTS})
    {
        const termios found = Foreign(9);
        CSerialProbe port;
        // The failure applies to the next such call only, so the calls that write the settings
        // back, and the second Open below, can succeed.
        CommFailNext(eCall, ERROR_GEN_FAILURE);
        EXPECT_EQ(port.Open(9), 0) << eCall;
        EXPECT_EQ(port.Code(), unsigned(SP_SYSTEM_ERROR));
        EXPECT_EQ(port.Text(), GEN_FAILURE_TEXT);
        EXPECT_FALSE(port.IsOpen());
        EXPECT_TRUE(SameTerminal(found, Pty(9).Settings())) << eCall;
        EXPECT_EQ(port.Open(9), 1) << eCall; // the handle was closed
        EXPECT_EQ(port.Close(), 1);
    }
}

// A refused setter closes at once: nothing written back, no pause, and state 1 from then on.
TEST_F(SerialTest, RefusedSetterClosesWithoutWritingBack)
{
    // Each row makes one setter fail, at writing the state, writing the time-outs or reading the
    // state. The row with 9 data bits arms no failure: the size is passed on, and the system
    // rejects it.
    const struct
    {
        const char* pszWhat;
        ECommCall eCall; // COMM_CALL_COUNT: the system itself refuses
        std::function<int(CSerial&)> setter;
        const char* pszText;
    } cases[] = {
        {"SetBaudRate", COMM_SET_STATE, [](CSerial& p) { return p.SetBaudRate(4); },
         GEN_FAILURE_TEXT},
        {"SetDataCharacteristics", COMM_SET_STATE,
         [](CSerial& p) { return p.SetDataCharacteristics(8, 0, 2); }, GEN_FAILURE_TEXT},
        {"SetTimeouts", COMM_SET_TIMEOUTS, [](CSerial& p) { return p.SetTimeouts(1000, 1000); },
         GEN_FAILURE_TEXT},
        {"9 data bits", COMM_CALL_COUNT,
         [](CSerial& p) { return p.SetDataCharacteristics(9, 0, 0); }, INVALID_PARAMETER_TEXT},
        {"SetBaudRate, settings unreadable", COMM_GET_STATE,
         [](CSerial& p) { return p.SetBaudRate(0); }, GEN_FAILURE_TEXT},
    };
    for (const auto& c : cases)
    {
        // The line must differ from the port's settings before Open. Otherwise a write-back could
        // not be told from none when the settings are compared with those of the open port.
        Foreign(10);
        CSerialProbe port;
        ASSERT_EQ(port.Open(10), 1);
        const termios opened = Pty(10).Settings();
        // Armed after Open, which would otherwise use up the failure itself.
        if (c.eCall != COMM_CALL_COUNT)
            CommFailNext(c.eCall, ERROR_GEN_FAILURE);
        m_clock.Reset();
        EXPECT_EQ(c.setter(port), 0) << c.pszWhat;
        EXPECT_EQ(port.Code(), unsigned(SP_SYSTEM_ERROR)) << c.pszWhat;
        EXPECT_EQ(port.Text(), c.pszText) << c.pszWhat;
        EXPECT_FALSE(port.IsOpen()) << c.pszWhat;
        EXPECT_TRUE(SameTerminal(opened, Pty(10).Settings())) << c.pszWhat;

        BYTE b;
        DWORD dwCount;
        EXPECT_EQ(port.Read(&b, 1, &dwCount), 0);
        EXPECT_EQ(port.Code(), unsigned(SP_PORT_NO_OPENED)) << c.pszWhat;
        EXPECT_EQ(port.Close(), 1);
        // Neither the refused setter nor the Close after it makes the 100 ms pause of a normal
        // Close.
        EXPECT_EQ(m_clock.Total(), 0u) << c.pszWhat;

        CSerialProbe next;
        // A held port refuses a second open, so this success shows that the setter really closed
        // the handle.
        EXPECT_EQ(next.Open(10), 1) << c.pszWhat << next.Text(); // the handle is gone
        EXPECT_EQ(next.Close(), 1);
    }
}

// Indexes 0 to 4 select 9600, 19200, 38400, 57600 and 115200 baud. Any other index tried here is
// refused by the port itself, which keeps both the rate and the handle, unlike a refusal by the
// system.
TEST_F(SerialTest, SetBaudRateTakesTheFirstFiveRatesOnly)
{
    CSerialProbe port;
    EXPECT_EQ(port.SetBaudRate(-1), 0); // not open is tested first
    EXPECT_EQ(port.Code(), unsigned(SP_PORT_NO_OPENED));
    ASSERT_EQ(port.Open(9), 1);

    // The rows depend on their order: index 5 follows index 0, so its refusal must leave 9600
    // rather than the 115200 set by Open.
    const struct
    {
        int nIndex;
        int nResult;
        speed_t speed; // the rate afterwards
    } cases[] = {
        {0, 1, B9600},   {5, 0, B9600},   {1, 1, B19200},  {2, 1, B38400},  {3, 1, B57600},
        {4, 1, B115200}, {6, 0, B115200}, {8, 0, B115200}, {9, 0, B115200}, {-1, 0, B115200},
    };
    for (const auto& c : cases)
    {
        // Clears the code of a refused round, so that a success is not judged by what came before
        // it.
        port.GetStatus()->Clear();
        const termios before = Pty(9).Settings();
        EXPECT_EQ(port.SetBaudRate(c.nIndex), c.nResult) << c.nIndex;
        EXPECT_EQ(port.Code(), c.nResult ? 0u : unsigned(SP_INVALID_PARAMETER)) << c.nIndex;
        termios after = Pty(9).Settings();
        EXPECT_EQ(cfgetospeed(&after), c.speed) << c.nIndex;
        // Puts the old rate into the new settings, so that the comparison covers everything except
        // the rate.
        cfsetspeed(&after, cfgetospeed(&before));
        EXPECT_TRUE(SameTerminal(before, after)) << "only the rate changes: " << c.nIndex;
        EXPECT_TRUE(port.IsOpen());
    }
    const DCB dcb = port.State();
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, EVENPARITY);
    EXPECT_EQ(port.Close(), 1);
}

// Stop value 1 means two stop bits, and the other values tried mean one. Parity 1 is odd and 2 is
// even, and the others mean none. So {8, 7, 9} is accepted as 8 bits, no parity, one stop bit, not
// refused.
TEST_F(SerialTest, SetDataCharacteristicsSetsSizeStopBitsParityAndItsCheck)
{
    CSerialProbe port;
    EXPECT_EQ(port.SetDataCharacteristics(8, 0, 2), 0);
    EXPECT_EQ(port.Code(), unsigned(SP_PORT_NO_OPENED));
    ASSERT_EQ(port.Open(9), 1);

    const struct
    {
        BYTE nBits;
        int nStop;
        int nParity;
        BYTE nStopBits;
        BYTE nParityValue;
    } cases[] = {
        {8, 0, 2, ONESTOPBIT, EVENPARITY}, {7, 1, 1, TWOSTOPBITS, ODDPARITY},
        {8, 1, 1, TWOSTOPBITS, ODDPARITY}, {8, 7, 9, ONESTOPBIT, NOPARITY},
        {8, 0, 5, ONESTOPBIT, NOPARITY},   {6, -1, -2, ONESTOPBIT, NOPARITY},
        {8, 0, 0, ONESTOPBIT, NOPARITY},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(port.SetDataCharacteristics(c.nBits, c.nStop, c.nParity), 1)
            << int(c.nBits) << c.nStop << c.nParity << ": " << port.Text();
        const DCB dcb = port.State();
        EXPECT_EQ(dcb.ByteSize, c.nBits);
        EXPECT_EQ(dcb.StopBits, c.nStopBits);
        EXPECT_EQ(dcb.Parity, c.nParityValue);
        // The check follows the parity: on for odd and even, off for none. The pty shows the same
        // through INPCK below.
        EXPECT_EQ(dcb.fParity, c.nParityValue != NOPARITY ? 1u : 0u);
        EXPECT_EQ(dcb.BaudRate, 115200u);
        EXPECT_EQ(dcb.fOutX, 0u);
        const termios tio = Pty(9).Settings();
        EXPECT_EQ((tio.c_iflag & INPCK) != 0, c.nParityValue != NOPARITY);
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.nStopBits == TWOSTOPBITS);
        EXPECT_EQ((tio.c_cflag & PARODD) != 0, c.nParityValue == ODDPARITY);
    }
    EXPECT_EQ(port.Close(), 1);
}

TEST_F(SerialTest, SetTimeoutsSetsTheReadConstantOnly)
{
    CSerialProbe port;
    EXPECT_EQ(port.SetTimeouts(1000, 1), 0);
    EXPECT_EQ(port.Code(), unsigned(SP_PORT_NO_OPENED));
    ASSERT_EQ(port.Open(9), 1);
    // The second argument is 1 here, yet the write constant stays 0 below, so only the first
    // argument has an effect.
    EXPECT_EQ(port.SetTimeouts(1000, 1), 1);
    const COMMTIMEOUTS timeouts = port.Timeouts();
    EXPECT_EQ(timeouts.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, MAXDWORD);
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 1000u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, 0u);
    EXPECT_EQ(port.Close(), 1);
}

// Bit 0 discards received bytes. Flag 2 alone leaves them, and 0xfffffff4 has its two lowest bits
// clear, so the high bits have no effect on them either.
TEST_F(SerialTest, PurgeDiscardsByItsFlags)
{
    CSerialProbe port;
    EXPECT_EQ(port.Purge(3), 0);
    EXPECT_EQ(port.Code(), unsigned(SP_PORT_NO_OPENED));
    ASSERT_EQ(port.Open(9), 1);
    // Cuts the wait of the rounds that find nothing from 500 ms to 20 ms.
    ASSERT_EQ(port.SetTimeouts(20, 0), 1);
    const struct
    {
        DWORD dwFlags;
        bool bKept;
    } cases[] = {{0, true}, {2, true}, {0xfffffff4u, true}, {1, false}, {3, false}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(Pty(9).Send("ab"));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(port.Purge(c.dwFlags), 1);
        BYTE buffer[2] = {};
        DWORD dwRead = 0;
        // A kept pair is read out in full, so each round starts with an empty receive side.
        EXPECT_EQ(port.Read(buffer, 2, &dwRead), c.bKept ? 1 : 0) << c.dwFlags;
        EXPECT_EQ(dwRead, c.bKept ? 2u : 0u) << c.dwFlags;
    }
    EXPECT_EQ(port.Close(), 1);
}

// Fewer bytes than asked for is a failure with the same state as no byte at all. Only the count
// tells them apart: here 2 of 3, and those two bytes are in the buffer.
TEST_F(SerialTest, ShortReadFailsWithState2AndReportsTheCount)
{
    CSerialProbe port;
    ASSERT_EQ(port.Open(9), 1);
    ASSERT_TRUE(Pty(9).Send("ab"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    BYTE buffer[3] = {};
    DWORD dwRead = 0;
    EXPECT_EQ(port.Read(buffer, 3, &dwRead), 0);
    EXPECT_EQ(port.Code(), unsigned(SP_ANSWER_ERROR));
    EXPECT_EQ(dwRead, 2u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "ab");
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.Close(), 1);
}

TEST_F(SerialTest, ReadAndWriteFailAtOnceOnHangUpAndLeaveThePortOpen)
{
    CSerialProbe port;
    ASSERT_EQ(port.Open(9), 1);
    // A time-out of 10 s against the 3 s bound below: only the hang-up, about 50 ms after the
    // thread starts, can end the read in time.
    ASSERT_EQ(port.SetTimeouts(10000, 0), 1);
    std::thread closer(
        [this]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            Pty(9).CloseMaster();
        });
    BYTE b = 0;
    DWORD dwCount = 9;
    const auto start = CMonotonic::now();
    const int nRead = port.Read(&b, 1, &dwCount);
    const long long nMs = MsSince(start);
    closer.join();
    EXPECT_EQ(nRead, 0);
    EXPECT_LT(nMs, 3000);
    // A lost line gives the system error, not the state of an answer that did not come, so a
    // caller can tell the two apart.
    EXPECT_EQ(port.Code(), unsigned(SP_SYSTEM_ERROR));
    EXPECT_EQ(port.Text(), GEN_FAILURE_TEXT);
    EXPECT_TRUE(port.IsOpen());

    // Cleared so that the code checked next must come from Write.
    port.GetStatus()->Clear();
    EXPECT_EQ(port.Write(&b, 1, &dwCount), 0);
    EXPECT_EQ(port.Code(), unsigned(SP_SYSTEM_ERROR));
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.Close(), 1);
}

TEST_F(SerialTest, RefusedWriteLeavesThePortOpen)
{
    CSerialProbe port;
    const BYTE frame[] = {'p'};
    // Starts at 7 to show that a refused write stores 0 rather than leaving the old count.
    DWORD dwWritten = 7;
    EXPECT_EQ(port.Write(frame, 1, &dwWritten), 0);
    EXPECT_EQ(port.Code(), unsigned(SP_PORT_NO_OPENED));
    ASSERT_EQ(port.Open(9), 1);
    CommFailNext(COMM_WRITE, ERROR_GEN_FAILURE);
    EXPECT_EQ(port.Write(frame, 1, &dwWritten), 0);
    EXPECT_EQ(port.Code(), unsigned(SP_SYSTEM_ERROR));
    EXPECT_EQ(dwWritten, 0u);
    EXPECT_TRUE(port.IsOpen());
    // The injected failure is spent, so the same handle carries the second try without a new Open.
    EXPECT_EQ(port.Write(frame, 1, &dwWritten), 1);
    EXPECT_EQ(Pty(9).Receive(1), "p");
    EXPECT_EQ(port.Close(), 1);
}

// Unlike GetQueueStatus, GetReceived tells the real count, without waiting.
TEST_F(SerialTest, ReceivedCountIsTheRealOne)
{
    CSerialProbe port;
    DWORD dwCount = 99;
    EXPECT_EQ(port.GetReceived(&dwCount), 0);
    EXPECT_EQ(port.Code(), unsigned(SP_PORT_NO_OPENED));
    ASSERT_EQ(port.Open(9), 1);
    EXPECT_EQ(port.GetReceived(&dwCount), 1);
    EXPECT_EQ(dwCount, 0u);
    ASSERT_TRUE(Pty(9).Send(".01"));
    // Polls in real time for at most 200 rounds of 5 ms, about one second, because the three bytes
    // may arrive at different moments.
    for (int nWait = 0; nWait < 200 && dwCount < 3; ++nWait)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(port.GetReceived(&dwCount), 1);
    }
    EXPECT_EQ(dwCount, 3u);
    EXPECT_EQ(port.Purge(PORT_PURGE_RX), 1);
    EXPECT_EQ(port.GetReceived(&dwCount), 1);
    EXPECT_EQ(dwCount, 0u);
    EXPECT_EQ(port.GetReceived(nullptr), 0);
    EXPECT_EQ(port.Code(), unsigned(SP_INVALID_PARAMETER));
    EXPECT_EQ(port.Close(), 1);
}

// Two characters at the line's rate, in us; the reply window five characters and the margin for
// the programmer's reaction; a pseudo-terminal holds nothing back.
TEST_F(SerialTest, QuietTimeAndReplyWindowAreCharactersAtTheRate)
{
    CSerialProbe port;
    ASSERT_EQ(port.Open(9), 1);
    // With parity a character has 11 bits: start, eight data, parity and stop. At 9600 baud that
    // is 1145.8 us, so two take 2291.7 and five 5729.2, rounded up to 2292 and 5730. The 5000 us
    // margin does not change with the rate.
    const struct
    {
        int nRate;     // SetBaudRate's index
        int nStopBits; // 1: two
        DWORD dwQuietUs;
        DWORD dwWindowUs;
    } cases[] = {
        {-1, 0, 191, 478 + 5000},  // as opened: 115200 8E1, 95.5 us a character
        {0, 0, 2292, 5730 + 5000}, // 9600
        {0, 1, 2500, 6250 + 5000}, // 9600 with two stop bits: 12 bits
        {1, 0, 1146, 2865 + 5000}, // 19200
        {4, 0, 191, 478 + 5000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.nRate);
        // The first row has -1 and skips both setters, so it measures the line as Open left it.
        if (c.nRate >= 0)
        {
            ASSERT_EQ(port.SetBaudRate(c.nRate), 1);
            // Set in each of these rows, because changing the rate keeps the stop bits: the 19200
            // row would otherwise inherit two from the row before.
            ASSERT_EQ(port.SetDataCharacteristics(8, c.nStopBits, 2), 1);
        }
        EXPECT_EQ(port.GetQuietTimeUs(), c.dwQuietUs);
        EXPECT_EQ(port.GetReplyWindowUs(), c.dwWindowUs);
    }
    EXPECT_EQ(port.Close(), 1);
}

TEST_F(SerialTest, OperationsWithFixedResults)
{
    CSerialProbe port;
    CStatus* pStatus = port.GetStatus();
    EXPECT_EQ(pStatus->GetObjectId(), 1u);
    DWORD dwCount = 0;
    // The count is a fixed 1, open or not and with nothing received, so it cannot tell whether a
    // byte is waiting; GetReceived can.
    EXPECT_EQ(port.GetQueueStatus(&dwCount), 1); // not open
    EXPECT_EQ(dwCount, 1u);
    EXPECT_EQ(port.Init(), 1);
    EXPECT_EQ(port.IsInit(), 1);
    EXPECT_EQ(port.ResetDevice(), 1);
    EXPECT_EQ(port.ResetPort(), 1);
    EXPECT_EQ(port.SetUSBParameters(65536, 65536), 1);
    EXPECT_EQ(pStatus->GetState(), 0u);

    ASSERT_EQ(port.Open(9), 1);
    // Callers may hold the status pointer: Open, reopening and Close all leave the same object in
    // place.
    EXPECT_EQ(port.GetStatus(), pStatus);
    dwCount = 0;
    EXPECT_EQ(port.GetQueueStatus(&dwCount), 1); // open, nothing received
    EXPECT_EQ(dwCount, 1u);
    EXPECT_EQ(port.GetQueueStatus(nullptr), 0);
    EXPECT_EQ(pStatus->GetState(), unsigned(SP_INVALID_PARAMETER));
    pStatus->Clear();
    int nA = 0, nB = 0;
    EXPECT_EQ(port.ListDevices(&nA, &nB, 0), 0);
    EXPECT_EQ(pStatus->GetState(), unsigned(SP_INVALID_PARAMETER));
    EXPECT_TRUE(port.IsOpen());

    // Opening an open port closes it first rather than lose its handle.
    m_clock.Reset();
    EXPECT_EQ(port.Open(10), 1);
    // Exactly one 100 ms pause shows that the open port went through a normal Close first. COM9
    // can then be opened by another object, so its handle was not lost.
    EXPECT_EQ(m_clock.Count(100), 1u);
    EXPECT_EQ(port.Name(), "\\\\.\\COM10");
    CSerialProbe other;
    EXPECT_EQ(other.Open(9), 1);
    EXPECT_EQ(other.Close(), 1);
    EXPECT_EQ(port.Close(), 1);
    EXPECT_EQ(port.GetStatus(), pStatus);
}
} // namespace
