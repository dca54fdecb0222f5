// The COM port map: ports.conf contents and fixture sysfs trees against the devices they give.
#include "platform/ComMap.h"
#include "platform/WinComm.h"
#include "tests/support/TempPorts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
TEST(ComMapName, ComNamesInBothFormsAndNothingElse)
{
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
        ASSERT_TRUE(WriteTree(m_root, "sys/class/tty/ttyS0/type", "4\n"));
        ASSERT_TRUE(WriteTree(m_root, "sys/class/tty/ttyS1/type", "0\n"));
        ASSERT_TRUE(WriteTree(m_root, "sys/class/tty/ttyS2/type", "4\n"));
        ASSERT_TRUE(WriteTree(m_root, "sys/class/tty/console/active", "tty0 ttyS2\n"));
        for (const char* pszClass : {"ttyUSB0", "ttyUSB3", "ttyUSB5", "ttyACM0", "ttyACM31"})
            ASSERT_TRUE(MakeTree(m_root, std::string("sys/class/tty/") + pszClass));
        ComMapSetRoots((m_root.Path() + "/sys").c_str(), (m_root.Path() + "/dev").c_str());
    }
    void TearDown() override { ComMapSetRoots(nullptr, nullptr); }

    std::string Lookup(int nPort)
    {
        std::string strPath;
        return ComMapLookup(nPort, strPath) ? strPath : "-";
    }
    std::string Dev(const char* pszName) { return m_root.Path() + "/dev/" + pszName; }

    CTempDir m_root;
    CTempPortsConf m_conf;
};

TEST_F(ComMapTest, AutomaticSeriesListOnlyRealFreeDevices)
{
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

TEST_F(ComMapTest, PortsConfEntriesOverrideAndAutoOffLeavesOnlyThem)
{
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
        ASSERT_TRUE(m_conf.Write(c.pszConf));
        for (const auto& expected : c.expected)
            EXPECT_EQ(Lookup(expected.first), expected.second)
                << "COM" << expected.first << " with:\n"
                << c.pszConf;
    }
}

TEST_F(ComMapTest, UnmappedNumberFailsOpenWithFileNotFound)
{
    ASSERT_TRUE(m_conf.Write("auto = off\n"));
    for (const char* pszName : {"COM1", "\\\\.\\COM33", "\\\\.\\COM255"})
    {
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
} // namespace
