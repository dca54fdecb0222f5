// The input driver over Qt: QTest's events to the widgets behind the handles, on Qt's offscreen
// platform.
#include "tests/support/InputDriver.h"

#include "tests/support/qt/QtTestHooks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdlib>

namespace
{
// The offscreen platform says what it cannot do; tests do not need to hear it.
void QuietMessages(QtMsgType eType, const QMessageLogContext&, const QString& strMessage)
{
    // This handler replaces Qt's own output, so what is not printed here is lost. Dropping by
    // prefix keeps other warnings, which may explain a failed test, on stderr.
    if (eType == QtDebugMsg ||
        strMessage.startsWith(QLatin1String("This plugin does not support")) ||
        strMessage.startsWith(QLatin1String("QStandardPaths:")))
        return;
    fprintf(stderr, "%s\n", strMessage.toLocal8Bit().constData());
}

// Where the focus is once it is in hWnd's window (a compound control passes it to its inner
// widget); a focus already inside stays where it is.
QWidget* FocusAfter(HWND hWnd)
{
    QWidget* pWidget = AfxQtGetWidget(hWnd);
    QWidget* pFocus = QApplication::focusWidget();
    if (pWidget == nullptr || pFocus == nullptr ||
        (pFocus != pWidget && !pWidget->isAncestorOf(pFocus)))
        ::SetFocus(hWnd);
    pFocus = QApplication::focusWidget();
    // Qt has no focus widget while none of its windows is active; the keys then go to the widget
    // itself.
    return pFocus != nullptr ? pFocus : pWidget;
}
// Shared by InputKey and InputQueueKey; a key without a row here sends nothing. Each key may have
// one row only, since both loops run on after a match and would send it twice.
const struct
{
    EInputKey eKey;
    Qt::Key eQtKey;
    Qt::KeyboardModifiers modifiers;
} g_keys[] = {
    {KEY_RETURN, Qt::Key_Return, Qt::NoModifier},
    {KEY_KEYPAD_ENTER, Qt::Key_Enter, Qt::NoModifier},
    {KEY_ESCAPE, Qt::Key_Escape, Qt::NoModifier},
    {KEY_TAB, Qt::Key_Tab, Qt::NoModifier},
    {KEY_BACKTAB, Qt::Key_Backtab, Qt::ShiftModifier},
    {KEY_DOWN, Qt::Key_Down, Qt::NoModifier},
    {KEY_UP, Qt::Key_Up, Qt::NoModifier},
    {KEY_BACKSPACE, Qt::Key_Backspace, Qt::NoModifier},
    {KEY_SELECT_ALL, Qt::Key_A, Qt::ControlModifier},
};
} // namespace

// Has to run before the QApplication is made, because Qt picks its platform then. The 1 overrides
// a platform already set in the environment.
void InputDriverStart()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(QuietMessages);
}

// Clicks the widget's centre and returns only after its handlers have run. If the click opens a
// modal box, that is after the box has closed, so the answer must be arranged before, as with
// RunSoon.
void InputClick(HWND hWnd)
{
    if (QWidget* pWidget = AfxQtGetWidget(hWnd))
        QTest::mouseClick(pWidget, Qt::LeftButton);
}

