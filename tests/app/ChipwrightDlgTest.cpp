// The main dialog on real widgets: start-up, version rows, the form's exchange moments, status
// lines, the keys that close it, and the application object around it.
#include "app/ChipwrightDlg.h"
#include "app/ChipwrightApp.h"
#include "platform/WinFile.h"
#include "tests/support/DialogTest.h"
#include "tests/support/TempPorts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Three rows whose names do not come in sorted order, a comment and a blank line.
const char g_szTable[] = "; name  code release screens day month year\n"
                         "Zeta 1 3 1 5 3 2011\n"
                         "\n"
                         "Alpha_Beta 12345678 4 2 31 12 1999\n"
                         "Mid 7 5 0 31 2 70000\n";

void ClickRadio(const CWnd& dlg, int nID)
{
    QWidget* pRadio = DlgWidget(dlg, nID);
    QTest::mouseClick(pRadio, Qt::LeftButton, Qt::NoModifier, QPoint(6, pRadio->height() / 2));
}

struct CForm
{
    bool bRelease3, bRelease4, bOne, bTwo;
    const char* pszCode;
};

void ExpectForm(const CWnd& dlg, const CForm& form)
{
    EXPECT_EQ(DlgWidget<QRadioButton>(dlg, IDC_RELEASE3)->isChecked(), form.bRelease3);
    EXPECT_EQ(DlgWidget<QRadioButton>(dlg, IDC_RELEASE4)->isChecked(), form.bRelease4);
    EXPECT_EQ(DlgWidget<QRadioButton>(dlg, IDC_ONE_MONITOR)->isChecked(), form.bOne);
    EXPECT_EQ(DlgWidget<QRadioButton>(dlg, IDC_TWO_MONITORS)->isChecked(), form.bTwo);
    EXPECT_EQ(DlgWidget<QLineEdit>(dlg, IDC_CODE)->text(), QString::fromLatin1(form.pszCode));
}

QDate CalendarDate(const CChipwrightDlg& dlg)
{
    return DlgWidget(dlg, IDC_DATE)->findChild<QCalendarWidget*>()->selectedDate();
}

class ChipwrightDlg : public testing::Test
{
protected:
    ChipwrightDlg() { m_ports.Write("auto = off\n"); }
    // A tick scans the ports: only the empty map of the test, never a port of the machine.
    CTempPortsConf m_ports;
    CManualTimers m_manualTimers;
    CMessageBoxTrap m_boxes;
    CTempWorkDir m_dir;
};

class ChipwrightDlgWithTable : public ChipwrightDlg
{
protected:
    void SetUp() override { m_dir.Write("data.txt", g_szTable); }
    CChipwrightDlg m_dlg;
};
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
                 EXPECT_EQ(CalendarDate(m_dlg), QDate(2011, 3, 5));
                 EXPECT_EQ(m_dlg.m_lbStatus.GetCount(), 0);
                 EXPECT_EQ(DlgWidget<QLineEdit>(m_dlg, IDC_COM_PORT)->text(), QString());
                 EXPECT_EQ(AfxQtGetTimerElapse(m_dlg.m_hWnd, 1), 2000u);
                 EXPECT_TRUE(AfxQtFireTimer(m_dlg.m_hWnd, 1));
                 EXPECT_EQ(QApplication::focusWidget(), DlgWidget(m_dlg, IDC_VERSION));
                 EXPECT_STRNE(m_dlg.m_szFolder, "");
             });
}

