// kq_dialog_probe: opens the main dialog (offscreen unless QT_QPA_PLATFORM says otherwise), paints
// it once it is on screen and closes it, for the start-up time, the time its window is up and the
// peak memory of a whole process.
#include "app/ChipwrightDlg.h"
#include "bench/ProbeRun.h"
#include "framework/WinApp.h"
#include "tests/support/qt/QtTestHooks.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace
{
class CProbeApp : public CWinApp
{
public:
    BOOL InitInstance() override
    {
        AfxSetMessageBoxHook(
            [](const CMessageBoxCall& call)
            {
                std::fprintf(stderr, "message box: %s\n", call.strText.c_str());
                return IDOK;
            });
        // Timer 1 never ticks: the probe measures the dialog, not a port search.
        AfxSetManualTimers(true);
        CChipwrightDlg dlg;
        m_pMainWnd = &dlg;
        QTimer::singleShot(0,
                           [&dlg]()
                           {
                               // On a real display the window is painted once it is shown.
                               QWindow* pWindow = AfxQtGetWidget(dlg.m_hWnd)->windowHandle();
                               while (QGuiApplication::platformName() !=
                                          QLatin1String("offscreen") &&
                                      pWindow != nullptr && !pWindow->isExposed())
                                   QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                               ProbeSayUp();
                               dlg.UpdateWindow();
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
    // The offscreen platform says what it cannot do; nobody here needs to hear it.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int nResult = AfxWinMain(argc, argv);
    ProbeSayPeak();
    return nResult;
}
