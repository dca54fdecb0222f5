// CWnd: the object side of a window, its message routing, and the calls on its window handle.
#pragma once

#include "framework/MessageMap.h"

class CDataExchange;

class CWnd : public CCmdTarget
{
public:
    CWnd() = default;
    ~CWnd() override;

    HWND m_hWnd = nullptr;

    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // Links this object to a window; each window has at most one permanent object.
    BOOL Attach(HWND hWnd);
    // Lets go of the window, and gives it its own window procedure back if this object took it.
    HWND Detach();
    // Attaches and routes the window's messages through this object's map first (GWLP_WNDPROC);
    // what the map leaves goes to the window's own procedure.
    BOOL SubclassWindow(HWND hWnd);
    // The permanent object of a window, or a temporary one that lives until the window goes.
    static CWnd* FromHandle(HWND hWnd);
    static CWnd* FromHandlePermanent(HWND hWnd);

    LRESULT SendMessage(UINT nMessage, WPARAM wParam = 0, LPARAM lParam = 0) const;
    void SetWindowText(LPCTSTR lpszString);
    int GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const;
    int GetWindowTextLength() const;
    CWnd* GetDlgItem(int nID) const;
    int GetDlgCtrlID() const;
    CWnd* SetFocus();
    BOOL UpdateWindow();
    // WM_SETREDRAW: off while a control is filled as one block, then on again.
    void SetRedraw(BOOL bRedraw = TRUE) { SendMessage(WM_SETREDRAW, (WPARAM)bRedraw); }
    BOOL IsIconic() const;
    void GetClientRect(LPRECT lpRect) const;
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer);
    BOOL KillTimer(UINT_PTR nIDEvent);
    int MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption = nullptr, UINT nType = MB_OK);

    // Moves the form values between the members and the controls; false when a save failed.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* pDX);

    // Every message of the window comes through here: the message map, else the default.
    virtual LRESULT WindowProc(UINT nMessage, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT nMessage, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT nMessage, WPARAM wParam, LPARAM lParam);
    // The default processing of the message being handled now.
    LRESULT Default();

    // The window procedure of subclassed windows.
    static LRESULT AfxWndProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam);

protected:
    // The window's last message (WM_NCDESTROY) has been routed: the object lets go of its
    // handle, and the temporary objects of the window and its children go.
    virtual void OnNcDestroy();

    WNDPROC m_pfnSuper = nullptr; // the window's own procedure, while subclassed

    afx_msg void OnPaint();
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg HCURSOR OnQueryDragIcon();

    DECLARE_MESSAGE_MAP()
};
