// data.txt files written on Windows: read in the code page the setting names, Windows-1251 when
// none; UTF-8 as it is; an unknown name said once; the command's override.
#include "table/DataEncoding.h"
#include "framework/Array.h"
#include "table/VersionTable.h"
#include "tests/support/TempPorts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <string>
#include <vector>

namespace
{
class DataEncoding : public testing::Test
{
protected:
    ~DataEncoding() override { SetDataEncoding(""); }

    // chipwright.conf beside the test's ports.conf.
    void Setting(const std::string& strText) const
    {
        const std::string strPath = m_conf.File();
        const std::string strFolder = strPath.substr(0, strPath.rfind('/'));
        std::filesystem::create_directories(strFolder);
        std::ofstream(strFolder + "/chipwright.conf", std::ios::binary) << strText;
    }
    // The names of the rows, as the dialog loads them.
    std::vector<std::string> Names(const std::string& strBytes) const
    {
        m_data.Write("data.txt", strBytes);
        CConfFile file;
        EXPECT_TRUE(file.OpenConf(m_data.Path().c_str(), "\\data.txt"));
        std::vector<std::string> names;
        CVersion version;
        while (file.ReadVersion(version))
            names.push_back(std::string(version.name) + "/" + std::to_string(version.code));
        return names;
    }

    CTempPortsConf m_conf; // XDG_CONFIG_HOME of the test
    CTempDir m_data;
};

// "Иван" and "Café" in UTF-8.
const char g_szIvan[] = "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD";
const char g_szCafe[] = "Caf\xC3\xA9";
} // namespace

