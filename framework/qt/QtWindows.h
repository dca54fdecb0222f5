// The Qt backend's windows: the dialog window and one widget class per standard control.
#pragma once

#include "framework/WinUser.h"
#include "framework/ResourceScript.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStaticText>
#include <QStyledItemDelegate>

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
// Copies a text and its zero into a caller's buffer of nMax bytes; returns the bytes copied.
int AfxQtCopyOut(const QByteArray& bytes, char* pszBuffer, int nMax);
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
    // The window text; controls without one have an empty text and ignore a new one.
    virtual QString Text() const { return QString(); }
    virtual void SetText(const QString&) {}

    // The control's own window procedure: its messages.
    static LRESULT ControlProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam);

    int m_nID;
    DWORD m_dwStyle;
    DWORD m_dwExStyle;
    int m_nGroup = 0; // index of the WS_GROUP control that begins this control's group
    CQtDialogWindow* m_pDialog;
    WNDPROC m_pfnWndProc = &ControlProc; // GWLP_WNDPROC

protected:
    void Notify(UINT nCode);
};

// A control that is a widget of class TWidget, a child of the dialog.
template <typename TWidget> class CQtWidgetControl : public TWidget, public CQtControl
{
public:
    CQtWidgetControl(CQtDialogWindow* pDialog, const CDialogItemTemplate& item)
        : TWidget(pDialog), CQtControl(pDialog, item)
    {
    }
    QWidget* Widget() override { return this; }
};

// A control whose window text is the widget's own text, first the template's.
template <typename TWidget> class CQtTextControl : public CQtWidgetControl<TWidget>
{
public:
    CQtTextControl(CQtDialogWindow* pDialog, const CDialogItemTemplate& item)
        : CQtWidgetControl<TWidget>(pDialog, item)
    {
        this->setText(AfxQtFromAnsi(item.strText.c_str()));
    }
    QString Text() const override { return this->text(); }
    void SetText(const QString& str) override { this->setText(str); }
};

class CQtPushButton : public CQtTextControl<QPushButton>
{
public:
    CQtPushButton(CQtDialogWindow* pDialog, const CDialogItemTemplate& item);
};

// Radio buttons, in the dialog's own groups: an auto radio button turns the others of its group
// off when clicked, and a click never turns it off.
class CQtRadioButton : public CQtTextControl<QRadioButton>
{
public:
    CQtRadioButton(CQtDialogWindow* pDialog, const CDialogItemTemplate& item);
    LRESULT Message(UINT nMessage, WPARAM wParam, LPARAM lParam) override;

protected:
    void nextCheckState() override;
};

class CQtCheckBox : public CQtTextControl<QCheckBox>
{
public:
    CQtCheckBox(CQtDialogWindow* pDialog, const CDialogItemTemplate& item);
    LRESULT Message(UINT nMessage, WPARAM wParam, LPARAM lParam) override;

protected:
    void nextCheckState() override;
};

// A group box drawn as the system draws it: a thin frame with the title set into its top edge.
class CQtGroupBox : public CQtWidgetControl<QWidget>
{
public:
    CQtGroupBox(CQtDialogWindow* pDialog, const CDialogItemTemplate& item);
    QString Text() const override { return m_strText; }
    void SetText(const QString& str) override;

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    QString m_strText;
};

class CQtStatic : public CQtTextControl<QLabel>
{
public:
    CQtStatic(CQtDialogWindow* pDialog, const CDialogItemTemplate& item);
};

class CQtEdit : public CQtTextControl<QLineEdit>
{
public:
    CQtEdit(CQtDialogWindow* pDialog, const CDialogItemTemplate& item);
    LRESULT Message(UINT nMessage, WPARAM wParam, LPARAM lParam) override;

protected:
    // ES_NUMBER: typed characters other than digits are refused.
    void keyPressEvent(QKeyEvent* pEvent) override;
};

class CQtComboBox : public CQtWidgetControl<QComboBox>
{
public:
    CQtComboBox(CQtDialogWindow* pDialog, const CDialogItemTemplate& item);
    LRESULT Message(UINT nMessage, WPARAM wParam, LPARAM lParam) override;
    QString Text() const override { return currentText(); }

private:
    bool m_bProgrammatic = false; // changes made through messages send no notification
};

// Paints a list box's lines as the system's list box does: one line of text each, all of one
// height, clipped at the box's edge. Each text is laid out once, not at every layout and paint:
// a "Write" run adds a line to the status list at every poll.
class CQtListBoxDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* pPainter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The height of a line of text in the font the option gives.
    int LineHeight(const QStyleOptionViewItem& option) const;

private:
    // Forgets the line height and the laid-out texts when the font is another.
    void UseFont(const QFont& font) const;

    mutable QFont m_font; // the font of the line height and the texts
    mutable int m_nLineHeight = 0;
    mutable QHash<QString, QStaticText> m_texts;
};

class CQtListBox : public CQtWidgetControl<QListWidget>
{
public:
    CQtListBox(CQtDialogWindow* pDialog, const CDialogItemTemplate& item);
    // Lays out the rows changed since the last layout, which the view would do later.
    void LayOutChanges() { executeDelayedItemsLayout(); }
    LRESULT Message(UINT nMessage, WPARAM wParam, LPARAM lParam) override;
    // The height of one line in the control's font.
    int ItemHeight();
    // Without LBS_NOINTEGRALHEIGHT the box is only as high as its whole lines (at least one).
    QRect IntegralRect(const QRect& rect);

private:
    bool m_bProgrammatic = false;
    CQtListBoxDelegate m_delegate;
};

// The month calendar: a compact calendar in a frame, selecting one date.
class CQtMonthCal : public CQtWidgetControl<QFrame>
{
public:
    CQtMonthCal(CQtDialogWindow* pDialog, const CDialogItemTemplate& item);
    LRESULT Message(UINT nMessage, WPARAM wParam, LPARAM lParam) override;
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
    // A message to the dialog's window procedure (GWLP_WNDPROC), at first the dialog manager's.
    LRESULT Send(UINT nMessage, WPARAM wParam, LPARAM lParam);
    void SendCommand(int nID, UINT nCode, QWidget* pFrom);
    // The dialog manager: the dialog procedure, and the default processing only where that
    // returned FALSE; a handled message's result is DWLP_MSGRESULT.
    LRESULT DialogManager(UINT nMessage, WPARAM wParam, LPARAM lParam);
    LRESULT DefaultProcessing(UINT nMessage, WPARAM wParam, LPARAM lParam);

    WNDPROC m_pfnWndProc;
    LONG_PTR m_lMsgResult = 0; // DWLP_MSGRESULT

    CQtControl* Control(int nID) const;
    const std::vector<CQtControl*>& Controls() const { return m_controls; }
    // The auto radio buttons of a group, for a click on one of them.
    std::vector<CQtControl*> GroupOf(const CQtControl* pControl) const;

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
    // Enter and Escape, wherever the focus is in the dialog: the dialog manager's keys.
    bool DialogKey(QKeyEvent* pEvent);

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
};

// The font that stands for a template's font face and size on this system.
QFont AfxQtDialogFont(const QString& strFace, int nPointSize);
// Dialog base units of a font, computed as the system computes them.
void AfxQtBaseUnits(const QFont& font, int& nBaseX, int& nBaseY);
