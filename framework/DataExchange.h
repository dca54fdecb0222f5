// Dialog data exchange: moving form values between members and controls, with validation.
#pragma once

#include "framework/Wnd.h"

class CDataExchange
{
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);

    BOOL m_bSaveAndValidate; // TRUE: controls to members (save); FALSE: members to controls (load)
    CWnd* m_pDlgWnd;
    HWND m_hWndLastControl = nullptr;
    BOOL m_bEditLastControl = FALSE;
    // Set by Fail: the exchange has ended and later items are left alone.
    BOOL m_bFailed = FALSE;

    HWND PrepareCtrl(int nIDC);
    HWND PrepareEditCtrl(int nIDC);
    // Ends the exchange: the focus goes back to the control that failed, an edit box with its
    // whole text selected.
    void Fail();
};

// Attaches the control window to the member at the first exchange; later ones do nothing.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
// A button's check state: 0 off, 1 on, 2 indeterminate.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// An edit box's text as a decimal int.
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
