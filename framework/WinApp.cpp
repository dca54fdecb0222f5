// CWinApp: registration of the one application object, its name, start-up and message boxes.
#include "framework/WinApp.h"

#include "framework/Backend.h"
#include "framework/private/CoreHooks.h"
#include "platform/Console.h"
#include "platform/WinFile.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace kqplatform;

namespace
{
// Start-up runs from AfxWinMain through AfxWinInit, which names the application object and starts
// the backend, then through InitInstance and Run to AfxWinTerm. The application object must exist
// before AfxWinMain is called: the first CWinApp constructed stores itself in g_pApp, and the free
// functions reach the name, the instance handle and the message box through that pointer. With no
// object registered they fall back to an empty name, a null instance and a box without an owner.
CWinApp* g_pApp = nullptr;
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR lpszAppName)
{
    if (lpszAppName != nullptr)
    {
        m_strAppName = lpszAppName;
        // The public pointer looks into the private string's buffer, so it has to be set again
        // whenever that string changes.
        m_pszAppName = m_strAppName.c_str();
    }
    if (g_pApp == nullptr)
        g_pApp = this;
}

CWinApp::~CWinApp()
{
    // A second object was never registered, so its end leaves the first one in place.
    if (g_pApp == this)
        g_pApp = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return 0;
}

int CWinApp::Run()
{
    // Without a main window the loop is not entered, and the exit code comes straight from
    // ExitInstance.
    if (m_pMainWnd == nullptr)
        return ExitInstance();
    AfxBackendRun();
    return ExitInstance();
}

int CWinApp::DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT)
{
    // MB_YESNO (0x4) without an icon becomes 0x24 and MB_OK (0x0) becomes 0x30; an icon given by
    // the caller stays.
    if ((nType & MB_ICONMASK) == 0)
        nType |= (nType & MB_TYPEMASK) == MB_YESNO ? MB_ICONQUESTION : MB_ICONEXCLAMATION;
    HWND hOwner = m_pMainWnd != nullptr ? m_pMainWnd->m_hWnd : nullptr;
    return AfxCoreMessageBox(hOwner, lpszPrompt, AfxGetAppName(), nType);
}

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey)
{
    m_strRegistryKey = lpszRegistryKey != nullptr ? lpszRegistryKey : "";
    m_pszRegistryKey = m_strRegistryKey.c_str();
    m_pszProfileName = m_pszAppName;
}

HICON CWinApp::LoadIcon(UINT nIDResource) const
{
    return ::LoadIcon(m_hInstance, MAKEINTRESOURCE(nIDResource));
}

HICON CWinApp::LoadIcon(LPCTSTR lpszResourceName) const
{
    return ::LoadIcon(m_hInstance, lpszResourceName);
}

void CWinApp::SetAppNameFromModule(LPCTSTR lpszModulePath)
{
    std::string strName = lpszModulePath != nullptr ? lpszModulePath : "";
    size_t nSlash = strName.find_last_of("/\\");
    if (nSlash != std::string::npos)
        strName.erase(0, nSlash + 1);
    size_t nDot = strName.rfind('.');
    // A dot in first place starts the name, not an extension: "/opt/bin/tool.exe" gives "tool",
    // while ".tool" stays whole.
    if (nDot != std::string::npos && nDot > 0)
        strName.erase(nDot);
    m_strExeName = strName;
    m_pszExeName = m_strExeName.c_str();
    // A name given to the constructor wins over the file name.
    if (m_pszAppName == nullptr)
    {
        m_strAppName = strName;
        m_pszAppName = m_strAppName.c_str();
    }
}

void CWinApp::OnHelp()
{
    // The tool has no help file.
}

CWinApp* AfxGetApp()
{
    return g_pApp;
}

LPCTSTR AfxGetAppName()
{
    return g_pApp != nullptr && g_pApp->m_pszAppName != nullptr ? g_pApp->m_pszAppName : "";
}

HINSTANCE AfxGetInstanceHandle()
{
    return g_pApp != nullptr ? g_pApp->m_hInstance : nullptr;
}

HINSTANCE AfxGetResourceHandle()
{
    return AfxGetInstanceHandle();
}

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT nIDHelp)
{
    if (g_pApp != nullptr)
        return g_pApp->DoMessageBox(lpszText, nType, nIDHelp);
    if ((nType & MB_ICONMASK) == 0)
        nType |= MB_ICONEXCLAMATION;
    return AfxCoreMessageBox(nullptr, lpszText, AfxGetAppName(), nType);
}

void AfxEnableControlContainer()
{
    // Only for ActiveX controls, of which the dialogs here have none.
}

BOOL AfxWinInit(int argc, char** argv)
{
    if (g_pApp != nullptr)
    {
        std::vector<char> path(4096);
        DWORD dwLen;
        while ((dwLen = GetModuleFileNameA(nullptr, path.data(),
                                           static_cast<DWORD>(path.size()))) == path.size() - 1)
            path.resize(path.size() * 2);
        if (dwLen > 0)
            g_pApp->SetAppNameFromModule(path.data());
        else
            g_pApp->SetAppNameFromModule(argc > 0 ? argv[0] : "");
        g_pApp->m_hInstance = ::GetModuleHandle(nullptr);
    }
    // Comes after the naming above, because the backend takes the name for its own start-up
    // messages.
    return AfxBackendInit(argc, argv, AfxGetAppName());
}

void AfxWinTerm()
{
    AfxBackendTerm();
}

int AfxWinMain(int argc, char** argv)
{
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr)
    {
        fprintf(stderr, "%s: no application object\n", argc > 0 ? argv[0] : "");
        return 1;
    }
    if (!AfxWinInit(argc, argv))
        return 1;
    // When InitInstance returns FALSE the loop is skipped, but ExitInstance still gives the exit
    // code and AfxWinTerm still runs.
    int nCode = pApp->InitInstance() ? pApp->Run() : pApp->ExitInstance();
    AfxWinTerm();
    return nCode;
}

namespace
{
int PrintAndExit(FILE* pFile, const std::string& strText, int nExit)
{
    std::fputs(strText.c_str(), pFile);
    return std::fflush(pFile) == 0 ? nExit : 1;
}
} // namespace

int AfxProgramMain(int argc, char** argv, const char* pszName, const char* pszVersion,
                   const char* pszUsage)
{
    if (argc < 2)
        return AfxWinMain(argc, argv);
    ConsoleAttachParent();
    const std::string strFirst = argv[1];
    const bool bVersion = strFirst == "--version";
    const bool bHelp = strFirst == "--help" || strFirst == "-h";
    if (argc == 2 && bVersion)
        return PrintAndExit(stdout, std::string(pszName) + " " + pszVersion + "\n", 0);
    if (argc == 2 && bHelp)
        return PrintAndExit(stdout, pszUsage, 0);
    // The first argument that is not the one option the program takes.
    const char* pszWrong = bVersion || bHelp ? argv[2] : argv[1];
    std::fprintf(stderr, "%s: %s '%s'\nTry '%s --help'.\n", pszName,
                 pszWrong[0] == '-' ? "unknown option" : "unexpected argument", pszWrong, pszName);
    std::fflush(stderr);
    return 2;
}
