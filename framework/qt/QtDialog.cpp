// The dialog window over Qt: built from its template, run modally, with the dialog manager's
// keys, default processing and timers.
#include "framework/qt/private/QtDialog.h"

#include "framework/qt/Resources.h"
#include "framework/qt/private/QtKeepAlive.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// Controls share the handle type with dialogs, so the cast sorts them out: a handle whose widget
// is not a dialog gives null, which the callers below turn into 0 or FALSE.
CQtDialogWindow* DialogOf(HWND hWnd)
{
    return dynamic_cast<CQtDialogWindow*>(AfxQtFromHandle(hWnd));
}

// The constructor stores this as m_pfnWndProc, so a message from Send comes back to DialogManager
// by way of the window handle.
LRESULT DialogManagerProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    CQtDialogWindow* pDialog = DialogOf(hWnd);
    return pDialog != nullptr ? pDialog->DialogManager(nMessage, wParam, lParam) : 0;
}
} // namespace

QFont AfxQtDialogFont(const QString& strFace, int nPointSize)
{
    // The system's dialog faces stand for the desktop's own interface font.
    static const char* const s_systemFaces[] = {"MS Shell Dlg", "MS Shell Dlg 2", "MS Sans Serif",
                                                "Tahoma",       "Segoe UI",       "System"};
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    bool bSystemFace = strFace.isEmpty();
    for (const char* pszFace : s_systemFaces)
        bSystemFace =
            bSystemFace || strFace.compare(QLatin1String(pszFace), Qt::CaseInsensitive) == 0;
    if (!bSystemFace)
        font.setFamily(strFace);
    // Points to pixels as the system rounds them, at the screen's logical resolution.
    QScreen* pScreen = QGuiApplication::primaryScreen();
    double dDpi = pScreen != nullptr ? pScreen->logicalDotsPerInchY() : 96.0;
    // Pixels are points times dpi over 72: 8 points at 96 dpi is 10.67, which rounds to 11. A size
    // of zero or less counts as 8 points.
    int nPixels = static_cast<int>(std::lround((nPointSize > 0 ? nPointSize : 8) * dDpi / 72.0));
    font.setPixelSize(nPixels > 0 ? nPixels : 1);
    // The desktop font may be bold or slanted by the user's settings, and that must not leak into
    // the dialog's measurements.
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

// The horizontal unit is the average width of the 52 letters, rounded. Dividing by 26 gives twice
// the average, and adding 1 before halving rounds it: a width of 338 gives 13, then 14 / 2 = 7.
// Neither unit drops below 1, since a zero unit would make MapDialogRect collapse every rectangle
// to nothing.
void AfxQtBaseUnits(const QFont& font, int& nBaseX, int& nBaseY)
{
    QFontMetrics fm(font);
    int nWidth = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    nBaseX = (nWidth / 26 + 1) / 2;
    nBaseY = fm.height();
    if (nBaseX < 1)
        nBaseX = 1;
    if (nBaseY < 1)
        nBaseY = 1;
}

// The order matters here: the font gives the base units, the base units give the client size, and
// CreateControls needs both the units and m_hFont to place and label the controls.
CQtDialogWindow::CQtDialogWindow(const CDialogTemplate& dlg, QWidget* pParent,
                                 DLGPROC pfnDialogProc)
    : CQtControlHost(pParent), m_pfnWndProc(&DialogManagerProc), m_pfnDialogProc(pfnDialogProc)
{
    // CustomizeWindowHint switches off Qt's default caption buttons, so the window shows just
    // those that the template's style asks for below.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (dlg.dwStyle & WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (dlg.dwStyle & WS_MINIMIZEBOX)
        flags |= Qt::WindowMinimizeButtonHint;
    if (dlg.dwStyle & WS_MAXIMIZEBOX)
        flags |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);
    setWindowTitle(AfxQtFromAnsi(dlg.strCaption.c_str()));
    setSizeGripEnabled(false);

    QFont font = AfxQtDialogFont(AfxQtFromAnsi(dlg.strFace.c_str()), dlg.nPointSize);
    setFont(font);
    // One font handle is shared by the dialog and its controls; the dialog owns it and releases it
    // in the destructor.
    m_hFont = AfxQtAddFont(font);
    AfxQtBaseUnits(font, m_nBaseX, m_nBaseY);
    QRect client = MapDialogRect(0, 0, dlg.cx, dlg.cy);
    setFixedSize(client.size());
    CreateControls(dlg);
}

