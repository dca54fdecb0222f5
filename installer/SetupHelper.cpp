// chipwright-setup-helper: what the Windows installer cannot do in its own strings, which end at
// 1,024 characters: a folder onto or off the PATH of any length; and whether our programs run.
//
//   add HKCU|HKLM DIR      appends DIR to that environment's Path, unless an entry names it already
//   remove HKCU|HKLM DIR   takes every entry naming DIR off; deletes a Path left empty
//   running DIR            whether chipwright.exe, chipwright-station.exe or chipwright-cli.exe
//                          of DIR runs
//
// Exit status: 0 done (added, removed; running: none runs), 1 nothing to do (on PATH already, not
// on it; running: one runs), 2 wrong use, 3 the value (or the process list) could not be read and
// nothing was written, 4 the value could not be written. The text of a Path value is kept as it
// is, its type too (REG_EXPAND_SZ with %SystemRoot% and the like unexpanded).
#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
const wchar_t* const kUserEnv = L"Environment";
const wchar_t* const kMachineEnv =
    L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

enum EExit
{
    EXIT_DONE = 0,
    EXIT_NOTHING = 1,
    EXIT_USAGE = 2,
    EXIT_READ = 3,
    EXIT_WRITE = 4,
};

// To the standard error the installer's caller gave, if any: a note for whoever ran setup.
void Say(const std::wstring& strText)
{
    HANDLE hErr = GetStdHandle(STD_ERROR_HANDLE);
    if (hErr == nullptr || hErr == INVALID_HANDLE_VALUE)
        return;
    const std::wstring strLine = L"chipwright-setup-helper: " + strText + L"\n";
    const int nBytes =
        WideCharToMultiByte(CP_UTF8, 0, strLine.c_str(), static_cast<int>(strLine.size()), nullptr,
                            0, nullptr, nullptr);
    if (nBytes <= 0)
        return;
    std::vector<char> bytes(static_cast<size_t>(nBytes));
    WideCharToMultiByte(CP_UTF8, 0, strLine.c_str(), static_cast<int>(strLine.size()), bytes.data(),
                        nBytes, nullptr, nullptr);
    DWORD dwWritten = 0;
    WriteFile(hErr, bytes.data(), static_cast<DWORD>(nBytes), &dwWritten, nullptr);
}

bool SameText(const std::wstring& strA, const std::wstring& strB)
{
    return CompareStringOrdinal(strA.c_str(), static_cast<int>(strA.size()), strB.c_str(),
                                static_cast<int>(strB.size()), TRUE) == CSTR_EQUAL;
}

// A folder as the system would find it: blanks and quotes around it, variables and a closing
// backslash do not make it another folder.
std::wstring Folder(std::wstring strEntry)
{
    const size_t nFirst = strEntry.find_first_not_of(L" \t\"");
    const size_t nLast = strEntry.find_last_not_of(L" \t\"");
    strEntry =
        nFirst == std::wstring::npos ? std::wstring() : strEntry.substr(nFirst, nLast - nFirst + 1);
    if (strEntry.find(L'%') != std::wstring::npos)
    {
        const DWORD dwNeed = ExpandEnvironmentStringsW(strEntry.c_str(), nullptr, 0);
        if (dwNeed > 0)
        {
            std::vector<wchar_t> expanded(dwNeed);
            if (ExpandEnvironmentStringsW(strEntry.c_str(), expanded.data(), dwNeed) == dwNeed)
                strEntry = expanded.data();
        }
    }
    while (strEntry.size() > 1 && (strEntry.back() == L'\\' || strEntry.back() == L'/'))
        strEntry.pop_back();
    return strEntry;
}

struct SPathValue
{
    bool bPresent = false;
    DWORD dwType = REG_EXPAND_SZ;
    std::wstring strText;
};

// The whole value, however long; false when it is there and could not be read as a string.
bool ReadPath(HKEY hKey, SPathValue& value)
{
    for (int nTry = 0; nTry < 8; ++nTry)
    {
        DWORD dwType = 0, cbData = 0;
        LSTATUS nResult = RegQueryValueExW(hKey, L"Path", nullptr, &dwType, nullptr, &cbData);
        if (nResult == ERROR_FILE_NOT_FOUND)
            return true;
        if (nResult != ERROR_SUCCESS)
            return false;
        if (dwType != REG_SZ && dwType != REG_EXPAND_SZ)
            return false;
        std::vector<BYTE> data(static_cast<size_t>(cbData) + 2 * sizeof(wchar_t));
        DWORD cbRead = static_cast<DWORD>(data.size());
        nResult = RegQueryValueExW(hKey, L"Path", nullptr, &dwType, data.data(), &cbRead);
        if (nResult == ERROR_MORE_DATA)
            continue; // changed meanwhile
        if (nResult != ERROR_SUCCESS || (dwType != REG_SZ && dwType != REG_EXPAND_SZ))
            return false;
        std::wstring strText(reinterpret_cast<const wchar_t*>(data.data()),
                             cbRead / sizeof(wchar_t));
        while (!strText.empty() && strText.back() == L'\0')
            strText.pop_back();
        // Text after a NUL would be lost in writing it back.
        if (strText.find(L'\0') != std::wstring::npos)
            return false;
        value.bPresent = true;
        value.dwType = dwType;
        value.strText = strText;
        return true;
    }
    return false;
}

// Programs started from now on see the new PATH.
void Broadcast()
{
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                        reinterpret_cast<LPARAM>(L"Environment"), SMTO_ABORTIFHUNG, 5000, nullptr);
}

