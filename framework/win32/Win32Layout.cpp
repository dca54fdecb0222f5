// Controls made to show whole: the month calendar's font, static texts' widths.
#include "framework/win32/private/Win32Layout.h"

#include <cstdlib>

const char g_szCreatedHeight[] = "Chipwright.CreatedHeight";

CFittedFonts::~CFittedFonts()
{
    for (HFONT hFont : m_fonts)
        DeleteObject(hFont);
}

HFONT CFittedFonts::Add(HFONT hFont)
{
    if (hFont != nullptr)
        m_fonts.push_back(hFont);
    return hFont;
}

namespace
{
bool HasClass(HWND hWnd, const char* pszClass)
{
    char szClass[32];
    return GetClassNameA(hWnd, szClass, sizeof szClass) > 0 && lstrcmpiA(szClass, pszClass) == 0;
}

// The calendar's whole month, border included, against its window.
bool CalendarFits(HWND hCal)
{
    RECT rcNeed = {0, 0, 0, 0};
    if (!SendMessageA(hCal, MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&rcNeed)))
        return true;
    RECT rcWindow, rcClient;
    GetWindowRect(hCal, &rcWindow);
    GetClientRect(hCal, &rcClient);
    const LONG cxBorder = (rcWindow.right - rcWindow.left) - rcClient.right;
    const LONG cyBorder = (rcWindow.bottom - rcWindow.top) - rcClient.bottom;
    return rcNeed.right - rcNeed.left + cxBorder <= rcWindow.right - rcWindow.left &&
           rcNeed.bottom - rcNeed.top + cyBorder <= rcWindow.bottom - rcWindow.top;
}

// The average character width of a font, in pixels.
LONG AverageWidth(HWND hWnd, HFONT hFont)
{
    HDC hDC = GetDC(hWnd);
    if (hDC == nullptr)
        return 0;
    HGDIOBJ hOld = SelectObject(hDC, hFont);
    TEXTMETRICA tm = {};
    GetTextMetricsA(hDC, &tm);
    SelectObject(hDC, hOld);
    ReleaseDC(hWnd, hDC);
    return tm.tmAveCharWidth;
}

// The width the calendar's whole month needs, its border included.
LONG CalendarNeed(HWND hCal)
{
    RECT rcNeed = {0, 0, 0, 0};
    if (!SendMessageA(hCal, MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&rcNeed)))
        return 0;
    RECT rcWindow, rcClient;
    GetWindowRect(hCal, &rcWindow);
    GetClientRect(hCal, &rcClient);
    return rcNeed.right - rcNeed.left + (rcWindow.right - rcWindow.left) - rcClient.right;
}

// Widens the calendar to the right up to what a whole month needs, where that stays clear of the
// controls beside it (a gap of 4 pixels) and inside the dialog; false where it would not.
bool WidenCalendar(HWND hDlg, HWND hCal)
{
    RECT rcCal, rcDialog;
    GetWindowRect(hCal, &rcCal);
    MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&rcCal), 2);
    GetClientRect(hDlg, &rcDialog);
    LONG nRoom = rcDialog.right;
    for (HWND hChild = GetWindow(hDlg, GW_CHILD); hChild != nullptr;
         hChild = GetWindow(hChild, GW_HWNDNEXT))
    {
        RECT rc;
        GetWindowRect(hChild, &rc);
        MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&rc), 2);
        if (hChild != hCal && rc.left >= rcCal.right && rc.top < rcCal.bottom &&
            rc.bottom > rcCal.top && rc.left - 4 < nRoom)
            nRoom = rc.left - 4;
    }
    const LONG cxNeed = CalendarNeed(hCal);
    if (cxNeed <= 0 || rcCal.left + cxNeed > nRoom)
        return false;
    if (cxNeed > rcCal.right - rcCal.left)
        SetWindowPos(hCal, nullptr, 0, 0, cxNeed, rcCal.bottom - rcCal.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return CalendarFits(hCal);
}