CQtDialogWindow::~CQtDialogWindow()
{
    // The map's key is the caller's timer id and its value is Qt's id, which is the one killTimer
    // needs.
    for (auto& timer : m_timers)
        killTimer(timer.second);
    AfxQtDeleteObject(m_hFont);
}

// Dialog units are quarters of the base width and eighths of the base height, rounded to nearest.
// The edges are mapped rather than the sizes, so items that touch in the template still touch in
// pixels. With a base width of 6, x = 5 and cx = 5 give a left edge of 8 and a right edge of 15, a
// width of 7, although 5 units alone would map to 8.
QRect CQtDialogWindow::MapDialogRect(int x, int y, int cx, int cy) const
{
    auto mapX = [this](int n) { return (n * m_nBaseX + 2) / 4; };
    auto mapY = [this](int n) { return (n * m_nBaseY + 4) / 8; };
    int nLeft = mapX(x), nTop = mapY(y);
    return QRect(nLeft, nTop, mapX(x + cx) - nLeft, mapY(y + cy) - nTop);
}

void CQtDialogWindow::CreateControls(const CDialogTemplate& dlg)
{
    int nGroup = 0;
    for (size_t i = 0; i < dlg.items.size(); ++i)
    {
        const CDialogItemTemplate& item = dlg.items[i];
        // A group is named by the index of the item that opens it. With WS_GROUP on items 0 and 3,
        // items 0 to 2 get group 0 and the later ones group 3. Items ahead of the first WS_GROUP
        // fall into group 0.
        if (item.dwStyle & WS_GROUP)
            nGroup = static_cast<int>(i);
        CQtControl* pControl = nullptr;
        QString strClass = QString::fromStdString(item.strClass).toLower();
        DWORD dwType = item.dwStyle & BS_TYPEMASK;
        if (strClass == QLatin1String("button"))
        {
            if (dwType == BS_GROUPBOX)
                pControl = new CQtGroupBox(this, item);
            else if (dwType == BS_RADIOBUTTON || dwType == BS_AUTORADIOBUTTON)
                pControl = new CQtRadioButton(this, item);
            else if (dwType == BS_CHECKBOX || dwType == BS_AUTOCHECKBOX || dwType == BS_3STATE ||
                     dwType == BS_AUTO3STATE)
                pControl = new CQtCheckBox(this, item);
            else
                pControl = new CQtPushButton(this, item);
        }
        else if (strClass == QLatin1String("edit"))
            pControl = new CQtEdit(this, item);
        else if (strClass == QLatin1String("static"))
            pControl = new CQtStatic(this, item);
        else if (strClass == QLatin1String("combobox"))
            pControl = new CQtComboBox(this, item);
        else if (strClass == QLatin1String("listbox"))
            pControl = new CQtListBox(this, item);
        else if (strClass == QLatin1String("sysmonthcal32"))
            pControl = new CQtMonthCal(this, item);
        else
        {
            // An unknown class is still given a static control, so m_controls keeps one entry per
            // template item and the item's id can still be looked up.
            fprintf(stderr, "dialog %d: control class \"%s\" is not supported\n", dlg.nID,
                    item.strClass.c_str());
            CDialogItemTemplate label = item;
            pControl = new CQtStatic(this, label);
        }
        pControl->m_nGroup = nGroup;
        pControl->m_hFont = m_hFont;
        QWidget* pWidget = pControl->Widget();
        // The font goes in before the geometry, because the combo box's size hint below depends on
        // it.
        pWidget->setFont(font());
        QRect rect = MapDialogRect(item.x, item.y, item.cx, item.cy);
        if (CQtComboBox* pCombo = dynamic_cast<CQtComboBox*>(pControl))
        {
            // The template's height is that of the open list; the closed box is one line high.
            int nBoxHeight = pCombo->sizeHint().height();
            int nItemHeight = QFontMetrics(font()).height() + 4;
            // What the template's height leaves below the closed box is divided into rows: a
            // height of 100 with a box of 24 and rows of 18 shows 76 / 18 = 4 items. At least one
            // row stays visible even when the template gives no room for a list.
            pCombo->setMaxVisibleItems(std::max(1, (rect.height() - nBoxHeight) / nItemHeight));
            rect.setHeight(nBoxHeight);
        }
        else if (CQtListBox* pList = dynamic_cast<CQtListBox*>(pControl))
            rect = pList->IntegralRect(rect);
        pWidget->setGeometry(rect);
        pWidget->setVisible(item.dwStyle & WS_VISIBLE);
        pWidget->setEnabled(!(item.dwStyle & WS_DISABLED));
        m_controls.push_back(pControl);
        // Items with id -1 cannot be looked up. When an id occurs twice the first item in the
        // template keeps it.
        if (item.nID != -1 && m_byID.count(item.nID) == 0)
            m_byID[item.nID] = pControl;
    }
    // The tab order is the template order.
    QWidget* pPrevious = nullptr;
    for (CQtControl* pControl : m_controls)
    {
        QWidget* pWidget = pControl->Widget();
        // Controls that cannot take the focus are left out of the chain, so the next focusable
        // control is linked to the last focusable one before it.
        if (pWidget->focusPolicy() == Qt::NoFocus)
            continue;
        if (pPrevious != nullptr)
            QWidget::setTabOrder(pPrevious, pWidget);
        pPrevious = pWidget;
    }
    // Enter and Escape reach the dialog manager wherever the focus is.
    installEventFilter(this);
    // The search goes down through all levels, so inner widgets of composite controls are covered
    // too. It sees only widgets that exist now, so it has to come after the controls are created.
    for (QWidget* pChild : findChildren<QWidget*>())
        pChild->installEventFilter(this);
}

