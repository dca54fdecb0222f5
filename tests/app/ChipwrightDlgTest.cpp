// The main dialog on real widgets: start-up, version rows, the form's exchange moments, status
// lines, the keys that close it, and the application object around it.
#include "app/ChipwrightDlg.h"
#include "app/ChipwrightApp.h"
#include "platform/WinFile.h"
#include "tests/app/ChipwrightDlgFixture.h"
#include "tests/support/DialogTest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace
{
void ClickRadio(const CWnd& dlg, int nID)
{
    ClickCheckMark(DlgItem(dlg, nID));
}

struct CForm
{
    bool bRelease3, bRelease4, bOne, bTwo;
    const char* pszCode;
};

void ExpectForm(const CWnd& dlg, const CForm& form)
{
    EXPECT_EQ(DlgItemChecked(dlg, IDC_RELEASE3), form.bRelease3);
    EXPECT_EQ(DlgItemChecked(dlg, IDC_RELEASE4), form.bRelease4);
    EXPECT_EQ(DlgItemChecked(dlg, IDC_ONE_MONITOR), form.bOne);
    EXPECT_EQ(DlgItemChecked(dlg, IDC_TWO_MONITORS), form.bTwo);
    EXPECT_EQ(DlgItemText(dlg, IDC_CODE), form.pszCode);
}

CDate ShownDate(const CChipwrightDlg& dlg)
{
    return CalendarDate(DlgItem(dlg, IDC_DATE));
}

} // namespace

TEST_F(ChipwrightDlgWithTable, StartUpShowsRowZero)
{
    RunModal(m_dlg,
             [&]()
             {
                 EXPECT_TRUE(m_boxes.m_calls.empty());
                 EXPECT_EQ(ComboItems(m_dlg.m_cbController),
                           (std::vector<std::string>{"AT89S51", "AT89S52", "AT89S53", "AT89S8252",
                                                     "AT89S8253"}));
                 for (int i = 0; i < 5; ++i)
                     EXPECT_EQ(m_dlg.m_cbController.GetItemData(i), static_cast<DWORD_PTR>(i + 1));
                 EXPECT_EQ(m_dlg.m_cbController.GetCurSel(), 0);
                 // File order, not sorted order.
                 EXPECT_EQ(ComboItems(m_dlg.m_cbVersion),
                           (std::vector<std::string>{"Zeta", "Alpha Beta", "Mid"}));
                 EXPECT_EQ(m_dlg.m_versions.GetSize(), 3);
                 EXPECT_EQ(m_dlg.m_cbVersion.GetCurSel(), 0);
                 ExpectForm(m_dlg, {true, false, true, false, "1"});
                 EXPECT_EQ(m_dlg.m_nCode, 1);
                 EXPECT_EQ(ShownDate(m_dlg), (CDate{2011, 3, 5}));
                 EXPECT_EQ(m_dlg.m_lbStatus.GetCount(), 0);
                 EXPECT_EQ(DlgItemText(m_dlg, IDC_COM_PORT), "");
                 EXPECT_EQ(AfxGetTimerElapse(m_dlg.m_hWnd, 1), 2000u);
                 EXPECT_TRUE(AfxFireTimer(m_dlg.m_hWnd, 1));
                 EXPECT_EQ(::GetFocus(), DlgItem(m_dlg, IDC_VERSION));
                 EXPECT_STRNE(m_dlg.m_szFolder, "");
             });
}

TEST_F(ChipwrightDlgWithTable, WindowIsTheTemplatesWithTheIcon)
{
    RunModal(m_dlg,
             [&]()
             {
                 EXPECT_EQ(WindowText(m_dlg.m_hWnd), "KQ programmer");
                 // The client area is the template's size in the dialog's own units.
                 RECT size{0, 0, 270, 175};
                 ASSERT_TRUE(MapDialogRect(m_dlg.m_hWnd, &size));
                 RECT client{};
                 m_dlg.GetClientRect(&client);
                 EXPECT_EQ(client.right, size.right);
                 EXPECT_EQ(client.bottom, size.bottom);
                 EXPECT_EQ(reinterpret_cast<HICON>(m_dlg.SendMessage(WM_QUERYDRAGICON)),
                           m_dlg.m_hIcon);
                 EXPECT_NE(m_dlg.m_hIcon, nullptr);
             });
}

