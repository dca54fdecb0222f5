// chipwright-station-screenshot: renders the station window off screen with four sites on
// simulated programmers (a unit passed, one failed, one being programmed, a site without its
// programmer) into a PNG for the documentation.
#include "sim/SimPty.h"
#include "station/StationDlg.h"
#include "tests/support/qt/QtTestHooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
const char g_szSample[] = "; name               code  release  screens  day  month  year\n"
                          "Standard_two_screens 1234  4        2        5    3      2011\n"
                          "Compact_one_screen   4321  3        1        17   8      2010\n";

// One simulated programmer answering on a thread of its own.
struct CSimSite
{
    // Declared before pPty so that it is destroyed after it, since the simulator is constructed
    // with this log.
    CSimLog log;
    std::unique_ptr<CSimPty> pPty;
    std::thread thread;
    ~CSimSite()
    {
        // A site that was never started has no thread and perhaps no pPty, so both are left alone.
        // Otherwise Stop() comes before join(), which waits until Run() has returned; destroying a
        // thread that is still joinable would end the program.
        if (thread.joinable())
        {
            pPty->Stop();
            thread.join();
        }
    }
};

// The steps only move forward, one per timer tick at most.
enum EStep
{
    STEP_PRESENT,
    STEP_SERIALS,
    STEP_RUNS,
};

// Gives the sites their serials, starts them, and saves the picture once the runs show.
class CScreenshotDlg : public CStationDlg
{
public:
    // The dialog keeps plain pointers to the output path and the busy site, so both must outlive
    // it.
    CScreenshotDlg(std::vector<int> ports, const char* pszOutput, CSimSite* pBusy)
        : CStationDlg(std::move(ports), CStationOptions(), std::string()), m_pszOutput(pszOutput),
          m_pBusy(pBusy)
    {
    }

    bool m_bSaved = false;

protected:
    BOOL OnInitDialog() override
    {
        BOOL bResult = CStationDlg::OnInitDialog();
        // Timer 2 drives the steps every 50 ms. Other timer numbers are passed on to CStationDlg
        // in OnTimer, so 2 must stay distinct from the ones it uses.
        SetTimer(2, 50, nullptr);
        return bResult;
    }

    afx_msg void OnTimer(UINT_PTR nIDEvent)
    {
        if (nIDEvent != 2)
        {
            CStationDlg::OnTimer(nIDEvent);
            return;
        }
        CStation& station = *Station();
        std::string strWhy;
        switch (m_eStep)
        {
        case STEP_PRESENT:
            // Only the first three sites have a simulator, so waiting for the fourth would never
            // end. Returning leaves the step unchanged and the next tick checks again.
            for (size_t i = 0; i < 3; ++i)
                if (station.Site(i).strIds.empty())
                    return;
            // The fourth site is offered a serial as well, but the next step waits only for the
            // first three. The result and strWhy are not looked at here.
            for (size_t i = 0; i < station.SiteCount(); ++i)
                station.OfferSerial(i, "SN-000" + std::to_string(i + 1), false, strWhy);
            m_eStep = STEP_SERIALS;
            return;
        case STEP_SERIALS:
            for (size_t i = 0; i < 3; ++i)
                if (station.Site(i).eSerial != SERIAL_TAKEN)
                    return;
            // Sends the same command as a click on the button, so the runs start through the
            // dialog's own handler.
            SendMessage(WM_COMMAND, MAKEWPARAM(IDC_S_START_ALL, BN_CLICKED),
                        reinterpret_cast<LPARAM>(::GetDlgItem(m_hWnd, IDC_S_START_ALL)));
            m_eStep = STEP_RUNS;
            return;
        case STEP_RUNS:
            // Site 2 is caught in the middle of its run: 12 polls are far below the 100000 that
            // main() configures for it, so it is still busy when the other two have finished.
            if (station.Site(0).eState != SITE_PASSED || station.Site(1).eState != SITE_FAILED ||
                station.Site(2).nPolls < 12)
                return;
            break;
        }
        // Stops the ticks first so that the picture is not saved twice, then has outstanding
        // painting done before the window is captured.
        KillTimer(2);
        UpdateWindow();
        m_bSaved = AfxQtSaveWindowImage(m_hWnd, m_pszOutput);
        if (!m_bSaved)
            fprintf(stderr, "cannot write %s\n", m_pszOutput);
        // The unit still being programmed ends as its programmer goes away.
        m_pBusy->pPty->Stop();
        EndDialog(IDCANCEL);
    }

    DECLARE_MESSAGE_MAP()

private:
    const char* m_pszOutput;
    CSimSite* m_pBusy;
    EStep m_eStep = STEP_PRESENT;
};

