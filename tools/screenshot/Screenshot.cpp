// chipwright-screenshot: renders the main dialog off screen, as it opens on a sample data.txt,
// into a PNG for the documentation.
#include "app/ChipwrightDlg.h"
#include "tests/support/qt/QtTestHooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
const char g_szSample[] = "; name               code  release  screens  day  month  year\n"
                          "Standard_two_screens 1234  4        2        5    3      2011\n"
                          "Compact_one_screen   4321  3        1        17   8      2010\n"
                          "Workshop_test        77    4        1        1    1      2012\n";

// Opens the dialog, saves its picture once it is on screen, and closes. Its own timer does the
// saving; the device search of timer 1 never runs here.
class CScreenshotDlg : public CChipwrightDlg
{
public:
    // Keeps the pointer without copying the text, so the path must outlive the dialog; main's
    // strOutput does.
    explicit CScreenshotDlg(const char* pszOutput) : m_pszOutput(pszOutput) {}

    bool m_bSaved = false;

protected:
    BOOL OnInitDialog() override
    {
        BOOL bResult = CChipwrightDlg::OnInitDialog();
        // Set after the base class has filled the dialog; the 50 ms leave the modal loop time to
        // show and paint it before the picture is taken.
        SetTimer(2, 50, nullptr);
        return bResult;
    }

    afx_msg void OnTimer(UINT_PTR nIDEvent)
    {
        // Ticks of other timers end here without reaching the base class, which is what keeps
        // timer 1 idle.
        if (nIDEvent != 2)
            return;
        // Makes the timer fire once, so the picture is saved a single time.
        KillTimer(2);
        m_bSaved = AfxQtSaveWindowImage(m_hWnd, m_pszOutput);
        if (!m_bSaved)
            fprintf(stderr, "cannot write %s\n", m_pszOutput);
        // Runs after a failed save too; otherwise DoModal would not return and an unattended run
        // would hang.
        EndDialog(IDCANCEL);
    }

    DECLARE_MESSAGE_MAP()

private:
    const char* m_pszOutput;
};

BEGIN_MESSAGE_MAP(CScreenshotDlg, CChipwrightDlg)
ON_WM_TIMER()
END_MESSAGE_MAP()

class CScreenshotApp : public CWinApp
{
public:
    BOOL InitInstance() override;
    const char* m_pszOutput = nullptr;
    // Counts as failure until InitInstance has seen a saved picture.
    int m_nResult = 1;
};

CScreenshotApp g_app;

bool WriteFile(const std::string& strPath, const char* pszText)
{
    FILE* pFile = fopen(strPath.c_str(), "w");
    if (pFile == nullptr)
        return false;
    bool bOk = fputs(pszText, pFile) >= 0;
    // fclose comes first so that the file is closed even after a failed fputs; it also reports
    // errors of the buffered write.
    return fclose(pFile) == 0 && bOk;
}
} // namespace

BOOL CScreenshotApp::InitInstance()
{
    // Installed before the dialog opens: a message box is printed and answered with OK, as nobody
    // is there to click it.
    AfxSetMessageBoxHook(
        [](const CMessageBoxCall& call)
        {
            fprintf(stderr, "message box: %s\n", call.strText.c_str());
            return IDOK;
        });
    CScreenshotDlg dlg(m_pszOutput);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_nResult = dlg.m_bSaved ? 0 : 1;
    // The work is done once the dialog closes, so FALSE skips the application's message loop.
    return FALSE;
}

int main(int argc, char** argv)
{
    const char* pszOutput = nullptr;
    const char* pszData = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        // An option given last without its value falls through to the usage text, as does a second
        // output name.
        if (strcmp(argv[i], "--scale") == 0 && i + 1 < argc)
            setenv("QT_SCALE_FACTOR", argv[++i], 1);
        else if (strcmp(argv[i], "--data") == 0 && i + 1 < argc)
            pszData = argv[++i];
        else if (argv[i][0] != '-' && pszOutput == nullptr)
            pszOutput = argv[i];
        else
        {
            fprintf(stderr,
                    "usage: chipwright-screenshot [--scale FACTOR] [--data FILE] OUTPUT.png\n");
            return 2;
        }
    }
    if (pszOutput == nullptr)
    {
        fprintf(stderr, "usage: chipwright-screenshot [--scale FACTOR] [--data FILE] OUTPUT.png\n");
        return 2;
    }
    // The final 0 keeps a platform the caller has already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    // The output's path must not depend on the directory the dialog reads data.txt from.
    std::string strOutput = pszOutput;
    // For example, "out/a.png" started from /work becomes "/work/out/a.png".
    if (strOutput[0] != '/')
    {
        char* pszCwd = getcwd(nullptr, 0);
        strOutput = std::string(pszCwd != nullptr ? pszCwd : ".") + "/" + strOutput;
        free(pszCwd);
    }
    char szDir[] = "/tmp/chipwright-screenshot-XXXXXX";
    if (mkdtemp(szDir) == nullptr)
        return 1;
    std::string strData = std::string(szDir) + "/data.txt";
    std::string strSample = g_szSample;
    // Read before chdir, so a relative --data path still refers to the starting directory.
    if (pszData != nullptr)
    {
        FILE* pFile = fopen(pszData, "r");
        if (pFile == nullptr)
        {
            fprintf(stderr, "cannot read %s\n", pszData);
            return 1;
        }
        strSample.clear();
        char szBuffer[4096];
        size_t nRead;
        while ((nRead = fread(szBuffer, 1, sizeof szBuffer, pFile)) > 0)
            strSample.append(szBuffer, nRead);
        fclose(pFile);
    }
    if (!WriteFile(strData, strSample.c_str()) || chdir(szDir) != 0)
        return 1;

    g_app.m_pszOutput = strOutput.c_str();
    // Passes on just the program name, keeping this tool's own options from the framework.
    int nCode = AfxWinMain(argc > 0 ? 1 : 0, argv);
    // The file goes first, because rmdir removes only an empty directory.
    unlink(strData.c_str());
    rmdir(szDir);
    return nCode != 0 ? nCode : g_app.m_nResult;
}