// The window's centre against the work area's: within 2 pixels, as the rounding of halves leaves.
void ExpectCentred(HWND hWnd)
{
    RECT rcWindow{}, rcArea{};
    ASSERT_TRUE(WindowPlacement(hWnd, rcWindow, rcArea));
    EXPECT_NEAR(rcWindow.left + rcWindow.right, rcArea.left + rcArea.right, 4)
        << "window " << rcWindow.left << ".." << rcWindow.right << ", area " << rcArea.left << ".."
        << rcArea.right;
    EXPECT_NEAR(rcWindow.top + rcWindow.bottom, rcArea.top + rcArea.bottom, 4)
        << "window " << rcWindow.top << ".." << rcWindow.bottom << ", area " << rcArea.top << ".."
        << rcArea.bottom;
}

TEST_F(ChipwrightDlgWithTable, OpensCentredOnTheWorkArea)
{
    RunModal(m_dlg,
             [&]()
             {
                 ExpectCentred(m_dlg.m_hWnd);
                 // A runner that gave the desktop a panel says where the work area must be
                 // (scripts/test-windows.sh: wine on an X server with _NET_WORKAREA).
                 if (const char* pszArea = getenv("CHIPWRIGHT_TEST_WORKAREA"))
                 {
                     RECT rcWindow{}, rcArea{};
                     ASSERT_TRUE(WindowPlacement(m_dlg.m_hWnd, rcWindow, rcArea));
                     char szArea[64];
                     snprintf(szArea, sizeof szArea, "%ld,%ld,%ld,%ld",
                              static_cast<long>(rcArea.left), static_cast<long>(rcArea.top),
                              static_cast<long>(rcArea.right), static_cast<long>(rcArea.bottom));
                     EXPECT_STREQ(szArea, pszArea);
                 }
             });

    // A panel along the left and one along the top take part of the screen, where the window
    // system here can show them (not on Qt's offscreen platform, nor on wine's null display
    // driver, whose monitor keeps the whole screen: the Xvfb test of the Qt backend shows one).
    const RECT rcScreen = ScreenRect();
    if (!SetWorkArea(RECT{rcScreen.left + 120, rcScreen.top + 40, rcScreen.right, rcScreen.bottom}))
        return;
    CChipwrightDlg dlg;
    RunModal(dlg,
             [&]()
             {
                 RECT rcWindow{}, rcArea{};
                 ASSERT_TRUE(WindowPlacement(dlg.m_hWnd, rcWindow, rcArea));
                 EXPECT_EQ(rcArea.left, rcScreen.left + 120);
                 EXPECT_EQ(rcArea.top, rcScreen.top + 40);
                 ExpectCentred(dlg.m_hWnd);
             });
    SetWorkArea(RECT{});
}

