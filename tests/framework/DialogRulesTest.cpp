// Win32's dialog rules as the framework keeps them: the dialog procedure's FALSE and
// DWLP_MSGRESULT, WM_NCDESTROY, the instance's icons, and list boxes of whole lines.
#include "tests/framework/TestIds.h"
#include "tests/support/DialogTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A plain dialog procedure that answers WM_SETTEXT itself or leaves it to the dialog manager.
struct CSetTextCase
{
    BOOL bHandled;
    LONG_PTR lResult;
    LRESULT lExpectedSent;
    const char* pszExpectedTitle;
};
const CSetTextCase* g_pCase = nullptr;
LRESULT g_lSent = 0;
char g_szTitle[32];

INT_PTR SetTextProc(HWND hDlg, UINT nMessage, WPARAM, LPARAM)
{
    if (nMessage == WM_INITDIALOG)
    {
        g_lSent = SendMessage(hDlg, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Changed"));
        GetWindowText(hDlg, g_szTitle, sizeof g_szTitle);
        EndDialog(hDlg, 7);
        return TRUE;
    }
    if (nMessage == WM_SETTEXT && g_pCase->bHandled)
    {
        SetWindowLongPtr(hDlg, DWLP_MSGRESULT, g_pCase->lResult);
        return TRUE;
    }
    return FALSE;
}

// A list box whose object sees the control's messages first (it is subclassed by DDX_Control).
class CLoggedList : public CListBox
{
public:
    std::vector<std::string>* m_pLog = nullptr;
    int m_nAdds = 0;

protected:
    afx_msg LRESULT OnAddString(WPARAM, LPARAM)
    {
        ++m_nAdds;
        return Default();
    }
    afx_msg LRESULT OnNcDestroyMessage(WPARAM, LPARAM)
    {
        m_pLog->push_back(m_hWnd != nullptr ? "list" : "list without handle");
        return Default();
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CLoggedList, CListBox)
ON_MESSAGE(LB_ADDSTRING, &CLoggedList::OnAddString)
ON_MESSAGE(WM_NCDESTROY, &CLoggedList::OnNcDestroyMessage)
END_MESSAGE_MAP()

class CRulesDlg : public CDialog
{
public:
    CRulesDlg() : CDialog(IDD_TEST) { m_lbPlain.m_pLog = &m_log; }

    bool m_bTakeText = false;
    std::vector<std::string> m_log;
    CLoggedList m_lbPlain;

    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_T_LIST, m_lbPlain); }

protected:
    // Taken: the dialog manager must not set the caption; else the default sets it.
    afx_msg LRESULT OnSetText(WPARAM, LPARAM) { return m_bTakeText ? 5 : Default(); }
    afx_msg LRESULT OnNcDestroyMessage(WPARAM, LPARAM)
    {
        m_log.push_back(m_hWnd != nullptr ? "dialog" : "dialog without handle");
        return 0;
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRulesDlg, CDialog)
ON_MESSAGE(WM_SETTEXT, &CRulesDlg::OnSetText)
ON_MESSAGE(WM_NCDESTROY, &CRulesDlg::OnNcDestroyMessage)
END_MESSAGE_MAP()
} // namespace

TEST(DialogManager, DefaultProcessingOnlyForWhatTheProcedureLeaves)
{
    const CSetTextCase cases[] = {
        {FALSE, 0, TRUE, "Changed"},
        {TRUE, 77, 77, "Framework test"},
        {TRUE, 0, 0, "Framework test"},
    };
    for (const CSetTextCase& c : cases)
    {
        g_pCase = &c;
        EXPECT_EQ(DialogBoxParam(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDD_TEST), nullptr,
                                 &SetTextProc, 0),
                  7);
        EXPECT_EQ(g_lSent, c.lExpectedSent) << "handled " << c.bHandled;
        EXPECT_STREQ(g_szTitle, c.pszExpectedTitle) << "handled " << c.bHandled;
    }
}

