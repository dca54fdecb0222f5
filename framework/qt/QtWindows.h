// The Qt backend's windows: the dialog window and one widget class per standard control.
#pragma once

#include "framework/ResourceScript.h"
#include "framework/WinUser.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <map>
#include <memory>
#include <set>
#include <vector>

class CQtDialogWindow;
class QPainter;

// A device context: the painter of a paint, or nothing outside one.
struct CQtDC
{
    std::unique_ptr<QPainter> pPainter;
};

QString AfxQtFromAnsi(const char* psz);
QByteArray AfxQtToAnsi(const QString& str);
HWND AfxQtToHandle(QWidget* pWidget);
// The widget of a live window handle; null for a handle that is not (or no longer) a window.
QWidget* AfxQtFromHandle(HWND hWnd);

// A window procedure at work. While one runs (and no loop of its own, such as a message box's,
// runs inside it), dialogs get no timer tick and no close, as with a message queue, and the window
// system is kept answered from the clock's wait hook.
class CQtHandlerScope
{
public:
    CQtHandlerScope();
    ~CQtHandlerScope();
    CQtHandlerScope(const CQtHandlerScope&) = delete;
    CQtHandlerScope& operator=(const CQtHandlerScope&) = delete;
};

// A message loop inside a handler: the handlers around it count as returned while it runs.
class CQtLoopScope
{
public:
    CQtLoopScope();
    ~CQtLoopScope();
    CQtLoopScope(const CQtLoopScope&) = delete;
    CQtLoopScope& operator=(const CQtLoopScope&) = delete;

private:
    int m_nSaved;
};

bool AfxQtHandlerRunning();
// Has the window system serviced during pauses and port waits of the user-interface thread.
void AfxQtInstallKeepAlive();
void AfxQtRemoveKeepAlive();

// What every control widget has: its ID, its styles, its messages.
class CQtControl
{
public:
    CQtControl(CQtDialogWindow* pDialog, const CDialogItemTemplate& item);
    virtual ~CQtControl() = default;

    virtual QWidget* Widget() = 0;
    // The control's own messages; the common ones (text) are handled here.
    virtual LRESULT Message(UINT nMessage, WPARAM wParam, LPARAM lParam);
    virtual QString Text() const = 0;
    virtual void SetText(const QString& str) = 0;

    int m_nID;
    DWORD m_dwStyle;
    DWORD m_dwExStyle;
    int m_nGroup = 0; // index of the WS_GROUP control that begins this control's group
    CQtDialogWindow* m_pDialog;

protected:
    void Notify(UINT nCode);
};

class CQtPushButton : public QPushButton, public CQtControl
{
public:
    CQtPushButton(CQtDialogWindow* pDialog, const CDialogItemTemplate& item);
    QWidget* Widget() override { return this; }
    QString Text() const override { return text(); }
    void SetText(const QString& str) override { setText(str); }
};

// Radio buttons, in the dialog's own groups: an auto radio button turns the others of its group
// off when clicked, and a click never turns it off.
class CQtRadioButton : public QRadioButton, public CQtControl
{
public:
    CQtRadioButton(CQtDialogWindow* pDialog, const CDialogItemTemplate& item);
    QWidget* Widget() override { return this; }
    LRESULT Message(UINT nMessage, WPARAM wParam, LPARAM lParam) override;
    QString Text() const override { return text(); }
    void SetText(const QString& str) override { setText(str); }

protected:
    void nextCheckState() override;
};

class CQtCheckBox : public QCheckBox, public CQtControl
{
public:
    CQtCheckBox(CQtDialogWindow* pDialog, const CDialogItemTemplate& item);
    QWidget* Widget() override { return this; }
    LRESULT Message(UINT nMessage, WPARAM wParam, LPARAM lParam) override;
    QString Text() const override { return text(); }
    void SetText(const QString& str) override { setText(str); }

protected:
    void nextCheckState() override;
};

// A group box drawn as the system draws it: a thin frame with the title set into its top edge.
class CQtGroupBox : public QWidget, public CQtControl
{
public:
    CQtGroupBox(CQtDialogWindow* pDialog, const CDialogItemTemplate& item);
    QWidget* Widget() override { return this; }
    QString Text() const override { return m_strText; }
    void SetText(const QString& str) override;

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    QString m_strText;
};

class CQtStatic : public QLabel, public CQtControl
{
public:
    CQtStatic(CQtDialogWindow* pDialog, const CDialogItemTemplate& item);
    QWidget* Widget() override { return this; }
    QString Text() const override { return text(); }
    void SetText(const QString& str) override { setText(str); }
};

