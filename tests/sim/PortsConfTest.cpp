// Registration of simulators in a ports.conf: line edits, the file left behind, concurrent writers.
#include "sim/PortsConf.h"
#include "tests/sim/SimTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using Lines = std::vector<std::string>;

// ParseLine returns the COM number and hands back the value without the blanks around it, or
// returns -1 for a line that is no COM line. The number is read as decimal, so COM007 is 7. An
// empty value still makes a COM line: "COM4 =" gives 4 and "".
TEST(PortsConf, ParsesComLines)
{
    struct
    {
        const char* pszLine;
        int nCom;
        const char* pszValue;
    } cases[] = {
        {"COM3 = /dev/pts/4", 3, "/dev/pts/4"},
        {"  com12=/dev/pts/9  ", 12, "/dev/pts/9"},
        {"Com255\t=\t/dev/ttyUSB0", 255, "/dev/ttyUSB0"},
        {"COM007 = x", 7, "x"},
        {"COM4 =", 4, ""},
        {"# COM3 = /dev/pts/4", -1, ""},
        {"auto = off", -1, ""},
        {"COM = /dev/pts/1", -1, ""},
        {"COM3 /dev/pts/1", -1, ""},
        {"COMX3 = a", -1, ""},
        {"", -1, ""},
    };
    for (const auto& c : cases)
    {
        std::string strValue;
        EXPECT_EQ(CPortsConf::ParseLine(c.pszLine, strValue), c.nCom) << c.pszLine;
        // Rows with -1 hold only a placeholder value; what the call leaves in strValue then is not
        // checked.
        if (c.nCom >= 0)
        {
            EXPECT_EQ(strValue, c.pszValue) << c.pszLine;
        }
    }
}

