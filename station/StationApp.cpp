// The station's start-up: chipwright.conf's sites (else the device search), then the window.
#include "station/StationApp.h"

#include "station/StationDlg.h"
#include "station/StationSettings.h"
#include "table/RecordSettings.h"

CStationApp::CStationApp() : CWinApp("chipwright-station") {}

CStationApp theApp;

BOOL CStationApp::InitInstance()
{
    InitCommonControls();
    CWinApp::InitInstance();

    const CStationSettings settings = ReadStationSettings();
    std::vector<int> ports = settings.sites;
    std::string strNote = settings.strSitesProblem;
    if (ports.empty())
    {
        ports = SearchStationSites();
        if (!ports.empty())
            strNote += std::string(strNote.empty() ? "" : "\n") +
                       "The sites are the ports whose programmer answered at the start; name "
                       "them in chipwright.conf (sites = COM3, COM4) to keep them.";
    }
    const CRecordSettings record = ReadRecordSettings();
    CStationOptions options;
    options.strRecordFolder = record.strFolder;
    options.strStation = record.strStation;
    options.bScanStarts = settings.bScanStarts;

    CStationDlg dlg(ports, options, strNote);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    return FALSE;
}
