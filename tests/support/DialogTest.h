// Helpers for tests of dialogs on the Qt backend: modal runs driven from inside, intercepted
// message boxes, widgets by control ID, and a temporary working directory.
#pragma once

#include "framework/Afx.h"
#include "framework/qt/QtTestHooks.h"
#include "tests/support/TempDir.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

// Runs dlg modally; fnWhileOpen runs inside the dialog's loop once the window is up. A dialog
// that fnWhileOpen left open is ended with RUN_MODAL_LEFT_OPEN.
const INT_PTR RUN_MODAL_LEFT_OPEN = -100;
INT_PTR RunModal(CDialog& dlg, const std::function<void()>& fnWhileOpen);

// The widget of control nID of a dialog, as type T; null if there is none.
template <typename T = QWidget> T* DlgWidget(const CWnd& dlg, int nID)
{
    return qobject_cast<T*>(AfxQtGetWidget(::GetDlgItem(dlg.m_hWnd, nID)));
}

// Answers every message box with OK (or m_nAnswer) without showing it, and records it.
class CMessageBoxTrap
{
public:
    CMessageBoxTrap();
    ~CMessageBoxTrap();
    CMessageBoxTrap(const CMessageBoxTrap&) = delete;
    CMessageBoxTrap& operator=(const CMessageBoxTrap&) = delete;

    std::vector<CMessageBoxCall> m_calls;
    int m_nAnswer = IDOK;
    // Runs while a box is "open", as the box's own loop would run other work.
    std::function<void(const CMessageBoxCall&)> m_fnWhileOpen;

    std::vector<std::string> Texts() const;

private:
    TMessageBoxHook m_previous;
};

// Holds timers still; ticks come only from AfxQtFireTimer.
class CManualTimers
{
public:
    CManualTimers() { AfxQtSetManualTimers(true); }
    ~CManualTimers() { AfxQtSetManualTimers(false); }
    CManualTimers(const CManualTimers&) = delete;
    CManualTimers& operator=(const CManualTimers&) = delete;
};

// A fresh temporary directory made the working directory for the life of the object.
class CTempWorkDir : public CTempDir
{
public:
    CTempWorkDir();
    ~CTempWorkDir();

private:
    std::string m_strPrevious;
};

// The lines of a list box, in order.
std::vector<std::string> ListLines(const CListBox& list);
// The items of a combo box, in order.
std::vector<std::string> ComboItems(const CComboBox& combo);