// The backend's DefDlgProc calls the dialog procedure first, as the system's does: a CDialog
// whose default processing went there would never return from these calls.
TEST(DialogManager, HandledResultsAndDefaultsOfADialogObject)
{
    CRulesDlg dlg;
    HICON hIcon = AfxGetApp()->LoadIcon(IDI_T_ICON);
    RunModal(dlg,
             [&]()
             {
                 dlg.m_bTakeText = true;
                 EXPECT_EQ(dlg.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Taken")), 5);
                 EXPECT_EQ(WindowText(dlg.m_hWnd), "Framework test");
                 dlg.m_bTakeText = false;
                 EXPECT_EQ(dlg.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Given")), TRUE);
                 EXPECT_EQ(WindowText(dlg.m_hWnd), "Given");
                 // A message without a map entry: the dialog manager's result comes back.
                 dlg.SetIcon(hIcon, TRUE);
                 EXPECT_EQ(dlg.SetIcon(nullptr, TRUE), hIcon);
                 // The control's messages pass its object's map, then reach the control.
                 EXPECT_EQ(dlg.m_lbPlain.AddString("one"), 0);
                 EXPECT_EQ(dlg.m_lbPlain.AddString("two"), 1);
                 EXPECT_EQ(dlg.m_lbPlain.m_nAdds, 2);
                 EXPECT_EQ(dlg.m_lbPlain.GetCount(), 2);
             });
}

TEST(DialogManager, WindowObjectsLetGoOnTheirLastMessage)
{
    CRulesDlg dlg;
    CWinApp* pApp = AfxGetApp();
    CWnd* pMainBefore = pApp->m_pMainWnd;
    pApp->m_pMainWnd = &dlg;
    HWND hDlg = nullptr, hList = nullptr;
    RunModal(dlg,
             [&]()
             {
                 hDlg = dlg.m_hWnd;
                 hList = dlg.m_lbPlain.m_hWnd;
                 EXPECT_EQ(CWnd::FromHandlePermanent(hList), &dlg.m_lbPlain);
             });
    // Children go before their parent, each still attached while its handler runs.
    EXPECT_EQ(dlg.m_log, (std::vector<std::string>{"list", "dialog"}));
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(dlg.m_lbPlain.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hDlg), nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hList), nullptr);
    EXPECT_EQ(pApp->m_pMainWnd, nullptr);
    pApp->m_pMainWnd = pMainBefore;
}

TEST(WinApp, InstanceIsTheProgramsAndItsIconsLoadFromIt)
{
    CWinApp* pApp = AfxGetApp();
    ASSERT_NE(pApp->m_hInstance, nullptr);
    EXPECT_EQ(pApp->m_hInstance, GetModuleHandle(nullptr));
    EXPECT_EQ(AfxGetInstanceHandle(), pApp->m_hInstance);
    EXPECT_NE(pApp->LoadIcon(IDI_T_ICON), nullptr);
    EXPECT_EQ(pApp->LoadIcon(999), nullptr);
    // Without the instance only system icons could load, and the program's is none of them.
    EXPECT_EQ(::LoadIcon(nullptr, MAKEINTRESOURCE(IDI_T_ICON)), nullptr);
}

TEST(ListBox, WholeLinesUnlessNoIntegralHeight)
{
    CDialog dlg(IDD_TEST);
    RunModal(dlg,
             [&]()
             {
                 // Both boxes are 30 dialog units high in the template.
                 RECT whole{}, free{};
                 HWND hWhole = ::GetDlgItem(dlg.m_hWnd, IDC_T_LIST);
                 HWND hFree = ::GetDlgItem(dlg.m_hWnd, IDC_T_FREE_LIST);
                 ASSERT_TRUE(GetClientRect(hWhole, &whole));
                 ASSERT_TRUE(GetClientRect(hFree, &free));
                 int nLine = static_cast<int>(SendMessage(hWhole, LB_GETITEMHEIGHT, 0, 0));
                 ASSERT_GT(nLine, 0);
                 EXPECT_EQ(SendMessage(hFree, LB_GETITEMHEIGHT, 0, 0), nLine);
                 ASSERT_NE(free.bottom % nLine, 0) << "the template height shows no difference";
                 EXPECT_EQ(whole.bottom % nLine, 0) << whole.bottom << " / " << nLine;
                 EXPECT_GT(whole.bottom, free.bottom - nLine);
                 EXPECT_LT(whole.bottom, free.bottom);
             });
}
