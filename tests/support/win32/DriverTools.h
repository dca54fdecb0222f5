// What the Windows programs' test drivers share: a wait for a condition and a window's picture.
#pragma once

#include <windows.h>

#include <cstdio>

// Whether check() comes true within dwTimeout ms, asked every dwStep ms.
template <typename TCheck> bool WaitFor(DWORD dwTimeout, TCheck check, DWORD dwStep = 20)
{
    const DWORD dwStart = GetTickCount();
    for (;;)
    {
        if (check())
            return true;
        // Unsigned subtraction keeps the elapsed time right when the tick count wraps: a start of
        // 0xFFFFFFF0 and a present count of 0x10 give 32. The test follows check(), so even a
        // timeout of 0 asks once.
        if (GetTickCount() - dwStart > dwTimeout)
            return false;
        Sleep(dwStep);
    }
}

// The window's rectangle of the screen, as a 24-bit bottom-up BMP.
inline bool ShotOfWindow(HWND hWnd, const char* pszPath)
{
    RECT rc;
    if (!GetWindowRect(hWnd, &rc))
        return false;
    const int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    HDC hScreen = GetDC(nullptr);
    HDC hMem = CreateCompatibleDC(hScreen);
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = cx;
    // A positive height makes the rows run bottom-up, the order a BMP file uses, so the bits can
    // be written unchanged.
    bmi.bmiHeader.biHeight = cy;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* pBits = nullptr;
    HBITMAP hBitmap = CreateDIBSection(hMem, &bmi, DIB_RGB_COLORS, &pBits, nullptr, 0);
    bool bOk = hBitmap != nullptr;
    if (bOk)
    {
        HGDIOBJ hOld = SelectObject(hMem, hBitmap);
        bOk = BitBlt(hMem, 0, 0, cx, cy, hScreen, rc.left, rc.top, SRCCOPY) != FALSE;
        // GDI may batch the copy; it must be finished before pBits is read directly.
        GdiFlush();
        SelectObject(hMem, hOld);
    }
    if (bOk)
    {
        // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3
        // gives 16.
        const DWORD cbRow = (static_cast<DWORD>(cx) * 3 + 3) & ~3u;
        const DWORD cbBits = cbRow * static_cast<DWORD>(cy);
        BITMAPFILEHEADER bfh = {};
        bfh.bfType = 0x4D42;
        bfh.bfOffBits = sizeof bfh + sizeof bmi.bmiHeader;
        bfh.bfSize = bfh.bfOffBits + cbBits;
        FILE* pFile = std::fopen(pszPath, "wb");
        bOk = pFile != nullptr && std::fwrite(&bfh, sizeof bfh, 1, pFile) == 1 &&
              std::fwrite(&bmi.bmiHeader, sizeof bmi.bmiHeader, 1, pFile) == 1 &&
              std::fwrite(pBits, cbBits, 1, pFile) == 1;
        // Buffered bytes may reach the disk only here, so a failed close makes the picture a
        // failure too.
        if (pFile != nullptr && std::fclose(pFile) != 0)
            bOk = false;
    }
    // The bitmap owns the memory behind pBits, so it goes only after the file is written.
    if (hBitmap != nullptr)
        DeleteObject(hBitmap);
    DeleteDC(hMem);
    ReleaseDC(nullptr, hScreen);
    return bOk;
}