#ifdef _WIN32
// There the system's code page applies: the bytes of a name reach the table as they are, whatever
// the setting says.
TEST_F(DataEncoding, WindowsTakesTheBytesAsTheyAre)
{
    Setting("data-encoding = windows-1252\n");
    EXPECT_EQ(Names("\xC8\xE2\xE0\xED 5\nCaf\xE9 7\n"),
              (std::vector<std::string>{"\xC8\xE2\xE0\xED/5", "Caf\xE9/7"}));
}
#else
TEST_F(DataEncoding, NamesInTheCodePageOfTheSetting)
{
    struct
    {
        const char* pszLabel;
        const char* pszSetting; // chipwright.conf, or null for none
        std::string strBytes;
        std::vector<std::string> names;
    } const cases[] = {
        {"Windows-1251 by default",
         nullptr,
         "\xC8\xE2\xE0\xED 5 3 1 1 1 2010\n",
         {std::string(g_szIvan) + "/5"}},
        {"Windows-1252 named",
         "# tables from the Paris office\ndata-encoding = windows-1252\n",
         "Caf\xE9_\xC4rger 7\r\nNext 8",
         {std::string(g_szCafe) + " \xC3\x84rger/7", "Next/8"}},
        {"the last line wins, comments after the value",
         "data-encoding = koi8-r\n"
         "data-encoding=WINDOWS-1252   # a comment\n",
         "Caf\xE9 1\n",
         {std::string(g_szCafe) + "/1"}},
        {"valid UTF-8 stays as it is",
         "data-encoding = windows-1252\n",
         std::string(g_szIvan) + " 1\n" + g_szCafe + " 2\n",
         {std::string(g_szIvan) + "/1", std::string(g_szCafe) + "/2"}},
        // 0x98 is the one byte Windows-1251 has no character for.
        {"a byte without a character",
         nullptr,
         "A\x98"
         "B 3\n\xC8 4\n",
         {"A\xEF\xBF\xBD"
          "B/3",
          "\xD0\x98/4"}},
        {"plain ASCII",
         "data-encoding = windows-1252\n",
         "Alpha_Beta 17 3 1 1 1 2010\n",
         {"Alpha Beta/17"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszLabel);
        Setting(c.pszSetting ? c.pszSetting : "");
        EXPECT_EQ(Names(c.strBytes), c.names);
    }
}

TEST_F(DataEncoding, AWholeFileBeyondOneBufferIsConverted)
{
    // 70 000 ASCII rows, then a Windows-1251 name: the whole file is decided at once.
    std::string strBytes;
    for (int i = 0; i < 7000; ++i)
        strBytes += "Row_" + std::to_string(i) + " " + std::to_string(i) + "\n";
    strBytes += "\xC8\xE2\xE0\xED 9\n";
    const std::vector<std::string> names = Names(strBytes);
    ASSERT_EQ(names.size(), 7001u);
    EXPECT_EQ(names[6999], "Row 6999/6999");
    EXPECT_EQ(names.back(), std::string(g_szIvan) + "/9");
}

TEST_F(DataEncoding, AnUnknownNameIsSaidOnceAndTheDefaultApplies)
{
    Setting("data-encoding = windows-9999\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Names("\xC8\xE2\xE0\xED 1\n"),
              std::vector<std::string>{std::string(g_szIvan) + "/1"});
    EXPECT_EQ(Names("\xC8\xE2\xE0\xED 2\n"),
              std::vector<std::string>{std::string(g_szIvan) + "/2"});
    const std::string strErr = testing::internal::GetCapturedStderr();
    EXPECT_NE(strErr.find("chipwright.conf:1: data-encoding \"windows-9999\""), std::string::npos)
        << strErr;
    EXPECT_EQ(strErr.find("windows-9999"), strErr.rfind("windows-9999")) << "once: " << strErr;
}

TEST_F(DataEncoding, TheCommandsChoiceGoesOverTheSetting)
{
    Setting("data-encoding = windows-1251\n");
    EXPECT_FALSE(SetDataEncoding("no-such-encoding"));
    EXPECT_EQ(::DataEncoding(), "windows-1251");
    ASSERT_TRUE(SetDataEncoding("windows-1252"));
    EXPECT_EQ(::DataEncoding(), "windows-1252");
    EXPECT_EQ(Names("Caf\xE9 1\n"), std::vector<std::string>{std::string(g_szCafe) + "/1"});
    ASSERT_TRUE(SetDataEncoding(""));
    EXPECT_EQ(::DataEncoding(), "windows-1251");
}

// chipwright.conf is read as a regular file within its bounds, its BOM skipped: a FIFO is said
// once and never opened, a line over the bound is skipped with its number.
TEST_F(DataEncoding, TheSettingsFileIsReadOnlyWithinItsBounds)
{
    const std::string strPath = m_conf.File();
    const std::string strFile = strPath.substr(0, strPath.rfind('/')) + "/chipwright.conf";
    const struct
    {
        const char* pszLabel;
        std::string strText; // empty: a FIFO
        const char* pszEncoding;
        const char* pszSaid;
    } cases[] = {
        {"BOM",
         "\xEF\xBB\xBF"
         "data-encoding = windows-1252\n",
         "windows-1252", ""},
        {"a long line", "data-encoding = windows-1252\n# " + std::string(5000, 'x') + "\n",
         "windows-1252", "chipwright.conf:2: line ignored: longer than 4096 bytes"},
        {"a FIFO", "", "windows-1251", "chipwright.conf: ignored: not a regular file (a FIFO)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszLabel);
        std::filesystem::remove(strFile);
        if (c.strText.empty())
            ASSERT_EQ(mkfifo(strFile.c_str(), 0600), 0);
        else
            Setting(c.strText);
        testing::internal::CaptureStderr();
        EXPECT_EQ(::DataEncoding(), c.pszEncoding);
        const std::string strErr = testing::internal::GetCapturedStderr();
        if (c.pszSaid[0])
            EXPECT_NE(strErr.find(c.pszSaid), std::string::npos) << strErr;
        else
            EXPECT_EQ(strErr, "");
    }
    std::filesystem::remove(strFile);
}
#endif