// The calendar's digits are the dialog's height wherever a whole month fits: first the same font
// narrowed a pixel of average width at a time, down to two thirds of it (a calendar lays out
// its columns by the width of "00"), in the template's width or widened into the free room on its
// right; only then smaller fonts of the same face, one pixel at a time, the smallest tried kept
// if none fits.
void FitCalendar(HWND hDlg, HWND hCal, CFittedFonts& fonts)
{
    if (CalendarFits(hCal))
        return;
    HFONT hFont = reinterpret_cast<HFONT>(SendMessageA(hCal, WM_GETFONT, 0, 0));
    if (hFont == nullptr)
        hFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTA lf;
    if (GetObjectA(hFont, sizeof lf, &lf) == 0)
        return;
    if (lf.lfHeight == 0)
        lf.lfHeight = -11;
    const LONG nAverage = AverageWidth(hCal, hFont);
    for (LONG nWidth = nAverage - 1; nWidth * 3 >= nAverage * 2 && nWidth > 0; --nWidth)
    {
        lf.lfWidth = nWidth;
        HFONT hNarrow = fonts.Add(CreateFontIndirectA(&lf));
        if (hNarrow == nullptr)
            return;
        SendMessageA(hCal, WM_SETFONT, reinterpret_cast<WPARAM>(hNarrow), TRUE);
        if (CalendarFits(hCal) || WidenCalendar(hDlg, hCal))
            return;
    }
    lf.lfWidth = 0;
    const LONG nSign = lf.lfHeight < 0 ? -1 : 1;
    for (LONG nHeight = labs(lf.lfHeight) - 1; nHeight >= 7; --nHeight)
    {
        lf.lfHeight = nSign * nHeight;
        lf.lfWidth = 0;
        HFONT hSmaller = fonts.Add(CreateFontIndirectA(&lf));
        if (hSmaller == nullptr)
            return;
        SendMessageA(hCal, WM_SETFONT, reinterpret_cast<WPARAM>(hSmaller), TRUE);
        if (CalendarFits(hCal))
            return;
    }
}

// A left-aligned static text wider than its window wraps and loses its second line: it gets
// the width of its one line, as far as the dialog's client area reaches.
void FitStatic(HWND hDlg, HWND hStatic)
{
    const LONG_PTR nStyle = GetWindowLongPtrA(hStatic, GWL_STYLE);
    if ((nStyle & SS_TYPEMASK) != SS_LEFT)
        return;
    char szText[256];
    if (GetWindowTextA(hStatic, szText, sizeof szText) <= 0)
        return;
    HDC hDC = GetDC(hStatic);
    if (hDC == nullptr)
        return;
    HFONT hFont = reinterpret_cast<HFONT>(SendMessageA(hStatic, WM_GETFONT, 0, 0));
    HGDIOBJ hOld = hFont != nullptr ? SelectObject(hDC, hFont) : nullptr;
    RECT rcText = {0, 0, 0, 0};
    DrawTextA(hDC, szText, -1, &rcText, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
    if (hOld != nullptr)
        SelectObject(hDC, hOld);
    ReleaseDC(hStatic, hDC);

    RECT rcClient;
    GetClientRect(hStatic, &rcClient);
    if (rcText.right <= rcClient.right)
        return;
    RECT rcWindow, rcDialog;
    GetWindowRect(hStatic, &rcWindow);
    MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&rcWindow), 2);
    GetClientRect(hDlg, &rcDialog);
    const LONG cxWanted = rcWindow.right - rcWindow.left + (rcText.right - rcClient.right);
    const LONG cxRoom = rcDialog.right - rcWindow.left;
    SetWindowPos(hStatic, nullptr, 0, 0, cxWanted < cxRoom ? cxWanted : cxRoom,
                 rcWindow.bottom - rcWindow.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
// A list box without LBS_NOINTEGRALHEIGHT shows whole lines of its font. Wine trims it when it
// is created, in the system font, and not again when the dialog gives it its own: it gets the
// height it was created with once more, and trims that to whole lines of the dialog's font.
void FitListBox(HWND hList)
{
    const HANDLE hHeight = RemovePropA(hList, g_szCreatedHeight);
    if (hHeight == nullptr || (GetWindowLongPtrA(hList, GWL_STYLE) & LBS_NOINTEGRALHEIGHT))
        return;
    RECT rc;
    GetWindowRect(hList, &rc);
    SetWindowPos(hList, nullptr, 0, 0, rc.right - rc.left,
                 static_cast<int>(reinterpret_cast<INT_PTR>(hHeight)),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
} // namespace

void AfxWin32NoteCreated(HWND hWnd, const CREATESTRUCTA& cs)
{
    char szClass[16];
    if (cs.cy > 0 && GetClassNameA(hWnd, szClass, sizeof szClass) > 0 &&
        lstrcmpiA(szClass, "ListBox") == 0)
        SetPropA(hWnd, g_szCreatedHeight, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(cs.cy)));
}

void AfxWin32FitControls(HWND hDlg, CFittedFonts& fonts)
{
    for (HWND hChild = GetWindow(hDlg, GW_CHILD); hChild != nullptr;
         hChild = GetWindow(hChild, GW_HWNDNEXT))
    {
        if (HasClass(hChild, MONTHCAL_CLASSA))
            FitCalendar(hDlg, hChild, fonts);
        else if (HasClass(hChild, "Static"))
            FitStatic(hDlg, hChild);
        else if (HasClass(hChild, "ListBox"))
            FitListBox(hChild);
    }
}
