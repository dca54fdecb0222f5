// Running handlers over Qt: what waits for them to return, and the window system kept answered
// (pings, exposed areas) while they block the user-interface thread.
#include "framework/qt/private/QtKeepAlive.h"

#include "platform/Clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <thread>
#include <vector>

using namespace kqplatform;

namespace
{
int g_nHandlers = 0; // handlers at work on the user-interface thread, inside the innermost loop
bool g_bServicing = false;
std::thread::id g_uiThread;
std::chrono::steady_clock::time_point g_lastService;

// Often enough for a window manager's ping and a repaint, rarely enough to cost nothing.
const std::chrono::milliseconds SERVICE_PERIOD(10);

// The objects to tell once the outermost handler has returned.
std::vector<QPointer<QObject>>& Waiting()
{
    static std::vector<QPointer<QObject>> s_waiting;
    return s_waiting;
}

// While a handler runs, the screen changes only where it asks (UpdateWindow) and where the
// window system lays it bare; the repaints that the widgets ask for themselves wait.
class CHeldRepaints : public QObject
{
public:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pEvent->type() != QEvent::UpdateRequest ||
            !(pWatched->isWidgetType() || pWatched->isWindowType()))
            return false;
        for (const QPointer<QObject>& pHeld : m_held)
            if (pHeld.data() == pWatched)
                return true;
        m_held.push_back(QPointer<QObject>(pWatched));
        return true;
    }
    // Asks again for the repaints held back.
    void Release()
    {
        for (const QPointer<QObject>& pHeld : m_held)
            if (!pHeld.isNull())
                QCoreApplication::postEvent(pHeld.data(), new QEvent(QEvent::UpdateRequest),
                                            Qt::LowEventPriority);
        m_held.clear();
    }

private:
    std::vector<QPointer<QObject>> m_held;
};

CHeldRepaints& HeldRepaints()
{
    static CHeldRepaints s_held;
    return s_held;
}

// Mouse buttons and keys for one window, its widgets or its window-system window, eaten; with no
// window, those for any.
class CDroppedInput : public QObject
{
public:
    explicit CDroppedInput(QWidget* pWindow) : m_pWindow(pWindow), m_bAny(pWindow == nullptr) {}

    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        switch (pEvent->type())
        {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return Ours(pWatched);
        default:
            return false;
        }
    }

private:
    bool Ours(QObject* pWatched) const
    {
        if (m_bAny)
            return pWatched->isWidgetType() || pWatched->isWindowType();
        if (m_pWindow.isNull())
            return false;
        if (QWidget* pWidget = qobject_cast<QWidget*>(pWatched))
            return pWidget->window() == m_pWindow.data();
        if (QWindow* pWindow = qobject_cast<QWindow*>(pWatched))
            return pWindow == m_pWindow->windowHandle();
        return false;
    }

    QPointer<QWidget> m_pWindow;
    bool m_bAny;
};

void KeepAlive()
{
    // Pauses of other threads (an event list's, a simulator's) have nothing to do with windows.
    if (std::this_thread::get_id() != g_uiThread)
        return;
    if (g_nHandlers == 0 || g_bServicing || QCoreApplication::instance() == nullptr)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - g_lastService < SERVICE_PERIOD)
        return;
    g_lastService = now;
    g_bServicing = true;
    // The window system's input stays queued until the handler has returned, and is dropped then
    // (AfxQtDiscardInput); input posted by a program goes the same way now. Timer ticks and
    // closes are held by the dialogs.
    CDroppedInput dropped(nullptr);
    QCoreApplication::instance()->installEventFilter(&HeldRepaints());
    QCoreApplication::instance()->installEventFilter(&dropped);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QCoreApplication::instance()->removeEventFilter(&dropped);
    QCoreApplication::instance()->removeEventFilter(&HeldRepaints());
    g_bServicing = false;
}
} // namespace

void AfxQtDiscardInput(QWidget* pWindow)
{
    if (QCoreApplication::instance() == nullptr || g_bServicing)
        return;
    g_bServicing = true;
    CDroppedInput dropped(pWindow);
    QCoreApplication::instance()->installEventFilter(&HeldRepaints());
    QCoreApplication::instance()->installEventFilter(&dropped);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::instance()->removeEventFilter(&dropped);
    QCoreApplication::instance()->removeEventFilter(&HeldRepaints());
    g_lastService = std::chrono::steady_clock::now();
    g_bServicing = false;
}

CQtHandlerScope::CQtHandlerScope()
{
    ++g_nHandlers;
}

CQtHandlerScope::~CQtHandlerScope()
{
    if (--g_nHandlers != 0)
        return;
    HeldRepaints().Release();
    // Input that the window system's queue held back during the handler waits for a wake-up;
    // without one it would stay until the next event from the server.
    if (QAbstractEventDispatcher* pDispatcher = QAbstractEventDispatcher::instance())
        pDispatcher->wakeUp();
    // After the messages already queued, as the system makes its WM_TIMER.
    std::vector<QPointer<QObject>> waiting;
    waiting.swap(Waiting());
    for (const QPointer<QObject>& pObject : waiting)
        if (!pObject.isNull())
            QCoreApplication::postEvent(pObject.data(), new QEvent(QT_HANDLERS_RETURNED),
                                        Qt::LowEventPriority);
}

CQtLoopScope::CQtLoopScope() : m_nSaved(g_nHandlers)
{
    g_nHandlers = 0;
}

CQtLoopScope::~CQtLoopScope()
{
    g_nHandlers = m_nSaved;
}

bool AfxQtHandlerRunning()
{
    return g_nHandlers > 0;
}

void AfxQtPostWhenHandlersReturn(QObject* pObject)
{
    for (const QPointer<QObject>& pWaiting : Waiting())
        if (pWaiting.data() == pObject)
            return;
    Waiting().push_back(QPointer<QObject>(pObject));
}

void AfxQtInstallKeepAlive()
{
    g_uiThread = std::this_thread::get_id();
    CClock::SetWaitHook(&KeepAlive);
}

void AfxQtRemoveKeepAlive()
{
    CClock::SetWaitHook(nullptr);
}
