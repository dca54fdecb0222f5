// The window calls over Qt: messages (posted ones too), window words, texts, focus, painting,
// fonts and brushes, icons, message boxes, and the connection to the window system.
#include "framework/Backend.h"
#include "framework/qt/Resources.h"
#include "framework/qt/private/QtControls.h"
#include "framework/qt/private/QtDialog.h"
#include "framework/qt/private/QtHandles.h"
#include "framework/qt/private/QtKeepAlive.h"

#include <QApplication>
#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace
{
// This casts across from the widget to its control side, so it gives null for a dialog's handle as
// well as for a handle that no longer names a widget.
CQtControl* ControlOf(HWND hWnd)
{
    return dynamic_cast<CQtControl*>(AfxQtFromHandle(hWnd));
}

// Made in AfxBackendInit and destroyed in AfxBackendTerm. The calls here that need an application
// test qApp, not this pointer.
std::unique_ptr<QApplication> g_pApplication;
// QApplication keeps a reference to the count and a pointer to the argument array, so both must
// outlive it and cannot be locals of AfxBackendInit.
int g_nArgc = 0;
std::vector<char*> g_argv;
std::string g_strAppName;
bool g_bConnecting = false;

// LoadIcon hands out the raw QIcon pointers as handles. The unique_ptr keeps each icon at one
// address while the map grows; clearing the map makes every handle given out invalid.
std::map<int, std::unique_ptr<QIcon>>& IconCache()
{
    static std::map<int, std::unique_ptr<QIcon>> s_icons;
    return s_icons;
}

// Filled while the application object is being built. AfxBackendInit prints and empties it on
// success; on a fatal message its first entry becomes the reason shown.
std::vector<QString> g_connectionMessages;

// Qt ends the process when it cannot reach the display; the tool says so in one line and fails
// instead. What Qt says on the way is kept for that line.
void ConnectionMessages(QtMsgType eType, const QMessageLogContext&, const QString& strMessage)
{
    if (!g_bConnecting)
    {
        fprintf(stderr, "%s\n", strMessage.toLocal8Bit().constData());
        return;
    }
    if (eType != QtFatalMsg)
    {
        g_connectionMessages.push_back(strMessage);
        return;
    }
    // The first message kept is preferred to the fatal text, which comes last. simplified() folds
    // line breaks into spaces, so the reason stays on one line.
    QString strReason = g_connectionMessages.empty() ? strMessage : g_connectionMessages.front();
    fprintf(stderr, "%s: cannot open the display: %s\n", g_strAppName.c_str(),
            strReason.simplified().toLocal8Bit().constData());
    // _Exit runs no destructors and need not flush streams, so the line is pushed out first.
    // Returning instead would let Qt abort the process.
    fflush(stderr);
    std::_Exit(1);
}

// A message posted from any thread, on its way to the user-interface thread.
const QEvent::Type QT_POSTED_MESSAGE = static_cast<QEvent::Type>(QEvent::User + 0x4b52);

// SendMessage's four arguments, held by value. Whatever wParam or lParam points to is not copied
// and must still exist when the message is delivered.
struct SPostedMessage
{
    HWND hWnd;
    UINT nMessage;
    WPARAM wParam;
    LPARAM lParam;
};

// Qt deletes the event once it is handled, so customEvent copies the message into its own queue.
class CQtPostedEvent : public QEvent
{
public:
    explicit CQtPostedEvent(const SPostedMessage& message)
        : QEvent(QT_POSTED_MESSAGE), m_message(message)
    {
    }
    SPostedMessage m_message;
};

// The queue of posted messages: delivered in their order, never while a handler runs (the
// system's queue keeps them until the handler has returned), inside a message box's loop as
// there.
class CQtPostBox : public QObject
{
protected:
    // A new message joins the queue; QT_HANDLERS_RETURNED brings nothing and only resumes the
    // delivery. Both then run the same loop, so a late message cannot overtake earlier ones.
    void customEvent(QEvent* pEvent) override
    {
        if (pEvent->type() == QT_POSTED_MESSAGE)
            m_pending.push_back(static_cast<CQtPostedEvent*>(pEvent)->m_message);
        else if (pEvent->type() != QT_HANDLERS_RETURNED)
            return;
        while (!m_pending.empty())
        {
            // Tested before each message and not once before the loop, because the state can
            // change with every delivery. What is left stays in m_pending until the handlers have
            // returned.
            if (AfxQtHandlerRunning())
            {
                AfxQtPostWhenHandlersReturn(this);
                return;
            }
            // Copied and removed before it is sent: a handler may open a message box, whose loop
            // can enter this function again. Left in the queue, the message would be delivered
            // twice.
            const SPostedMessage message = m_pending.front();
            m_pending.pop_front();
            // The window may have gone between the post and now; its message is then dropped.
            if (AfxQtFromHandle(message.hWnd) != nullptr)
                SendMessage(message.hWnd, message.nMessage, message.wParam, message.lParam);
        }
    }

private:
    // Used only inside customEvent, which runs in the thread of this object, so it needs no lock.
    std::deque<SPostedMessage> m_pending;
};

// Held over both the null test and the post, so that AfxBackendTerm cannot delete the box between
// the two in another thread.
std::mutex g_postMutex;
CQtPostBox* g_pPostBox = nullptr; // under g_postMutex: posts come from any thread

// One non-empty variable is enough, and DISPLAY="" counts as unset. This does not show that the
// display answers: a failed connection is reported by ConnectionMessages.
bool HasDisplay()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    for (const char* pszName : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
    {
        const char* pszValue = getenv(pszName);
        if (pszValue != nullptr && *pszValue != '\0')
            return true;
    }
    return false;
#else
    return true;
#endif
}
} // namespace

