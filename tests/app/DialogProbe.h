// What dialog tests of the search and the programming run look at: the COM box, the Write button,
// and every status line shown, also those deleted at once.
#pragma once

#include "app/ChipwrightDlg.h"
#include "tests/support/DialogTest.h"

#include <string>
#include <vector>

inline std::string ComBox(const CWnd& dlg)
{
    return DlgItemText(dlg, IDC_COM_PORT);
}

inline void PressWrite(const CWnd& dlg)
{
    InputClick(DlgItem(dlg, IDC_WRITE));
}

inline void Tick(const CWnd& dlg)
{
    AfxFireTimer(dlg.m_hWnd, 1);
}

// Records the text of every line inserted into the status list while it lives.
class CShownLines : public CListBoxSpy
{
public:
    explicit CShownLines(const CWnd& dlg) : CListBoxSpy(DlgItem(dlg, IDC_STATUS)) {}
};
