// chipwright-station-drive: drives the running "KQ station" window from another program under the
// same wine by keys alone, posted to the control that has the focus as a keyboard's go there, one
// step after the other as the arguments give them.
//
//   find MS              wait for the station window
//   scan TEXT            the characters of TEXT, then Enter, into the focused control
//   key tab|return|escape
//   focus-is ID          the focus comes to control ID (within 2 s)
//   wait-text ID TEXT MS wait until control ID shows TEXT
//   answers MS           for MS, the window answers within a second every time it is asked
//   text ID              print the text of control ID as "text: ID TEXT"
//   shot FILE.bmp        save the window as it is on screen (needs a display)
//   close                the caption's close button
//   wait-gone MS         wait until the window has gone
//
// Exits 0 when every step succeeded, else 1 after printing the failed step.
#include "tests/support/win32/DriverTools.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
HWND g_hWnd = nullptr;

std::string ToAnsi(const wchar_t* pszWide)
{
    const int nBytes = WideCharToMultiByte(CP_ACP, 0, pszWide, -1, nullptr, 0, nullptr, nullptr);
    if (nBytes <= 0)
        return std::string();
    std::vector<char> buffer(static_cast<size_t>(nBytes));
    WideCharToMultiByte(CP_ACP, 0, pszWide, -1, buffer.data(), nBytes, nullptr, nullptr);
    return std::string(buffer.data());
}

// Wide calls: wine hands texts across processes intact only to Unicode callers.
bool Text(int nID, std::string& strText)
{
    HWND hItem = GetDlgItem(g_hWnd, nID);
    wchar_t szText[512] = L"";
    DWORD_PTR dwResult = 0;
    if (hItem == nullptr ||
        !SendMessageTimeoutW(hItem, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(szText), SMTO_NORMAL,
                             1000, &dwResult))
        return false;
    strText = ToAnsi(szText);
    // Line ends as the window shows them, for a text given on the command line.
    for (size_t nAt; (nAt = strText.find("\r\n")) != std::string::npos;)
        strText.replace(nAt, 2, "|");
    for (char& c : strText)
        if (c == '\n')
            c = '|';
    return true;
}

HWND Focus()
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    const DWORD dwThread = GetWindowThreadProcessId(g_hWnd, nullptr);
    return GetGUIThreadInfo(dwThread, &info) ? info.hwndFocus : nullptr;
}

// A key as the keyboard posts it to the focus: down, then up; the dialog's loop takes it.
bool Key(WPARAM wVirtual)
{
    HWND hFocus = Focus();
    if (hFocus == nullptr)
        return false;
    const UINT nScan = MapVirtualKeyW(static_cast<UINT>(wVirtual), 0);
    PostMessageW(hFocus, WM_KEYDOWN, wVirtual, static_cast<LPARAM>(1 | (nScan << 16)));
    PostMessageW(hFocus, WM_KEYUP, wVirtual, static_cast<LPARAM>(1 | (nScan << 16) | (3u << 30)));
    // The next key goes to wherever this one moved the focus: the window takes posted keys
    // after any message sent to it, so the key gets a while to land.
    Sleep(50);
    return true;
}

bool Type(const char* pszText)
{
    for (const char* p = pszText; *p != '\0'; ++p)
    {
        HWND hFocus = Focus();
        if (hFocus == nullptr)
            return false;
        PostMessageW(hFocus, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(*p)), 1);
        // A scanner's pace: a few milliseconds a character.
        Sleep(3);
    }
    return Key(VK_RETURN);
}

bool Answers(DWORD dwMs)
{
    return !WaitFor(
        dwMs,
        []()
        {
            DWORD_PTR dwResult = 0;
            return SendMessageTimeoutW(g_hWnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &dwResult) ==
                   0;
        },
        100);
}

int Fail(const char* pszStep, const std::string& strWhy)
{
    std::fprintf(stderr, "step %s failed: %s\n", pszStep, strWhy.c_str());
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        const char* pszStep = argv[i];
        auto arg = [&](int n) -> const char* { return i + n < argc ? argv[i + n] : ""; };
        if (std::strcmp(pszStep, "find") == 0)
        {
            const DWORD dwMs = static_cast<DWORD>(std::atoi(arg(1)));
            i += 1;
            if (!WaitFor(dwMs, []()
                         { return (g_hWnd = FindWindowW(nullptr, L"KQ station")) != nullptr; }))
                return Fail(pszStep, "no window");
        }
        else if (std::strcmp(pszStep, "scan") == 0)
        {
            if (!Type(arg(1)))
                return Fail(pszStep, arg(1));
            i += 1;
        }
        else if (std::strcmp(pszStep, "key") == 0)
        {
            const std::string strKey = arg(1);
            i += 1;
            const WPARAM wKey = strKey == "tab"      ? VK_TAB
                                : strKey == "return" ? VK_RETURN
                                                     : VK_ESCAPE;
            if (!Key(wKey))
                return Fail(pszStep, strKey);
        }
        else if (std::strcmp(pszStep, "focus-is") == 0)
        {
            const int nID = std::atoi(arg(1));
            i += 1;
            if (!WaitFor(2000, [nID]() { return Focus() == GetDlgItem(g_hWnd, nID); }))
                return Fail(pszStep, std::to_string(nID));
        }
        else if (std::strcmp(pszStep, "wait-text") == 0)
        {
            const int nID = std::atoi(arg(1));
            const std::string strWant = arg(2);
            const DWORD dwMs = static_cast<DWORD>(std::atoi(arg(3)));
            i += 3;
            std::string strText;
            if (!WaitFor(dwMs, [&]() { return Text(nID, strText) && strText == strWant; }))
                return Fail(pszStep, std::to_string(nID) + " shows \"" + strText + "\", not \"" +
                                         strWant + "\"");
        }
        else if (std::strcmp(pszStep, "answers") == 0)
        {
            const DWORD dwMs = static_cast<DWORD>(std::atoi(arg(1)));
            i += 1;
            if (!Answers(dwMs))
                return Fail(pszStep, "the window did not answer within a second");
        }
        else if (std::strcmp(pszStep, "text") == 0)
        {
            std::string strText;
            const int nID = std::atoi(arg(1));
            i += 1;
            if (!Text(nID, strText))
                return Fail(pszStep, std::to_string(nID));
            std::printf("text: %d %s\n", nID, strText.c_str());
        }
        else if (std::strcmp(pszStep, "shot") == 0)
        {
            if (!ShotOfWindow(g_hWnd, arg(1)))
                return Fail(pszStep, arg(1));
            i += 1;
        }
        else if (std::strcmp(pszStep, "close") == 0)
        {
            PostMessageW(g_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        else if (std::strcmp(pszStep, "wait-gone") == 0)
        {
            const DWORD dwMs = static_cast<DWORD>(std::atoi(arg(1)));
            i += 1;
            if (!WaitFor(dwMs, []() { return !IsWindow(g_hWnd); }))
                return Fail(pszStep, "the window is still there");
        }
        else
            return Fail(pszStep, "unknown step");
        std::fflush(stdout);
    }
    return 0;
}
