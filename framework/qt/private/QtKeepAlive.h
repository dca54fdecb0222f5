// Private to the Qt backend: the handlers at work on the user-interface thread, what waits for
// them to return, and the window system kept answered while they block the thread.
#pragma once

#include <QEvent>

class QObject;
class QWidget;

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

// The event that tells an object the running handlers have returned.
const QEvent::Type QT_HANDLERS_RETURNED = static_cast<QEvent::Type>(QEvent::User + 0x4b51);
// Once the outermost running handler returns, pObject gets one QT_HANDLERS_RETURNED event, after
// the messages already queued (as the system makes its WM_TIMER); asking again before then
// changes nothing.
void AfxQtPostWhenHandlersReturn(QObject* pObject);

// Serves the window system once more and drops the mouse buttons and keys it held for pWindow
// and its widgets meanwhile; a close waits in the dialog as before.
void AfxQtDiscardInput(QWidget* pWindow);

// Has the window system serviced during pauses and port waits of the user-interface thread.
void AfxQtInstallKeepAlive();
void AfxQtRemoveKeepAlive();
