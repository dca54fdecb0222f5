// The Qt backend's month calendar: the first day of the week of the user's locale of dates, and
// digits in the dialog's font, with the whole month inside the control.
#include "tests/framework/TestDlg.h"
#include "tests/support/qt/QtTestHooks.h"

#include <QCalendarWidget>
#include <QFontInfo>
#include <QTableView>

#include <cstdlib>
#include <string>

namespace
{
// An environment variable set for the life of the object, or unset with null.
class CEnvScope
{
public:
    // Copies the old value before changing anything, since the pointer from getenv may be stale
    // after setenv. m_bHad tells a variable that was set to empty text from one that was not set.
    CEnvScope(const char* pszName, const char* pszValue) : m_strName(pszName)
    {
        const char* pszOld = getenv(pszName);
        m_bHad = pszOld != nullptr;
        m_strOld = pszOld != nullptr ? pszOld : "";
        if (pszValue != nullptr)
            setenv(pszName, pszValue, 1);
        else
            unsetenv(pszName);
    }
    ~CEnvScope()
    {
        // An absent variable is removed again; setting it to "" would leave it present.
        if (m_bHad)
            setenv(m_strName.c_str(), m_strOld.c_str(), 1);
        else
            unsetenv(m_strName.c_str());
    }
    // A copy would restore the variable a second time, perhaps over a newer value.
    CEnvScope(const CEnvScope&) = delete;
    CEnvScope& operator=(const CEnvScope&) = delete;

private:
    std::string m_strName;
    std::string m_strOld;
    bool m_bHad;
};
} // namespace

// Each row sets the environment, builds a new dialog and compares the control's answer with the Qt
// widget's setting. LC_ALL goes before LC_TIME and LC_TIME before LANG: the fourth row gives 6,
// Sunday, from en_US although LC_TIME says de_DE, and the last gives 0, Monday, from "C" although
// LANG is en_US.
TEST(QtCalendar, FirstDayOfTheWeekIsTheLocalesOfDates)
{
    struct
    {
        const char* pszAll;
        const char* pszTime;
        const char* pszLang;
        int nFirst; // 0 Monday to 6 Sunday
    } const cases[] = {
        {nullptr, "en_US.UTF-8", "de_DE.UTF-8", 6}, {nullptr, "de_DE.UTF-8", "en_US.UTF-8", 0},
        {nullptr, nullptr, "ar_EG.UTF-8", 5},       {"en_US.UTF-8", "de_DE.UTF-8", nullptr, 6},
        {nullptr, "C", "en_US.UTF-8", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.nFirst));
        // All three are set or unset in each row, so the user's own settings cannot decide a
        // result, and they stay in force until dlg is gone.
        CEnvScope all("LC_ALL", c.pszAll), time("LC_TIME", c.pszTime), lang("LANG", c.pszLang);
        CTestDlg dlg;
        RunModal(
            dlg,
            [&]()
            {
                const LRESULT lFirst =
                    SendMessage(DlgItem(dlg, IDC_T_CALENDAR), MCM_GETFIRSTDAYOFWEEK, 0, 0);
                EXPECT_EQ(LOWORD(lFirst), c.nFirst);
                // A nonzero high word would mean a first day set by hand instead of the locale's.
                EXPECT_EQ(HIWORD(lFirst), 0);
                QCalendarWidget* pCalendar =
                    AfxQtGetWidget(DlgItem(dlg, IDC_T_CALENDAR))->findChild<QCalendarWidget*>();
                ASSERT_NE(pCalendar, nullptr);
                // Qt counts Monday as 1 and Sunday as 7, the message from 0 to 6, hence the + 1.
                EXPECT_EQ(static_cast<int>(pCalendar->firstDayOfWeek()), c.nFirst + 1);
            });
    }
}

TEST_F(DialogFramework, CalendarDigitsAreTheDialogsFontAndTheMonthFits)
{
    RunModal(m_dlg,
             [&]()
             {
                 QWidget* pControl = AfxQtGetWidget(DlgItem(m_dlg, IDC_T_CALENDAR));
                 QCalendarWidget* pCalendar = pControl->findChild<QCalendarWidget*>();
                 ASSERT_NE(pCalendar, nullptr);
                 QTableView* pDays = pCalendar->findChild<QTableView*>();
                 ASSERT_NE(pDays, nullptr);
                 // QFontInfo gives the size in pixels even for a font set in points, where
                 // QFont::pixelSize returns -1.
                 const int nDialog = QFontInfo(AfxQtGetWidget(m_dlg.m_hWnd)->font()).pixelSize();
                 EXPECT_GE(QFontInfo(pDays->font()).pixelSize(), nDialog);
                 // The least size the whole month needs; were it larger than the widget, part of
                 // the month would be cut off.
                 const QSize need = pCalendar->minimumSizeHint();
                 EXPECT_LE(need.width(), pCalendar->width());
                 EXPECT_LE(need.height(), pCalendar->height());
             });
}
