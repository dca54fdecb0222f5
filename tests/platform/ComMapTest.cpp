// The COM port map: ports.conf contents and fixture sysfs trees against the devices they give.
#include "platform/ComMap.h"
#include "platform/WinComm.h"
#include "platform/linux/private/ComMapLinux.h"
#include "platform/linux/private/Sysfs.h"
#include "tests/support/Pty.h"
#include "tests/support/TempPorts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace kqplatform;

namespace
{
// Checks how a COM number becomes a device path, using a fake tree in place of the machine's own
// devices. ComMapTest builds sys and dev folders under a temporary root, points the map there with
// ComMapSetRoots and holds a ports.conf that tests rewrite; ComMapFilterTest adds USB details and
// by-id links. Most tests write a configuration and then ask through Lookup, ComMapList or
// CreateFileA, so the map must follow a changed file between calls. The roots apply to the whole
// process and are reset after each test.
TEST(ComMapName, ComNamesInBothFormsAndNothingElse)
{
    // Zero means no port. Numbers run from 1 to 255 without a leading zero, a sign or text behind
    // them, and COM10 gives 10 with the prefix or without it. COM99999999999 does not fit in int,
    // so its digits cannot simply be summed up and checked at the end.
    const struct
    {
        const char* pszName;
        int nPort;
    } cases[] = {
        {"COM1", 1},
        {"COM9", 9},
        {"\\\\.\\COM10", 10},
        {"\\\\.\\COM255", 255},
        {"com3", 3},
        {"\\\\.\\cOm7", 7},
        {"COM10", 10},
        {"COM0", 0},
        {"COM256", 0},
        {"COM01", 0},
        {"COM", 0},
        {"COM1x", 0},
        {"COM-1", 0},
        {" COM1", 0},
        {"\\\\?\\COM1", 0},
        {"/dev/ttyS0", 0},
        {"COM99999999999", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComMapParseName(c.pszName), c.nPort) << c.pszName;
    EXPECT_EQ(ComMapParseName(nullptr), 0);
}

// A fake sysfs tree and /dev folder: three UARTs of which one is a placeholder and one the
// console, USB adapters and ACM devices, a node without a driver and a driver without a node.
class ComMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* pszNode :
             {"ttyS0", "ttyS1", "ttyS2", "ttyUSB0", "ttyUSB3", "ttyUSB6", "ttyACM0", "ttyACM31"})
            ASSERT_TRUE(WriteTree(m_root, std::string("dev/") + pszNode, ""));
        // The type file tells a real UART from a placeholder: ttyS1 has 0, the kernel's
        // PORT_UNKNOWN.
        ASSERT_TRUE(WriteTree(m_root, "sys/class/tty/ttyS0/type", "4\n"));
        ASSERT_TRUE(WriteTree(m_root, "sys/class/tty/ttyS1/type", "0\n"));
        ASSERT_TRUE(WriteTree(m_root, "sys/class/tty/ttyS2/type", "4\n"));
        // The file lists the active consoles separated by spaces, so ttyS2 has to be found behind
        // another name.
        ASSERT_TRUE(WriteTree(m_root, "sys/class/tty/console/active", "tty0 ttyS2\n"));
        // Not the same names as the nodes above: ttyUSB5 has a class entry but no node, ttyUSB6 a
        // node but no class entry.
        for (const char* pszClass : {"ttyUSB0", "ttyUSB3", "ttyUSB5", "ttyACM0", "ttyACM31"})
            ASSERT_TRUE(MakeTree(m_root, std::string("sys/class/tty/") + pszClass));
        ComMapSetRoots((m_root.Path() + "/sys").c_str(), (m_root.Path() + "/dev").c_str());
    }
    // Null ends the redirection, so later tests in this process do not look under this test's
    // root.
    void TearDown() override { ComMapSetRoots(nullptr, nullptr); }

    // Turns the empty path that means no device into "-", which a table can state and a failure
    // message can show.
    std::string Lookup(int nPort)
    {
        const std::string strPath = ComMapPath(nPort);
        return strPath.empty() ? "-" : strPath;
    }
    std::string Dev(const char* pszName) { return m_root.Path() + "/dev/" + pszName; }

    CTempDir m_root;
    CTempPortsConf m_conf;
};

