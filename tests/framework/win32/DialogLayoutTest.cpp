// Dialog 102 on the system's dialog manager under wine: common controls 6, dialog units, the
// template's places and sizes, and every control showing whole.
#include "framework/Afx.h"
#include "res/resource.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

namespace
{
CWinApp g_app("chipwright");

struct CControlRect
{
    int nID;
    RECT rcUnits; // left, top, width, height in dialog units, as the template gives them
};

// What the dialog found while it was up, looked at after it has gone.
struct CSeen
{
    int nBaseX = 0, nBaseY = 0;
    std::vector<std::pair<int, RECT>> places; // control, its window rectangle in the dialog
    std::vector<std::string> cutTexts;        // texts that do not fit their control
    bool bCalendarFits = false;
    SIZE calendarNeed = {0, 0}, calendarHas = {0, 0};
    bool bButtonsSix = false; // the buttons are common controls 6's (they know BCM_GETIDEALSIZE)
    UINT nDpi = 0;
    SIZE window = {0, 0};                       // the dialog's window, frame and caption included
    std::vector<std::pair<int, RECT>> controls; // every control but the group boxes
    RECT rcClient = {0, 0, 0, 0};
    int nCalendarFont = 0, nDialogFont = 0; // cell heights, pixels
};

RECT InDialog(HWND hDlg, HWND hCtl)
{
    RECT rc;
    GetWindowRect(hCtl, &rc);
    MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

int TextWidth(HWND hCtl)
{
    char szText[128];
    GetWindowTextA(hCtl, szText, sizeof szText);
    HDC hDC = GetDC(hCtl);
    HGDIOBJ hOld =
        SelectObject(hDC, reinterpret_cast<HGDIOBJ>(SendMessageA(hCtl, WM_GETFONT, 0, 0)));
    RECT rc = {0, 0, 0, 0};
    DrawTextA(hDC, szText, -1, &rc, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(hDC, hOld);
    ReleaseDC(hCtl, hDC);
    return rc.right;
}

int FontHeight(HWND hWnd)
{
    LOGFONTA lf = {};
    HGDIOBJ hFont = reinterpret_cast<HGDIOBJ>(SendMessageA(hWnd, WM_GETFONT, 0, 0));
    return hFont != nullptr && GetObjectA(hFont, sizeof lf, &lf) != 0 ? labs(lf.lfHeight) : 0;
}

// The resolution the prefix runs at (scripts/test-windows.sh runs this test at 96 and at 144).
UINT ExpectedDpi()
{
    const char* psz = getenv("CHIPWRIGHT_TEST_DPI");
    return psz != nullptr && atoi(psz) > 0 ? static_cast<UINT>(atoi(psz)) : 96;
}

class CLookDialog : public CDialog
{
public:
    explicit CLookDialog(CSeen& seen) : CDialog(IDD_CHIPWRIGHT_DIALOG), m_seen(seen) {}

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // Looked at from the modal loop, after the backend's part of the start-up.
        SetTimer(1, 0, nullptr);
        return TRUE;
    }

    afx_msg void OnTimer(UINT_PTR)
    {
        KillTimer(1);
        RECT rcBase = {0, 0, 4, 8};
        MapDialogRect(m_hWnd, &rcBase);
        m_seen.nBaseX = rcBase.right;
        m_seen.nBaseY = rcBase.bottom;
        for (HWND hCtl = GetWindow(m_hWnd, GW_CHILD); hCtl != nullptr;
             hCtl = GetWindow(hCtl, GW_HWNDNEXT))
        {
            m_seen.places.emplace_back(::GetDlgCtrlID(hCtl), InDialog(m_hWnd, hCtl));
            char szClass[32];
            GetClassNameA(hCtl, szClass, sizeof szClass);
            RECT rcClient;
            ::GetClientRect(hCtl, &rcClient);
            const LONG_PTR nStyle = GetWindowLongPtrA(hCtl, GWL_STYLE);
            char szText[128];
            ::GetWindowTextA(hCtl, szText, sizeof szText);
            int nRoom = rcClient.right;
            if (lstrcmpiA(szClass, "Button") == 0 && (nStyle & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                nRoom -= GetSystemMetrics(SM_CXMENUCHECK) + 4; // the round box and its gap
            else if (lstrcmpiA(szClass, "Static") != 0)
                continue;
            if (szText[0] != '\0' && TextWidth(hCtl) > nRoom)
                m_seen.cutTexts.push_back(szText);
        }
        m_seen.nDpi = GetDpiForWindow(m_hWnd);
        RECT rcWindow0;
        GetWindowRect(m_hWnd, &rcWindow0);
        m_seen.window = {rcWindow0.right - rcWindow0.left, rcWindow0.bottom - rcWindow0.top};
        ::GetClientRect(m_hWnd, &m_seen.rcClient);
        for (HWND hCtl = GetWindow(m_hWnd, GW_CHILD); hCtl != nullptr;
             hCtl = GetWindow(hCtl, GW_HWNDNEXT))
        {
            char szClass[32];
            GetClassNameA(hCtl, szClass, sizeof szClass);
            if (lstrcmpiA(szClass, "Button") == 0 &&
                (GetWindowLongPtrA(hCtl, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX)
                continue;
            m_seen.controls.emplace_back(::GetDlgCtrlID(hCtl), InDialog(m_hWnd, hCtl));
        }
        m_seen.nCalendarFont = FontHeight(::GetDlgItem(m_hWnd, IDC_DATE));
        m_seen.nDialogFont = FontHeight(m_hWnd);
        SIZE ideal = {0, 0};
        m_seen.bButtonsSix = ::SendMessageA(::GetDlgItem(m_hWnd, IDC_WRITE), BCM_GETIDEALSIZE, 0,
                                            reinterpret_cast<LPARAM>(&ideal)) != 0;
        HWND hCal = ::GetDlgItem(m_hWnd, IDC_DATE);
        RECT rcNeed = {0, 0, 0, 0}, rcWindow, rcClient;
        ::SendMessageA(hCal, MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&rcNeed));
        GetWindowRect(hCal, &rcWindow);
        ::GetClientRect(hCal, &rcClient);
        m_seen.calendarNeed = {rcNeed.right - rcNeed.left, rcNeed.bottom - rcNeed.top};
        m_seen.calendarHas = {rcClient.right, rcClient.bottom};
        m_seen.bCalendarFits = m_seen.calendarNeed.cx <= m_seen.calendarHas.cx &&
                               m_seen.calendarNeed.cy <= m_seen.calendarHas.cy;
        EndDialog(IDOK);
    }

    DECLARE_MESSAGE_MAP()

private:
    CSeen& m_seen;
};

BEGIN_MESSAGE_MAP(CLookDialog, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

class DialogLayout : public testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(AfxWinInit(0, nullptr)); }
    static void TearDownTestSuite() { AfxWinTerm(); }
};

TEST_F(DialogLayout, CommonControlsSixShowWholeAtTheTemplatesUnits)
{
    if (ExpectedDpi() != 96)
        GTEST_SKIP() << "the places in pixels are those of 96 DPI";
    CSeen seen;
    CLookDialog dlg(seen);
    ASSERT_EQ(dlg.DoModal(), IDOK) << "error " << GetLastError();

    // The manifest (amd64, common controls 6) is in force.
    EXPECT_TRUE(seen.bButtonsSix);
    // "MS Shell Dlg" 8 point is Tahoma in the prefix, as on Windows.
    EXPECT_EQ(seen.nBaseX, 6);
    EXPECT_EQ(seen.nBaseY, 13);

    // The controls stay where the template puts them, at its sizes.
    const CControlRect kept[] = {
        {IDC_DATE, {75, 26, 114, 92}},
        {IDC_VERSION, {39, 6, 151, 0}},
        {IDC_STATUS, {7, 124, 256, 44}},
        {IDC_WRITE, {211, 40, 40, 18}},
        {IDOK, {212, 70, 40, 18}},
        {IDC_COM_PORT, {244, 105, 17, 12}},
        {IDC_TWO_MONITORS, {15, 105, 49, 10}},
    };
    for (const CControlRect& control : kept)
    {
        // As the dialog manager maps units: place and size each rounded to the nearest pixel.
        const RECT& rcUnits = control.rcUnits;
        const LONG nLeft = MulDiv(rcUnits.left, seen.nBaseX, 4);
        const LONG nTop = MulDiv(rcUnits.top, seen.nBaseY, 8);
        const RECT rcPixels = {nLeft, nTop, nLeft + MulDiv(rcUnits.right, seen.nBaseX, 4),
                               nTop + MulDiv(rcUnits.bottom, seen.nBaseY, 8)};
        bool bFound = false;
        for (const auto& place : seen.places)
        {
            if (place.first != control.nID)
                continue;
            bFound = true;
            EXPECT_EQ(place.second.left, rcPixels.left) << control.nID;
            EXPECT_EQ(place.second.top, rcPixels.top) << control.nID;
            // The calendar may widen into the free room on its right, clear of the controller
            // list, so that its digits keep the dialog's height.
            if (control.nID == IDC_DATE)
            {
                EXPECT_GE(place.second.right, rcPixels.right);
                EXPECT_LE(place.second.right, MulDiv(199, seen.nBaseX, 4) - 4);
            }
            else
                EXPECT_EQ(place.second.right, rcPixels.right) << control.nID;
            if (control.rcUnits.bottom != 0) // a combo box's height is its drop-down's
            {
                EXPECT_EQ(place.second.bottom, rcPixels.bottom) << control.nID;
            }
        }
        EXPECT_TRUE(bFound) << control.nID;
    }

    // A whole month with both arrows, and every label in one line.
    EXPECT_TRUE(seen.bCalendarFits)
        << "needs " << seen.calendarNeed.cx << " x " << seen.calendarNeed.cy << ", has "
        << seen.calendarHas.cx << " x " << seen.calendarHas.cy;
    EXPECT_TRUE(seen.cutTexts.empty()) << "cut: " << seen.cutTexts.front();
}

// The manifest declares per-monitor awareness: at the prefix's resolution the dialog is its
// 96-DPI size scaled, its controls whole and apart, and the icon the size of the system's.
TEST_F(DialogLayout, ScalesWithTheDpi)
{
    CSeen seen;
    CLookDialog dlg(seen);
    ASSERT_EQ(dlg.DoModal(), IDOK) << "error " << GetLastError();
    const UINT nDpi = ExpectedDpi();
    EXPECT_EQ(seen.nDpi, nDpi);
    // Wine treats every program as per-monitor aware and stretches none, so on Windows it is the
    // manifest's entry that keeps the dialog sharp: it must be in the program.
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()),
              DPI_AWARENESS_PER_MONITOR_AWARE);
    HRSRC hManifest = FindResourceA(nullptr, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    ASSERT_NE(hManifest, nullptr);
    const std::string strManifest(
        static_cast<const char*>(LockResource(LoadResource(nullptr, hManifest))),
        SizeofResource(nullptr, hManifest));
    EXPECT_NE(strManifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos);
    EXPECT_NE(strManifest.find(">true/pm</dpiAware>"), std::string::npos);

    // The window at 96 DPI: Tahoma's base units 6 x 13, the frame and caption of 96 DPI.
    RECT rc96 = {0, 0, MulDiv(270, 6, 4), MulDiv(175, 13, 8)};
    const DWORD dwStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    ASSERT_TRUE(
        AdjustWindowRectExForDpi(&rc96, dwStyle, FALSE, WS_EX_APPWINDOW | WS_EX_DLGMODALFRAME, 96));
    const int cxWanted = MulDiv(rc96.right - rc96.left, static_cast<int>(nDpi), 96);
    const int cyWanted = MulDiv(rc96.bottom - rc96.top, static_cast<int>(nDpi), 96);
    // The dialog's units follow its font's own metrics: at 144 DPI Tahoma's cell is 19 pixels
    // high, not 19.5, so the 175 units of height come some 10 pixels short of 1.5 times, and
    // wine's caption a few more.
    EXPECT_NEAR(seen.nBaseX * 96, 6 * static_cast<int>(nDpi), 96);
    EXPECT_NEAR(seen.nBaseY * 96, 13 * static_cast<int>(nDpi), 96);
    EXPECT_EQ(seen.rcClient.right, MulDiv(270, seen.nBaseX, 4));
    EXPECT_EQ(seen.rcClient.bottom, MulDiv(175, seen.nBaseY, 8));
    EXPECT_NEAR(seen.window.cx, cxWanted, 6) << "at " << nDpi << " DPI";
    EXPECT_NEAR(seen.window.cy, cyWanted, 16)
        << "at " << nDpi << " DPI, base units " << seen.nBaseX << " x " << seen.nBaseY;

    // No control reaches out of the dialog or into another (a group box holds its buttons).
    for (size_t i = 0; i < seen.controls.size(); ++i)
    {
        const RECT& rc = seen.controls[i].second;
        EXPECT_TRUE(rc.left >= 0 && rc.top >= 0 && rc.right <= seen.rcClient.right &&
                    rc.bottom <= seen.rcClient.bottom)
            << seen.controls[i].first;
        for (size_t j = i + 1; j < seen.controls.size(); ++j)
        {
            RECT rcBoth;
            EXPECT_FALSE(IntersectRect(&rcBoth, &rc, &seen.controls[j].second))
                << seen.controls[i].first << " and " << seen.controls[j].first;
        }
    }
    EXPECT_TRUE(seen.bCalendarFits)
        << "needs " << seen.calendarNeed.cx << " x " << seen.calendarNeed.cy << ", has "
        << seen.calendarHas.cx << " x " << seen.calendarHas.cy;
    EXPECT_TRUE(seen.cutTexts.empty()) << "cut: " << seen.cutTexts.front();
    // The dialog's font scales with the resolution.
    EXPECT_NEAR(seen.nDialogFont, MulDiv(11, static_cast<int>(nDpi), 96), 1);
    // The calendar's digits are as high as the dialog's text (its font narrowed to fit).
    EXPECT_GE(seen.nCalendarFont, seen.nDialogFont);

    // The icon comes in the system's size for this resolution, from the 48-pixel picture at 144.
    HICON hIcon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME));
    ASSERT_NE(hIcon, nullptr);
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(hIcon, &info));
    BITMAP bm = {};
    GetObjectA(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
    if (info.hbmColor != nullptr)
        DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), MulDiv(32, static_cast<int>(nDpi), 96));
    EXPECT_EQ(bm.bmWidth, GetSystemMetrics(SM_CXICON));
}
} // namespace