class CQtEdit : public QLineEdit, public CQtControl
{
public:
    CQtEdit(CQtDialogWindow* pDialog, const CDialogItemTemplate& item);
    QWidget* Widget() override { return this; }
    LRESULT Message(UINT nMessage, WPARAM wParam, LPARAM lParam) override;
    QString Text() const override { return text(); }
    void SetText(const QString& str) override { setText(str); }

protected:
    // ES_NUMBER: typed characters other than digits are refused.
    void keyPressEvent(QKeyEvent* pEvent) override;
};

class CQtComboBox : public QComboBox, public CQtControl
{
public:
    CQtComboBox(CQtDialogWindow* pDialog, const CDialogItemTemplate& item);
    QWidget* Widget() override { return this; }
    LRESULT Message(UINT nMessage, WPARAM wParam, LPARAM lParam) override;
    QString Text() const override { return currentText(); }
    void SetText(const QString&) override {}

private:
    bool m_bProgrammatic = false; // changes made through messages send no notification
};

class CQtListBox : public QListWidget, public CQtControl
{
public:
    CQtListBox(CQtDialogWindow* pDialog, const CDialogItemTemplate& item);
    QWidget* Widget() override { return this; }
    // Lays out the rows changed since the last layout, which the view would do later.
    void LayOutChanges() { executeDelayedItemsLayout(); }
    LRESULT Message(UINT nMessage, WPARAM wParam, LPARAM lParam) override;
    QString Text() const override { return QString(); }
    void SetText(const QString&) override {}

private:
    bool m_bProgrammatic = false;
};

// The month calendar: a compact calendar in a frame, selecting one date.
class CQtMonthCal : public QFrame, public CQtControl
{
public:
    CQtMonthCal(CQtDialogWindow* pDialog, const CDialogItemTemplate& item);
    QWidget* Widget() override { return this; }
    LRESULT Message(UINT nMessage, WPARAM wParam, LPARAM lParam) override;
    QString Text() const override { return QString(); }
    void SetText(const QString&) override {}
    QCalendarWidget* Calendar() const { return m_pCalendar; }

protected:
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    QCalendarWidget* m_pCalendar;
    SYSTEMTIME m_time; // the time of day that goes with the selection
};

class CQtDialogWindow : public QDialog
{
public:
    CQtDialogWindow(const CDialogTemplate& dlg, QWidget* pParent, DLGPROC pfnDialogProc);
    ~CQtDialogWindow() override;

    HWND Handle() { return AfxQtToHandle(this); }
    LRESULT Send(UINT nMessage, WPARAM wParam, LPARAM lParam);
    void SendCommand(int nID, UINT nCode, QWidget* pFrom);
    LRESULT DefaultProcessing(UINT nMessage, WPARAM wParam, LPARAM lParam);

    CQtControl* Control(int nID) const;
    const std::vector<CQtControl*>& Controls() const { return m_controls; }
    // The auto radio buttons of a group, for a click on one of them.
    std::vector<CQtControl*> GroupOf(const CQtControl* pControl) const;

    // Runs the dialog until EndDialog, after WM_INITDIALOG with dwInitParam.
    INT_PTR RunModal(LPARAM dwInitParam);
    void End(INT_PTR nResult);
    bool Ended() const { return m_bEnded; }

    UINT_PTR StartTimer(UINT_PTR nIDEvent, UINT nElapse);
    BOOL StopTimer(UINT_PTR nIDEvent);
    BOOL FireTimer(UINT_PTR nIDEvent);
    UINT TimerElapse(UINT_PTR nIDEvent) const;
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
    // Enter and Escape, wherever the focus is in the dialog: the dialog manager's keys.
    bool DialogKey(QKeyEvent* pEvent);

    DLGPROC m_pfnDialogProc;
    std::vector<CQtControl*> m_controls;
    std::map<int, CQtControl*> m_byID;
    struct CTimer
    {
        int nQtID; // 0 while ticks are delivered by hand
        UINT nElapse;
    };
    std::map<UINT_PTR, CTimer> m_timers;
    std::set<UINT_PTR> m_dueTimers; // fell due while a handler ran
    bool m_bCloseDue = false;       // the close button, pressed while a handler ran
    bool m_bEnded = false;
    bool m_bRunning = false;
    INT_PTR m_nResult = 0;
    QPaintEvent* m_pPaintEvent = nullptr;
    QIcon* m_pIcon = nullptr;
    int m_nBaseX = 6;
    int m_nBaseY = 13;
};

// The font that stands for a template's font face and size on this system.
QFont AfxQtDialogFont(const QString& strFace, int nPointSize);
// Dialog base units of a font, computed as the system computes them.
void AfxQtBaseUnits(const QFont& font, int& nBaseX, int& nBaseY);
