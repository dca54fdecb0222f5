// The settings reader: line ends, the one rule for keys, and a file that is there but cannot be
// read, told from one that is absent.
#include "platform/Settings.h"
#include "platform/TextFile.h"
#include "platform/UserFolders.h"
#include "tests/support/TempPorts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace kqplatform;

namespace
{
using Lines = std::vector<std::string>;

// "key=value" for each line that says something, "!text" for one without '=', "#long" for one
// over the bound.
Lines Parsed(const std::string& strText)
{
    Lines parsed;
    for (const CSettingLine& line : ParseSettings(strText))
        parsed.push_back(std::to_string(line.nLine) + ":" +
                         (line.bTooLong   ? "#long"
                          : line.bSetting ? line.strKey + "=" + line.strValue
                                          : "!" + line.strText));
    return parsed;
}
} // namespace

TEST(Settings, EveryLineEndEndsALine)
{
    const struct
    {
        const char* pszLabel;
        std::string strText;
        Lines lines;
    } cases[] = {
        {"LF", "a = 1\nb = 2\n", {"a = 1", "b = 2"}},
        {"CR LF", "a = 1\r\nb = 2\r\n", {"a = 1", "b = 2"}},
        {"CR", "a = 1\rb = 2\r", {"a = 1", "b = 2"}},
        {"mixed", "a = 1\rb = 2\r\nc = 3\n", {"a = 1", "b = 2", "c = 3"}},
        {"none at the end", "a = 1\rb = 2", {"a = 1", "b = 2"}},
        {"empty lines of each kind", "\n\r\n\r", {"", "", ""}},
        {"a CR before a CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitLines(c.strText), c.lines) << c.pszLabel;
    // The line numbers count every line end alike.
    EXPECT_EQ(Parsed("# head\ra = 1\r\n\nB=2\r"), (Lines{"2:a=1", "4:B=2"}));
}

TEST(Settings, KeysMatchInAnyLetterCaseValuesStayAsWritten)
{
    EXPECT_EQ(
        Parsed("  Station = Bench 7   # the bench\n"
               "#exclude = COM5\n"
               "   \t\n"
               "a=b=c\n"
               "exclude COM5\n"
               "=x\n"
               "lot = " +
               std::string(TEXT_LINE_MAX, 'l') + "\n" + "serial = # none\n"),
        (Lines{"1:Station=Bench 7", "4:a=b=c", "5:!exclude COM5", "6:=x", "7:#long", "8:serial="}));
    EXPECT_TRUE(SettingKeyIs("Data-ENCODING", "data-encoding"));
    EXPECT_TRUE(SettingKeyIs("exclude", "EXCLUDE"));
    EXPECT_FALSE(SettingKeyIs("exclude ", "exclude"));
    EXPECT_FALSE(SettingKeyIs("exclud", "exclude"));
    // ASCII letters only: no locale's case pairs.
    EXPECT_FALSE(SettingKeyIs("\xC3\x89t", "\xC3\xA9t"));
}

TEST(Settings, TheNearestKeyOfAMisspelling)
{
    const std::vector<std::string> keys = {"data-encoding", "record", "station",
                                           "operator",      "lot",    "serial"};
    const struct
    {
        const char* pszKey;
        const char* pszNear;
    } cases[] = {
        {"exlcude", ""},
        {"statoin", "station"},
        {"STATION", "station"},
        {"recrod", "record"},
        {"serail", "serial"},
        {"data_encoding", "data-encoding"},
        {"dataencoding", "data-encoding"},
        {"lto", "lot"},
        {"lo", "lot"},
        {"xyz", ""},
        {"operators", "operator"},
        {"opr", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NearestSettingKey(c.pszKey, keys), c.pszNear) << c.pszKey;
    EXPECT_EQ(NearestSettingKey("exlcude", PortsConfKeys()), "exclude");
    EXPECT_EQ(NearestSettingKey("prboe", PortsConfKeys()), "probe");
}

// Only a path with nothing at it is absent; whatever is there but cannot be read says why.
TEST(Settings, AFileThatIsThereButCannotBeReadIsNoAbsentOne)
{
    CTempDir dir;
    const std::string strBig(CONF_FILE_MAX + 1, '#');
    dir.Write("good.conf", "\xEF\xBB\xBFstation = A\rlot = L\r\n");
    dir.Write("big.conf", strBig);
    std::filesystem::create_directory(dir.Path() + "/folder.conf");
#ifndef _WIN32
    std::filesystem::create_symlink(dir.Path() + "/nothing", dir.Path() + "/dangling.conf");
    std::filesystem::create_symlink(dir.Path() + "/loop2.conf", dir.Path() + "/loop1.conf");
    std::filesystem::create_symlink(dir.Path() + "/loop1.conf", dir.Path() + "/loop2.conf");
    std::filesystem::create_symlink(dir.Path() + "/good.conf", dir.Path() + "/link.conf");
    dir.Write("file", "");
    ASSERT_EQ(mkfifo((dir.Path() + "/fifo.conf").c_str(), 0600), 0);
#endif
    const struct
    {
        const char* pszName;
        bool bExists;
        const char* pszProblem;
        size_t nLines;
    } cases[] = {
        {"good.conf", true, "", 2},
        {"absent.conf", false, "", 0},
        {"no-folder/absent.conf", false, "", 0},
        {"folder.conf", true, "not a regular file (a folder)", 0},
        {"big.conf", true, "larger than 1 MiB", 0},
#ifndef _WIN32
        {"link.conf", true, "", 2},
        {"dangling.conf", true, "a symbolic link to nothing", 0},
        {"loop1.conf", true, "a loop of symbolic links", 0},
        {"fifo.conf", true, "not a regular file (a FIFO)", 0},
        {"file/below.conf", true, "Not a directory", 0},
#endif
    };
    for (const auto& c : cases)
    {
        const CSettingsFile file = ReadSettingsFile(dir.Path() + "/" + c.pszName);
        EXPECT_EQ(file.bExists, c.bExists) << c.pszName;
        EXPECT_EQ(file.strProblem, c.pszProblem) << c.pszName;
        EXPECT_EQ(file.lines.size(), c.nLines) << c.pszName;
    }
}

#ifndef _WIN32
// The reasons a user without the right gets: a file it may not read, a folder it may not enter.
// Needs root, to become another user in a child.
TEST(Settings, NoRightIsAReasonNeverAnAbsentFile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    CTempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string strFile = dir.Write("closed.conf", "station = A\n");
    ASSERT_EQ(chmod(strFile.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.Path() + "/locked");
    dir.Write("locked/settings.conf", "station = B\n");
    ASSERT_EQ(chmod((dir.Path() + "/locked").c_str(), 0700), 0);
    for (const char* pszName : {"closed.conf", "locked/settings.conf", "locked/absent.conf"})
    {
        // The child's exit status: 0 when the file is there with the reason "Permission denied".
        const pid_t nChild = fork();
        if (nChild == 0)
        {
            const uid_t nNobody = 65534;
            if (setgroups(0, nullptr) != 0 || setgid(nNobody) != 0 || setuid(nNobody) != 0)
                _exit(3);
            const CSettingsFile file = ReadSettingsFile(dir.Path() + "/" + pszName);
            _exit(file.bExists && file.strProblem == "Permission denied" && file.lines.empty() ? 0
                                                                                               : 1);
        }
        int nStatus = 0;
        ASSERT_EQ(waitpid(nChild, &nStatus, 0), nChild);
        ASSERT_TRUE(WIFEXITED(nStatus));
        EXPECT_EQ(WEXITSTATUS(nStatus), 0) << pszName;
    }
}
#endif

// chipwright.conf's lines through the one reader: any case of a key, the last line winning, its
// number by every line end; a file that cannot be read is said once.
TEST(Settings, ConfSettingReadsChipwrightConf)
{
    CTempPortsConf conf; // the settings folder on Linux
#ifdef _WIN32
    CTempDir appData; // and on Windows
    const char* pszOld = std::getenv("APPDATA");
    const std::string strOld = pszOld ? pszOld : "";
    SetEnvironment("APPDATA", appData.Path().c_str());
#endif
    const std::string strPath = UserConfigFile("chipwright.conf");
    const std::string strFolder = std::filesystem::path(strPath).parent_path().string();
    std::filesystem::create_directories(strFolder);
    std::ofstream(strPath, std::ios::binary) << "Station = A\rstation=B # the bench\r\nlot = L";
    int nLine = 0;
    EXPECT_EQ(ConfSetting("station", &nLine), "B");
    EXPECT_EQ(nLine, 2);
    EXPECT_EQ(ConfSetting("LOT"), "L");
    EXPECT_EQ(ConfSetting("operator"), "");
    std::filesystem::remove(strPath);
#ifndef _WIN32
    std::filesystem::create_symlink(strFolder + "/gone.conf", strPath);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ConfSetting("station"), "");
    EXPECT_EQ(ConfSetting("lot"), "");
    const std::string strErr = testing::internal::GetCapturedStderr();
    const std::string strSaid = strPath + ": ignored: a symbolic link to nothing";
    const size_t nAt = strErr.find(strSaid);
    EXPECT_NE(nAt, std::string::npos) << strErr;
    EXPECT_EQ(strErr.find(strSaid, nAt + 1), std::string::npos) << "twice: " << strErr;
#else
    SetEnvironment("APPDATA", pszOld ? strOld.c_str() : nullptr);
#endif
}
