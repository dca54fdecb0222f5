// chipwright-setup-drive: drives the running setup or uninstaller window from another program under
// the same wine, through the controls' own messages, one step after the other.
//
//   find TITLE MS           wait for the wizard window whose caption begins with TITLE
//   page HEADER MS          wait until the page's header reads HEADER
//   click ID                press button ID (Next 1, Cancel 2, Back 3) of the window or its page,
//                           once it is there and enabled
//   click-text TEXT         press the page's button (a radio button, a check box) labelled TEXT
//   wait-label TEXT MS      wait until a control of the page or the window reads TEXT
//   set ID TEXT             give edit box ID the text TEXT, as typing would
//   expect ID TEXT          the text of control ID is TEXT
//   contains ID TEXT        the text of control ID holds TEXT
//   hidden ID               control ID is there and hidden
//   no-hscroll ID           control ID shows no horizontal scroll bar (its texts fit)
//   shot FILE.bmp           save the window as it is on screen (needs a display)
//   wait-gone MS            wait until the window has gone
//
// Exits 0 when every step succeeded, else 1 after printing the failed step.
#include "tests/support/win32/DriverTools.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const int IDC_HEADER_TITLE = 1037;
HWND g_hWizard = nullptr;

std::wstring Wide(const std::string& strText)
{
    const int nChars = MultiByteToWideChar(CP_UTF8, 0, strText.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> buffer(static_cast<size_t>(nChars > 0 ? nChars : 1));
    MultiByteToWideChar(CP_UTF8, 0, strText.c_str(), -1, buffer.data(), nChars);
    return buffer.data();
}

// The visible dialog window whose caption begins with TITLE (the uninstaller's ends in a blank).
HWND Wizard(const std::wstring& strTitle)
{
    struct SFind
    {
        const std::wstring* pTitle;
        HWND hFound;
    } find = {&strTitle, nullptr};
    EnumWindows(
        [](HWND hWnd, LPARAM lParam) -> BOOL
        {
            SFind* pFind = reinterpret_cast<SFind*>(lParam);
            wchar_t szClass[16] = L"", szText[256] = L"";
            GetClassNameW(hWnd, szClass, 16);
            GetWindowTextW(hWnd, szText, 256);
            if (std::wstring(szClass) != L"#32770" || !IsWindowVisible(hWnd) ||
                std::wstring(szText).compare(0, pFind->pTitle->size(), *pFind->pTitle) != 0)
                return TRUE;
            pFind->hFound = hWnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.hFound;
}

// The window's or its page's control ID; the page is a child dialog that each page replaces.
HWND Control(int nID)
{
    struct SFind
    {
        int nID;
        HWND hFound;
    } find = {nID, nullptr};
    EnumChildWindows(
        g_hWizard,
        [](HWND hWnd, LPARAM lParam) -> BOOL
        {
            SFind* pFind = reinterpret_cast<SFind*>(lParam);
            if (GetDlgCtrlID(hWnd) != pFind->nID)
                return TRUE;
            pFind->hFound = hWnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.hFound;
}

HWND ControlByText(const std::wstring& strText)
{
    struct SFind
    {
        const std::wstring* pText;
        HWND hFound;
    } find = {&strText, nullptr};
    EnumChildWindows(
        g_hWizard,
        [](HWND hWnd, LPARAM lParam) -> BOOL
        {
            SFind* pFind = reinterpret_cast<SFind*>(lParam);
            wchar_t szText[512] = L"";
            GetWindowTextW(hWnd, szText, 512);
            if (*pFind->pText != szText)
                return TRUE;
            pFind->hFound = hWnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.hFound;
}

// Wide calls: wine hands texts across processes intact only to Unicode callers.
bool Text(HWND hWnd, std::wstring& strText)
{
    wchar_t szText[4096] = L"";
    DWORD_PTR dwResult = 0;
    if (hWnd == nullptr ||
        !SendMessageTimeoutW(hWnd, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(szText), SMTO_NORMAL,
                             1000, &dwResult))
        return false;
    strText = szText;
    return true;
}

// The window's rectangle of the screen, as a 24-bit bottom-up BMP.
bool Shot(const char* pszPath)
{
    return ShotOfWindow(g_hWizard, pszPath);
}
} // namespace

int main(int argc, char** argv)
{
    int i = 1;
    auto arg = [&](const char* pszWhat) -> std::string
    {
        if (i >= argc)
        {
            fprintf(stderr, "chipwright-setup-drive: %s missing\n", pszWhat);
            exit(2);
        }
        return argv[i++];
    };
    while (i < argc)
    {
        const std::string strStep = argv[i++];
        std::string strWhole = strStep;
        std::wstring strSeen;
        bool bOk = true;
        if (strStep == "find")
        {
            const std::wstring strTitle = Wide(arg("title"));
            const DWORD dwTimeout = strtoul(arg("time-out").c_str(), nullptr, 10);
            bOk = WaitFor(dwTimeout, [&] { return (g_hWizard = Wizard(strTitle)) != nullptr; });
        }
        else if (strStep == "page")
        {
            const std::string strHeader = arg("header");
            const DWORD dwTimeout = strtoul(arg("time-out").c_str(), nullptr, 10);
            strWhole += " " + strHeader;
            bOk = WaitFor(
                dwTimeout, [&]
                { return Text(Control(IDC_HEADER_TITLE), strSeen) && strSeen == Wide(strHeader); });
        }
        else if (strStep == "click" || strStep == "click-text")
        {
            const std::string strWhich = arg("control");
            strWhole += " " + strWhich;
            // The next page may still be on its way (the files being installed).
            HWND hButton = nullptr;
            bOk = WaitFor(20000,
                          [&]
                          {
                              hButton = strStep == "click" ? Control(atoi(strWhich.c_str()))
                                                           : ControlByText(Wide(strWhich));
                              return hButton != nullptr && IsWindowEnabled(hButton);
                          });
            // Posted: a page's leave function may ask with a message box.
            bOk = bOk && PostMessageW(hButton, BM_CLICK, 0, 0);
            Sleep(300);
        }
        else if (strStep == "wait-label")
        {
            const std::string strText = arg("text");
            const DWORD dwTimeout = strtoul(arg("time-out").c_str(), nullptr, 10);
            strWhole += " " + strText;
            bOk = WaitFor(dwTimeout, [&] { return ControlByText(Wide(strText)) != nullptr; });
        }
        else if (strStep == "set")
        {
            const int nID = atoi(arg("control").c_str());
            const std::wstring strText = Wide(arg("text"));
            DWORD_PTR dwResult = 0;
            HWND hEdit = Control(nID);
            bOk = hEdit != nullptr && SendMessageTimeoutW(hEdit, WM_SETTEXT, 0,
                                                          reinterpret_cast<LPARAM>(strText.c_str()),
                                                          SMTO_NORMAL, 1000, &dwResult);
        }
        else if (strStep == "expect" || strStep == "contains")
        {
            const std::string strID = arg("control");
            const std::string strText = arg("text");
            strWhole += " " + strID + " " + strText;
            bOk = WaitFor(3000,
                          [&]
                          {
                              if (!Text(Control(atoi(strID.c_str())), strSeen))
                                  return false;
                              return strStep == "expect"
                                         ? strSeen == Wide(strText)
                                         : strSeen.find(Wide(strText)) != std::wstring::npos;
                          });
        }
        else if (strStep == "hidden")
        {
            const std::string strID = arg("control");
            strWhole += " " + strID;
            HWND hCtl = Control(atoi(strID.c_str()));
            bOk = hCtl != nullptr && !IsWindowVisible(hCtl);
        }
        else if (strStep == "no-hscroll")
        {
            const std::string strID = arg("control");
            strWhole += " " + strID;
            HWND hCtl = Control(atoi(strID.c_str()));
            bOk = hCtl != nullptr && (GetWindowLongW(hCtl, GWL_STYLE) & WS_HSCROLL) == 0;
        }
        else if (strStep == "shot")
        {
            const std::string strPath = arg("file");
            strWhole += " " + strPath;
            Sleep(500);
            bOk = Shot(strPath.c_str());
        }
        else if (strStep == "wait-gone")
        {
            const DWORD dwTimeout = strtoul(arg("time-out").c_str(), nullptr, 10);
            bOk = WaitFor(dwTimeout, [] { return !IsWindow(g_hWizard); });
        }
        else
        {
            fprintf(stderr, "chipwright-setup-drive: unknown step %s\n", strStep.c_str());
            return 2;
        }
        if (!bOk)
        {
            std::string strShown;
            const int nBytes =
                WideCharToMultiByte(CP_UTF8, 0, strSeen.c_str(), -1, nullptr, 0, nullptr, nullptr);
            if (nBytes > 1)
            {
                std::vector<char> bytes(static_cast<size_t>(nBytes));
                WideCharToMultiByte(CP_UTF8, 0, strSeen.c_str(), -1, bytes.data(), nBytes, nullptr,
                                    nullptr);
                strShown = std::string(" (it reads: ") + bytes.data() + ")";
            }
            fprintf(stderr, "chipwright-setup-drive: step failed: %s%s\n", strWhole.c_str(),
                    strShown.c_str());
            return 1;
        }
        if (strStep != "find" && g_hWizard == nullptr)
        {
            fprintf(stderr, "chipwright-setup-drive: %s: no window found yet\n", strWhole.c_str());
            return 1;
        }
    }
    return 0;
}
