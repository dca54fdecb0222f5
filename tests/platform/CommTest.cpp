// The Linux stand-ins of the Win32 serial calls, on pseudo-terminals.
#include "platform/WinComm.h"
#include "platform/linux/private/Errno.h"
#include "platform/linux/private/Holders.h"
#include "tests/support/CommFault.h"
#include "tests/support/Pty.h"
#include "tests/support/TempPorts.h"

#include <termios.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <grp.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kqplatform;

namespace
{
using CMonotonic = std::chrono::steady_clock;

// The count comes from the steady clock, so a change of the wall clock cannot disturb it.
// duration_cast cuts to whole milliseconds (79.9 gives 79), which is one reason why the lower
// bounds in the tests sit a little under the time-out they check: 75 for 80, 145 for 150.
long long MsSince(CMonotonic::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(CMonotonic::now() - start).count();
}

// Compares member by member, since a memcmp of the whole structure would also count padding and
// members that are of no interest here. The speeds go through cfgetispeed and cfgetospeed because
// where they are stored is the C library's affair; c_cc is a plain byte array and can be compared
// whole.
bool SameTerminal(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b) && std::memcmp(a.c_cc, b.c_cc, sizeof(a.c_cc)) == 0;
}

// MAXDWORD as both interval and multiplier asks for the Win32 mode in which a read hands over at
// once what has arrived and otherwise waits up to dwConstant ms for a first byte. If none comes,
// the read succeeds with a count of 0.
COMMTIMEOUTS FirstByteTimeouts(DWORD dwConstant)
{
    return COMMTIMEOUTS{MAXDWORD, MAXDWORD, dwConstant, 0, 0};
}

// A pty with its slave opened through CreateFileA.
class CommTest : public ::testing::Test
{
protected:
    // A failed ASSERT here makes GoogleTest leave out the test body but still run TearDown, which
    // is why m_hComm has to start as INVALID_HANDLE_VALUE.
    void SetUp() override
    {
        ASSERT_TRUE(m_pty.IsOpen());
        m_hComm = CreateFileA(m_pty.SlavePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(m_hComm, INVALID_HANDLE_VALUE) << GetLastError();
    }
    // Takes back planted failures first: a test that ended early may have left one, and it would
    // hit a call of the next test. The handle is checked because a test may end with a refused
    // open in m_hComm, as the one for planted failures does.
    void TearDown() override
    {
        CommFailReset();
        if (m_hComm != INVALID_HANDLE_VALUE)
        {
            EXPECT_TRUE(CloseHandle(m_hComm));
        }
    }

    // Takes the structure by value so that callers can pass a braced list or a temporary, while
    // SetCommTimeouts is given the address of a variable. A failed ASSERT leaves this helper only;
    // the test that called it goes on.
    void SetTimeouts(COMMTIMEOUTS timeouts) { ASSERT_TRUE(SetCommTimeouts(m_hComm, &timeouts)); }

    // Uses EXPECT because ASSERT returns without a value and so does not compile in a function
    // that returns a DCB. After a failure the test goes on with whatever the structure holds,
    // zeros at the start.
    DCB State()
    {
        DCB dcb{};
        EXPECT_TRUE(GetCommState(m_hComm, &dcb));
        return dcb;
    }

    CPty m_pty;
    HANDLE m_hComm = INVALID_HANDLE_VALUE;
};

// Several errno values share one code. EWOULDBLOCK, which flock gives for a lock already held, and
// EBUSY, which a terminal taken exclusively gives, become ERROR_ACCESS_DENIED just as a missing
// right does; the message text alone tells these cases apart.
TEST(CommMessages, ErrnoValuesBecomeWin32Codes)
{
    const struct
    {
        int nErrno;
        DWORD dwCode;
    } cases[] = {
        {ENOENT, ERROR_FILE_NOT_FOUND},       {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},         {EBUSY, ERROR_ACCESS_DENIED},
        {EWOULDBLOCK, ERROR_ACCESS_DENIED},   {EIO, ERROR_GEN_FAILURE},
        {ENODEV, ERROR_DEVICE_NOT_CONNECTED}, {ENXIO, ERROR_DEVICE_NOT_CONNECTED},
        {EINVAL, ERROR_INVALID_PARAMETER},    {ENOTTY, ERROR_NOT_SUPPORTED},
        {ENOTDIR, ERROR_PATH_NOT_FOUND},      {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
        {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},    {EPIPE, ERROR_GEN_FAILURE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Win32ErrorFromErrno(c.nErrno), c.dwCode) << std::strerror(c.nErrno);
}

// Whatever errno a call meets, the port has a short text for its code.
TEST(CommMessages, EveryProducedCodeHasAShortTextEndingInCrLf)
{
    // The loop ends at 133, the highest errno number on the common Linux architectures. It also
    // passes 0 and numbers without a meaning, such as 41, so the mapping needs a fallback code,
    // and that code needs a text as well.
    for (int nErrno = 0; nErrno < 134; ++nErrno)
    {
        const DWORD dwCode = Win32ErrorFromErrno(nErrno);
        char szText[200];
        const DWORD dwLength = FormatMessageA(
            FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, dwCode,
            MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), szText, sizeof(szText), nullptr);
        // Has to be an ASSERT: with a length below 2, szText + dwLength - 2 further down would
        // point before the buffer.
        ASSERT_GT(dwLength, 2u) << "code " << dwCode;
        EXPECT_EQ(dwLength, std::strlen(szText));
        EXPECT_LE(dwLength, 98u) << szText; // the serial port hands over 99 characters
        EXPECT_EQ(std::string(szText + dwLength - 2), "\r\n") << szText;
    }
}

// The hint names the group that owns the node CreateFileA was refused, dialout only when that is
// the group: refusals planted after the path is known, on files given each group (as root).
TEST(CommMessages, AccessDeniedNamesTheGroupThatOwnsTheDevice)
{
    CTempDir dir;
    // Null on a machine without this group. The row then gets -2, which the loop leaves out,
    // unlike -1, which runs without making a node.
    const group* pDialout = getgrnam("dialout");
    const struct
    {
        const char* pszWhat;
        long nGid;            // -1: no such node
        std::string strGroup; // empty: no group named
    } cases[] = {
        {"root", 0, "(root)"},
        {"dialout", pDialout ? static_cast<long>(pDialout->gr_gid) : -2, "(dialout)"},
        {"a group without a name", 54321, "(54321)"},
        {"no node", -1, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszWhat);
        if (c.nGid == -2)
            continue; // no dialout group on this machine
        // Adding 10 gives each row a file name of its own without a minus sign: group 0 uses "10",
        // 54321 uses "54331", and the row without a node looks for "9", which is never created.
        const std::string strPath = dir.Path() + "/" + std::to_string(c.nGid + 10);
        if (c.nGid >= 0)
        {
            ASSERT_TRUE(WriteTree(dir, std::to_string(c.nGid + 10), ""));
            // A uid of -1 leaves the owner as it is. An ordinary user may give a file only to a
            // group he belongs to, so without root some rows end here, before a failure is planted
            // that nothing would use up.
            if (chown(strPath.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(c.nGid)) != 0)
                continue; // not ours to give away
        }
        // The refusal has to be planted: the test made the file and may open it, and root passes
        // permission checks anyway. Without the plant the open would end in ERROR_NOT_SUPPORTED, a
        // plain file being no terminal.
        CommFailNext(COMM_CREATE_FILE, ERROR_ACCESS_DENIED);
        EXPECT_EQ(CreateFileA(strPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr),
                  INVALID_HANDLE_VALUE);
        ASSERT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        char szText[99];
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, szText,
                       sizeof(szText), nullptr);
        const std::string strText = szText;
        EXPECT_NE(strText.find("in use"), std::string::npos) << strText;
        // Compares two bools, so it checks both directions: the word must appear in the dialout
        // row and must be missing in the others, where it would send the user to the wrong group.
        EXPECT_EQ(strText.find("dialout") != std::string::npos, c.strGroup == "(dialout)")
            << strText;
        // Without a node there is no owner to name, and the text may hold no parenthesis at all. A
        // group number without an entry in the group database is shown as the number, "(54321)".
        if (c.strGroup.empty())
            EXPECT_EQ(strText.find('('), std::string::npos) << strText;
        else if (c.strGroup == "(root)") // nobody is to join root
            EXPECT_NE(strText.find("its group is root, which no user is to join.\r\n"),
                      std::string::npos)
                << strText;
        else
            EXPECT_NE(strText.find("owns it " + c.strGroup + ".\r\n"), std::string::npos)
                << strText;
    }
    // This test has no fixture whose TearDown would take back a planted failure.
    CommFailReset();
}

// The full text has 44 characters with its CR LF. A size of 1 leaves room for the terminating zero
// alone and gives length 0; 44 gives 43 characters and loses the LF; 45 is the first size that
// holds everything, and 46 must give the same. The returned length never counts the zero.
TEST(CommMessages, TextIsCutToTheBufferAndUnknownCodesGiveNone)
{
    const std::string strFull = "The system cannot find the file specified.\r\n";
    for (DWORD nSize : {1u, 2u, 10u, 44u, 45u, 46u})
    {
        char szText[64];
        // Filled with 'x' so that the byte just behind the stated size shows an overrun. The
        // largest size, 46, leaves that byte well inside the 64.
        std::memset(szText, 'x', sizeof(szText));
        const DWORD dwLength = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
                                              ERROR_FILE_NOT_FOUND, 0, szText, nSize, nullptr);
        const std::string strExpected = strFull.substr(0, nSize - 1);
        EXPECT_EQ(dwLength, strExpected.size()) << nSize;
        EXPECT_EQ(std::string(szText), strExpected) << nSize;
        EXPECT_EQ(szText[nSize], 'x') << "wrote past " << nSize;
    }

