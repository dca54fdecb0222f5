// The dialog object of the framework tests: the form values, the controls it attaches, and
// counters of what its handlers saw.
#pragma once

#include "tests/framework/TestIds.h"
#include "tests/support/DialogTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// Gives the tests a dialog whose values, controls and handler counts they can reach directly.
// DoDataExchange attaches the control members and moves the values between members and window; the
// handlers only record what arrived. Tests put their own code into m_fnOnInit and m_fnOnPush,
// which then runs inside OnInitDialog or the click handler. The DialogFramework fixture owns one
// such dialog.
class CTestDlg : public CDialog
{
public:
    CTestDlg() : CDialog(IDD_TEST) {}

    int m_nNumber = 0;
    int m_nA1 = 1, m_nA2 = 0, m_nB1 = 0, m_nB2 = 1;
    // Attached by the DDX_Control calls in DoDataExchange, so they are of use only after the first
    // exchange.
    CComboBox m_cbSorted, m_cbPlain;
    CListBox m_lbSorted, m_lbPlain;
    CMonthCalCtrl m_cal;

    int m_nPushClicks = 0;
    int m_nSelChanges = 0;
    int m_nRadioClicks = 0;
    std::vector<UINT_PTR> m_timerTicks;
    std::function<void()> m_fnOnPush;
    std::function<void()> m_fnOnInit;

    void DoDataExchange(CDataExchange* pDX) override
    {
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, IDC_T_SORTED_COMBO, m_cbSorted);
        DDX_Control(pDX, IDC_T_COMBO, m_cbPlain);
        DDX_Control(pDX, IDC_T_SORTED_LIST, m_lbSorted);
        DDX_Control(pDX, IDC_T_LIST, m_lbPlain);
        DDX_Control(pDX, IDC_T_CALENDAR, m_cal);
        DDX_Text(pDX, IDC_T_NUMBER, m_nNumber);
        DDX_Check(pDX, IDC_T_A1, m_nA1);
        DDX_Check(pDX, IDC_T_A2, m_nA2);
        DDX_Check(pDX, IDC_T_B1, m_nB1);
        DDX_Check(pDX, IDC_T_B2, m_nB2);
    }

    BOOL OnInitDialog() override
    {
        // Comes first because in MFC the base class does the first data exchange here, so
        // m_fnOnInit finds the controls attached.
        CDialog::OnInitDialog();
        if (m_fnOnInit)
            m_fnOnInit();
        return TRUE;
    }

protected:
    afx_msg void OnPush()
    {
        // Counted before the hook runs, so the hook already sees its own click.
        ++m_nPushClicks;
        if (m_fnOnPush)
            m_fnOnPush();
    }
    afx_msg void OnSelChange() { ++m_nSelChanges; }
    afx_msg void OnRadio() { ++m_nRadioClicks; }
    afx_msg void OnTimer(UINT_PTR nIDEvent) { m_timerTicks.push_back(nIDEvent); }

    DECLARE_MESSAGE_MAP()
};

// Dialog tests with message boxes trapped and timers held still.
class DialogFramework : public testing::Test
{
protected:
    // Declared before the dialog, so the trap and the timers are in place when it is built and
    // outlive it.
    CMessageBoxTrap m_boxes;
    CManualTimers m_manualTimers;
    CTestDlg m_dlg;
};