BOOL MapDialogRect(HWND hDlg, LPRECT lpRect)
{
    CQtDialogWindow* pDialog = dynamic_cast<CQtDialogWindow*>(AfxQtFromHandle(hDlg));
    if (pDialog == nullptr || lpRect == nullptr)
        return FALSE;
    // The edges become an origin and a size, and go back as edges. The size is added because
    // QRect::right() is one less: left 10 and width 50 must give 60, not 59.
    QRect rect = pDialog->MapDialogRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                                        lpRect->bottom - lpRect->top);
    *lpRect = RECT{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
    return TRUE;
}

// Runs the window procedure before it returns. A control is called through m_pfnWndProc, the slot
// SetWindowLongPtr replaces, so a subclass sees the message first. A handle to neither kind gives
// 0.
LRESULT SendMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    QWidget* pWidget = AfxQtFromHandle(hWnd);
    if (CQtDialogWindow* pDialog = dynamic_cast<CQtDialogWindow*>(pWidget))
        return pDialog->Send(uMsg, wParam, lParam);
    if (CQtControl* pControl = dynamic_cast<CQtControl*>(pWidget))
        return pControl->m_pfnWndProc(hWnd, uMsg, wParam, lParam);
    return 0;
}

// May be called from any thread. TRUE means queued, not handled: the window is looked up only at
// delivery. Before AfxBackendInit has finished and after AfxBackendTerm the result is FALSE.
BOOL PostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard<std::mutex> lock(g_postMutex);
    if (g_pPostBox == nullptr)
        return FALSE;
    QCoreApplication::postEvent(g_pPostBox,
                                new CQtPostedEvent(SPostedMessage{hWnd, uMsg, wParam, lParam}));
    return TRUE;
}