TEST_F(ChipwrightDlgWithTable, WindowIsTheTemplatesCentredOnTheScreen)
{
    RunModal(m_dlg,
             [&]()
             {
                 QWidget* pWindow = AfxQtGetWidget(m_dlg.m_hWnd);
                 EXPECT_EQ(pWindow->windowTitle(), QStringLiteral("KQ programmer"));
                 int nBaseX = 0, nBaseY = 0;
                 ASSERT_TRUE(AfxQtGetBaseUnits(m_dlg.m_hWnd, nBaseX, nBaseY));
                 EXPECT_EQ(pWindow->width(), (270 * nBaseX + 2) / 4);
                 EXPECT_EQ(pWindow->height(), (175 * nBaseY + 4) / 8);
                 EXPECT_FALSE(pWindow->windowFlags() &
                              (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
                 EXPECT_TRUE(pWindow->windowFlags() & Qt::WindowCloseButtonHint);
                 QRect area = pWindow->screen()->availableGeometry();
                 EXPECT_EQ(pWindow->pos(),
                           area.center() - QPoint(pWindow->width() / 2, pWindow->height() / 2));
                 // Every control lies inside the window.
                 for (QWidget* pChild :
                      pWindow->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                     EXPECT_TRUE(pWindow->rect().contains(pChild->geometry()))
                         << pChild->metaObject()->className();
                 EXPECT_FALSE(pWindow->windowIcon().isNull());
                 EXPECT_EQ(reinterpret_cast<HICON>(m_dlg.SendMessage(WM_QUERYDRAGICON)),
                           m_dlg.m_hIcon);
                 EXPECT_NE(m_dlg.m_hIcon, nullptr);
             });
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
                 EXPECT_EQ(CalendarDate(dlg), QDate::currentDate());
                 EXPECT_EQ(AfxQtGetTimerElapse(dlg.m_hWnd, 1), 2000u);
                 EXPECT_FALSE(dlg.SelectVersion(0));
             });
}

TEST_F(ChipwrightDlgWithTable, ChoosingARowAppliesIt)
{
    RunModal(m_dlg,
             [&]()
             {
                 QComboBox* pVersions = DlgWidget<QComboBox>(m_dlg, IDC_VERSION);
                 pVersions->setFocus();
                 // Row 1: the code as text, a valid date.
                 QTest::keyClick(pVersions, Qt::Key_Down);
                 EXPECT_EQ(m_dlg.m_cbVersion.GetCurSel(), 1);
                 ExpectForm(m_dlg, {false, true, false, true, "12345678"});
                 EXPECT_EQ(m_dlg.m_nCode, 12345678);
                 EXPECT_EQ(CalendarDate(m_dlg), QDate(1999, 12, 31));
                 // Row 2: release 5 and screens 0 turn every button off; 31 February is refused
                 // while code and buttons follow.
                 QTest::keyClick(pVersions, Qt::Key_Down);
                 ExpectForm(m_dlg, {false, false, false, false, "7"});
                 EXPECT_EQ(m_dlg.m_bRelease3, 0);
                 EXPECT_EQ(m_dlg.m_bRelease4, 0);
                 EXPECT_EQ(CalendarDate(m_dlg), QDate(1999, 12, 31));
                 // A year of 70000 reaches the calendar as its low 16 bits.
                 m_dlg.m_versions[2].month = 7;
                 m_dlg.m_versions[2].day = 1;
                 EXPECT_TRUE(m_dlg.SelectVersion(2));
                 EXPECT_EQ(CalendarDate(m_dlg), QDate(4464, 7, 1));
                 // Rows that do not exist change nothing.
                 m_dlg.m_nCode = 99;
                 EXPECT_FALSE(m_dlg.SelectVersion(3));
                 EXPECT_FALSE(m_dlg.SelectVersion(-1));
                 EXPECT_EQ(m_dlg.m_nCode, 99);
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
                 QLineEdit* pCode = DlgWidget<QLineEdit>(m_dlg, IDC_CODE);
                 pCode->clear();
                 pCode->setFocus();
                 QTest::keyClicks(pCode, QStringLiteral("007"));
                 ClickRadio(m_dlg, IDC_RELEASE3);
                 EXPECT_EQ(m_dlg.m_nCode, 7);
                 EXPECT_EQ(m_dlg.m_bRelease3, 1);
                 EXPECT_EQ(m_dlg.m_bRelease4, 0);
                 m_dlg.ShowMessage("line");
                 EXPECT_EQ(pCode->text(), QStringLiteral("7"));
                 EXPECT_TRUE(m_boxes.m_calls.empty());
             });
}

TEST_F(ChipwrightDlgWithTable, StatusLineShowsTheFormValuesAgain)
{
    RunModal(m_dlg,
             [&]()
             {
                 QLineEdit* pCode = DlgWidget<QLineEdit>(m_dlg, IDC_CODE);
                 pCode->setFocus();
                 QTest::keyClicks(pCode, QStringLiteral("55"));
                 EXPECT_EQ(pCode->text(), QStringLiteral("155"));
                 // No save happened: the line puts the member back.
                 EXPECT_EQ(m_dlg.ShowMessage("Searching device..."), 0);
                 EXPECT_EQ(m_dlg.m_nCode, 1);
                 EXPECT_EQ(pCode->text(), QStringLiteral("1"));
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
                 EXPECT_EQ(DlgWidget<QLineEdit>(m_dlg, IDC_CODE)->text(), QStringLiteral("31"));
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
                QLineEdit* pCode = DlgWidget<QLineEdit>(dlg, IDC_CODE);
                pCode->clear();
                if (c.bExit)
                {
                    QTest::mouseClick(DlgWidget(dlg, IDOK), Qt::LeftButton);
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
                EXPECT_EQ(QApplication::focusWidget(), pCode);
                // The dialog is still open; Escape closes it.
                EXPECT_TRUE(AfxQtGetWidget(dlg.m_hWnd)->isVisible());
                QTest::keyClick(pCode, Qt::Key_Escape);
            });
        EXPECT_EQ(nResult, IDCANCEL);
    }
}

TEST_F(ChipwrightDlgWithTable, EnterInTheCodeBoxSavesAndCloses)
{
    INT_PTR nResult = RunModal(m_dlg,
                               [&]()
                               {
                                   QLineEdit* pCode = DlgWidget<QLineEdit>(m_dlg, IDC_CODE);
                                   pCode->setFocus();
                                   QTest::keyClicks(pCode, QStringLiteral("2"));
                                   QTest::keyClick(pCode, Qt::Key_Return);
                               });
    EXPECT_EQ(nResult, IDOK);
    EXPECT_EQ(m_dlg.m_nCode, 12);
    EXPECT_EQ(m_dlg.m_hWnd, nullptr);
    EXPECT_EQ(m_dlg.m_lbStatus.m_hWnd, nullptr);
}

TEST_F(ChipwrightDlgWithTable, CloseButtonCancelsWithoutSaving)
{
    INT_PTR nResult =
        RunModal(m_dlg,
                 [&]()
                 {
                     DlgWidget<QLineEdit>(m_dlg, IDC_CODE)->setText(QStringLiteral("4321"));
                     AfxQtGetWidget(m_dlg.m_hWnd)->close();
                 });
    EXPECT_EQ(nResult, IDCANCEL);
    EXPECT_EQ(m_dlg.m_nCode, 1);
}

TEST_F(ChipwrightDlgWithTable, MinimisedDialogPaintsItsIconInTheMiddle)
{
    RunModal(m_dlg,
             [&]()
             {
                 QWidget* pWindow = AfxQtGetWidget(m_dlg.m_hWnd);
                 pWindow->setWindowState(Qt::WindowMinimized);
                 ASSERT_TRUE(m_dlg.IsIconic());
                 // The dialog's own painting, without the controls drawn over it.
                 QImage picture(pWindow->size(), QImage::Format_ARGB32);
                 picture.fill(Qt::black);
                 pWindow->render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground);
                 QImage icon = reinterpret_cast<QIcon*>(m_dlg.m_hIcon)->pixmap(32, 32).toImage();
                 int x = (pWindow->width() - 32 + 1) / 2, y = (pWindow->height() - 32 + 1) / 2;
                 int nSame = 0;
                 for (int i = 0; i < 32; ++i)
                     for (int j = 0; j < 32; ++j)
                         if (icon.pixelColor(i, j).alpha() == 255 &&
                             picture.pixelColor(x + i, y + j) == icon.pixelColor(i, j))
                             ++nSame;
                 EXPECT_GT(nSame, 100);
                 pWindow->setWindowState(Qt::WindowNoState);
             });
}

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
    DWORD dwNeeded = GetCurrentDirectoryA(sizeof szSmall, szSmall);
    EXPECT_EQ(dwNeeded, strDeep.size() + 1);
    std::vector<char> buffer(dwNeeded);
    EXPECT_EQ(GetCurrentDirectoryA(dwNeeded, buffer.data()), strDeep.size());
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

TEST_F(ChipwrightDlgWithTable, InitInstanceRunsTheDialogAndEnds)
{
    QWidget* pSeen = nullptr;
    QTimer::singleShot(0,
                       [&]()
                       {
                           ASSERT_NE(theApp.m_pMainWnd, nullptr);
                           pSeen = AfxQtGetWidget(theApp.m_pMainWnd->m_hWnd);
                           ASSERT_NE(pSeen, nullptr);
                           QTest::keyClick(pSeen, Qt::Key_Escape);
                       });
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_NE(pSeen, nullptr);
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
    EXPECT_STREQ(theApp.m_pszRegistryKey, "Local AppWizard-Generated Applications");
    EXPECT_STREQ(AfxGetAppName(), "app_dialog_tests");
}