// Lines are matched by the number they parse to, not by their text: com3 and COM03 are both port
// 3, COM30 is not. With no match the new line goes to the end.
TEST(PortsConf, ReplaceTakesThePlaceOfTheComLineAndKeepsTheRest)
{
    struct
    {
        Lines before;
        Lines after;
    } cases[] = {
        {{}, {"COM3 = /dev/pts/7"}},
        {{"# test map", "auto = off"}, {"# test map", "auto = off", "COM3 = /dev/pts/7"}},
        {{"auto = off", "COM3 = /dev/pts/1", "COM4 = /dev/pts/2"},
         {"auto = off", "COM3 = /dev/pts/7", "COM4 = /dev/pts/2"}},
        // Every line for COM3 goes; the new one stands where the first stood.
        {{"com3=/dev/a", "COM30 = /dev/b", " COM03 = /dev/c", "# COM3 = /dev/d"},
         {"COM3 = /dev/pts/7", "COM30 = /dev/b", "# COM3 = /dev/d"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CPortsConf::Replace(c.before, 3, "/dev/pts/7"), c.after);
}

// Number and device must both match. COM4 names the same device and stays; blanks after the device
// do not hide a match.
TEST(PortsConf, RemoveTakesOnlyTheLineThatStillNamesTheDevice)
{
    struct
    {
        Lines before;
        Lines after;
    } cases[] = {
        {{"auto = off", "COM3 = /dev/pts/7", "COM4 = /dev/pts/7"},
         {"auto = off", "COM4 = /dev/pts/7"}},
        // Another simulator took COM3 meanwhile: its line stays.
        {{"COM3 = /dev/pts/8"}, {"COM3 = /dev/pts/8"}},
        {{"#x", "COM3=/dev/pts/7  "}, {"#x"}},
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CPortsConf::Remove(c.before, 3, "/dev/pts/7"), c.after);
}

TEST(PortsConf, RegisterAndUnregisterRewriteTheFileKeepingItsMode)
{
    CTempDir dir;
    std::string strFile = PathIn(dir, "ports.conf");
    WriteText(strFile, "# map of the test\nauto = off\nCOM2 = /dev/pts/1\nCOM9 = /dev/pts/2");
    chmod(strFile.c_str(), 0600);
    std::string strError;
    ASSERT_TRUE(CPortsConf::Register(strFile, 9, "/dev/pts/5", strError)) << strError;
    EXPECT_EQ(ReadLines(strFile),
              (Lines{"# map of the test", "auto = off", "COM2 = /dev/pts/1", "COM9 = /dev/pts/5"}));
    struct stat st
    {
    };
    ASSERT_EQ(stat(strFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(CPortsConf::Unregister(strFile, 9, "/dev/pts/5", strError)) << strError;
    EXPECT_EQ(ReadLines(strFile), (Lines{"# map of the test", "auto = off", "COM2 = /dev/pts/1"}));

    // A missing file is made, and so are its missing folders (a new account has no
    // ~/.config/chipwright); a folder that cannot be made is an error with a reason. No lock file
    // stays behind.
    std::string strNew = PathIn(dir, "new.conf");
    ASSERT_TRUE(CPortsConf::Register(strNew, 1, "/dev/pts/3", strError)) << strError;
    EXPECT_EQ(ReadLines(strNew), Lines{"COM1 = /dev/pts/3"});
    const std::string strDeep = PathIn(dir, "config/chipwright/ports.conf");
    ASSERT_TRUE(CPortsConf::Register(strDeep, 1, "/dev/pts/3", strError)) << strError;
    EXPECT_EQ(ReadLines(strDeep), Lines{"COM1 = /dev/pts/3"});
    for (const std::string& strConf : {strFile, strNew, strDeep})
        EXPECT_NE(access((strConf + ".lock").c_str(), F_OK), 0) << strConf << ".lock stays";
    WriteText(PathIn(dir, "plain"), "");
    strError.clear();
    EXPECT_FALSE(CPortsConf::Register(PathIn(dir, "plain/ports.conf"), 1, "/dev/pts/3", strError));
    EXPECT_NE(strError.find("plain"), std::string::npos) << strError;

    // Every line end alike; a line's comment is no part of its value.
    const std::string strCr = PathIn(dir, "cr.conf");
    WriteText(strCr, "auto = off\rCOM3 = /dev/pts/1 # first\r\nCOM4 = /dev/pts/2");
    ASSERT_TRUE(CPortsConf::Register(strCr, 3, "/dev/pts/7", strError)) << strError;
    ASSERT_TRUE(CPortsConf::Unregister(strCr, 4, "/dev/pts/2", strError)) << strError;
    EXPECT_EQ(ReadLines(strCr), (Lines{"auto = off", "COM3 = /dev/pts/7"}));

    // A ports.conf that is there but cannot be read is refused, never replaced.
    const std::string strDangling = PathIn(dir, "dangling.conf");
    ASSERT_EQ(symlink(PathIn(dir, "gone").c_str(), strDangling.c_str()), 0);
    strError.clear();
    EXPECT_FALSE(CPortsConf::Register(strDangling, 1, "/dev/pts/3", strError));
    EXPECT_NE(strError.find("dangling.conf: a symbolic link to nothing"), std::string::npos)
        << strError;

    // A ports.conf that is a FIFO is refused at once, never waited on.
    const std::string strFifo = PathIn(dir, "fifo.conf");
    ASSERT_EQ(mkfifo(strFifo.c_str(), 0600), 0);
    strError.clear();
    EXPECT_FALSE(CPortsConf::Register(strFifo, 1, "/dev/pts/3", strError));
    EXPECT_NE(strError.find("fifo.conf: not a regular file (a FIFO)"), std::string::npos)
        << strError;
}

TEST(PortsConf, ConcurrentRegistrationsLoseNoLine)
{
    CTempDir dir;
    std::string strFile = PathIn(dir, "ports.conf");
    WriteText(strFile, "auto = off\n");
    const int nThreads = 16;
    std::vector<std::thread> threads;
    std::vector<int> results(nThreads, 0);
    for (int i = 0; i < nThreads; ++i)
        threads.emplace_back(
            [&, i]
            {
                std::string strError;
                std::string strDevice = "/dev/pts/" + std::to_string(100 + i);
                results[static_cast<size_t>(i)] =
                    CPortsConf::Register(strFile, i + 1, strDevice, strError) &&
                    CPortsConf::Register(strFile, i + 1, strDevice + "x", strError);
            });
    for (std::thread& t : threads)
        t.join();
    Lines lines = ReadLines(strFile);
    ASSERT_EQ(lines.size(), static_cast<size_t>(nThreads + 1));
    EXPECT_EQ(lines[0], "auto = off");
    for (int i = 0; i < nThreads; ++i)
    {
        EXPECT_TRUE(results[static_cast<size_t>(i)]);
        std::string strLine =
            "COM" + std::to_string(i + 1) + " = /dev/pts/" + std::to_string(100 + i) + "x";
        EXPECT_NE(std::find(lines.begin(), lines.end(), strLine), lines.end()) << strLine;
    }
    EXPECT_NE(access((strFile + ".lock").c_str(), F_OK), 0) << "the lock file stays";
}
