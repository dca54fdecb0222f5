// Helpers for dialog tests on any backend: modal runs driven from inside, intercepted message
// boxes, manual timers, what the controls show (through their messages), and a temporary
// working directory.
#pragma once

#include "framework/Afx.h"
#include "tests/support/FrameworkTestHooks.h"
#include "tests/support/InputDriver.h"
#include "tests/support/TempDir.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Runs dlg modally; fnWhileOpen runs inside the dialog's loop once the window is up. A dialog
// that fnWhileOpen left open is ended with RUN_MODAL_LEFT_OPEN.
const INT_PTR RUN_MODAL_LEFT_OPEN = -100;
INT_PTR RunModal(CDialog& dlg, const std::function<void()>& fnWhileOpen);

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

// Holds timers still; ticks come only from AfxFireTimer.
class CManualTimers
{
public:
    CManualTimers() { AfxSetManualTimers(true); }
    ~CManualTimers() { AfxSetManualTimers(false); }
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

// The window of control nID of a dialog.
HWND DlgItem(const CWnd& dlg, int nID);
// A window's text (WM_GETTEXT).
std::string WindowText(HWND hWnd);
std::string DlgItemText(const CWnd& dlg, int nID);
// A button's state (BM_GETCHECK) as on or off.
bool DlgItemChecked(const CWnd& dlg, int nID);
// The selection of an edit box (EM_GETSEL): first and one past the last character.
std::pair<int, int> EditSelection(HWND hEdit);
// The date selected in a month calendar (MCM_GETCURSEL), as year, month, day.
struct CDate
{
    int nYear, nMonth, nDay;
    bool operator==(const CDate& other) const
    {
        return nYear == other.nYear && nMonth == other.nMonth && nDay == other.nDay;
    }
};
CDate CalendarDate(HWND hCalendar);
// Today on this machine's calendar, and its day of the week (0 is Sunday).
CDate Today(int* pnDayOfWeek = nullptr);

// The lines of a list box, in order.
std::vector<std::string> ListLines(const CListBox& list);
// The items of a combo box, in order.
std::vector<std::string> ComboItems(const CComboBox& combo);

// A click where a person would click a radio button or check box: on its mark, at the left.
void ClickCheckMark(HWND hButton);

// Records the text of every line the list box took (LB_ADDSTRING, LB_INSERTSTRING) while it
// lives, also lines deleted at once, by subclassing the list box's window; one spy per list.
class CListBoxSpy
{
public:
    explicit CListBoxSpy(HWND hList);
    ~CListBoxSpy();
    CListBoxSpy(const CListBoxSpy&) = delete;
    CListBoxSpy& operator=(const CListBoxSpy&) = delete;

    std::vector<std::string> m_lines;
    // Called with each line as it is inserted, while the inserting call is still running.
    std::function<void(const std::string&)> m_fnOnLine;

private:
    static LRESULT SpyProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam);

    HWND m_hList;
    WNDPROC m_pfnPrevious;
    CListBoxSpy* m_pOuter; // the spy made before this one, on another list
};

std::ostream& operator<<(std::ostream& os, const CDate& date);
