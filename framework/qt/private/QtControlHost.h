// Private to the Qt backend: CQtControlHost, the dialog as its controls see it.
#pragma once

#include "framework/WinUser.h"

#include <QDialog>
#include <QWidget>

#include <vector>

class CQtControl;

// The parent of the controls' widgets, where their notifications go, and the groups of its radio
// buttons. The controls (QtControls.h) call their dialog only through it, so that they do not
// include the dialog window (QtDialog.h), its one implementation.
class CQtControlHost : public QDialog
{
public:
    using QDialog::QDialog;

    // WM_COMMAND to the dialog's window procedure, from the control pFrom.
    virtual void SendCommand(int nID, UINT nCode, QWidget* pFrom) = 0;
    // Any other message to it (WM_CTLCOLORSTATIC); its result.
    virtual LRESULT SendToDialog(UINT nMessage, WPARAM wParam, LPARAM lParam) = 0;
    // The auto radio buttons of a group, for a click on one of them.
    virtual std::vector<CQtControl*> GroupOf(const CQtControl* pControl) const = 0;
};
