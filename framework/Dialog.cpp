// CDialog: modal run through the dialog manager, the first data load, OK and Cancel.
#include "framework/Dialog.h"

#include "framework/Backend.h"
#include "framework/WinApp.h"
#include "platform/Clock.h"

using namespace kqplatform;

namespace
{
// The message the dialog procedure is routing: a call for the default processing marks it, and
// the procedure then returns FALSE so that the dialog manager does that processing.
struct CDialogFrame
{
    HWND hWnd;
    bool bDefault;
};
CDialogFrame* g_pFrame = nullptr;

// A handler that holds the thread this long (a "Write" run, a search over a silent port) is one
// the operator may have clicked or typed into meanwhile: that input is dropped, not replayed, so
// that a second click on "Write" does not program the next controller.
const uint64_t HELD_INPUT_MS = 50;
} // namespace

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd)
{
}

INT_PTR CDialog::DoModal()
{
    HWND hParent = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
    return ::DialogBoxParam(AfxGetResourceHandle(), MAKEINTRESOURCE(m_nIDTemplate), hParent,
                            &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CDialog::DialogProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    if (nMessage == WM_INITDIALOG)
    {
        CDialog* pDlg = reinterpret_cast<CDialog*>(lParam);
        if (pDlg == nullptr || !pDlg->Attach(hWnd))
            return FALSE;
        return pDlg->OnInitDialog();
    }
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (pWnd == nullptr)
        return FALSE;
    CDialogFrame frame{hWnd, false};
    CDialogFrame* pOuter = g_pFrame;
    const uint64_t nStart = pOuter == nullptr ? CClock::Ticks() : 0;
    g_pFrame = &frame;
    LRESULT lResult = pWnd->WindowProc(nMessage, wParam, lParam);
    g_pFrame = pOuter;
    if (pOuter == nullptr && CClock::Ticks() - nStart >= HELD_INPUT_MS && ::IsWindow(hWnd))
        AfxBackendDiscardInput(hWnd);
    if (frame.bDefault)
        return FALSE;
    // The messages whose result the procedure returns itself: an icon, a brush.
    if (nMessage == WM_QUERYDRAGICON || nMessage == WM_CTLCOLORSTATIC)
        return lResult;
    ::SetWindowLongPtr(hWnd, DWLP_MSGRESULT, lResult);
    return TRUE;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::EndDialog(int nResult)
{
    ::EndDialog(m_hWnd, nResult);
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

LRESULT CDialog::DefWindowProc(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    if (g_pFrame != nullptr && g_pFrame->hWnd == m_hWnd)
    {
        g_pFrame->bDefault = true;
        return 0;
    }
    return CWnd::DefWindowProc(nMessage, wParam, lParam);
}