// Returns the value replaced, or 0 when nothing was changed. A null procedure is refused because
// SendMessage calls a control's slot without testing it.
LONG_PTR SetWindowLongPtr(HWND hWnd, int nIndex, LONG_PTR dwNewLong)
{
    QWidget* pWidget = AfxQtFromHandle(hWnd);
    CQtDialogWindow* pDialog = dynamic_cast<CQtDialogWindow*>(pWidget);
    CQtControl* pControl = dynamic_cast<CQtControl*>(pWidget);
    LONG_PTR lOld = 0;
    if (nIndex == GWLP_WNDPROC && dwNewLong != 0 && (pDialog != nullptr || pControl != nullptr))
    {
        WNDPROC& pfnProc = pDialog != nullptr ? pDialog->m_pfnWndProc : pControl->m_pfnWndProc;
        lOld = reinterpret_cast<LONG_PTR>(pfnProc);
        pfnProc = reinterpret_cast<WNDPROC>(dwNewLong);
    }
    else if (nIndex == DWLP_MSGRESULT && pDialog != nullptr)
    {
        lOld = pDialog->m_lMsgResult;
        pDialog->m_lMsgResult = dwNewLong;
    }
    return lOld;
}

LONG_PTR GetWindowLongPtr(HWND hWnd, int nIndex)
{
    QWidget* pWidget = AfxQtFromHandle(hWnd);
    CQtDialogWindow* pDialog = dynamic_cast<CQtDialogWindow*>(pWidget);
    CQtControl* pControl = dynamic_cast<CQtControl*>(pWidget);
    if (nIndex == GWLP_WNDPROC && pDialog != nullptr)
        return reinterpret_cast<LONG_PTR>(pDialog->m_pfnWndProc);
    if (nIndex == GWLP_WNDPROC && pControl != nullptr)
        return reinterpret_cast<LONG_PTR>(pControl->m_pfnWndProc);
    if (nIndex == DWLP_MSGRESULT && pDialog != nullptr)
        return pDialog->m_lMsgResult;
    return 0;
}

// Calls the given procedure directly. Going through SendMessage would start again at the subclass
// that is passing the message on, without end.
LRESULT CallWindowProc(WNDPROC lpPrevWndFunc, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return lpPrevWndFunc != nullptr ? lpPrevWndFunc(hWnd, uMsg, wParam, lParam) : 0;
}

LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM)
{
    // The backend's windows do their own processing in their window procedures.
    return 0;
}

// The address of a static byte serves as the one instance handle: it is never null, and LoadIcon
// can compare it. No module can be found by name.
HINSTANCE GetModuleHandle(LPCTSTR lpModuleName)
{
    // The program is one module; its resources are the ones registered in it.
    static char s_module;
    return lpModuleName == nullptr ? reinterpret_cast<HINSTANCE>(&s_module) : nullptr;
}

HWND GetDlgItem(HWND hDlg, int nIDDlgItem)
{
    CQtDialogWindow* pDialog = dynamic_cast<CQtDialogWindow*>(AfxQtFromHandle(hDlg));
    if (pDialog == nullptr)
        return nullptr;
    CQtControl* pControl = pDialog->Control(nIDDlgItem);
    return pControl != nullptr ? AfxQtToHandle(pControl->Widget()) : nullptr;
}

int GetDlgCtrlID(HWND hWnd)
{
    CQtControl* pControl = ControlOf(hWnd);
    return pControl != nullptr ? pControl->m_nID : 0;
}

HWND GetParent(HWND hWnd)
{
    QWidget* pWidget = AfxQtFromHandle(hWnd);
    return pWidget != nullptr ? AfxQtToHandle(pWidget->parentWidget()) : nullptr;
}

BOOL IsWindow(HWND hWnd)
{
    return AfxQtFromHandle(hWnd) != nullptr;
}

BOOL IsWindowVisible(HWND hWnd)
{
    QWidget* pWidget = AfxQtFromHandle(hWnd);
    return pWidget != nullptr && pWidget->isVisible();
}

BOOL ShowWindow(HWND hWnd, int nCmdShow)
{
    QWidget* pWidget = AfxQtFromHandle(hWnd);
    if (pWidget == nullptr)
        return FALSE;
    // isHidden() and not isVisible(): a control in a dialog that is not shown yet is not visible,
    // but it is not hidden either, and counts as shown here.
    const bool bWasVisible = !pWidget->isHidden();
    pWidget->setVisible(nCmdShow != SW_HIDE);
    return bWasVisible;
}