BEGIN_MESSAGE_MAP(CScreenshotDlg, CStationDlg)
ON_WM_TIMER()
END_MESSAGE_MAP()

class CScreenshotApp : public CWinApp
{
public:
    BOOL InitInstance() override;
    const char* m_pszOutput = nullptr;
    CSimSite* m_pBusy = nullptr;
    int m_nResult = 1;
};

CScreenshotApp g_app;

BOOL CScreenshotApp::InitInstance()
{
    // Nobody can answer a message box off screen, so its text goes to stderr and the answer is
    // always No.
    AfxSetMessageBoxHook(
        [](const CMessageBoxCall& call)
        {
            fprintf(stderr, "message box: %s\n", call.strText.c_str());
            return IDNO;
        });
    // Ports 3 to 5 are mapped to simulators in main(). COM6 has no entry, which makes it the site
    // without a programmer.
    CScreenshotDlg dlg({3, 4, 5, 6}, m_pszOutput, m_pBusy);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_nResult = dlg.m_bSaved ? 0 : 1;
    // FALSE makes MFC end the program without entering its message loop; the work was done in
    // DoModal().
    return FALSE;
}

bool StartSite(CSimSite& site, const CSimConfig& config, const std::string& strLog,
               std::string& strSlave)
{
    site.log.Open(strLog);
    site.pPty.reset(new CSimPty(config, site.log));
    std::string strError;
    if (!site.pPty->Open(strError))
    {
        fprintf(stderr, "simulator: %s\n", strError.c_str());
        return false;
    }
    strSlave = site.pPty->SlavePath();
    // The thread refers to site itself, so site must stay where it is until the thread has been
    // joined. Open() has to succeed before Run() starts.
    site.thread = std::thread([&site] { site.pPty->Run(); });
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    const char* pszOutput = nullptr;
    // A wrong argument, a second output name or --scale without a value clears pszOutput and ends
    // the loop, which leads to the usage text.
    for (int i = 1; i < argc; ++i)
    {
        if (strcmp(argv[i], "--scale") == 0 && i + 1 < argc)
            setenv("QT_SCALE_FACTOR", argv[++i], 1);
        else if (argv[i][0] != '-' && pszOutput == nullptr)
            pszOutput = argv[i];
        else
            pszOutput = nullptr, i = argc;
    }
    if (pszOutput == nullptr)
    {
        fprintf(stderr, "usage: chipwright-station-screenshot [--scale FACTOR] OUTPUT.png\n");
        return 2;
    }
    // The last argument 0 keeps a platform that the caller has already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string strOutput = pszOutput;
    // Made absolute now, because the working directory changes before the picture is saved.
    if (strOutput[0] != '/')
        strOutput = std::filesystem::current_path().string() + "/" + strOutput;

    // A folder of its own for the table, the COM map and the run record.
    char szDir[] = "/tmp/chipwright-station-screenshot-XXXXXX";
    if (mkdtemp(szDir) == nullptr)
        return 1;
    const std::string strDir = szDir;
    std::filesystem::create_directories(strDir + "/config/chipwright");
    // Set before AfxWinMain so that the station finds the port map written below and leaves the
    // user's own folders alone.
    setenv("XDG_CONFIG_HOME", (strDir + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (strDir + "/state").c_str(), 1);
    std::ofstream(strDir + "/data.txt") << g_szSample;

    // Their destructors stop and join the threads on every return from here on, including the one
    // after a site failed to start.
    CSimSite sites[3];
    CSimConfig configs[3];
    configs[0].m_nBusyPolls = 4;
    configs[1].m_nBusyPolls = 6;
    configs[1].m_nOutcome = 226;
    configs[2].m_nBusyPolls = 100000;
    // Site i becomes COM(i + 3), which must agree with the ports given to the dialog.
    std::string strMap = "auto = off\n";
    for (int i = 0; i < 3; ++i)
    {
        std::string strSlave;
        if (!StartSite(sites[i], configs[i], strDir + "/sim" + std::to_string(i) + ".log",
                       strSlave))
            return 1;
        strMap += "COM" + std::to_string(i + 3) + " = " + strSlave + "\n";
    }
    std::ofstream(strDir + "/config/chipwright/ports.conf") << strMap;
    if (chdir(szDir) != 0)
        return 1;

    g_app.m_pszOutput = strOutput.c_str();
    g_app.m_pBusy = &sites[2];
    const int nCode = AfxWinMain(argc > 0 ? 1 : 0, argv);
    // With an error code remove_all does not throw, so a failed clean-up does not change the exit
    // code.
    std::error_code ec;
    std::filesystem::remove_all(strDir, ec);
    return nCode != 0 ? nCode : g_app.m_nResult;
}
