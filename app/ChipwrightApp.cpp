// The application object and its start-up.
#include "app/ChipwrightApp.h"

#include "app/ChipwrightDlg.h"

BEGIN_MESSAGE_MAP(CChipwrightApp, CWinApp)
ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CChipwrightApp::CChipwrightApp() {}

CChipwrightApp theApp;

BOOL CChipwrightApp::InitInstance()
{
    InitCommonControls();
    CWinApp::InitInstance();
    AfxEnableControlContainer();
    SetRegistryKey("Local AppWizard-Generated Applications");

    CChipwrightDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();

    // The dialog has closed: end the application rather than run a message loop.
    return FALSE;
}