void InputClickAt(HWND hWnd, int x, int y)
{
    if (QWidget* pWidget = AfxQtGetWidget(hWnd))
        QTest::mouseClick(pWidget, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
}

void InputKey(HWND hWnd, EInputKey eKey)
{
    QWidget* pTarget = FocusAfter(hWnd);
    if (pTarget == nullptr)
        return;
    for (const auto& key : g_keys)
        if (key.eKey == eKey)
            QTest::keyClick(pTarget, key.eQtKey, key.modifiers);
}

void InputType(HWND hWnd, const char* pszText)
{
    if (QWidget* pTarget = FocusAfter(hWnd))
        QTest::keyClicks(pTarget, QString::fromLocal8Bit(pszText));
}

void InputAltKey(HWND hWnd, char cKey)
{
    if (QWidget* pTarget = FocusAfter(hWnd))
        QTest::keyClick(pTarget, cKey, Qt::AltModifier);
}

void InputPaste(HWND hWnd, const char* pszText)
{
    QWidget* pTarget = FocusAfter(hWnd);
    if (pTarget == nullptr)
        return;
    QGuiApplication::clipboard()->setText(QString::fromLocal8Bit(pszText));
    // End drops any selection and puts the cursor after the text, so the paste appends: "ab" with
    // "cd" pasted gives "abcd", even if "ab" was selected.
    QTest::keyClick(pTarget, Qt::Key_End);
    QTest::keyClick(pTarget, Qt::Key_V, Qt::ControlModifier);
}

void InputCloseFromCaption(HWND hWnd)
{
    if (QWidget* pWidget = AfxQtGetWidget(hWnd))
        pWidget->close();
}

void InputMinimize(HWND hWnd, bool bMinimize)
{
    // This sets the whole state, not one flag, so restoring also ends a maximized state.
    if (QWidget* pWidget = AfxQtGetWidget(hWnd))
        pWidget->setWindowState(bMinimize ? Qt::WindowMinimized : Qt::WindowNoState);
}

namespace
{
// The event must come from new, since Qt deletes it after delivery. buttons holds what is down
// after the event: the left one for a press, none for a release. A widget of 80 x 24 is hit at
// (40, 12).
void PostMouse(QWidget* pWidget, QEvent::Type eType, Qt::MouseButtons buttons)
{
    const QPointF local(pWidget->width() / 2, pWidget->height() / 2);
    QCoreApplication::postEvent(pWidget, new QMouseEvent(eType, local, pWidget->mapToGlobal(local),
                                                         Qt::LeftButton, buttons, Qt::NoModifier));
}
} // namespace

// Unlike InputClick, returns before the widget sees anything; press and release wait in order
// until events run next. This allows several inputs to pile up first.
void InputQueueClick(HWND hWnd)
{
    if (QWidget* pWidget = AfxQtGetWidget(hWnd))
    {
        PostMouse(pWidget, QEvent::MouseButtonPress, Qt::LeftButton);
        PostMouse(pWidget, QEvent::MouseButtonRelease, Qt::NoButton);
    }
}

void InputQueueKey(EInputKey eKey)
{
    // The target is the focus at the time of queueing. If an event queued earlier moves the focus,
    // this key still goes to the old widget.
    QWidget* pTarget = QApplication::focusWidget();
    if (pTarget == nullptr)
        return;
    for (const auto& key : g_keys)
        if (key.eKey == eKey)
        {
            QCoreApplication::postEvent(pTarget,
                                        new QKeyEvent(QEvent::KeyPress, key.eQtKey, key.modifiers));
            QCoreApplication::postEvent(
                pTarget, new QKeyEvent(QEvent::KeyRelease, key.eQtKey, key.modifiers));
        }
}

void InputQueueClose(HWND hWnd)
{
    if (QWidget* pWidget = AfxQtGetWidget(hWnd))
        QCoreApplication::postEvent(pWidget, new QCloseEvent);
}

bool WindowPlacement(HWND hWnd, RECT& rcWindow, RECT& rcWorkArea)
{
    QWidget* pWidget = AfxQtGetWidget(hWnd);
    if (pWidget == nullptr || pWidget->screen() == nullptr)
        return false;
    // QRect::right() is the last column inside, while a RECT's right is one past it: left 10 and
    // width 100 give 110, where QRect::right() says 109.
    auto toRect = [](const QRect& rc) {
        return RECT{rc.left(), rc.top(), rc.left() + rc.width(), rc.top() + rc.height()};
    };
    rcWindow = toRect(pWidget->frameGeometry());
    rcWorkArea = toRect(pWidget->screen()->availableGeometry());
    return true;
}

bool SetWorkArea(const RECT&)
{
    // The offscreen platform's screen has no panels; tests on an X server set _NET_WORKAREA.
    return false;
}

RECT ScreenRect()
{
    QScreen* pScreen = QGuiApplication::primaryScreen();
    // Without a screen the empty QRect has width and height 0, so the result is {0, 0, 0, 0}.
    const QRect rc = pScreen != nullptr ? pScreen->geometry() : QRect();
    return RECT{rc.left(), rc.top(), rc.left() + rc.width(), rc.top() + rc.height()};
}

void RunEventsFor(int nMilliseconds)
{
    QTest::qWait(nMilliseconds);
}

// A timer of 0 ms fires once an event loop runs, a modal box's own loop included. So fn, passed in
// before a blocking call, can find and answer the box which that call opens.
void RunSoon(std::function<void()> fn)
{
    QTimer::singleShot(0, std::move(fn));
}

bool WaitForActive(HWND hWnd)
{
    QWidget* pWindow = AfxQtGetWidget(hWnd);
    if (pWindow == nullptr)
        return false;
    if (QTest::qWaitForWindowActive(pWindow))
        return true;
    pWindow->activateWindow();
    return false;
}

bool FindOpenMessageBox(COpenMessageBox& box)
{
    // The cast also gives null when the active modal widget is some other dialog; box is then left
    // untouched.
    QMessageBox* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (pBox == nullptr)
        return false;
    box.strText = pBox->text().toLocal8Bit().toStdString();
    box.strCaption = pBox->windowTitle().toLocal8Bit().toStdString();
    switch (pBox->icon())
    {
    case QMessageBox::Critical:
        box.nIcon = MB_ICONHAND;
        break;
    case QMessageBox::Question:
        box.nIcon = MB_ICONQUESTION;
        break;
    case QMessageBox::Warning:
        box.nIcon = MB_ICONEXCLAMATION;
        break;
    case QMessageBox::Information:
        box.nIcon = MB_ICONASTERISK;
        break;
    default:
        box.nIcon = 0;
        break;
    }
    QMessageBox::StandardButtons buttons = pBox->standardButtons();
    // The set must match exactly: Yes, No and Cancel together give ~0u, as does any other set not
    // listed, so a test can't take it for a known type.
    box.nButtons = buttons == (QMessageBox::Ok | QMessageBox::Cancel)         ? MB_OKCANCEL
                   : buttons == (QMessageBox::Yes | QMessageBox::No)          ? MB_YESNO
                   : buttons == QMessageBox::StandardButtons(QMessageBox::Ok) ? MB_OK
                                                                              : ~0u;
    return true;
}

bool AnswerOpenMessageBox(int nID)
{
    QMessageBox* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (pBox == nullptr)
        return false;
    QMessageBox::StandardButton eButton = nID == IDOK       ? QMessageBox::Ok
                                          : nID == IDCANCEL ? QMessageBox::Cancel
                                          : nID == IDYES    ? QMessageBox::Yes
                                          : nID == IDNO     ? QMessageBox::No
                                                            : QMessageBox::NoButton;
    // Null for an ID not listed above and for a button that this box lacks, such as IDYES on a box
    // with only OK. The box then stays open.
    QAbstractButton* pButton = pBox->button(eButton);
    if (pButton == nullptr)
        return false;
    // A real click closes the box the way an operator would, so the code that opened it gets its
    // result by the usual path.
    QTest::mouseClick(pButton, Qt::LeftButton);
    return true;
}
