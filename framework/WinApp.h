// CWinApp: the one application object, its name, its start-up virtual and the message box.
#pragma once

#include "framework/Wnd.h"

#include <string>

#define ID_HELP 0xE146

class CWinApp : public CCmdTarget
{
public:
    // Registers the application; the name defaults to the executable's file name.
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // The message loop, for applications whose InitInstance returns TRUE.
    virtual int Run();
    virtual int DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT nIDPrompt);

    // Names the per-user registry key for settings; this framework keeps none.
    void SetRegistryKey(LPCTSTR lpszRegistryKey);
    HICON LoadIcon(UINT nIDResource) const;
    HICON LoadIcon(LPCTSTR lpszResourceName) const;

    // Fills in the application name from the executable when none was given.
    void SetAppNameFromModule(LPCTSTR lpszModulePath);

    LPCTSTR m_pszAppName = nullptr;
    LPCTSTR m_pszExeName = nullptr;
    LPCTSTR m_pszRegistryKey = nullptr;
    LPCTSTR m_pszProfileName = nullptr;
    CWnd* m_pMainWnd = nullptr;
    HINSTANCE m_hInstance = nullptr;

    afx_msg void OnHelp();

    DECLARE_MESSAGE_MAP()

private:
    std::string m_strAppName;
    std::string m_strExeName;
    std::string m_strRegistryKey;
};

CWinApp* AfxGetApp();
LPCTSTR AfxGetAppName();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
// A message box captioned with the application name; with no icon given, the exclamation icon.
int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
void AfxEnableControlContainer();

// Start-up and end of the framework (the window system's side); AfxWinMain runs the application.
BOOL AfxWinInit(int argc, char** argv);
void AfxWinTerm();
int AfxWinMain(int argc, char** argv);
// A windowed program's main: --version and --help (-h) print "NAME VERSION" or the usage and exit
// without a window or a display; any other argument exits 2 naming it; no argument runs the
// application (AfxWinMain).
int AfxProgramMain(int argc, char** argv, const char* pszName, const char* pszVersion,
                   const char* pszUsage);