int EditPath(bool bAdd, const std::wstring& strHive, const std::wstring& strDir)
{
    HKEY hRoot = nullptr;
    const wchar_t* pszKey = nullptr;
    if (SameText(strHive, L"HKCU"))
    {
        hRoot = HKEY_CURRENT_USER;
        pszKey = kUserEnv;
    }
    else if (SameText(strHive, L"HKLM"))
    {
        hRoot = HKEY_LOCAL_MACHINE;
        pszKey = kMachineEnv;
    }
    const std::wstring strOurs = Folder(strDir);
    if (hRoot == nullptr || strOurs.empty() || strDir.find(L';') != std::wstring::npos)
        return EXIT_USAGE;

    HKEY hKey = nullptr;
    LSTATUS nResult = ERROR_SUCCESS;
    if (bAdd)
        nResult = RegCreateKeyExW(hRoot, pszKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                                  nullptr, &hKey, nullptr);
    else
        nResult = RegOpenKeyExW(hRoot, pszKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &hKey);
    if (!bAdd && nResult == ERROR_FILE_NOT_FOUND)
        return EXIT_NOTHING;
    if (nResult != ERROR_SUCCESS)
    {
        Say(L"cannot open the environment key (error " + std::to_wstring(nResult) + L")");
        return EXIT_READ;
    }
    SPathValue value;
    if (!ReadPath(hKey, value))
    {
        RegCloseKey(hKey);
        Say(L"cannot read Path: left as it is");
        return EXIT_READ;
    }

    // The entries kept, joined again as they stood: empty ones too, so that the rest of the value
    // stays as it was to the character.
    std::wstring strNew;
    bool bFound = false, bKept = false;
    const std::wstring& strOld = value.strText;
    for (size_t nStart = 0; value.bPresent;)
    {
        const size_t nEnd = std::min(strOld.find(L';', nStart), strOld.size());
        const std::wstring strEntry = strOld.substr(nStart, nEnd - nStart);
        if (!strEntry.empty() && SameText(Folder(strEntry), strOurs))
            bFound = true;
        else
        {
            if (bKept)
                strNew += L';';
            strNew += strEntry;
            bKept = true;
        }
        if (nEnd >= strOld.size())
            break;
        nStart = nEnd + 1;
    }

    int nExit = EXIT_NOTHING;
    if (bAdd && !bFound)
    {
        const std::wstring strText = strOld.empty() ? strDir : strOld + L";" + strDir;
        const DWORD cbText = static_cast<DWORD>((strText.size() + 1) * sizeof(wchar_t));
        nResult = RegSetValueExW(hKey, L"Path", 0, value.dwType,
                                 reinterpret_cast<const BYTE*>(strText.c_str()), cbText);
        nExit = nResult == ERROR_SUCCESS ? EXIT_DONE : EXIT_WRITE;
    }
    else if (!bAdd && bFound)
    {
        if (strNew.empty())
            nResult = RegDeleteValueW(hKey, L"Path");
        else
            nResult = RegSetValueExW(hKey, L"Path", 0, value.dwType,
                                     reinterpret_cast<const BYTE*>(strNew.c_str()),
                                     static_cast<DWORD>((strNew.size() + 1) * sizeof(wchar_t)));
        nExit = nResult == ERROR_SUCCESS ? EXIT_DONE : EXIT_WRITE;
    }
    RegCloseKey(hKey);
    if (nExit == EXIT_WRITE)
        Say(L"cannot write Path (error " + std::to_wstring(nResult) + L")");
    if (nExit == EXIT_DONE)
        Broadcast();
    return nExit;
}

int Running(const std::wstring& strDir)
{
    const std::wstring strOurs = Folder(strDir);
    if (strOurs.empty())
        return EXIT_USAGE;
    HANDLE hSnap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (hSnap == INVALID_HANDLE_VALUE)
        return EXIT_READ;
    int nExit = EXIT_DONE;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL bMore = Process32FirstW(hSnap, &entry); bMore; bMore = Process32NextW(hSnap, &entry))
    {
        const std::wstring strName = entry.szExeFile;
        if (!SameText(strName, L"chipwright.exe") && !SameText(strName, L"chipwright-cli.exe") &&
            !SameText(strName, L"chipwright-station.exe"))
            continue;
        // One of another user's, or that has just ended, cannot be asked: not ours to wait for.
        HANDLE hProcess =
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (hProcess == nullptr)
            continue;
        std::vector<wchar_t> image(32768);
        DWORD dwSize = static_cast<DWORD>(image.size());
        const BOOL bImage = QueryFullProcessImageNameW(hProcess, 0, image.data(), &dwSize);
        CloseHandle(hProcess);
        if (!bImage)
            continue;
        std::wstring strImage(image.data(), dwSize);
        const size_t nSlash = strImage.find_last_of(L"\\/");
        if (nSlash == std::wstring::npos || !SameText(Folder(strImage.substr(0, nSlash)), strOurs))
            continue;
        Say(strImage + L" is running (process " + std::to_wstring(entry.th32ProcessID) + L")");
        nExit = EXIT_NOTHING;
    }
    CloseHandle(hSnap);
    return nExit;
}
} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    int nArgs = 0;
    LPWSTR* ppszArgs = CommandLineToArgvW(GetCommandLineW(), &nArgs);
    if (ppszArgs == nullptr)
        return EXIT_USAGE;
    std::vector<std::wstring> args(ppszArgs + 1, ppszArgs + nArgs);
    LocalFree(ppszArgs);
    if (args.size() == 3 && (args[0] == L"add" || args[0] == L"remove"))
        return EditPath(args[0] == L"add", args[1], args[2]);
    if (args.size() == 2 && args[0] == L"running")
        return Running(args[1]);
    Say(L"usage: add|remove HKCU|HKLM DIR, or running DIR");
    return EXIT_USAGE;
}
