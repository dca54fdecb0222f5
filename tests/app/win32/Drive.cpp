// chipwright-drive: drives the running "KQ programmer" dialog from another program under the same
// wine, through the controls' own messages, one step after the other as the arguments give them.
//
//   find MS                 wait for the dialog window
//   wait-line TEXT MS       wait until a status line reads TEXT
//   wait-last TEXT MS       wait until the last status line reads TEXT
//   wait-text ID TEXT MS    wait until control ID shows TEXT
//   click ID                press button ID (BM_CLICK, as a mouse click does)
//   select ID INDEX         pick item INDEX of combo box ID, as the operator would
//   lines                   print the status lines, one "line: TEXT" each
//   text ID                 print the text of control ID as "text: TEXT"
//   settle MS               let the dialog finish what it has queued (painting), then wait MS
//   shot FILE.bmp           save the dialog window as it is on screen (needs a display)
//   close                   the caption's close button
//   wait-gone MS            wait until the dialog window has gone
//
// Exits 0 when every step succeeded, else 1 after printing the failed step and the status lines.
#include "tests/support/win32/DriverTools.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const UINT IDC_STATUS_LIST = 1011;
HWND g_hDlg = nullptr;

// Wide calls: wine hands texts across processes intact only to Unicode callers.
bool Ask(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    DWORD_PTR dwResult = 0;
    // The dialog answers only between handlers: a Write run holds it for seconds.
    if (!SendMessageTimeoutW(hWnd, nMessage, wParam, lParam, SMTO_NORMAL, 250, &dwResult))
        return false;
    lResult = static_cast<LRESULT>(dwResult);
    return true;
}

std::string ToAnsi(const wchar_t* pszWide)
{
    const int nBytes = WideCharToMultiByte(CP_ACP, 0, pszWide, -1, nullptr, 0, nullptr, nullptr);
    if (nBytes <= 0)
        return std::string();
    std::vector<char> buffer(static_cast<size_t>(nBytes));
    WideCharToMultiByte(CP_ACP, 0, pszWide, -1, buffer.data(), nBytes, nullptr, nullptr);
    return std::string(buffer.data());
}

bool Lines(std::vector<std::string>& lines)
{
    HWND hList = GetDlgItem(g_hDlg, IDC_STATUS_LIST);
    LRESULT nCount = 0;
    if (hList == nullptr || !Ask(hList, LB_GETCOUNT, 0, 0, nCount) || nCount < 0)
        return false;
    lines.clear();
    for (LRESULT i = 0; i < nCount; ++i)
    {
        LRESULT nLen = 0;
        if (!Ask(hList, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0, nLen) || nLen < 0)
            return false;
        std::vector<wchar_t> buffer(static_cast<size_t>(nLen) + 1);
        LRESULT nCopied = 0;
        if (!Ask(hList, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer.data()),
                 nCopied))
            return false;
        lines.push_back(ToAnsi(buffer.data()));
    }
    return true;
}

bool Text(int nID, std::string& strText)
{
    HWND hCtl = GetDlgItem(g_hDlg, nID);
    wchar_t szText[256] = L"";
    LRESULT nLen = 0;
    if (hCtl == nullptr || !Ask(hCtl, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(szText), nLen))
        return false;
    strText = ToAnsi(szText);
    return true;
}

// The window's rectangle of the screen, as a 24-bit bottom-up BMP.
bool Shot(const char* pszPath)
{
    return ShotOfWindow(g_hDlg, pszPath);
}

