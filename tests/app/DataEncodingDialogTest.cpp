// The version list of the dialog with a data.txt written on Windows: names as they were meant.
#include "app/ChipwrightDlg.h"
#include "tests/app/SimDialogTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{
// "Иван" in Windows-1251, then "Café" in Windows-1252 (read as Windows-1251: "Cafй").
class DataEncodingDialog : public CSimDialogTest
{
protected:
    DataEncodingDialog() : CSimDialogTest("\xC8\xE2\xE0\xED 1 4 2 5 3 2011\nCaf\xE9 2\n") {}

    void Setting(const std::string& strText)
    {
        // The rig points XDG_CONFIG_HOME at a folder of its own.
        const std::string strFolder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/chipwright";
        std::filesystem::create_directories(strFolder);
        std::ofstream(strFolder + "/chipwright.conf") << strText;
    }
};
} // namespace

TEST_F(DataEncodingDialog, VersionListShowsTheNamesInTheirCodePage)
{
    RunModal(m_dlg,
             [&]()
             {
                 EXPECT_EQ(
                     ComboItems(m_dlg.m_cbVersion),
                     (std::vector<std::string>{"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "Caf\xD0\xB9"}));
                 EXPECT_EQ(m_boxes.m_calls.size(), 0u);
             });
}

TEST_F(DataEncodingDialog, TheSettingNamesAnotherCodePage)
{
    Setting("data-encoding = windows-1252\n");
    RunModal(m_dlg,
             [&]()
             {
                 EXPECT_EQ(
                     ComboItems(m_dlg.m_cbVersion),
                     (std::vector<std::string>{"\xC3\x88\xC3\xA2\xC3\xA0\xC3\xAD", "Caf\xC3\xA9"}));
             });
}