CQtControl* CQtDialogWindow::Control(int nID) const
{
    auto it = m_byID.find(nID);
    return it == m_byID.end() ? nullptr : it->second;
}

// Collects the automatic radio buttons that share the control's group, itself included if it is
// one. The cast is needed besides the style test, because the low style bits mean something else
// for classes other than buttons.
std::vector<CQtControl*> CQtDialogWindow::GroupOf(const CQtControl* pControl) const
{
    std::vector<CQtControl*> group;
    for (CQtControl* pOther : m_controls)
        if (pOther->m_nGroup == pControl->m_nGroup &&
            (pOther->m_dwStyle & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
            dynamic_cast<CQtRadioButton*>(pOther) != nullptr)
            group.push_back(pOther);
    return group;
}

// The window's own messages go through m_pfnWndProc, not straight to DialogManager. The handler
// scope lasts until the procedure returns; FireTimer, closeEvent and DeliverDeferred test for a
// running handler before they send anything.
LRESULT CQtDialogWindow::Send(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    CQtHandlerScope handler;
    return m_pfnWndProc(Handle(), nMessage, wParam, lParam);
}

// For most messages the procedure's return value says only whether it handled the message, and the
// answer itself is taken from m_lMsgResult. That is cleared first, so a handled message answers 0
// unless a result is set during the call. An unhandled message goes on to DefaultProcessing.
LRESULT CQtDialogWindow::DialogManager(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    m_lMsgResult = 0;
    INT_PTR nHandled = m_pfnDialogProc(Handle(), nMessage, wParam, lParam);
    switch (nMessage)
    {
    case WM_INITDIALOG:
        // Its own result: whether the dialog manager sets the focus.
        return nHandled;
    case WM_QUERYDRAGICON:
        // The icon handle is the return value itself, so m_lMsgResult plays no part.
        return nHandled ? nHandled : DefaultProcessing(nMessage, wParam, lParam);
    case WM_CTLCOLORSTATIC:
        // The brush is the procedure's own result; none leaves the default colours.
        return nHandled;
    default:
        return nHandled ? m_lMsgResult : DefaultProcessing(nMessage, wParam, lParam);
    }
}

void CQtDialogWindow::SendCommand(int nID, UINT nCode, QWidget* pFrom)
{
    Send(WM_COMMAND, MAKEWPARAM(nID, nCode), reinterpret_cast<LPARAM>(AfxQtToHandle(pFrom)));
}

// Closing passes through here in steps: SC_CLOSE sends WM_CLOSE, which sends an IDCANCEL command.
// Nothing here ends the dialog; that takes a call to EndDialog, so a procedure that ignores
// IDCANCEL keeps the window open.
LRESULT CQtDialogWindow::DefaultProcessing(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    switch (nMessage)
    {
    case WM_SYSCOMMAND:
        // The system uses the low four bits of the command for itself, so they are masked off
        // before comparing.
        switch (wParam & 0xFFF0)
        {
        case SC_CLOSE:
            Send(WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            showMinimized();
            break;
        case SC_RESTORE:
            showNormal();
            break;
        default:
            break;
        }
        return 0;
    case WM_CLOSE:
    {
        CQtControl* pCancel = Control(IDCANCEL);
        SendCommand(IDCANCEL, BN_CLICKED, pCancel != nullptr ? pCancel->Widget() : nullptr);
        return 0;
    }
    case WM_PAINT:
        // The event is set only while paintEvent runs. A WM_PAINT sent at another time has nothing
        // to paint with and is just answered.
        if (m_pPaintEvent != nullptr)
            QDialog::paintEvent(m_pPaintEvent);
        return 0;
    case WM_ICONERASEBKGND:
        if (CQtDC* pDC = reinterpret_cast<CQtDC*>(wParam); pDC != nullptr && pDC->pPainter)
            pDC->pPainter->fillRect(rect(), palette().window());
        return TRUE;
    case WM_SETICON:
    {
        // One picture serves as big and small icon.
        QIcon* pIcon = reinterpret_cast<QIcon*>(lParam);
        // The previous icon goes back to the sender and is not deleted here. A null icon clears
        // the window's picture.
        QIcon* pOld = m_pIcon;
        m_pIcon = pIcon;
        setWindowIcon(pIcon != nullptr ? *pIcon : QIcon());
        return reinterpret_cast<LRESULT>(pOld);
    }
    case WM_SETTEXT:
        setWindowTitle(AfxQtFromAnsi(reinterpret_cast<const char*>(lParam)));
        return TRUE;
    default:
        return 0;
    }
}

// WM_INITDIALOG is sent before the window is shown, so the procedure can fill the controls unseen.
// If it ends the dialog there, the window never appears and its result is returned at once.
INT_PTR CQtDialogWindow::RunModal(LPARAM dwInitParam)
{
    BOOL bFocusFirst = static_cast<BOOL>(Send(WM_INITDIALOG, 0, dwInitParam));
    if (!m_bEnded)
    {
        // Centred on the work area of the screen (of the owner when there is one).
        QScreen* pScreen =
            parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        if (pScreen != nullptr)
        {
            // As the system's CenterWindow: inside the work area where the dialog fits it.
            const QRect area = pScreen->availableGeometry();
            const QSize frame = frameGeometry().size().expandedTo(size());
            int x = area.left() + (area.width() - frame.width()) / 2;
            int y = area.top() + (area.height() - frame.height()) / 2;
            // QRect's right() is one less than left plus width, hence the + 1. On an area from 0
            // with width 1920, a 400 pixel frame is centred at 760 and may go no further than
            // 1520. The outer max wins for a dialog larger than the area, which keeps its top left
            // corner and caption on screen.
            x = std::max(area.left(), std::min(x, area.right() + 1 - frame.width()));
            y = std::max(area.top(), std::min(y, area.bottom() + 1 - frame.height()));
            move(x, y);
        }
        setModal(true);
        show();
        activateWindow();
        raise();
        // A FALSE from WM_INITDIALOG means the procedure has set the focus itself. This has to
        // follow show(), since isVisible() is false for the children of a hidden window.
        if (bFocusFirst)
        {
            for (CQtControl* pControl : m_controls)
            {
                QWidget* pWidget = pControl->Widget();
                if ((pControl->m_dwStyle & WS_TABSTOP) && pWidget->isVisible() &&
                    pWidget->isEnabled())
                {
                    pWidget->setFocus(Qt::TabFocusReason);
                    break;
                }
            }
        }
        m_bRunning = true;
        // Showing the window and moving the focus can run the procedure, which may end the dialog.
        // While m_bRunning was false End only recorded the result, so entering exec() then would
        // wait for a done() that has already been passed over.
        if (!m_bEnded)
        {
            CQtLoopScope loop;
            exec();
        }
        m_bRunning = false;
    }
    hide();
    // The stored value is returned instead of that of exec(), because done() takes an int and
    // would cut a wider INT_PTR.
    return m_nResult;
}

// The dialog hears WM_DESTROY before its controls and WM_NCDESTROY after them. It must run before
// the window is deleted, as the handlers may still use the handles and widgets.
void CQtDialogWindow::SendDestroyMessages()
{
    Send(WM_DESTROY, 0, 0);
    for (CQtControl* pControl : m_controls)
        SendMessage(AfxQtToHandle(pControl->Widget()), WM_DESTROY, 0, 0);
    for (CQtControl* pControl : m_controls)
        SendMessage(AfxQtToHandle(pControl->Widget()), WM_NCDESTROY, 0, 0);
    Send(WM_NCDESTROY, 0, 0);
}

// Before the modal loop starts this only leaves a mark that RunModal checks; inside the loop
// done() makes exec() return. If it is called more than once, the last result counts.
void CQtDialogWindow::End(INT_PTR nResult)
{
    m_nResult = nResult;
    m_bEnded = true;
    if (m_bRunning)
        done(static_cast<int>(nResult));
}

UINT_PTR CQtDialogWindow::StartTimer(UINT_PTR nIDEvent, UINT nElapse)
{
    // Setting a timer again starts its period afresh.
    StopTimer(nIDEvent);
    // The system raises periods below 10 ms to 10 ms.
    if (nElapse < 10)
        nElapse = 10;
    int nQtID = startTimer(static_cast<int>(nElapse));
    // Qt returns 0 when it cannot start a timer. Nothing is recorded then, and an earlier timer
    // with the same id is already stopped.
    if (nQtID == 0)
        return 0;
    m_timers[nIDEvent] = nQtID;
    return nIDEvent;
}

BOOL CQtDialogWindow::StopTimer(UINT_PTR nIDEvent)
{
    auto it = m_timers.find(nIDEvent);
    if (it == m_timers.end())
        return FALSE;
    killTimer(it->second);
    m_timers.erase(it);
    // A tick still waiting for a handler to return is dropped as well, so no WM_TIMER arrives late
    // for a stopped timer.
    m_dueTimers.erase(nIDEvent);
    return TRUE;
}

// A manual tick is accepted even for an id with no timer running; otherwise an unknown id gives
// FALSE. TRUE means the tick was sent or put aside for later. The due ids form a set, so three
// ticks of one timer during a handler become a single message.
BOOL CQtDialogWindow::FireTimer(UINT_PTR nIDEvent, bool bManual)
{
    if (!bManual && m_timers.count(nIDEvent) == 0)
        return FALSE;
    // Ticks that fall due while a handler runs make one WM_TIMER once it has returned.
    if (AfxQtHandlerRunning())
    {
        m_dueTimers.insert(nIDEvent);
        if (bManual)
            m_dueManual.insert(nIDEvent);
        Defer();
    }
    else
        Send(WM_TIMER, nIDEvent, 0);
    return TRUE;
}

void CQtDialogWindow::Defer()
{
    AfxQtPostWhenHandlersReturn(this);
}

void CQtDialogWindow::customEvent(QEvent* pEvent)
{
    if (pEvent->type() == QT_HANDLERS_RETURNED)
        DeliverDeferred();
    else
        QDialog::customEvent(pEvent);
}

void CQtDialogWindow::DeliverDeferred()
{
    // The posted event can arrive while a handler is running, for instance inside a nested event
    // loop, so the work is put off once more.
    if (AfxQtHandlerRunning())
    {
        Defer();
        return;
    }
    // Taking the sets over first empties the members, so ticks that fall due during these sends
    // wait for the next round and the loop walks a set nobody else changes.
    std::set<UINT_PTR> due;
    std::set<UINT_PTR> manual;
    due.swap(m_dueTimers);
    manual.swap(m_dueManual);
    // An earlier handler in this loop may have stopped a timer or ended the dialog, so both are
    // checked again for each id.
    for (UINT_PTR nIDEvent : due)
        if ((m_timers.count(nIDEvent) != 0 || manual.count(nIDEvent) != 0) && !m_bEnded)
            Send(WM_TIMER, nIDEvent, 0);
    if (m_bCloseDue && !m_bEnded)
    {
        // The flag is cleared before sending, so a new click on the close button during the
        // handler is noted afresh.
        m_bCloseDue = false;
        Send(WM_SYSCOMMAND, SC_CLOSE, 0);
    }
}

void CQtDialogWindow::timerEvent(QTimerEvent* pEvent)
{
    for (auto& timer : m_timers)
    {
        if (timer.second == pEvent->timerId())
        {
            // The loop must be left right after this call, since the handler may start or stop
            // timers and so invalidate the iterator.
            FireTimer(timer.first);
            return;
        }
    }
    QDialog::timerEvent(pEvent);
}

void CQtDialogWindow::closeEvent(QCloseEvent* pEvent)
{
    // The caption's close button is a system command; the dialog decides whether it closes.
    pEvent->ignore();
    if (m_bEnded)
        return;
    // A close during a handler is only noted; DeliverDeferred sends it once the handler has
    // returned, after the due ticks.
    if (AfxQtHandlerRunning())
    {
        m_bCloseDue = true;
        Defer();
    }
    else
        Send(WM_SYSCOMMAND, SC_CLOSE, 0);
}

void CQtDialogWindow::paintEvent(QPaintEvent* pEvent)
{
    // The former event is put back at the end, so a nested paint does not leave the outer one
    // without its event.
    QPaintEvent* pSaved = m_pPaintEvent;
    m_pPaintEvent = pEvent;
    Send(WM_PAINT, 0, 0);
    m_pPaintEvent = pSaved;
}

// Keys that the focused widget leaves unused end up here. DialogKey goes first because QDialog has
// its own handling of Enter and Escape, which would bypass the dialog procedure.
void CQtDialogWindow::keyPressEvent(QKeyEvent* pEvent)
{
    if (!DialogKey(pEvent))
        QDialog::keyPressEvent(pEvent);
}

// Sees key presses before the focused widget does; a true from DialogKey keeps the key from it.
// The test on the parent is for the line edit inside a spin box, which is the widget that really
// receives the keys.
bool CQtDialogWindow::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pEvent->type() == QEvent::KeyPress)
    {
        QWidget* pWidget = qobject_cast<QWidget*>(pWatched);
        // Keys of an open drop-down list or menu stay there, and a spin box takes its own Enter.
        if (pWidget != nullptr && pWidget->window() == this &&
            QApplication::activePopupWidget() == nullptr &&
            qobject_cast<QAbstractSpinBox*>(pWidget) == nullptr &&
            qobject_cast<QAbstractSpinBox*>(pWidget->parentWidget()) == nullptr)
            return DialogKey(static_cast<QKeyEvent*>(pEvent));
    }
    return QDialog::eventFilter(pWatched, pEvent);
}