// The result is TRUE when the window was disabled before, not when the call worked. A control
// inside a disabled parent counts as disabled.
BOOL EnableWindow(HWND hWnd, BOOL bEnable)
{
    QWidget* pWidget = AfxQtFromHandle(hWnd);
    if (pWidget == nullptr)
        return FALSE;
    const bool bWasDisabled = !pWidget->isEnabled();
    pWidget->setEnabled(bEnable != FALSE);
    return bWasDisabled;
}

BOOL IsWindowEnabled(HWND hWnd)
{
    QWidget* pWidget = AfxQtFromHandle(hWnd);
    return pWidget != nullptr && pWidget->isEnabled();
}

BOOL SetWindowText(HWND hWnd, LPCTSTR lpString)
{
    return SendMessage(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) != 0;
}

int GetWindowText(HWND hWnd, LPTSTR lpString, int nMaxCount)
{
    // Ends the buffer first, so the caller reads an empty string even if no procedure answers
    // WM_GETTEXT.
    if (lpString != nullptr && nMaxCount > 0)
        lpString[0] = '\0';
    if (QWidget* pWidget = dynamic_cast<CQtDialogWindow*>(AfxQtFromHandle(hWnd)))
        return AfxQtCopyOut(AfxQtToAnsi(pWidget->windowTitle()), lpString, nMaxCount);
    return static_cast<int>(SendMessage(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount),
                                        reinterpret_cast<LPARAM>(lpString)));
}