TEST_F(ComMapTest, AutomaticSeriesListOnlyRealFreeDevices)
{
    // Each kind of device has its own series: ttyS0 is COM1, ttyUSB0 is COM33 and ttyACM0 is
    // COM65. So ttyUSB3 is 33 + 3 = 36 and ttyACM31 is 65 + 31 = 96. COM97 lies behind the last
    // series, and 0, 256 and -1 are no COM numbers and must give an empty path too.
    const struct
    {
        int nPort;
        std::string strExpected;
    } cases[] = {
        {1, Dev("ttyS0")},
        {2, "-"}, // PORT_UNKNOWN placeholder
        {3, "-"}, // the console
        {4, "-"}, // no such UART
        {32, "-"},
        {33, Dev("ttyUSB0")},
        {36, Dev("ttyUSB3")},
        {38, "-"}, // registered, but no device node
        {39, "-"}, // a node, but no driver
        {65, Dev("ttyACM0")},
        {96, Dev("ttyACM31")},
        {97, "-"},
        {255, "-"},
        {0, "-"},
        {256, "-"},
        {-1, "-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lookup(c.nPort), c.strExpected) << "COM" << c.nPort;
}

// The latency timer of a tty, found from its device number as sysfs links it: an FTDI adapter's
// own, 16 ms for a USB device that does not tell, nothing for a UART or an unknown number.
TEST_F(ComMapTest, LatencyTimerOfTheDeviceBehindANumber)
{
    namespace fs = std::filesystem;
    ASSERT_TRUE(MakeUsbTty(m_root, "ttyUSB7", "0403", "6001", "A1", "ftdi_sio", ""));
    ASSERT_TRUE(WriteTree(m_root, "sys/class/tty/ttyUSB7/device/latency_timer", "2\n"));
    ASSERT_TRUE(MakeUsbTty(m_root, "ttyACM7", "2341", "0043", "", "cdc_acm", ""));
    ASSERT_TRUE(MakeTree(m_root, "sys/devices/platform/serial8250/tty/ttyS7"));
    ASSERT_TRUE(MakeTree(m_root, "sys/dev/char"));
    const std::string strRoot = m_root.Path();
    std::error_code ec;
    // Sysfs names a character device by major:minor under dev/char. For the two USB devices the
    // link leads to what their "device" entry holds, where the FTDI adapter's latency_timer file
    // lies; for the UART it leads to its tty folder.
    fs::create_symlink(strRoot + "/sys/class/tty/ttyUSB7/device", strRoot + "/sys/dev/char/188:7",
                       ec);
    fs::create_symlink(strRoot + "/sys/class/tty/ttyACM7/device", strRoot + "/sys/dev/char/166:7",
                       ec);
    fs::create_symlink(strRoot + "/sys/devices/platform/serial8250/tty/ttyS7",
                       strRoot + "/sys/dev/char/4:71", ec);
    ASSERT_FALSE(ec);
    // 188:7 gives the 2 from its file, 166:7 is USB without such a file and gets 16, 4:71 is a
    // UART, and 136:3 has no link at all.
    const struct
    {
        unsigned nMajor, nMinor;
        DWORD dwTimer;
    } cases[] = {{188, 7, 2}, {166, 7, 16}, {4, 71, 0}, {136, 3, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ComMapLatencyTimer(c.nMajor, c.nMinor), c.dwTimer) << c.nMajor << ":" << c.nMinor;
}

TEST_F(ComMapTest, PortsConfEntriesOverrideAndAutoOffLeavesOnlyThem)
{
    // A row names only the ports it checks. An entry adds to the automatic devices or replaces
    // one, and of two lines for the same thing the later wins: COM1 gives /second, and off
    // followed by on leaves the automatic part on. Keys ignore case, a comment and outer spaces
    // are dropped, and spaces inside a path stay. Paths are returned without a test that they
    // exist, as with /run/sim/port, which the fixture does not make.
    const struct
    {
        const char* pszConf;
        std::vector<std::pair<int, std::string>> expected;
    } cases[] = {
        {"COM3 = /dev/pts/7\nCOM200=/run/sim/port\n",
         {{3, "/dev/pts/7"}, {200, "/run/sim/port"}, {1, Dev("ttyS0")}, {33, Dev("ttyUSB0")}}},
        {"auto = off\nCOM5 = /dev/ttyUSB0\n", {{1, "-"}, {33, "-"}, {5, "/dev/ttyUSB0"}}},
        {"AUTO = OFF\n", {{1, "-"}, {65, "-"}}},
        {"auto = off\nauto = on\n", {{1, Dev("ttyS0")}}},
        {"# my ports\n\n   com7 = /dev/ttyACM0   # the board\n", {{7, "/dev/ttyACM0"}}},
        {"COM1 = /first\nCOM1 = /second\n", {{1, "/second"}}},
        {"\\\\.\\COM12 = /dev/rfcomm0\r\n", {{12, "/dev/rfcomm0"}}},
        {"COM9 = /path with space/tty\n", {{9, "/path with space/tty"}}},
    };
    for (const auto& c : cases)
    {
        // The file is rewritten within one test, so a lookup must go by the new contents and not
        // by what the row before left.
        ASSERT_TRUE(m_conf.Write(c.pszConf));
        for (const auto& expected : c.expected)
            EXPECT_EQ(Lookup(expected.first), expected.second)
                << "COM" << expected.first << " with:\n"
                << c.pszConf;
    }
}

TEST_F(ComMapTest, UnmappedNumberFailsOpenWithFileNotFound)
{
    // Needed because the fixture has devices for COM1 and COM33, which the automatic part would
    // otherwise open.
    ASSERT_TRUE(m_conf.Write("auto = off\n"));
    for (const char* pszName : {"COM1", "\\\\.\\COM33", "\\\\.\\COM255"})
    {
        // Cleared so that the code checked below comes from this open and not from the one before.
        SetLastError(0);
        EXPECT_EQ(CreateFileA(pszName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << pszName;
    }
}

// Each malformed line is reported once, with its line number, for each content of the file.
TEST_F(ComMapTest, MalformedLinesAreIgnoredAndReportedOnce)
{
    const std::string strConf = "COM2 = /ok/two\n"    // 1
                                "COM0 = /x\n"         // 2
                                "COM256 = /x\n"       // 3
                                "COM3 /dev/x\n"       // 4
                                "COM4 = dev/x\n"      // 5
                                "auto = maybe\n"      // 6
                                "PORT6 = /x\n"        // 7
                                "COM7 =\n"            // 8
                                "# fine\n"            // 9
                                "COM8 = /ok/eight\n"; // 10
    ASSERT_TRUE(m_conf.Write(strConf));
    testing::internal::CaptureStderr();
    // Repeated lookups under the same contents must not repeat the reports.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Lookup(2), "/ok/two");
        EXPECT_EQ(Lookup(8), "/ok/eight");
        EXPECT_EQ(Lookup(3), "-"); // line 4 gave nothing; the automatic part skips the console
    }
    std::string strErr = testing::internal::GetCapturedStderr();
    for (int nLine = 2; nLine <= 8; ++nLine)
    {
        const std::string strTag = "ports.conf:" + std::to_string(nLine) + ":";
        const size_t nAt = strErr.find(strTag);
        EXPECT_NE(nAt, std::string::npos) << strTag << " in:\n" << strErr;
        EXPECT_EQ(strErr.find(strTag, nAt + 1), std::string::npos) << strTag << " twice";
    }
    for (int nLine : {1, 9, 10})
        EXPECT_EQ(strErr.find("ports.conf:" + std::to_string(nLine) + ":"), std::string::npos);
    EXPECT_EQ(Lookup(4), "-");          // the relative path of line 5 was not taken
    EXPECT_EQ(Lookup(1), Dev("ttyS0")); // "auto = maybe" left the automatic part on

    // Saved again unchanged: nothing new to report. Changed: reported again.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(m_conf.Write(strConf));
    Lookup(2);
    ASSERT_TRUE(m_conf.Write("COM2 = /ok/two\nbroken\n"));
    Lookup(2);
    Lookup(2);
    strErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(strErr.find("ports.conf:4:"), std::string::npos) << strErr;
    const size_t nAt = strErr.find("ports.conf:2:");
    EXPECT_NE(nAt, std::string::npos) << strErr;
    EXPECT_EQ(strErr.find("ports.conf:2:", nAt + 1), std::string::npos) << strErr;
}

// USB adapters with ids, drivers and /dev/serial/by-id names, for the exclude and probe lines.
class ComMapFilterTest : public ComMapTest
{
protected:
    void SetUp() override
    {
        // Comes first because the calls below add details to the ttyUSB0 and ttyACM0 entries it
        // makes.
        ComMapTest::SetUp();
        ASSERT_TRUE(MakeUsbTty(m_root, "ttyUSB0", "0403", "6001", "A600XYZ", "ftdi_sio",
                               "usb-FTDI_FT232R_A600XYZ-if00-port0"));
        ASSERT_TRUE(
            MakeUsbTty(m_root, "ttyACM0", "2341", "0043", "", "cdc_acm", "usb-Arduino_Uno-if00"));
    }
};

// Without a probe line each automatic device is taken; with one or more, only devices that match
// at least one of them. Exclude wins over probe: with /dev/ttyUSB* probed and /dev/ttyUSB3
// excluded, COM33 alone remains.
TEST_F(ComMapFilterTest, ExcludeAndProbeLinesFilterTheAutomaticPartOnly)
{
    // A pattern is tried on the device path and on the by-id name: *FTDI* matches COM33 only
    // through its link, as /dev/ttyUSB0 does not contain it. One bad item voids its whole line, so
    // "COM33, ttyUSB0" leaves even COM33 listed.
    const struct
    {
        const char* pszConf;
        std::vector<int> listed;   // of 1, 33, 36, 65, 96
        std::vector<int> unlisted; // of the same
    } cases[] = {
        {"", {1, 33, 36, 65, 96}, {}},
        {"exclude = /dev/ttyUSB*\n", {1, 65, 96}, {33, 36}},
        {"exclude = *FTDI*\n", {1, 36, 65, 96}, {33}},
        {"exclude = /dev/serial/by-id/*\n", {1, 36, 96}, {33, 65}},
        {"probe = /dev/serial/by-id/*\n", {33, 65}, {1, 36, 96}},
        {"probe = /dev/ttyACM*\nprobe = *FT232R*\n", {33, 65, 96}, {1, 36}},
        {"probe = /dev/ttyUSB*\nexclude = /dev/ttyUSB3\n", {33}, {1, 36, 65, 96}},
        {"exclude = /dev/ttyS[0-9]\n", {33, 36, 65, 96}, {1}},
        // COM names, the form Windows reads too, leave their numbers out.
        {"exclude = COM33, com96\n", {1, 36, 65}, {33, 96}},
        {"exclude = COM1 COM65\nexclude = \\\\.\\COM36\n", {33, 96}, {1, 36, 65}},
        // Not a path glob: ignored, so it excludes nothing.
        {"exclude = ttyUSB0\n", {1, 33, 36, 65, 96}, {}},
        {"exclude = COM33, ttyUSB0\n", {1, 33, 36, 65, 96}, {}},
        {"exclude = COM33,,COM36\n", {1, 33, 36, 65, 96}, {}},
        {"exclude = COM256\n", {1, 33, 36, 65, 96}, {}},
    };
    // Started before the first row because the reports for ignored lines arise while the rows are
    // tried; the text is searched once, after the loop.
    testing::internal::CaptureStderr();
    for (const auto& c : cases)
    {
        ASSERT_TRUE(m_conf.Write(c.pszConf));
        for (const int nPort : c.listed)
            EXPECT_NE(Lookup(nPort), "-") << "COM" << nPort << " with:\n" << c.pszConf;
        for (const int nPort : c.unlisted)
            EXPECT_EQ(Lookup(nPort), "-") << "COM" << nPort << " with:\n" << c.pszConf;
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("line ignored: exclude = ttyUSB0"),
              std::string::npos);

    // An entry of its own is never filtered.
    ASSERT_TRUE(m_conf.Write("COM5 = /dev/x\nexclude = *\nexclude = COM5\n"));
    // The entry stands although one line excludes everything and another names COM5 itself, while
    // COM33, an automatic device, is gone.
    EXPECT_EQ(Lookup(5), "/dev/x");
    EXPECT_EQ(Lookup(33), "-");
}

TEST_F(ComMapFilterTest, ListGivesEveryKnownNumberWithItsDetailsAndWhyTheSearchSkipsIt)
{
    ASSERT_TRUE(m_conf.Write("exclude = /dev/ttyUSB3\nCOM200 = /dev/pts/9\nexclude = COM96\n"));
    // One text line for each entry, its fields separated by single spaces, so an empty field shows
    // as an extra space. "COM1 yes" is followed by four spaces because vendor, serial number and
    // driver are all empty; COM65 has two before cdc_acm for its missing serial number.
    std::string strSummary;
    for (const CComMapEntry& entry : ComMapList())
    {
        strSummary += "COM" + std::to_string(entry.nPort) + " " +
                      (entry.bSearched ? "yes" : entry.strReason) + " " + entry.strVendorProduct +
                      " " + entry.strSerial + " " + entry.strDriver + " " +
                      (entry.bFromConf ? "conf" : "auto");
        for (const std::string& strName : entry.byId)
            strSummary += " " + strName;
        strSummary += "\n";
    }
    // Comparing the whole text also fixes the order and the set of entries: numbers rise, COM2 and
    // COM3 are listed with the reason they are skipped, and COM38 and COM39, which lack a node or
    // a driver, do not appear.
    EXPECT_EQ(strSummary,
              "COM1 yes    auto\n"
              "COM2 placeholder UART    auto\n"
              "COM3 console    auto\n"
              "COM33 yes 0403:6001 A600XYZ ftdi_sio auto "
              "/dev/serial/by-id/usb-FTDI_FT232R_A600XYZ-if00-port0\n"
              "COM36 excluded by ports.conf line 1 (/dev/ttyUSB3)    auto\n"
              "COM65 yes 2341:0043  cdc_acm auto /dev/serial/by-id/usb-Arduino_Uno-if00\n"
              "COM96 excluded by ports.conf line 3 (COM96)    auto\n"
              "COM200 yes    conf\n");

    ASSERT_TRUE(m_conf.Write("auto = off\nCOM7 = " + m_root.Path() +
                             "/dev/serial/by-id/usb-Arduino_Uno-if00\n"));
    const std::vector<CComMapEntry> entries = ComMapList();
    // On an empty list the loop below would pass without checking anything.
    ASSERT_FALSE(entries.empty());
    for (const CComMapEntry& entry : entries)
        if (entry.nPort == 7)
        {
            // Through the link: the device, its ids and its name.
            EXPECT_EQ(entry.strDevice, "ttyACM0");
            EXPECT_EQ(entry.strVendorProduct, "2341:0043");
            EXPECT_EQ(entry.byId.size(), 1u);
        }
        else
            EXPECT_EQ(entry.strReason, "auto = off in ports.conf") << entry.nPort;
}

// What a run's record takes of one number is what the whole map says of it: the path the open
// opens and the adapter's serial, for numbers of ports.conf, of the series and of neither.
TEST_F(ComMapFilterTest, OneNumbersDeviceIsWhatTheMapSaysOfIt)
{
    const std::string strById = m_root.Path() + "/dev/serial/by-id/";
    for (const std::string& strConf :
         {std::string(), std::string("exclude = /dev/ttyUSB3\nCOM200 = /dev/pts/9\n"),
          "auto = off\nCOM7 = " + strById + "usb-FTDI_FT232R_A600XYZ-if00-port0\n",
          "COM3 = " + strById + "usb-Arduino_Uno-if00\nexclude = COM33\n"})
    {
        ASSERT_TRUE(m_conf.Write(strConf));
        std::vector<std::string> serials(256);
        for (const CComMapEntry& entry : ComMapList())
            serials[static_cast<size_t>(entry.nPort)] = entry.strSerial;
        for (int nPort = 0; nPort <= 256; ++nPort)
        {
            const CComMapDevice device = ComMapDeviceOf(nPort);
            EXPECT_EQ(device.strPath, ComMapPath(nPort)) << "COM" << nPort << ":\n" << strConf;
            EXPECT_EQ(device.strSerial,
                      nPort >= 1 && nPort <= 255 ? serials[static_cast<size_t>(nPort)] : "")
                << "COM" << nPort << ":\n"
                << strConf;
        }
    }
    ASSERT_TRUE(
        m_conf.Write("auto = off\nCOM7 = " + strById + "usb-FTDI_FT232R_A600XYZ-if00-port0\n"));
    EXPECT_EQ(ComMapDeviceOf(7).strSerial, "A600XYZ");
}

// A pass takes ports.conf as it was at its start, on its own thread only; the lookups after it,
// and the next pass, see the change.
TEST_F(ComMapTest, APassReadsPortsConfAtItsStartAndTheNextSeesAChange)
{
    ASSERT_TRUE(m_conf.Write("auto = off\nCOM5 = /dev/first\n"));
    {
        const CComMapPass pass;
        ASSERT_TRUE(m_conf.Write("auto = off\nCOM5 = /dev/the-second\n"));
        EXPECT_EQ(Lookup(5), "/dev/first");
        {
            const CComMapPass inner;
            EXPECT_EQ(Lookup(5), "/dev/the-second");
        }
        ASSERT_TRUE(m_conf.Write("auto = off\nCOM5 = /dev/a-third-one\n"));
        EXPECT_EQ(Lookup(5), "/dev/the-second");
        std::string strOther;
        std::thread([&strOther] { strOther = ComMapPath(5); }).join();
        EXPECT_EQ(strOther, "/dev/a-third-one");
    }
    ASSERT_TRUE(m_conf.Write("auto = off\nCOM6 = /dev/fourth\n"));
    EXPECT_EQ(Lookup(5), "-");
    EXPECT_EQ(Lookup(6), "/dev/fourth");
    const CComMapPass next;
    EXPECT_EQ(Lookup(6), "/dev/fourth");
}

// A by-id entry opens the device its link leads to.
TEST_F(ComMapTest, ByIdEntryIsFollowedAtOpen)
{
    // The open needs a real terminal, which the plain files in the fixture's dev folder are not.
    CPty pty;
    ASSERT_TRUE(pty.IsOpen());
    ASSERT_TRUE(MakeTree(m_root, "dev/serial/by-id"));
    const std::string strLink = m_root.Path() + "/dev/serial/by-id/usb-KQ_Programmer-if00";
    // The link lies under the fixture's root but leads out of it, to the slave side of the pty.
    std::filesystem::create_symlink(pty.SlavePath(), strLink);
    ASSERT_TRUE(m_conf.Write("COM200 = " + strLink + "\n"));
    const HANDLE hPort = CreateFileA("\\\\.\\COM200", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hPort, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD dwWritten = 0;
    EXPECT_TRUE(WriteFile(hPort, "I", 1, &dwWritten, nullptr));
    // The byte arriving at the other end shows that the handle leads to this very pty, not just
    // that some open succeeded.
    EXPECT_EQ(pty.Receive(1), "I");
    CloseHandle(hPort);
}
} // namespace

namespace
{
// An explicit line for a device of the series wins: the series leaves that device out, so that
// the search, counting down, finds the pinned number; a path finds its number either way.
TEST_F(ComMapFilterTest, AnExplicitLineWinsOverTheSeriesForTheSameDevice)
{
    const std::string strLink =
        m_root.Path() + "/dev/serial/by-id/usb-FTDI_FT232R_A600XYZ-if00-port0";
    for (const std::string& strLine : {strLink, Dev("ttyUSB0")})
    {
        SCOPED_TRACE(strLine);
        ASSERT_TRUE(m_conf.Write("COM3 = " + strLine + "\n"));
        EXPECT_EQ(Lookup(3), strLine);
        EXPECT_EQ(Lookup(33), "-");
        for (const CComMapEntry& entry : ComMapList())
            if (entry.nPort == 33)
            {
                EXPECT_FALSE(entry.bSearched);
                EXPECT_EQ(entry.strReason, "mapped by ports.conf as COM3");
            }
        const struct
        {
            std::string strPath;
            int nPort;
        } finds[] = {
            {strLink, 3},
            {Dev("ttyUSB0"), 3},
            {m_root.Path() + "/dev/../dev/ttyUSB0", 3},
            {Dev("ttyACM0"), 65},
            {m_root.Path() + "/dev/serial/by-id/usb-Arduino_Uno-if00", 65},
            {Dev("ttyS1"), 0}, // the placeholder UART: no number leads to it
            {Dev("ttyS2"), 0}, // the console
            {Dev("ttyUSB9"), 0},
            {"relative", 0},
        };
        for (const auto& find : finds)
            EXPECT_EQ(ComMapFindPath(find.strPath), find.nPort) << find.strPath;
    }
}

// A line for the console or for something that is no tty is skipped, with a message once, by
// the same checks as the series makes, on the path's node and sysfs alone: nothing is opened.
TEST_F(ComMapTest, ExplicitLinesForTheConsoleOrNoTtyAreSkipped)
{
    CPty pty;
    ASSERT_TRUE(pty.IsOpen());
    ASSERT_TRUE(WriteTree(m_root, "plain", "not a device"));
    ASSERT_TRUE(WriteTree(m_root, "dev/console", "") && MakeTree(m_root, "sys/class/tty/console"));
    const struct
    {
        std::string strPath;
        const char* pszReason; // empty: the line is taken
    } cases[] = {
        {Dev("ttyS2"), "console"},          // listed in console/active
        {Dev("ttyS1"), "placeholder UART"}, // a UART slot without hardware
        {Dev("console"), "console"},        // the fixture's console node
        {"/dev/console", "console"},        // the machine's, by its major and minor
        {"/dev/tty", "console"},
        {"/dev/tty1", "console"}, // a virtual terminal
        {"/dev/null", "not a tty device"},
        {m_root.Path() + "/plain", "not a tty device"},
        {m_root.Path() + "/sys", "not a tty device"},
        {Dev("ttyS0"), ""},
        {pty.SlavePath(), ""},
        {m_root.Path() + "/dev/ttyUSB9", ""}, // not there yet: kept for when it comes
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.strPath);
        struct stat st;
        if (c.strPath.compare(0, 5, "/dev/") == 0 && stat(c.strPath.c_str(), &st) != 0)
            continue; // this machine has no such node
        ASSERT_TRUE(m_conf.Write("# pinned\nCOM5 = " + c.strPath + "\n"));
        testing::internal::CaptureStderr();
        const std::string strFirst = Lookup(5);
        const std::string strAgain = Lookup(5);
        const std::string strErr = testing::internal::GetCapturedStderr();
        EXPECT_EQ(strFirst, strAgain);
        bool bListed = false;
        for (const CComMapEntry& entry : ComMapList())
            if (entry.nPort == 5)
            {
                bListed = true;
                EXPECT_EQ(entry.bSearched, c.pszReason[0] == '\0');
                EXPECT_EQ(entry.strReason, c.pszReason);
            }
        EXPECT_TRUE(bListed);
        std::string strFile;
        const std::vector<CComMapProblem> problems = ComMapConfProblems(strFile);
        if (c.pszReason[0] == '\0')
        {
            EXPECT_EQ(strFirst, c.strPath);
            EXPECT_EQ(strErr, "");
            EXPECT_TRUE(problems.empty());
            continue;
        }
        EXPECT_EQ(strFirst, "-");
        const size_t nAt = strErr.find("ports.conf:2: line skipped: COM5 = " + c.strPath);
        EXPECT_NE(nAt, std::string::npos) << strErr;
        EXPECT_EQ(strErr.find("ports.conf:2:", nAt + 1), std::string::npos) << "twice: " << strErr;
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].nLine, 2);
        EXPECT_EQ(problems[0].strText, "COM5 = " + c.strPath);
        EXPECT_FALSE(problems[0].strReason.empty());
    }
}

// ports.conf is read only as a regular file within its bounds, its BOM skipped; a file that is
// not taken counts as none and is said once.
TEST_F(ComMapTest, PortsConfIsReadOnlyAsARegularFileWithinItsBounds)
{
    testing::internal::CaptureStderr();
    ASSERT_TRUE(m_conf.Write("\xEF\xBB\xBF"
                             "COM5 = /ok/five\n"));
    EXPECT_EQ(Lookup(5), "/ok/five");
    // Every line end alike: a CR alone, CR LF, LF, none at the end; keys in any case.
    ASSERT_TRUE(m_conf.Write("COM5 = /cr/five\rcom6 = /cr/six\r\nExclude = COM1\nAUTO = on"));
    EXPECT_EQ(Lookup(5), "/cr/five");
    EXPECT_EQ(Lookup(6), "/cr/six");
    EXPECT_EQ(Lookup(1), "-");
    ASSERT_TRUE(
        m_conf.Write("COM5 = /ok/five\n# " + std::string(5000, 'x') + "\nCOM6 = /ok/six\n"));
    EXPECT_EQ(Lookup(5), "/ok/five");
    EXPECT_EQ(Lookup(6), "/ok/six");
    std::string strErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(strErr.find("ports.conf:1:"), std::string::npos) << strErr;
    EXPECT_NE(strErr.find("ports.conf:2: line ignored: longer than 4096 bytes"), std::string::npos)
        << strErr;

    std::string strBig = "COM5 = /ok/five\n";
    while (strBig.size() <= (1u << 20))
        strBig += "# padding padding padding padding padding padding padding padding padding\n";
    const struct
    {
        const char* pszLabel;
        std::string strContent; // empty: a FIFO
        const char* pszReason;
    } cases[] = {
        {"a FIFO", "", "not a regular file (a FIFO)"},
        {"over 1 MiB", strBig, "larger than 1 MiB"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszLabel);
        std::filesystem::remove(m_conf.File());
        if (c.strContent.empty())
            ASSERT_EQ(mkfifo(m_conf.File().c_str(), 0600), 0);
        else
            ASSERT_TRUE(m_conf.Write(c.strContent));
        testing::internal::CaptureStderr();
        EXPECT_EQ(Lookup(5), "-");
        // Its auto = off or exclude lines may be what keeps a device out: none is searched.
        EXPECT_EQ(Lookup(1), "-");
        strErr = testing::internal::GetCapturedStderr();
        const std::string strSaid = "ports.conf: ignored: " + std::string(c.pszReason);
        const size_t nAt = strErr.find(strSaid);
        EXPECT_NE(nAt, std::string::npos) << strErr;
        EXPECT_EQ(strErr.find(strSaid, nAt + 1), std::string::npos) << "twice: " << strErr;
        std::string strFile;
        const std::vector<CComMapProblem> problems = ComMapConfProblems(strFile);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].nLine, 0);
        EXPECT_EQ(problems[0].strReason, c.pszReason);
    }
    std::filesystem::remove(m_conf.File());
}
} // namespace
