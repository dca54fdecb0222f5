// Private to the Qt backend: the dialog window, built from its template and run modally, with the
// dialog manager's keys, default processing and timers; and the dialog fonts and base units.
#pragma once

#include "framework/ResourceScript.h"
#include "framework/WinUser.h"
#include "framework/qt/private/QtControlHost.h"
#include "framework/qt/private/QtControls.h"
#include "framework/qt/private/QtHandles.h"

#include <QFont>
#include <QRect>
#include <QString>

#include <map>
#include <set>
#include <vector>

class QIcon;

class CQtDialogWindow : public CQtControlHost
{
public:
    CQtDialogWindow(const CDialogTemplate& dlg, QWidget* pParent, DLGPROC pfnDialogProc);
    ~CQtDialogWindow() override;

    HWND Handle() { return AfxQtToHandle(this); }
    // A message to the dialog's window procedure (GWLP_WNDPROC), at first the dialog manager's.
    LRESULT Send(UINT nMessage, WPARAM wParam, LPARAM lParam);
    void SendCommand(int nID, UINT nCode, QWidget* pFrom) override;
    LRESULT SendToDialog(UINT nMessage, WPARAM wParam, LPARAM lParam) override
    {
        return Send(nMessage, wParam, lParam);
    }
    // The dialog manager: the dialog procedure, and the default processing only where that
    // returned FALSE; a handled message's result is DWLP_MSGRESULT.
    LRESULT DialogManager(UINT nMessage, WPARAM wParam, LPARAM lParam);
    LRESULT DefaultProcessing(UINT nMessage, WPARAM wParam, LPARAM lParam);

    WNDPROC m_pfnWndProc;
    LONG_PTR m_lMsgResult = 0; // DWLP_MSGRESULT

    CQtControl* Control(int nID) const;
    const std::vector<CQtControl*>& Controls() const { return m_controls; }
    std::vector<CQtControl*> GroupOf(const CQtControl* pControl) const override;

    // Runs the dialog until EndDialog, after WM_INITDIALOG with dwInitParam.
    INT_PTR RunModal(LPARAM dwInitParam);
    // The last messages, as the windows go: WM_DESTROY to the dialog, then its controls;
    // WM_NCDESTROY to the controls, then the dialog.
    void SendDestroyMessages();
    void End(INT_PTR nResult);
    bool Ended() const { return m_bEnded; }

    UINT_PTR StartTimer(UINT_PTR nIDEvent, UINT nElapse);
    BOOL StopTimer(UINT_PTR nIDEvent);
    // A tick of a set timer: one WM_TIMER now, or once the running handler has returned. A manual
    // tick comes from a timer that the core keeps, which this window does not know.
    BOOL FireTimer(UINT_PTR nIDEvent, bool bManual = false);
    // What a running handler held back: one WM_TIMER per timer that fell due, then the close.
    void DeliverDeferred();

    QPaintEvent* CurrentPaintEvent() const { return m_pPaintEvent; }
    int BaseUnitX() const { return m_nBaseX; }
    int BaseUnitY() const { return m_nBaseY; }
    QRect MapDialogRect(int x, int y, int cx, int cy) const;

protected:
    void timerEvent(QTimerEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void customEvent(QEvent* pEvent) override;

private:
    void CreateControls(const CDialogTemplate& dlg);
    // Held back until the running handler returns.
    void Defer();
    // Enter and Escape, wherever the focus is in the dialog, and the arrows on a button: the
    // dialog manager's keys.
    bool DialogKey(QKeyEvent* pEvent);
    // The arrows on a button move the focus within its group, and check an auto radio button
    // they reach.
    bool GroupArrow(CQtControl* pFrom, bool bPrevious);

    DLGPROC m_pfnDialogProc;
    std::vector<CQtControl*> m_controls;
    std::map<int, CQtControl*> m_byID;
    std::map<UINT_PTR, int> m_timers; // the Qt timer of each timer ID
    std::set<UINT_PTR> m_dueTimers;   // fell due while a handler ran
    std::set<UINT_PTR> m_dueManual;   // of those, the manual ticks
    bool m_bCloseDue = false;         // the close button, pressed while a handler ran
    bool m_bEnded = false;
    bool m_bRunning = false;
    INT_PTR m_nResult = 0;
    QPaintEvent* m_pPaintEvent = nullptr;
    QIcon* m_pIcon = nullptr;
    int m_nBaseX = 6;
    int m_nBaseY = 13;
    HFONT m_hFont = nullptr; // the template's font, which every control gets, as with DS_SETFONT
};

// The font that stands for a template's font face and size on this system.
QFont AfxQtDialogFont(const QString& strFace, int nPointSize);
// Dialog base units of a font, computed as the system computes them.
void AfxQtBaseUnits(const QFont& font, int& nBaseX, int& nBaseY);
