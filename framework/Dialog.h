// CDialog: a dialog window built from a template, run modally, with OK and Cancel.
#pragma once

#include "framework/Wnd.h"

class CDialog : public CWnd
{
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);

    // Creates the window from the template, runs it until EndDialog and returns its result.
    virtual INT_PTR DoModal();
    // The first load of the form values; TRUE puts the focus on the first tab stop.
    virtual BOOL OnInitDialog();
    void EndDialog(int nResult);

    UINT GetTemplateID() const { return m_nIDTemplate; }

protected:
    // IDOK: saves the form values and closes only if that succeeded.
    virtual void OnOK();
    // IDCANCEL: closes without an exchange.
    virtual void OnCancel();

    // Inside the dialog procedure the default processing is the dialog manager's, after the
    // procedure has returned FALSE.
    LRESULT DefWindowProc(UINT nMessage, WPARAM wParam, LPARAM lParam) override;

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

    DECLARE_MESSAGE_MAP()

private:
    // Routes through the message maps; FALSE for what they leave to the default, else TRUE with
    // the result in DWLP_MSGRESULT.
    static INT_PTR DialogProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam);
};