// True means the key is used up. Alt, Ctrl and Meta combinations are left alone, while Shift and
// the keypad make no difference.
bool CQtDialogWindow::DialogKey(QKeyEvent* pEvent)
{
    if (pEvent->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))
        return false;
    switch (pEvent->key())
    {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    {
        // A push button with the focus acts for itself; elsewhere the default button acts.
        CQtControl* pTarget = dynamic_cast<CQtPushButton*>(QApplication::focusWidget());
        // The focus may be on a button of another dialog, which must not be triggered from here.
        // The search does not stop at the first match, so the last default button in the template
        // is the one used.
        if (pTarget == nullptr || pTarget->m_pDialog != this)
        {
            pTarget = nullptr;
            for (CQtControl* pControl : m_controls)
                if (dynamic_cast<CQtPushButton*>(pControl) != nullptr &&
                    (pControl->m_dwStyle & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                    pTarget = pControl;
        }
        // A disabled button sends no command, but the key still counts as used.
        if (pTarget != nullptr && !pTarget->Widget()->isEnabled())
        {
            QApplication::beep();
            return true;
        }
        // With no default button in the dialog, Enter sends IDOK without a control handle.
        int nID = pTarget != nullptr ? pTarget->m_nID : IDOK;
        SendCommand(nID, BN_CLICKED, pTarget != nullptr ? pTarget->Widget() : nullptr);
        return true;
    }
    case Qt::Key_Escape:
    {
        CQtControl* pCancel = Control(IDCANCEL);
        SendCommand(IDCANCEL, BN_CLICKED, pCancel != nullptr ? pCancel->Widget() : nullptr);
        return true;
    }
    case Qt::Key_Up:
    case Qt::Key_Left:
    case Qt::Key_Down:
    case Qt::Key_Right:
    {
        // Only buttons leave the arrows to the dialog; edit boxes, lists and calendars take them.
        QWidget* pFocus = QApplication::focusWidget();
        CQtControl* pFrom = dynamic_cast<CQtControl*>(pFocus);
        if (pFrom == nullptr || pFrom->m_pDialog != this ||
            qobject_cast<QAbstractButton*>(pFocus) == nullptr)
            return false;
        return GroupArrow(pFrom, pEvent->key() == Qt::Key_Up || pEvent->key() == Qt::Key_Left);
    }
    default:
        return false;
    }
}

// Moves the focus to the nearest control of the group that can take it. The arrow is used up even
// when no other control qualifies; false is returned only when the control is not among the
// dialog's own.
bool CQtDialogWindow::GroupArrow(CQtControl* pFrom, bool bPrevious)
{
    // The group in template order, from its WS_GROUP control to the next one, going round.
    std::vector<CQtControl*> group;
    for (CQtControl* pControl : m_controls)
        if (pControl->m_nGroup == pFrom->m_nGroup)
            group.push_back(pControl);
    auto it = std::find(group.begin(), group.end(), pFrom);
    if (it == group.end())
        return false;
    const size_t nCount = group.size();
    size_t nIndex = static_cast<size_t>(it - group.begin());
    for (size_t nStep = 1; nStep < nCount; ++nStep)
    {
        // Going back adds nCount - nStep so that the unsigned index never drops below zero: from
        // index 0 of 3, one step back is (0 + 2) % 3 = 2.
        CQtControl* pNext = group[(nIndex + (bPrevious ? nCount - nStep : nStep)) % nCount];
        QWidget* pWidget = pNext->Widget();
        if (!pWidget->isVisible() || !pWidget->isEnabled() || pWidget->focusPolicy() == Qt::NoFocus)
            continue;
        pWidget->setFocus(bPrevious ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        CQtRadioButton* pRadio = dynamic_cast<CQtRadioButton*>(pNext);
        // Arriving on an automatic radio button also selects it, by a click as the user would
        // make. One already checked is not clicked again.
        if (pRadio != nullptr && (pRadio->m_dwStyle & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
            !pRadio->isChecked())
            pRadio->click();
        return true;
    }
    return true;
}

// Templates are found by number only, so a name given as a string fails with -1, as do a null
// procedure, a missing application object and an unknown template. The window outlives its modal
// loop until the destroy messages have been delivered, and is then deleted here.
INT_PTR DialogBoxParam(HINSTANCE, LPCTSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                       LPARAM dwInitParam)
{
    if (!IS_INTRESOURCE(lpTemplateName) || lpDialogFunc == nullptr || qApp == nullptr)
        return -1;
    int nID = static_cast<int>(reinterpret_cast<uintptr_t>(lpTemplateName));
    const CDialogTemplate* pTemplate = AfxFindDialogTemplate(nID);
    if (pTemplate == nullptr)
    {
        fprintf(stderr, "dialog template %d not found\n", nID);
        return -1;
    }
    CQtDialogWindow* pDialog =
        new CQtDialogWindow(*pTemplate, AfxQtFromHandle(hWndParent), lpDialogFunc);
    INT_PTR nResult = pDialog->RunModal(dwInitParam);
    pDialog->SendDestroyMessages();
    delete pDialog;
    return nResult;
}

// The window is not destroyed here, so the procedure may go on using its handle until it returns.
BOOL EndDialog(HWND hDlg, INT_PTR nResult)
{
    CQtDialogWindow* pDialog = DialogOf(hDlg);
    if (pDialog == nullptr)
        return FALSE;
    pDialog->End(nResult);
    return TRUE;
}

// This calls the dialog procedure first and the default processing after it. It is meant for a
// window procedure: called from the dialog procedure with the same message, it would enter that
// procedure again and again.
LRESULT DefDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CQtDialogWindow* pDialog = DialogOf(hDlg);
    return pDialog != nullptr ? pDialog->DialogManager(uMsg, wParam, lParam) : 0;
}

// The callback is ignored, so ticks arrive as WM_TIMER only. Timers belong to dialogs; for another
// window the result is 0.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC)
{
    CQtDialogWindow* pDialog = DialogOf(hWnd);
    return pDialog != nullptr ? pDialog->StartTimer(nIDEvent, uElapse) : 0;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent)
{
    CQtDialogWindow* pDialog = DialogOf(hWnd);
    return pDialog != nullptr && pDialog->StopTimer(uIDEvent);
}
