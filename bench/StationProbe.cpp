// kq_station_probe: opens the station window (offscreen unless QT_QPA_PLATFORM says otherwise)
// with the sites of chipwright.conf, paints it once their programmers have been looked for and
// closes it, for the start-up time and the peak memory of a whole process.
#include "bench/ProbeRun.h"
#include "station/StationDlg.h"

#include "framework/WinApp.h"
#include "station/StationSettings.h"
#include "tests/support/FrameworkTestHooks.h"

#include <QTimer>
#include <QtGlobal>

#include <cstdio>

namespace
{
class CProbeApp : public CWinApp
{
public:
    BOOL InitInstance() override
    {
        AfxSetMessageBoxHook([](const CMessageBoxCall&) { return IDOK; });
        AfxSetManualTimers(true);
        CStationDlg dlg(ReadStationSettings().sites, CStationOptions(), std::string());
        m_pMainWnd = &dlg;
        QTimer::singleShot(0,
                           [&dlg]()
                           {
                               dlg.Station()->Settle();
                               dlg.UpdateWindow();
                               ProbeSayUp();
                               dlg.EndDialog(IDCANCEL);
                           });
        dlg.DoModal();
        m_pMainWnd = nullptr;
        return FALSE;
    }
};

CProbeApp g_app;
} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int nResult = AfxWinMain(argc, argv);
    ProbeSayPeak();
    return nResult;
}