    // An unknown code must empty the buffer as well as return 0, or a caller that ignores the
    // length would show the text of an earlier error. The last call shows that a known code gives
    // nothing either without FORMAT_MESSAGE_FROM_SYSTEM.
    char szText[32] = "stale";
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 99999, 0, szText, sizeof(szText),
                             nullptr),
              0u);
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
    EXPECT_STREQ(szText, "");
    EXPECT_EQ(FormatMessageA(0, nullptr, ERROR_FILE_NOT_FOUND, 0, szText, sizeof(szText), nullptr),
              0u);
}

TEST(CommOpen, NamesThatAreNoDeviceFail)
{
    CTempDir dir;
    ASSERT_TRUE(WriteTree(dir, "plain", "not a terminal"));
    // Two outcomes are told apart: what exists but is no terminal gives ERROR_NOT_SUPPORTED, even
    // a character device such as /dev/null, while a name that leads nowhere gives
    // ERROR_FILE_NOT_FOUND. COM256 is one past the highest number the map knows.
    const struct
    {
        std::string strName;
        DWORD dwError;
    } cases[] = {
        {dir.Path() + "/absent", ERROR_FILE_NOT_FOUND},
        {dir.Path() + "/plain", ERROR_NOT_SUPPORTED},
        {"/dev/null", ERROR_NOT_SUPPORTED},
        {"ttyS0", ERROR_FILE_NOT_FOUND}, // relative names are not opened
        {"COM256", ERROR_FILE_NOT_FOUND},
        {"", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases)
    {
        // Cleared for each row, since neighbouring rows expect the same code and one left over
        // from the row before would pass for a new one.
        SetLastError(0);
        EXPECT_EQ(CreateFileA(c.strName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr),
                  INVALID_HANDLE_VALUE)
            << c.strName;
        EXPECT_EQ(GetLastError(), c.dwError) << c.strName;
    }
}

// Declared ahead for the next test; the definition stands in the second unnamed namespace below.
// Both blocks are the same namespace within one source file, so this names that very function.
std::string SystemTextOf(DWORD dwError);

// A COM number the map leaves without a device says so, and how to map it, while that failure is
// the last error; the code stays Windows' ERROR_FILE_NOT_FOUND.
TEST(CommOpen, AnUnmappedComNumberSaysHowToMapIt)
{
    CTempPortsConf conf;
    // With the automatic series off and no line of its own, COM7 has no device whatever ports this
    // machine has.
    ASSERT_TRUE(conf.Write("auto = off\n"));
    EXPECT_EQ(
        CreateFileA("COM7", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
        INVALID_HANDLE_VALUE);
    ASSERT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SystemTextOf(ERROR_FILE_NOT_FOUND),
              "COM7 is not mapped to a device: add a line COM7 = /dev/... to ports.conf.\r\n");
    // ENOENT gives the same code, ERROR_FILE_NOT_FOUND, so the code cannot decide whether the hint
    // applies. It belongs to the one failed open and has to go when another failure follows.
    FailWithErrno(ENOENT); // a later failure of another kind
    EXPECT_EQ(SystemTextOf(ERROR_FILE_NOT_FOUND), "The system cannot find the file specified.\r\n");
}

TEST_F(CommTest, HeldPortIsRefusedAndKeepsItsSettings)
{
    // Puts a rate of the test's own on the line first, so that a refused open which still touched
    // the settings would show up in the comparison with this snapshot.
    DCB dcb = State();
    dcb.BaudRate = 57600;
    ASSERT_TRUE(SetCommState(m_hComm, &dcb));
    const termios before = m_pty.Settings();

    // flock holds even for root, whom TIOCEXCL lets through.
    EXPECT_EQ(CreateFileA(m_pty.SlavePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(SameTerminal(before, m_pty.Settings()));

    // Released by CloseHandle.
    ASSERT_TRUE(CloseHandle(m_hComm));
    // Kept in the fixture's member, so that TearDown closes the new handle and not the one closed
    // above.
    m_hComm = CreateFileA(m_pty.SlavePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(m_hComm, INVALID_HANDLE_VALUE);
}

// One row of line settings. nParity is the parity sent and bCheck whether received parity is
// checked (fParity, INPCK), which are independent: the first row sends even parity without a
// check. bXonXoff and bCts each stand for both directions, as Linux has a single CRTSCTS flag for
// CTS and RTS together.
struct SLine
{
    DWORD dwRate;
    BYTE nSize;
    BYTE nParity;
    bool bCheck;
    BYTE nStop;
    bool bXonXoff;
    bool bCts;
};

TEST_F(CommTest, LineSettingsReachTheTerminalAndReadBack)
{
    const SLine cases[] = {
        {115200, 8, EVENPARITY, false, ONESTOPBIT, false, false},
        {9600, 7, ODDPARITY, true, TWOSTOPBITS, false, false},
        {1500000, 8, NOPARITY, false, ONESTOPBIT, false, true},
        {500000, 8, SPACEPARITY, true, ONESTOPBIT, true, false},
        {57600, 5, MARKPARITY, false, ONE5STOPBITS, false, false},
        {19200, 6, NOPARITY, false, TWOSTOPBITS, false, false},
    };
    for (const SLine& c : cases)
    {
        // Built from zeros and not from State(), so that nothing of the previous row carries over.
        // The XON and XOFF characters are set in every row because they must differ once flow
        // control is on.
        DCB dcb{};
        dcb.DCBlength = sizeof(DCB);
        dcb.fBinary = 1;
        dcb.BaudRate = c.dwRate;
        dcb.ByteSize = c.nSize;
        dcb.Parity = c.nParity;
        dcb.fParity = c.bCheck;
        dcb.StopBits = c.nStop;
        dcb.fOutX = dcb.fInX = c.bXonXoff;
        dcb.XonChar = 0x11;
        dcb.XoffChar = 0x13;
        dcb.fOutxCtsFlow = c.bCts;
        dcb.fRtsControl = c.bCts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_DISABLE;
        ASSERT_TRUE(SetCommState(m_hComm, &dcb)) << c.dwRate << " " << GetLastError();

        // A pty keeps no size and no parity enable (its driver forces CS8): the rest shows.
        const termios tio = m_pty.Settings();
        // Linux builds mark and space parity from two flags: CMSPAR makes the parity bit constant
        // and PARODD picks its value. Mark is both flags, space is CMSPAR alone, odd is PARODD
        // alone.
        const bool bOdd = c.nParity == ODDPARITY || c.nParity == MARKPARITY;
        const bool bStick = c.nParity == MARKPARITY || c.nParity == SPACEPARITY;
        // The B constants are codes that need not equal the baud number, hence the translation.
        // The default stands for 19200, so a row with a new rate needs a case here or it is
        // compared with the wrong constant.
        EXPECT_EQ(cfgetospeed(&tio),
                  [&]
                  {
                      switch (c.dwRate)
                      {
                      case 115200:
                          return speed_t(B115200);
                      case 9600:
                          return speed_t(B9600);
                      case 1500000:
                          return speed_t(B1500000);
                      case 500000:
                          return speed_t(B500000);
                      case 57600:
                          return speed_t(B57600);
                      default:
                          return speed_t(B19200);
                      }
                  }())
            << c.dwRate;
        EXPECT_EQ((tio.c_cflag & PARODD) != 0, bOdd) << c.dwRate;
        EXPECT_EQ((tio.c_cflag & CMSPAR) != 0, bStick) << c.dwRate;
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.nStop != ONESTOPBIT) << c.dwRate;
        EXPECT_EQ((tio.c_cflag & CRTSCTS) != 0, c.bCts) << c.dwRate;
        EXPECT_EQ((tio.c_iflag & INPCK) != 0, c.bCheck) << c.dwRate;
        EXPECT_EQ((tio.c_iflag & IXON) != 0, c.bXonXoff) << c.dwRate;
        EXPECT_EQ((tio.c_iflag & IXOFF) != 0, c.bXonXoff) << c.dwRate;
        EXPECT_TRUE(tio.c_cflag & CLOCAL);
        EXPECT_TRUE(tio.c_cflag & CREAD);
        // Raw: no line editing, echo, signals, or translation either way.
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(tio.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | BRKINT), 0u);
        EXPECT_EQ(tio.c_oflag & OPOST, 0u);

        // The way back cannot rest on the terminal alone: the pty is forced to CS8, yet the second
        // row must read back 7 bits and odd parity. GetCommState has to answer such fields from
        // what was last set.
        const DCB back = State();
        EXPECT_EQ(back.BaudRate, c.dwRate);
        EXPECT_EQ(back.ByteSize, c.nSize);
        EXPECT_EQ(back.Parity, c.nParity);
        EXPECT_EQ(back.fParity, c.bCheck);
        EXPECT_EQ(back.StopBits, c.nStop);
        EXPECT_EQ(back.fOutX, c.bXonXoff);
        EXPECT_EQ(back.fOutxCtsFlow, c.bCts);
    }
}

TEST_F(CommTest, SettingsLinuxCannotKeepAreRefusedAndChangeNothing)
{
    const DCB good = State();
    const termios before = m_pty.Settings();
    // 250000 and 750000 baud have no B constant in termios. The stop bit rows follow from CSTOPB
    // being one flag: it means 1.5 stop bits with 5 data bits and 2 with more, so 1.5 with 8 and 2
    // with 5 cannot be expressed. XON equal to XOFF is tried with fOutX on, where the two
    // characters matter.
    const struct
    {
        const char* pszWhat;
        void (*change)(DCB&);
    } cases[] = {
        {"250000 baud", [](DCB& d) { d.BaudRate = 250000; }},
        {"750000 baud", [](DCB& d) { d.BaudRate = 750000; }},
        {"0 baud", [](DCB& d) { d.BaudRate = 0; }},
        {"4 bits", [](DCB& d) { d.ByteSize = 4; }},
        {"9 bits", [](DCB& d) { d.ByteSize = 9; }},
        {"parity 5", [](DCB& d) { d.Parity = 5; }},
        {"stop bits 3", [](DCB& d) { d.StopBits = 3; }},
        {"1.5 stop bits with 8 bits", [](DCB& d) { d.StopBits = ONE5STOPBITS; }},
        {"2 stop bits with 5 bits",
         [](DCB& d)
         {
             d.ByteSize = 5;
             d.StopBits = TWOSTOPBITS;
         }},
        {"DSR flow", [](DCB& d) { d.fOutxDsrFlow = 1; }},
        {"DTR handshake", [](DCB& d) { d.fDtrControl = DTR_CONTROL_HANDSHAKE; }},
        {"RTS toggle", [](DCB& d) { d.fRtsControl = RTS_CONTROL_TOGGLE; }},
        {"XON equal to XOFF",
         [](DCB& d)
         {
             d.fOutX = 1;
             d.XonChar = d.XoffChar = 0x11;
         }},
    };
    for (const auto& c : cases)
    {
        // Each row changes a fresh copy of settings that work, so a refusal can come from that one
        // change only. The terminal is compared afterwards because a refusal must come before
        // anything is applied, not halfway through.
        DCB dcb = good;
        c.change(dcb);
        SetLastError(0);
        EXPECT_FALSE(SetCommState(m_hComm, &dcb)) << c.pszWhat;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.pszWhat;
        EXPECT_TRUE(SameTerminal(before, m_pty.Settings())) << c.pszWhat;
    }
}

// Written back, the settings read at open restore the terminal whole, local modes too; the same
// line settings read later, after a change, do not undo the raw mode.
TEST(CommRestore, SettingsReadAtOpenBringBackTheWholeTerminal)
{
    CPty pty;
    termios cooked = pty.Settings();
    cooked.c_lflag |= ICANON | ECHO | ISIG;
    cooked.c_iflag |= ICRNL;
    cooked.c_oflag |= OPOST;
    cfsetspeed(&cooked, B9600);
    ASSERT_TRUE(pty.SetSettings(cooked));
    // Read back and not taken from cooked, because the pty driver adjusts what it is given;
    // comparing with cooked could fail over a flag the terminal never kept.
    const termios found = pty.Settings();

    HANDLE hComm = CreateFileA(pty.SlavePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hComm, INVALID_HANDLE_VALUE);
    DCB saved{};
    ASSERT_TRUE(GetCommState(hComm, &saved));
    EXPECT_EQ(saved.BaudRate, 9600u);

    // A copy of saved with another rate must count as new settings and switch to raw mode,
    // although all its other fields are those read at open.
    DCB changed = saved;
    changed.BaudRate = 115200;
    ASSERT_TRUE(SetCommState(hComm, &changed));
    EXPECT_EQ(pty.Settings().c_lflag & ICANON, 0u);

    // later and saved agree in their line settings but differ in when they were read. Written
    // back, later keeps the terminal raw and saved restores it, so the rate and format alone do
    // not decide. The write of saved comes last because it ends the raw mode that the checks
    // before it rely on.
    DCB later{};
    ASSERT_TRUE(GetCommState(hComm, &later));
    later.BaudRate = 9600; // the same line settings as found, but not read as found
    ASSERT_TRUE(SetCommState(hComm, &later));
    EXPECT_EQ(pty.Settings().c_lflag & ICANON, 0u);

    ASSERT_TRUE(SetCommState(hComm, &saved));
    EXPECT_TRUE(SameTerminal(found, pty.Settings()));
    EXPECT_TRUE(CloseHandle(hComm));
}

TEST_F(CommTest, ReadReturnsAtOnceWithWhatHasArrived)
{
    // The long time-out makes the result clear: a read that waited for all ten bytes, or for the
    // limit, would take 5000 ms and miss the bound of 2500. The count starts at 99 so that an
    // unset one is noticed.
    SetTimeouts(FirstByteTimeouts(5000));
    ASSERT_TRUE(m_pty.Send("abc"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    char buffer[10] = {};
    DWORD dwRead = 99;
    const auto start = CMonotonic::now();
    ASSERT_TRUE(ReadFile(m_hComm, buffer, sizeof(buffer), &dwRead, nullptr));
    EXPECT_LT(MsSince(start), 2500);
    EXPECT_EQ(std::string(buffer, dwRead), "abc");
}

TEST_F(CommTest, ReadReturnsAsSoonAsAByteArrives)
{
    SetTimeouts(FirstByteTimeouts(5000));
    std::thread sender(
        [this]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            m_pty.Send("Z");
        });
    char c = 0;
    DWORD dwRead = 0;
    const auto start = CMonotonic::now();
    EXPECT_TRUE(ReadFile(m_hComm, &c, 1, &dwRead, nullptr));
    const long long nMs = MsSince(start);
    sender.join();
    EXPECT_EQ(dwRead, 1u);
    EXPECT_EQ(c, 'Z');
    // Shows that the read really waited for the sender's 50 ms. The 10 ms of slack cover the time
    // between the start of the thread and the reading of the clock.
    EXPECT_GE(nMs, 40);
    EXPECT_LT(nMs, 2500);
}

TEST_F(CommTest, ReadTimeoutModes)
{
    // In these rows a time-out is no failure: the read succeeds with what it has. With {0, 0, 80}
    // and two of four bytes there, it waits the full 80 ms and returns 2; with all four there it
    // returns at once, far from its 5000 ms. nMinMs is 0 where nothing has to be waited for.
    const struct
    {
        const char* pszWhat;
        COMMTIMEOUTS timeouts;
        std::string strSent;
        DWORD dwAsk;
        DWORD dwExpected;
        long long nMinMs;
    } cases[] = {
        {"first byte, none comes", FirstByteTimeouts(80), "", 1, 0, 75},
        {"at once, none there", {MAXDWORD, 0, 0, 0, 0}, "", 4, 0, 0},
        {"at once, some there", {MAXDWORD, 0, 0, 0, 0}, "xy", 4, 2, 0},
        {"total limit, too few", {0, 0, 80, 0, 0}, "xy", 4, 2, 75},
        {"total limit, enough", {0, 0, 5000, 0, 0}, "wxyz", 4, 4, 0},
    };
    for (const auto& c : cases)
    {
        // Removes input a previous row may have left, which would otherwise be counted in this
        // one.
        ASSERT_TRUE(PurgeComm(m_hComm, PURGE_RXCLEAR));
        COMMTIMEOUTS timeouts = c.timeouts;
        ASSERT_TRUE(SetCommTimeouts(m_hComm, &timeouts));
        ASSERT_TRUE(m_pty.Send(c.strSent));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        char buffer[8] = {};
        DWORD dwRead = 99;
        const auto start = CMonotonic::now();
        EXPECT_TRUE(ReadFile(m_hComm, buffer, c.dwAsk, &dwRead, nullptr)) << c.pszWhat;
        const long long nMs = MsSince(start);
        EXPECT_EQ(dwRead, c.dwExpected) << c.pszWhat;
        EXPECT_GE(nMs, c.nMinMs) << c.pszWhat;
        EXPECT_LT(nMs, 2500) << c.pszWhat;
    }
}

// Empty, but needed: by default SIGUSR1 ends the process, and an ignored signal would not
// interrupt the wait at all.
void OnSignal(int) {}

// A signal in the middle of the wait does not cut it short: the wait goes on for the time left.
TEST_F(CommTest, ReadWaitSurvivesSignals)
{
    struct sigaction action
    {
    };
    struct sigaction previous
    {
    };
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: poll sees EINTR
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    SetTimeouts(FirstByteTimeouts(150));
    // The signal has to reach the thread that sits in ReadFile, so it is sent with pthread_kill;
    // one sent to the whole process could be taken by the signalling thread.
    const pthread_t reader = pthread_self();
    std::atomic<bool> bDone{false};
    std::thread signaller(
        [&]
        {
            // Five signals 20 ms apart arrive at about 20 to 100 ms, all within the wait of 150. A
            // read that gave up at the first would return after some 20 ms and miss the lower
            // bound of 145.
            for (int i = 0; i < 5 && !bDone; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (!bDone)
                    pthread_kill(reader, SIGUSR1);
            }
        });
    char c = 0;
    DWORD dwRead = 99;
    const auto start = CMonotonic::now();
    const BOOL bRead = ReadFile(m_hComm, &c, 1, &dwRead, nullptr);
    const long long nMs = MsSince(start);
    bDone = true;
    signaller.join();
    // The old action comes back after the join, when no further signal can arrive; earlier, a late
    // one could meet the default action and end the test program.
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_TRUE(bRead);
    EXPECT_EQ(dwRead, 0u);
    EXPECT_GE(nMs, 145);
    EXPECT_LT(nMs, 2500);
}

TEST_F(CommTest, ReadFailsAtOnceOnHangUp)
{
    SetTimeouts(FirstByteTimeouts(10000));
    std::thread closer(
        [this]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            m_pty.CloseMaster();
        });
    char c = 0;
    DWORD dwRead = 99;
    const auto start = CMonotonic::now();
    const BOOL bRead = ReadFile(m_hComm, &c, 1, &dwRead, nullptr);
    const long long nMs = MsSince(start);
    closer.join();
    // A hang-up must differ from a time-out, which also gives 0 bytes but returns TRUE.
    // ERROR_GEN_FAILURE is the code EIO maps to, and the bound of 2500 ms shows that the 10000 ms
    // were not waited out.
    EXPECT_FALSE(bRead);
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    EXPECT_EQ(dwRead, 0u);
    EXPECT_LT(nMs, 2500);

    // Already hung up: fails without waiting, and writes fail too.
    const auto again = CMonotonic::now();
    EXPECT_FALSE(ReadFile(m_hComm, &c, 1, &dwRead, nullptr));
    EXPECT_LT(MsSince(again), 1000);
    DWORD dwWritten = 99;
    EXPECT_FALSE(WriteFile(m_hComm, "x", 1, &dwWritten, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
}

// Far more than the terminal buffers at once: the write goes on until all of it is taken.
TEST_F(CommTest, WriteCompletesLargeWrites)
{
    std::string strData(256 * 1024, '\0');
    // A running alphabet, so that lost, doubled or swapped pieces show in the comparison and not
    // just in the length.
    for (size_t i = 0; i < strData.size(); ++i)
        strData[i] = static_cast<char>('a' + i % 26);
    std::string strReceived;
    // Has to read while the write runs: with nobody reading, the terminal's buffer fills and the
    // write ends in its time-out.
    std::thread reader([&] { strReceived = m_pty.Receive(strData.size(), 2000); });
    DWORD dwWritten = 0;
    EXPECT_TRUE(WriteFile(m_hComm, strData.data(), static_cast<DWORD>(strData.size()), &dwWritten,
                          nullptr));
    reader.join();
    EXPECT_EQ(dwWritten, strData.size());
    // Compared inside EXPECT_TRUE so that a failure prints the size and not two strings of 256
    // KiB.
    EXPECT_TRUE(strReceived == strData) << strReceived.size() << " bytes arrived";
}

// A peer that never reads: once the terminal's buffer is full, a write fails within its limit
// instead of waiting for good; what it took is reported.
TEST_F(CommTest, WriteToAPeerThatNeverReadsFailsWithinItsLimit)
{
    // 13 characters; the array's terminating zero is not sent. The loop is meant to end with the
    // first write that fails, and the million rounds merely stop it if the terminal should take
    // everything.
    const char szFrame[] = "v40010A0B0015";
    DWORD dwWritten = 0;
    int nFrames = 0;
    while (nFrames < 1000000 && WriteFile(m_hComm, szFrame, 13, &dwWritten, nullptr))
    {
        ASSERT_EQ(dwWritten, 13u);
        ++nFrames;
    }
    EXPECT_LT(nFrames, 1000000);
    EXPECT_EQ(GetLastError(), ERROR_SEM_TIMEOUT);
    // The failed write still reports its own count, which is below 13 as the frame did not go out
    // whole. A caller can tell from it how much of the frame the line already has.
    EXPECT_LT(dwWritten, 13u);
    // Once the peer reads, writing goes on.
    m_pty.Receive(1u << 20, 50);
    EXPECT_TRUE(WriteFile(m_hComm, szFrame, 13, &dwWritten, nullptr));
    EXPECT_EQ(dwWritten, 13u);
}

// Another program that reads the device without a lock (a cat of it) may take the bytes that
// poll() announced: the read goes back to waiting with the time it has left and never blocks.
TEST(CommReaders, ReadNeverBlocksWhenAnotherReaderTookTheBytes)
{
    CPty pty;
    ASSERT_TRUE(pty.IsOpen());
    // Opened before the port, which takes the terminal exclusively.
    const int nOther = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(nOther, 0);
    HANDLE hComm = CreateFileA(pty.SlavePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hComm, INVALID_HANDLE_VALUE);
    DCB dcb{};
    ASSERT_TRUE(GetCommState(hComm, &dcb));
    dcb.BaudRate = 115200;
    dcb.ByteSize = 8;
    ASSERT_TRUE(SetCommState(hComm, &dcb)); // raw, so that single bytes are handed over
    COMMTIMEOUTS timeouts = FirstByteTimeouts(40);
    ASSERT_TRUE(SetCommTimeouts(hComm, &timeouts));

    std::atomic<bool> bStop{false};
    std::atomic<int> nTaken{0};
    std::thread other(
        [&]
        {
            // The poll of 5 ms lets the thread notice bStop soon. The descriptor is non-blocking,
            // so when ReadFile wins the byte after poll announced it, the read here fails and
            // nothing is counted.
            while (!bStop)
            {
                pollfd pfd{nOther, POLLIN, 0};
                char c;
                if (poll(&pfd, 1, 5) > 0 && read(nOther, &c, 1) == 1)
                    ++nTaken;
            }
        });
    const int nBytes = 40;
    int nOurs = 0;
    for (int i = 0; i < nBytes; ++i)
    {
        ASSERT_TRUE(pty.Send("x"));
        // Runs on a thread of its own so that a read that blocks can be noticed from outside. A
        // failed ReadFile is turned into 99, which the check for at most one byte then catches.
        auto read = std::async(std::launch::async,
                               [&]
                               {
                                   char c;
                                   DWORD dwRead = 0;
                                   return ReadFile(hComm, &c, 1, &dwRead, nullptr) ? dwRead : 99u;
                               });
        if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
        {
            // The future of std::async waits for its thread when destroyed, so leaving the loop
            // with the read still stuck would hang the test. The extra bytes let that read return
            // first.
            pty.Send(std::string(64, 'y')); // free the stuck read, then fail
            read.wait();
            ADD_FAILURE() << "ReadFile blocked past its time-out";
            break;
        }
        const DWORD dwRead = read.get();
        ASSERT_LE(dwRead, 1u);
        nOurs += static_cast<int>(dwRead);
    }
    // Every byte went to one reader or the other; let the other take its last one.
    for (int nWait = 0; nWait < 200 && nOurs + nTaken < nBytes; ++nWait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    bStop = true;
    other.join();
    // Neither share is checked by itself, as it depends on which thread wakes first. The sum shows
    // that no byte was lost and none handed out twice.
    EXPECT_EQ(nOurs + nTaken, nBytes);
    std::printf("the port read %d bytes, the other reader %d\n", nOurs, nTaken.load());
    EXPECT_TRUE(CloseHandle(hComm));
    close(nOther);
}

// The receive count that the serial port's quiet look after a reply asks for.
TEST_F(CommTest, ClearCommErrorCountsReceivedBytes)
{
    SetTimeouts({MAXDWORD, 0, 0, 0, 0});
    DWORD dwErrors = 99;
    COMSTAT stat{};
    ASSERT_TRUE(ClearCommError(m_hComm, &dwErrors, &stat));
    EXPECT_EQ(dwErrors, 0u);
    EXPECT_EQ(stat.cbInQue, 0u);
    ASSERT_TRUE(m_pty.Send("abc"));
    // Bytes sent to the master take a moment to reach the slave, so the count is asked for again
    // up to 200 times, 5 ms apart, about a second in all.
    for (int nWait = 0; nWait < 200 && stat.cbInQue < 3; ++nWait)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(ClearCommError(m_hComm, &dwErrors, &stat));
    }
    EXPECT_EQ(stat.cbInQue, 3u);
    char c;
    DWORD dwRead = 0;
    ASSERT_TRUE(ReadFile(m_hComm, &c, 1, &dwRead, nullptr));
    ASSERT_TRUE(ClearCommError(m_hComm, nullptr, &stat));
    // Three bytes less the one read. Asking does not consume input, and either output pointer may
    // be null, or both.
    EXPECT_EQ(stat.cbInQue, 2u);
    EXPECT_TRUE(ClearCommError(m_hComm, nullptr, nullptr));
    EXPECT_FALSE(ClearCommError(INVALID_HANDLE_VALUE, nullptr, &stat));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(CommTest, PurgeDiscardsReceivedBytes)
{
    SetTimeouts({MAXDWORD, 0, 0, 0, 0});
    ASSERT_TRUE(m_pty.Send("xyz"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(PurgeComm(m_hComm, PURGE_TXCLEAR)); // leaves the input alone
    EXPECT_TRUE(PurgeComm(m_hComm, PURGE_RXCLEAR));
    char buffer[4];
    DWORD dwRead = 99;
    // With the time-outs set to return at once, 0 bytes and success mean that the input was empty,
    // not that the read failed.
    EXPECT_TRUE(ReadFile(m_hComm, buffer, sizeof(buffer), &dwRead, nullptr));
    EXPECT_EQ(dwRead, 0u);
    EXPECT_TRUE(PurgeComm(m_hComm, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT));
}

TEST_F(CommTest, TimeoutsAreKeptAsGivenAndTheAbsurdOneRefused)
{
    COMMTIMEOUTS set{MAXDWORD, MAXDWORD, 1000, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(m_hComm, &set));
    COMMTIMEOUTS got{};
    ASSERT_TRUE(GetCommTimeouts(m_hComm, &got));
    EXPECT_EQ(std::memcmp(&got, &set, sizeof(got)), 0);

    // MAXDWORD in all three read fields is refused, as on Windows. The values read afterwards must
    // be the earlier ones, 1000 in the constant, so a refused call may not store any part of its
    // argument.
    COMMTIMEOUTS absurd{MAXDWORD, MAXDWORD, MAXDWORD, 0, 0};
    EXPECT_FALSE(SetCommTimeouts(m_hComm, &absurd));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ASSERT_TRUE(GetCommTimeouts(m_hComm, &got));
    EXPECT_EQ(got.ReadTotalTimeoutConstant, 1000u);
}

TEST(CommHandles, CallsOnNoHandleFail)
{
    DCB dcb{};
    COMMTIMEOUTS timeouts{};
    char c;
    // Starts at 7 so that the first pass shows ReadFile setting the count to 0 even for a handle
    // it refuses.
    DWORD dwCount = 7;
    // The cast gives both elements the type HANDLE; a bare nullptr has a type of its own, and the
    // element type of the list could not be deduced.
    for (HANDLE h : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE})
    {
        EXPECT_FALSE(GetCommState(h, &dcb));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(SetCommState(h, &dcb));
        EXPECT_FALSE(GetCommTimeouts(h, &timeouts));
        EXPECT_FALSE(SetCommTimeouts(h, &timeouts));
        EXPECT_FALSE(PurgeComm(h, PURGE_RXCLEAR));
        EXPECT_FALSE(ReadFile(h, &c, 1, &dwCount, nullptr));
        EXPECT_EQ(dwCount, 0u);
        EXPECT_FALSE(WriteFile(h, &c, 1, &dwCount, nullptr));
        EXPECT_FALSE(CloseHandle(h));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
}

// The seam: a planted failure hits the next call only, with the planted code.
TEST_F(CommTest, PlantedFailuresHitTheNextCallOnly)
{
    DCB dcb = State();
    COMMTIMEOUTS timeouts = FirstByteTimeouts(10);
    COMMTIMEOUTS readBack{};
    char c = 0;
    DWORD dwCount = 0;
    // Each call is made twice with the same arguments, first to meet the planted failure and then
    // to succeed. The order of the rows matters: COMM_SET_TIMEOUTS brings in the 10 ms limit
    // before COMM_READ, whose second call then ends quickly and successfully without a byte.
    const struct
    {
        ECommCall eCall;
        std::function<BOOL()> call;
    } cases[] = {
        {COMM_GET_STATE, [&] { return GetCommState(m_hComm, &dcb); }},
        {COMM_SET_STATE, [&] { return SetCommState(m_hComm, &dcb); }},
        {COMM_GET_TIMEOUTS, [&] { return GetCommTimeouts(m_hComm, &readBack); }},
        {COMM_SET_TIMEOUTS, [&] { return SetCommTimeouts(m_hComm, &timeouts); }},
        {COMM_PURGE, [&] { return PurgeComm(m_hComm, PURGE_RXCLEAR); }},
        {COMM_READ, [&] { return ReadFile(m_hComm, &c, 1, &dwCount, nullptr); }},
        {COMM_WRITE, [&] { return WriteFile(m_hComm, &c, 1, &dwCount, nullptr); }},
    };
    for (const auto& entry : cases)
    {
        const termios before = m_pty.Settings();
        CommFailNext(entry.eCall, ERROR_GEN_FAILURE);
        EXPECT_FALSE(entry.call()) << entry.eCall;
        EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE) << entry.eCall;
        // A planted failure must act before the real call does; if SetCommState changed the
        // terminal and then reported failure, it would show here.
        EXPECT_TRUE(SameTerminal(before, m_pty.Settings())) << entry.eCall;
        EXPECT_TRUE(entry.call()) << entry.eCall;
    }

    // The reset has to clear a failure that no call has used up yet, or the SetCommState after it
    // would fail.
    CommFailNext(COMM_SET_STATE, ERROR_INVALID_PARAMETER, 2);
    CommFailReset();
    EXPECT_TRUE(SetCommState(m_hComm, &dcb));

    // The port is closed first, so that the refusal below comes from the plant and not from the
    // lock the test itself would hold. The invalid handle left in m_hComm tells TearDown that
    // there is nothing to close.
    ASSERT_TRUE(CloseHandle(m_hComm));
    CommFailNext(COMM_CREATE_FILE, ERROR_ACCESS_DENIED);
    m_hComm = CreateFileA(m_pty.SlavePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(m_hComm, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}
} // namespace

namespace
{
// A child process of the test that holds the pty's slave open and locked, as another serial
// program would, until the object ends.
class CHoldingChild
{
public:
    // Two pipes join parent and child. On ready the child sends one byte, 'y' once it has the port
    // open and locked, otherwise 'n'; the constructor waits for it, so Holds() is settled when it
    // returns. Nothing is ever written to release: the child waits there until the parent's end is
    // closed.
    explicit CHoldingChild(const std::string& strPath)
    {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0)
            return;
        m_nPid = fork();
        if (m_nPid == 0)
        {
            // Only async-signal-safe calls after fork.
            close(ready[0]);
            // Without this the child would hold a write end of the pipe it waits on, would never
            // see its end, and the destructor would wait for the child for good.
            close(release[1]);
            const int nFd = open(strPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            // LOCK_NB makes a lock that someone else holds answer 'n' at once, where waiting for
            // it would stall the constructor too.
            const char c = nFd >= 0 && flock(nFd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            if (write(ready[1], &c, 1) != 1)
                _exit(1);
            char cEnd;
            while (read(release[0], &cEnd, 1) > 0)
            {
            }
            // _exit and not exit: the child shares copies of the test program's exit handlers and
            // output buffers, which must not run or be written a second time.
            _exit(0);
        }
        // The parent gives up its write end before it reads, so that a child that dies without an
        // answer ends the read with 0 bytes instead of leaving it waiting.
        close(ready[1]);
        close(release[0]);
        m_nRelease = release[1];
        char c = 'n';
        m_bHolds = m_nPid > 0 && read(ready[0], &c, 1) == 1 && c == 'y';
        close(ready[0]);
    }
    ~CHoldingChild()
    {
        // Closing comes first, as it is what lets the child end; waitpid before it would never
        // return. The wait also ensures that the lock is gone and no zombie is left when the
        // object has ended.
        if (m_nRelease >= 0)
            close(m_nRelease);
        if (m_nPid > 0)
            waitpid(m_nPid, nullptr, 0);
    }
    // A copy would close the same descriptor and wait for the same child a second time.
    CHoldingChild(const CHoldingChild&) = delete;
    CHoldingChild& operator=(const CHoldingChild&) = delete;

    bool Holds() const { return m_bHolds; }
    pid_t Pid() const { return m_nPid; }

private:
    pid_t m_nPid = -1;
    int m_nRelease = -1;
    bool m_bHolds = false;
};

// The buffer has the 99 characters that the serial port hands over, so a text too long for it
// shows up cut here as well. It starts zeroed, so a code without a text gives an empty string.
std::string SystemTextOf(DWORD dwError)
{
    char szText[99] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, dwError, 0, szText, sizeof szText, nullptr);
    return szText;
}
} // namespace

// A port that another program holds says who holds it, apart from a missing right; the code
// stays Windows' ERROR_ACCESS_DENIED, which callers know.
TEST(CommOpen, APortInUseNamesItsHolder)
{
    CPty pty;
    ASSERT_TRUE(pty.IsOpen());
    CHoldingChild child(pty.SlavePath());
    ASSERT_TRUE(child.Holds());
    // Asked before the open so that the expected message can be built from the name found here:
    // with PID 4321 and the name "tests" it would read "The port is in use by PID 4321 (tests).".
    std::vector<SPortHolder> holders = PortHolders("/proc", pty.SlavePath(), false);
    ASSERT_EQ(holders.size(), 1u) << "another program holds the test's pty";
    EXPECT_EQ(holders[0].nPid, child.Pid());
    EXPECT_FALSE(holders[0].strName.empty());

    EXPECT_EQ(CreateFileA(pty.SlavePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SystemTextOf(ERROR_ACCESS_DENIED), "The port is in use by PID " +
                                                     std::to_string(child.Pid()) + " (" +
                                                     holders[0].strName + ").\r\n");

    // Who holds a port is not always to be seen; a missing right names the group alone.
    const struct
    {
        int nErrno;
        const char* pszText;
    } cases[] = {
        {EBUSY, "The port is in use by another program.\r\n"},
        {EWOULDBLOCK, "The port is in use by another program.\r\n"},
        {EACCES, "Access is denied: join the group that owns the port ("},
        {EPERM, "Access is denied: join the group that owns the port ("},
    };
    CTempDir dir;
    const std::string strNode = dir.Write("node", "");
    // A group a user may join: as root the node would be root's, whose text differs.
    if (chown(strNode.c_str(), static_cast<uid_t>(-1), 54321) != 0)
    {
        // An ordinary user cannot give the file to group 54321, and it then keeps his own group,
        // which serves as well provided that is not root's.
        ASSERT_NE(getegid(), 0u) << "the node stays root's";
    }
    for (const auto& c : cases)
    {
        // The path goes in before the failure, as in an open: the text for a missing right looks
        // up the group of the noted node. Nobody holds this node, so EBUSY and EWOULDBLOCK can
        // name no holder and say "another program".
        NoteDevicePath(strNode.c_str());
        FailWithErrno(c.nErrno);
        // Compares only the beginning, because the group that follows the parenthesis depends on
        // who runs the test.
        EXPECT_EQ(SystemTextOf(GetLastError()).compare(0, std::strlen(c.pszText), c.pszText), 0)
            << c.nErrno << ": " << SystemTextOf(GetLastError());
    }
    // Forgets the node, so that messages in later tests do not refer to a file that goes away with
    // dir.
    NoteDevicePath(nullptr);
}
