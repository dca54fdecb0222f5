// Private to the Win32 backend: controls made to show whole at the template's dialog units.
#pragma once

#include "framework/WinUser.h"

#include <vector>

// Fonts made for a dialog's controls; they go with the dialog.
class CFittedFonts
{
public:
    CFittedFonts() = default;
    ~CFittedFonts();
    CFittedFonts(const CFittedFonts&) = delete;
    CFittedFonts& operator=(const CFittedFonts&) = delete;
    CFittedFonts(CFittedFonts&& other) noexcept : m_fonts(std::move(other.m_fonts)) {}

    HFONT Add(HFONT hFont);

private:
    std::vector<HFONT> m_fonts;
};

// As a window is created: what the fitting below needs to know of it (a list box's height).
void AfxWin32NoteCreated(HWND hWnd, const CREATESTRUCTA& cs);

// After WM_INITDIALOG: a month calendar that cannot show a whole month at its size gets a
// smaller font, a static text cut at its width gets the width its one line needs (within the
// dialog), a list box with integral height is trimmed to whole lines.
void AfxWin32FitControls(HWND hDlg, CFittedFonts& fonts);