int Fail(const std::string& strStep)
{
    fprintf(stderr, "chipwright-drive: step failed: %s\n", strStep.c_str());
    std::vector<std::string> lines;
    if (g_hDlg != nullptr && Lines(lines))
        for (const std::string& strLine : lines)
            fprintf(stderr, "  status line: %s\n", strLine.c_str());
    fflush(stdout);
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    int i = 1;
    auto arg = [&](const char* pszWhat) -> std::string
    {
        if (i >= argc)
        {
            fprintf(stderr, "chipwright-drive: %s missing\n", pszWhat);
            exit(2);
        }
        return argv[i++];
    };
    while (i < argc)
    {
        const std::string strStep = argv[i++];
        std::string strWhole = strStep;
        bool bOk = true;
        if (strStep == "find")
        {
            const DWORD dwTimeout = strtoul(arg("time-out").c_str(), nullptr, 10);
            bOk = WaitFor(dwTimeout,
                          []
                          {
                              g_hDlg = FindWindowA("#32770", "KQ programmer");
                              return g_hDlg != nullptr;
                          });
        }
        else if (strStep == "wait-line" || strStep == "wait-last")
        {
            const std::string strText = arg("text");
            const DWORD dwTimeout = strtoul(arg("time-out").c_str(), nullptr, 10);
            strWhole += " " + strText;
            const bool bLast = strStep == "wait-last";
            bOk = WaitFor(dwTimeout,
                          [&]
                          {
                              std::vector<std::string> lines;
                              if (!Lines(lines) || lines.empty())
                                  return false;
                              if (bLast)
                                  return lines.back() == strText;
                              for (const std::string& strLine : lines)
                                  if (strLine == strText)
                                      return true;
                              return false;
                          });
        }
        else if (strStep == "wait-text")
        {
            const int nID = atoi(arg("control").c_str());
            const std::string strText = arg("text");
            const DWORD dwTimeout = strtoul(arg("time-out").c_str(), nullptr, 10);
            strWhole += " " + std::to_string(nID) + " " + strText;
            bOk = WaitFor(dwTimeout,
                          [&]
                          {
                              std::string strNow;
                              return Text(nID, strNow) && strNow == strText;
                          });
        }
        else if (strStep == "click")
        {
            HWND hButton = GetDlgItem(g_hDlg, atoi(arg("control").c_str()));
            // Posted: the click's handler may run for seconds.
            bOk = hButton != nullptr && PostMessageA(hButton, BM_CLICK, 0, 0);
        }
        else if (strStep == "select")
        {
            const int nID = atoi(arg("control").c_str());
            const int nIndex = atoi(arg("index").c_str());
            HWND hCombo = GetDlgItem(g_hDlg, nID);
            LRESULT lResult = 0;
            bOk = hCombo != nullptr &&
                  Ask(hCombo, CB_SETCURSEL, static_cast<WPARAM>(nIndex), 0, lResult) &&
                  lResult == nIndex &&
                  PostMessageA(g_hDlg, WM_COMMAND, MAKEWPARAM(nID, CBN_SELCHANGE),
                               reinterpret_cast<LPARAM>(hCombo));
        }
        else if (strStep == "lines")
        {
            std::vector<std::string> lines;
            bOk = Lines(lines);
            for (const std::string& strLine : lines)
                printf("line: %s\n", strLine.c_str());
        }
        else if (strStep == "text")
        {
            std::string strText;
            bOk = Text(atoi(arg("control").c_str()), strText);
            printf("text: %s\n", strText.c_str());
        }
        else if (strStep == "settle")
        {
            const DWORD dwPause = strtoul(arg("pause").c_str(), nullptr, 10);
            LRESULT lResult = 0;
            bOk = WaitFor(10000, [&] { return Ask(g_hDlg, WM_NULL, 0, 0, lResult); });
            Sleep(dwPause);
        }
        else if (strStep == "shot")
        {
            const std::string strPath = arg("file");
            strWhole += " " + strPath;
            bOk = Shot(strPath.c_str());
        }
        else if (strStep == "close")
        {
            bOk = g_hDlg != nullptr && PostMessageA(g_hDlg, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        else if (strStep == "wait-gone")
        {
            const DWORD dwTimeout = strtoul(arg("time-out").c_str(), nullptr, 10);
            bOk = WaitFor(dwTimeout, [] { return !IsWindow(g_hDlg); });
        }
        else
        {
            fprintf(stderr, "chipwright-drive: unknown step %s\n", strStep.c_str());
            return 2;
        }
        if (!bOk)
            return Fail(strWhole);
        if (strStep != "find" && g_hDlg == nullptr)
            return Fail(strWhole + " (no dialog found yet)");
    }
    fflush(stdout);
    return 0;
}