int GetWindowTextLength(HWND hWnd)
{
    // Counts the bytes of the converted text, as GetWindowText copies them, not the characters of
    // the QString.
    if (QWidget* pWidget = dynamic_cast<CQtDialogWindow*>(AfxQtFromHandle(hWnd)))
        return static_cast<int>(AfxQtToAnsi(pWidget->windowTitle()).size());
    return static_cast<int>(SendMessage(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

HWND SetFocus(HWND hWnd)
{
    // Read before the focus moves. A handle without a widget moves nothing, and the caller still
    // learns who has the focus.
    HWND hPrevious = GetFocus();
    if (QWidget* pWidget = AfxQtFromHandle(hWnd))
        pWidget->setFocus(Qt::OtherFocusReason);
    return hPrevious;
}

HWND GetFocus()
{
    QWidget* pFocus = QApplication::focusWidget();
    // A compound control's inner widget stands for the control.
    for (QWidget* p = pFocus; p != nullptr; p = p->parentWidget())
        if (dynamic_cast<CQtControl*>(p) != nullptr || dynamic_cast<CQtDialogWindow*>(p) != nullptr)
            return AfxQtToHandle(p);
    return AfxQtToHandle(pFocus);
}

BOOL UpdateWindow(HWND hWnd)
{
    QWidget* pWidget = AfxQtFromHandle(hWnd);
    if (pWidget == nullptr)
        return FALSE;
    // List boxes lay out changed rows later on their own; now is when they must be on screen.
    // The dialog's own list of controls: a search of all its widgets (the calendar's many among
    // them) would cost more than the paint.
    if (CQtDialogWindow* pDialog = dynamic_cast<CQtDialogWindow*>(pWidget))
        for (CQtControl* pControl : pDialog->Controls())
            if (CQtListBox* pListBox = dynamic_cast<CQtListBox*>(pControl))
                pListBox->LayOutChanges();
    if (CQtListBox* pListBox = dynamic_cast<CQtListBox*>(pWidget))
        pListBox->LayOutChanges();
    // What is invalid in the window, and nothing else, painted and put on the screen now.
    if (pWidget->isVisible())
    {
        // Sent and not posted, so the painting is done before this returns. It goes to the
        // top-level window, which gathers the invalid parts of all its children.
        QEvent update(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(pWidget->window(), &update);
    }
    return TRUE;
}

BOOL IsIconic(HWND hWnd)
{
    QWidget* pWidget = AfxQtFromHandle(hWnd);
    return pWidget != nullptr && pWidget->isMinimized();
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect)
{
    QWidget* pWidget = AfxQtFromHandle(hWnd);
    if (pWidget == nullptr || lpRect == nullptr)
        return FALSE;
    // A scrolled control's client area is inside its frame and scroll bars.
    if (QAbstractScrollArea* pArea = qobject_cast<QAbstractScrollArea*>(pWidget))
        pWidget = pArea->viewport();
    *lpRect = RECT{0, 0, pWidget->width(), pWidget->height()};
    return TRUE;
}

// Always makes a CQtDC, with a painter only inside the dialog's paint event; elsewhere DrawIcon
// succeeds without drawing. EndPaint must get the same structure back, because it deletes the
// object through hdc.
HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint)
{
    CQtDialogWindow* pDialog = dynamic_cast<CQtDialogWindow*>(AfxQtFromHandle(hWnd));
    CQtDC* pDC = new CQtDC;
    // Painting on a widget is possible only inside its paint event.
    if (pDialog != nullptr && pDialog->CurrentPaintEvent() != nullptr)
        pDC->pPainter = std::make_unique<QPainter>(pDialog);
    HDC hDC = reinterpret_cast<HDC>(pDC);
    if (lpPaint != nullptr)
    {
        lpPaint->hdc = hDC;
        lpPaint->fErase = FALSE;
        // Starts as an empty rectangle because GetClientRect leaves it alone when it fails. The
        // area reported is the whole client area, not just the invalid part.
        RECT rc{0, 0, 0, 0};
        GetClientRect(hWnd, &rc);
        lpPaint->rcPaint = rc;
    }
    return hDC;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* lpPaint)
{
    if (lpPaint == nullptr)
        return FALSE;
    // Also destroys the painter, which has to end before the widget's paint event returns.
    delete reinterpret_cast<CQtDC*>(lpPaint->hdc);
    return TRUE;
}

BOOL DrawIcon(HDC hDC, int x, int y, HICON hIcon)
{
    CQtDC* pDC = reinterpret_cast<CQtDC*>(hDC);
    QIcon* pIcon = reinterpret_cast<QIcon*>(hIcon);
    if (pDC == nullptr || pIcon == nullptr)
        return FALSE;
    if (pDC->pPainter)
    {
        int nSize = GetSystemMetrics(SM_CXICON);
        pDC->pPainter->drawPixmap(x, y, pIcon->pixmap(nSize, nSize));
    }
    return TRUE;
}

HFONT CreateFontIndirect(const LOGFONT* lplf)
{
    if (lplf == nullptr || qApp == nullptr)
        return nullptr;
    // One byte longer than the field and zeroed, so a face name that fills lfFaceName completely
    // still ends in a null.
    char szFace[LF_FACESIZE + 1] = "";
    std::memcpy(szFace, lplf->lfFaceName, LF_FACESIZE);
    QFont font = AfxQtDialogFont(AfxQtFromAnsi(szFace), 8);
    // Negative: the characters' height; positive: the cell's, which a face fills about so much.
    const LONG lHeight = lplf->lfHeight < 0 ? -lplf->lfHeight : lplf->lfHeight * 4 / 5;
    // A height of -13 gives 13 pixels, and 20 gives 20 * 4 / 5 = 16. Zero keeps the size of the
    // font made above.
    if (lHeight > 0)
        font.setPixelSize(static_cast<int>(lHeight));
    font.setWeight(lplf->lfWeight >= 600 ? QFont::Bold : QFont::Normal);
    font.setItalic(lplf->lfItalic != 0);
    font.setUnderline(lplf->lfUnderline != 0);
    font.setStrikeOut(lplf->lfStrikeOut != 0);
    return AfxQtAddFont(font);
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    return AfxQtAddBrush(AfxQtColor(color));
}

BOOL DeleteObject(HGDIOBJ hObject)
{
    return AfxQtDeleteObject(hObject);
}

// Only stores the colour in the CQtDC. A static control reads it back after its WM_CTLCOLORSTATIC
// has been answered. Until a colour is set, black is reported as the old one.
COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    CQtDC* pDC = reinterpret_cast<CQtDC*>(hdc);
    if (pDC == nullptr)
        return 0xFFFFFFFF;
    const QColor old = pDC->text.isValid() ? pDC->text : QColor(Qt::black);
    pDC->text = AfxQtColor(color);
    return RGB(old.red(), old.green(), old.blue());
}

COLORREF SetBkColor(HDC hdc, COLORREF color)
{
    CQtDC* pDC = reinterpret_cast<CQtDC*>(hdc);
    if (pDC == nullptr)
        return 0xFFFFFFFF;
    const QColor old = pDC->back.isValid() ? pDC->back : QColor(Qt::white);
    pDC->back = AfxQtColor(color);
    return RGB(old.red(), old.green(), old.blue());
}

int GetSystemMetrics(int nIndex)
{
    switch (nIndex)
    {
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    default:
        return 0;
    }
}

HICON LoadIcon(HINSTANCE hInstance, LPCTSTR lpIconName)
{
    // No system icons here: only the program's own, from its instance.
    if (hInstance == nullptr || hInstance != GetModuleHandle(nullptr) ||
        !IS_INTRESOURCE(lpIconName) || qApp == nullptr)
        return nullptr;
    int nID = static_cast<int>(reinterpret_cast<uintptr_t>(lpIconName));
    // A reference into the map, so the assignment at the end fills the cache. A failed load leaves
    // the entry null, and the next call tries again.
    std::unique_ptr<QIcon>& pIcon = IconCache()[nID];
    if (!pIcon)
    {
        const unsigned char* pData = nullptr;
        size_t nSize = 0;
        if (!AfxFindIcon(nID, pData, nSize))
            return nullptr;
        // Every picture of the icon file, so each size is drawn from its own image.
        QByteArray bytes(reinterpret_cast<const char*>(pData), static_cast<int>(nSize));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        auto pNew = std::make_unique<QIcon>();
        // The reader already stands on the first picture, so it reads before it jumps. Pictures
        // that cannot be decoded are skipped; the load fails only if none is left.
        do
        {
            QImage image = reader.read();
            if (!image.isNull())
                pNew->addPixmap(QPixmap::fromImage(image));
        } while (reader.jumpToNextImage());
        if (pNew->isNull())
            return nullptr;
        pIcon = std::move(pNew);
    }
    return reinterpret_cast<HICON>(pIcon.get());
}

int MessageBox(HWND hWnd, LPCTSTR lpText, LPCTSTR lpCaption, UINT uType)
{
    // The box runs a loop of its own, in which timer ticks reach their windows.
    CQtLoopScope loop;
    if (qApp == nullptr)
        return 0;

    QMessageBox::Icon eIcon = QMessageBox::NoIcon;
    // Icon and buttons are separate fields of uType: MB_YESNO | MB_ICONQUESTION is 0x24, where
    // 0x20 selects the icon and 0x04 the buttons.
    switch (uType & MB_ICONMASK)
    {
    case MB_ICONHAND:
        eIcon = QMessageBox::Critical;
        break;
    case MB_ICONQUESTION:
        eIcon = QMessageBox::Question;
        break;
    case MB_ICONEXCLAMATION:
        eIcon = QMessageBox::Warning;
        break;
    case MB_ICONASTERISK:
        eIcon = QMessageBox::Information;
        break;
    default:
        break;
    }
    // Any type other than the two below gets a single OK button.
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    if ((uType & MB_TYPEMASK) == MB_OKCANCEL)
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
    else if ((uType & MB_TYPEMASK) == MB_YESNO)
        buttons = QMessageBox::Yes | QMessageBox::No;
    QWidget* pOwner = AfxQtFromHandle(hWnd);
    // A box is not tied to an owner that is not on the screen; it then stands alone.
    if (pOwner != nullptr && !pOwner->isVisible())
        pOwner = nullptr;
    QMessageBox box(eIcon, AfxQtFromAnsi(lpCaption != nullptr ? lpCaption : "Error"),
                    AfxQtFromAnsi(lpText), buttons, pOwner);
    // Otherwise Qt guesses the format, and a text with tags in it could be shown as markup.
    box.setTextFormat(Qt::PlainText);
    switch (box.exec())
    {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        // For a box that ended without one of the four buttons: IDOK if OK was the only choice,
        // else IDCANCEL, even for a Yes/No box.
        return (uType & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
    }
}

BOOL MessageBeep(UINT)
{
    QApplication::beep();
    return TRUE;
}

void InitCommonControls()
{
    // The controls come with the backend.
}

// Builds the application in a fixed order: the display is tested first, because Qt would end the
// process without one, and the post box comes last. A repeated call changes nothing and succeeds.
BOOL AfxBackendInit(int argc, char** argv, const char* pszAppName)
{
    if (QCoreApplication::instance() != nullptr)
        return TRUE;
    g_strAppName = pszAppName != nullptr && *pszAppName ? pszAppName : "application";
    if (!HasDisplay())
    {
        fprintf(
            stderr,
            "%s: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n",
            g_strAppName.c_str());
        return FALSE;
    }
    g_nArgc = argc;
    g_argv.assign(argv, argv + argc);
    g_argv.push_back(nullptr);
    // On before the handler is installed and off after the old one is back, so every message the
    // handler gets meanwhile is kept.
    g_bConnecting = true;
    QtMessageHandler previous = qInstallMessageHandler(ConnectionMessages);
    g_pApplication = std::make_unique<QApplication>(g_nArgc, g_argv.data());
    qInstallMessageHandler(previous);
    g_bConnecting = false;
    // The connection worked, so what was kept was only warnings; they are printed now and not
    // lost.
    for (const QString& strMessage : g_connectionMessages)
        fprintf(stderr, "%s\n", strMessage.toLocal8Bit().constData());
    g_connectionMessages.clear();
    QApplication::setApplicationName(QString::fromLocal8Bit(g_strAppName.c_str()));
    // One style everywhere, so the dialog's pixel layout holds on every desktop.
    if (QStyle* pStyle = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(pStyle);
    AfxQtInstallKeepAlive();
    {
        std::lock_guard<std::mutex> lock(g_postMutex);
        // From here on PostMessage succeeds. The box belongs to the thread that creates it, and
        // posted messages are delivered in that thread.
        g_pPostBox = new CQtPostBox;
    }
    return TRUE;
}

void AfxBackendTimerDue(HWND hWnd, UINT_PTR nIDEvent)
{
    if (CQtDialogWindow* pDialog = dynamic_cast<CQtDialogWindow*>(AfxQtFromHandle(hWnd)))
        pDialog->FireTimer(nIDEvent, true);
    else
        ::SendMessage(hWnd, WM_TIMER, nIDEvent, 0);
}

void AfxBackendDiscardInput(HWND hDlg)
{
    if (QWidget* pDialog = AfxQtFromHandle(hDlg))
        AfxQtDiscardInput(pDialog);
}

// The post box goes first, under the lock, so posts from other threads fail from then on. The
// cached icons hold pixmaps, which need the application, so it goes last.
void AfxBackendTerm()
{
    {
        std::lock_guard<std::mutex> lock(g_postMutex);
        delete g_pPostBox;
        g_pPostBox = nullptr;
    }
    AfxQtRemoveKeepAlive();
    IconCache().clear();
    g_pApplication.reset();
}

int AfxBackendRun()
{
    return qApp != nullptr ? QApplication::exec() : 0;
}
