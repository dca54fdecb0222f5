// The Win32 backend: the system's dialog manager and controls, the dialog's messages routed
// through the message maps by a subclassed window procedure.
#include "framework/Backend.h"
#include "framework/WinApp.h"
#include "framework/win32/Win32Layout.h"

#include <unordered_map>

namespace
{
HHOOK g_hCbtHook = nullptr;

// A dialog window of ours: the window procedure it had before, and the dialog procedure that
// the dialog manager calls for its default processing.
struct CRouted
{
    WNDPROC pfnSaved = nullptr;
    DLGPROC pfnDialog = nullptr;
    // Known once the dialog manager has set the dialog procedure: a message box's stays the
    // system's, only one in this program is routed.
    bool bKnown = false;
    bool bOurs = false;
    CFittedFonts fonts;
};

std::unordered_map<HWND, CRouted>& Routed()
{
    static std::unordered_map<HWND, CRouted> s_map;
    return s_map;
}

bool IsOurCode(const void* pAddress)
{
    HMODULE hModule = nullptr;
    return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCSTR>(pAddress), &hModule) &&
           hModule == GetModuleHandleA(nullptr);
}

// The dialog manager calls this one: it hands over WM_INITDIALOG, where the object attaches,
// and lets the manager do the default for everything else, which the window procedure below
// has already routed through the message map.
INT_PTR CALLBACK ThinDialogProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    if (nMessage != WM_INITDIALOG)
        return FALSE;
    auto it = Routed().find(hWnd);
    if (it == Routed().end() || it->second.pfnDialog == nullptr)
        return FALSE;
    return it->second.pfnDialog(hWnd, nMessage, wParam, lParam);
}

// Takes over the dialog procedure the moment the dialog manager has set it, before the first
// message (WM_SETFONT) reaches it.
void TakeDialogProc(HWND hWnd, CRouted& routed)
{
    if (routed.bKnown)
        return;
    DLGPROC pfnDialog = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(hWnd, DWLP_DLGPROC));
    if (pfnDialog == nullptr)
        return;
    routed.bKnown = true;
    routed.bOurs = IsOurCode(reinterpret_cast<const void*>(pfnDialog));
    if (!routed.bOurs)
        return;
    routed.pfnDialog = pfnDialog;
    SetWindowLongPtrA(hWnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&ThinDialogProc));
}

LRESULT CALLBACK RouteWindowProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    auto it = Routed().find(hWnd);
    if (it == Routed().end())
        return DefWindowProcA(hWnd, nMessage, wParam, lParam);
    TakeDialogProc(hWnd, it->second);
    const WNDPROC pfnSaved = it->second.pfnSaved;
    const bool bOurs = it->second.bOurs;

    LRESULT lResult;
    CWnd* pWnd = bOurs ? CWnd::FromHandlePermanent(hWnd) : nullptr;
    if (pWnd != nullptr && nMessage != WM_INITDIALOG)
        lResult = pWnd->WindowProc(nMessage, wParam, lParam);
    else
        lResult = CallWindowProcA(pfnSaved, hWnd, nMessage, wParam, lParam);

    // The handler may have created windows of its own meanwhile: look the entry up again.
    it = Routed().find(hWnd);
    if (nMessage == WM_INITDIALOG && bOurs && it != Routed().end())
        AfxWin32FitControls(hWnd, it->second.fonts);
    if (nMessage == WM_NCDESTROY)
    {
        SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfnSaved));
        Routed().erase(hWnd);
        CWnd::OnHandleDestroyed(hWnd);
    }
    return lResult;
}

bool IsDialogClass(HWND hWnd)
{
    char szClass[16];
    return GetClassNameA(hWnd, szClass, sizeof szClass) > 0 && lstrcmpA(szClass, "#32770") == 0;
}

// Every dialog window of this thread passes here as it is created: those whose dialog
// procedure is ours (not a message box's) get the routing window procedure.
LRESULT CALLBACK CbtHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HCBT_CREATEWND)
    {
        HWND hWnd = reinterpret_cast<HWND>(wParam);
        if (IsDialogClass(hWnd))
        {
            WNDPROC pfnSaved = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hWnd, GWLP_WNDPROC));
            Routed()[hWnd].pfnSaved = pfnSaved;
            SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RouteWindowProc));
        }
    }
    return CallNextHookEx(g_hCbtHook, nCode, wParam, lParam);
}
} // namespace

BOOL AfxBackendInit(int, char**, const char*)
{
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_STANDARD_CLASSES | ICC_DATE_CLASSES};
    if (!InitCommonControlsEx(&icc))
    {
        MessageBoxA(nullptr, "The common controls could not be loaded.", AfxGetAppName(),
                    MB_OK | MB_ICONERROR);
        return FALSE;
    }
    CWinApp* pApp = AfxGetApp();
    if (pApp != nullptr && pApp->m_hInstance == nullptr)
        pApp->m_hInstance = GetModuleHandleA(nullptr);
    g_hCbtHook = SetWindowsHookExA(WH_CBT, &CbtHook, nullptr, GetCurrentThreadId());
    return g_hCbtHook != nullptr;
}

void AfxBackendTerm()
{
    if (g_hCbtHook != nullptr)
        UnhookWindowsHookEx(g_hCbtHook);
    g_hCbtHook = nullptr;
}

int AfxBackendRun()
{
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
    {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}