TEST_F(ChipwrightDlg, StartUpWithoutDataTxt)
{
    CChipwrightDlg dlg;
    RunModal(dlg,
             [&]()
             {
                 ASSERT_EQ(m_boxes.m_calls.size(), 1u);
                 EXPECT_EQ(m_boxes.m_calls[0].strText, "Error: Can't find file data.txt");
                 EXPECT_EQ(m_boxes.m_calls[0].strCaption, AfxGetAppName());
                 EXPECT_EQ(m_boxes.m_calls[0].nType, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
                 ExpectForm(dlg, {false, true, false, true, "0"});
                 EXPECT_EQ(dlg.m_cbVersion.GetCount(), 0);
                 EXPECT_EQ(dlg.m_cbVersion.GetCurSel(), CB_ERR);
                 EXPECT_EQ(ShownDate(dlg), Today());
                 EXPECT_EQ(AfxGetTimerElapse(dlg.m_hWnd, 1), 2000u);
                 EXPECT_FALSE(dlg.SelectVersion(0));
             });
}

#ifndef _WIN32
// A data.txt that is a FIFO (or a device) is not read at all: the start goes on as without one,
// where opening it for reading would wait for a writer for ever.
TEST_F(ChipwrightDlg, StartUpWithADataTxtThatIsAFifo)
{
    ASSERT_EQ(mkfifo("data.txt", 0600), 0);
    CChipwrightDlg dlg;
    RunModal(dlg,
             [&]()
             {
                 ASSERT_EQ(m_boxes.m_calls.size(), 1u);
                 EXPECT_EQ(m_boxes.m_calls[0].strText, "Error: Can't find file data.txt");
                 EXPECT_EQ(dlg.m_cbVersion.GetCount(), 0);
                 EXPECT_EQ(AfxGetTimerElapse(dlg.m_hWnd, 1), 2000u);
             });
    unlink("data.txt");
}
#endif

TEST_F(ChipwrightDlgWithTable, ChoosingARowAppliesIt)
{
    RunModal(m_dlg,
             [&]()
             {
                 HWND hVersions = DlgItem(m_dlg, IDC_VERSION);
                 // Row 1: the code as text, a valid date.
                 InputKey(hVersions, KEY_DOWN);
                 EXPECT_EQ(m_dlg.m_cbVersion.GetCurSel(), 1);
                 ExpectForm(m_dlg, {false, true, false, true, "12345678"});
                 EXPECT_EQ(m_dlg.m_nCode, 12345678);
                 EXPECT_EQ(ShownDate(m_dlg), (CDate{1999, 12, 31}));
                 // Row 2: release 5 and screens 0 turn every button off; 31 February is refused
                 // while code and buttons follow.
                 InputKey(hVersions, KEY_DOWN);
                 ExpectForm(m_dlg, {false, false, false, false, "7"});
                 EXPECT_EQ(m_dlg.m_bRelease3, 0);
                 EXPECT_EQ(m_dlg.m_bRelease4, 0);
                 EXPECT_EQ(ShownDate(m_dlg), (CDate{1999, 12, 31}));
                 // A year of 70000 reaches the calendar as its low 16 bits.
                 m_dlg.m_versions[2].month = 7;
                 m_dlg.m_versions[2].day = 1;
                 EXPECT_TRUE(m_dlg.SelectVersion(2));
                 EXPECT_EQ(ShownDate(m_dlg), (CDate{4464, 7, 1}));
                 // Rows that do not exist change nothing.
                 m_dlg.m_nCode = 99;
                 EXPECT_FALSE(m_dlg.SelectVersion(3));
                 EXPECT_FALSE(m_dlg.SelectVersion(-1));
                 EXPECT_EQ(m_dlg.m_nCode, 99);
             });
}

TEST_F(ChipwrightDlgWithTable, TabStopsAtTheCheckedButtonsAndArrowsSwitchThem)
{
    RunModal(m_dlg,
             [&]()
             {
                 // Row 0: "3.1.7" and "1 monitor" on.
                 HWND hCode = DlgItem(m_dlg, IDC_CODE);
                 InputKey(hCode, KEY_TAB);
                 EXPECT_EQ(::GetFocus(), DlgItem(m_dlg, IDC_RELEASE3));
                 InputKey(DlgItem(m_dlg, IDC_RELEASE3), KEY_TAB);
                 EXPECT_EQ(::GetFocus(), DlgItem(m_dlg, IDC_ONE_MONITOR));
                 InputKey(DlgItem(m_dlg, IDC_ONE_MONITOR), KEY_TAB);
                 EXPECT_EQ(::GetFocus(), DlgItem(m_dlg, IDC_STATUS));
                 InputKey(DlgItem(m_dlg, IDC_STATUS), KEY_BACKTAB);
                 EXPECT_EQ(::GetFocus(), DlgItem(m_dlg, IDC_ONE_MONITOR));
                 // Down moves to "2 monitors" and checks it; the form is saved as by a click.
                 InputKey(DlgItem(m_dlg, IDC_ONE_MONITOR), KEY_DOWN);
                 EXPECT_EQ(::GetFocus(), DlgItem(m_dlg, IDC_TWO_MONITORS));
                 EXPECT_EQ(m_dlg.m_bOneMonitor, 0);
                 EXPECT_EQ(m_dlg.m_bTwoMonitors, 1);
                 EXPECT_TRUE(DlgItemChecked(m_dlg, IDC_RELEASE3));
                 // Row 2 turns every radio button off: Tab passes both pairs.
                 m_dlg.m_cbVersion.SetCurSel(2);
                 ASSERT_TRUE(m_dlg.SelectVersion(2));
                 InputKey(hCode, KEY_TAB);
                 EXPECT_EQ(::GetFocus(), DlgItem(m_dlg, IDC_STATUS));
             });
}

TEST_F(ChipwrightDlgWithTable, RadioClickSavesTheForm)
{
    RunModal(m_dlg,
             [&]()
             {
                 // Start from 4.1.7 and two monitors (row 1).
                 m_dlg.SelectVersion(1);
                 ClickRadio(m_dlg, IDC_ONE_MONITOR);
                 ExpectForm(m_dlg, {false, true, true, false, "12345678"});
                 EXPECT_EQ(m_dlg.m_bOneMonitor, 1);
                 EXPECT_EQ(m_dlg.m_bTwoMonitors, 0);
                 EXPECT_EQ(m_dlg.m_bRelease4, 1);

                 // A typed code reaches the member with the click; "007" is saved as 7 and shown
                 // so.
                 HWND hCode = DlgItem(m_dlg, IDC_CODE);
                 SetWindowText(hCode, "");
                 InputType(hCode, "007");
                 ClickRadio(m_dlg, IDC_RELEASE3);
                 EXPECT_EQ(m_dlg.m_nCode, 7);
                 EXPECT_EQ(m_dlg.m_bRelease3, 1);
                 EXPECT_EQ(m_dlg.m_bRelease4, 0);
                 m_dlg.ShowMessage("line");
                 EXPECT_EQ(WindowText(hCode), "7");
                 EXPECT_TRUE(m_boxes.m_calls.empty());
             });
}

TEST_F(ChipwrightDlgWithTable, StatusLineShowsTheFormValuesAgain)
{
    RunModal(m_dlg,
             [&]()
             {
                 HWND hCode = DlgItem(m_dlg, IDC_CODE);
                 InputType(hCode, "55");
                 EXPECT_EQ(WindowText(hCode), "155");
                 // No save happened: the line puts the member back.
                 EXPECT_EQ(m_dlg.ShowMessage("Searching device..."), 0);
                 EXPECT_EQ(m_dlg.m_nCode, 1);
                 EXPECT_EQ(WindowText(hCode), "1");
             });
}

TEST_F(ChipwrightDlgWithTable, ShowMessageKeepsTheOrderOfInsertion)
{
    RunModal(m_dlg,
             [&]()
             {
                 EXPECT_EQ(m_dlg.ShowMessage("zz last first"), 0);
                 EXPECT_EQ(m_dlg.ShowMessage("aa sorts first"), 1);
                 EXPECT_EQ(m_dlg.ShowMessage("mm"), 2);
                 EXPECT_EQ(m_dlg.ShowMessage("inserted", 1), 1);
                 EXPECT_EQ(ListLines(m_dlg.m_lbStatus),
                           (std::vector<std::string>{"zz last first", "inserted", "aa sorts first",
                                                     "mm"}));
                 // A line the list cannot take gives a negative index; the load still happens.
                 m_dlg.m_nCode = 31;
                 EXPECT_LT(m_dlg.ShowMessage("nowhere", 10), 0);
                 EXPECT_EQ(DlgItemText(m_dlg, IDC_CODE), "31");
                 EXPECT_EQ(m_dlg.m_lbStatus.GetCount(), 4);
                 CString strLine;
                 m_dlg.m_lbStatus.GetText(3, strLine);
                 EXPECT_EQ(strLine, "mm");
             });
}

TEST_F(ChipwrightDlgWithTable, EmptyCodeBoxRefusesTheSave)
{
    struct
    {
        const char* pszWhat;
        bool bExit;
    } const cases[] = {{"radio click", false}, {"Exit", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszWhat);
        CChipwrightDlg dlg;
        m_boxes.m_calls.clear();
        INT_PTR nResult = RunModal(
            dlg,
            [&]()
            {
                HWND hCode = DlgItem(dlg, IDC_CODE);
                SetWindowText(hCode, "");
                if (c.bExit)
                {
                    InputClick(DlgItem(dlg, IDOK));
                }
                else
                {
                    ClickRadio(dlg, IDC_TWO_MONITORS);
                    // The radio values come first in the exchange and are saved already.
                    EXPECT_EQ(dlg.m_bTwoMonitors, 1);
                    EXPECT_EQ(dlg.m_bOneMonitor, 0);
                }
                ASSERT_EQ(m_boxes.Texts(), std::vector<std::string>{"Please enter an integer."});
                EXPECT_EQ(dlg.m_nCode, 1);
                EXPECT_EQ(::GetFocus(), hCode);
                // The dialog is still open; Escape closes it.
                EXPECT_TRUE(IsWindowVisible(dlg.m_hWnd));
                InputKey(hCode, KEY_ESCAPE);
            });
        EXPECT_EQ(nResult, IDCANCEL);
    }
}

TEST_F(ChipwrightDlgWithTable, EnterInTheCodeBoxSavesAndCloses)
{
    INT_PTR nResult = RunModal(m_dlg,
                               [&]()
                               {
                                   HWND hCode = DlgItem(m_dlg, IDC_CODE);
                                   InputType(hCode, "2");
                                   InputKey(hCode, KEY_RETURN);
                               });
    EXPECT_EQ(nResult, IDOK);
    EXPECT_EQ(m_dlg.m_nCode, 12);
    EXPECT_EQ(m_dlg.m_hWnd, nullptr);
    EXPECT_EQ(m_dlg.m_lbStatus.m_hWnd, nullptr);
}

TEST_F(ChipwrightDlgWithTable, CloseButtonCancelsWithoutSaving)
{
    INT_PTR nResult = RunModal(m_dlg,
                               [&]()
                               {
                                   SetWindowText(DlgItem(m_dlg, IDC_CODE), "4321");
                                   InputCloseFromCaption(m_dlg.m_hWnd);
                               });
    EXPECT_EQ(nResult, IDCANCEL);
    EXPECT_EQ(m_dlg.m_nCode, 1);
}

#ifndef _WIN32 // Windows keeps the working directory below MAX_PATH
TEST_F(ChipwrightDlgWithTable, LongWorkingDirectoryStillFindsTheTable)
{
    // A working directory of about 400 characters, beyond MAX_PATH.
    std::string strDeep = m_dir.Path();
    while (strDeep.size() < 400)
    {
        strDeep += "/" + std::string(50, 'd');
        ASSERT_EQ(mkdir(strDeep.c_str(), 0700), 0);
    }
    ASSERT_EQ(chdir(strDeep.c_str()), 0);
    FILE* pFile = fopen("data.txt", "w");
    ASSERT_NE(pFile, nullptr);
    fputs("Deep 42 4 2 1 2 2003\n", pFile);
    fclose(pFile);

    char szSmall[8];
    DWORD dwNeeded = kqplatform::GetCurrentDirectoryA(sizeof szSmall, szSmall);
    EXPECT_EQ(dwNeeded, strDeep.size() + 1);
    std::vector<char> buffer(dwNeeded);
    EXPECT_EQ(kqplatform::GetCurrentDirectoryA(dwNeeded, buffer.data()), strDeep.size());
    EXPECT_EQ(std::string(buffer.data()), strDeep);

    RunModal(m_dlg,
             [&]()
             {
                 EXPECT_TRUE(m_boxes.m_calls.empty());
                 EXPECT_EQ(ComboItems(m_dlg.m_cbVersion), std::vector<std::string>{"Deep"});
                 EXPECT_EQ(m_dlg.m_nCode, 42);
                 EXPECT_STREQ(m_dlg.m_szFolder, "");
             });
}
#endif

TEST_F(ChipwrightDlgWithTable, InitInstanceRunsTheDialogAndEnds)
{
    HWND hSeen = nullptr;
    RunSoon(
        [&]()
        {
            ASSERT_NE(theApp.m_pMainWnd, nullptr);
            hSeen = theApp.m_pMainWnd->m_hWnd;
            ASSERT_TRUE(IsWindow(hSeen));
            InputKey(hSeen, KEY_ESCAPE);
        });
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_NE(hSeen, nullptr);
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
    EXPECT_STREQ(theApp.m_pszRegistryKey, "Local AppWizard-Generated Applications");
    EXPECT_STREQ(AfxGetAppName(), "app_dialog_test");
}
