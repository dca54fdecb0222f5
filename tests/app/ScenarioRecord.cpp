// chipwright-scenario: the dialog on the backend's test display against the programmer that the
// COM map names, driven step by step as chipwright-drive drives the Windows program, so that the
// two runs can be compared line for line.
//
//   tick        one tick of timer 1, as the two-second timer gives it
//   click ID    a mouse click on button ID
//   lines       print the status lines, one "line: TEXT" each
//   text ID     print the text of control ID as "text: TEXT"
//
// Run in a folder with data.txt, with XDG_CONFIG_HOME pointing at the COM map.
#include "app/ChipwrightDlg.h"
#include "tests/support/DialogTest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    InputDriverStart();
    CWinApp app("chipwright");
    if (!AfxWinInit(argc, argv))
        return 1;
    int nResult = 0;
    {
        CManualTimers timers;
        CMessageBoxTrap boxes;
        CChipwrightDlg dlg;
        RunModal(dlg,
                 [&]
                 {
                     for (int i = 1; i < argc && nResult == 0; ++i)
                     {
                         const std::string strStep = argv[i];
                         if (strStep == "tick")
                         {
                             AfxFireTimer(dlg.m_hWnd, 1);
                         }
                         else if (strStep == "click" && i + 1 < argc)
                         {
                             HWND hButton = DlgItem(dlg, atoi(argv[++i]));
                             if (hButton == nullptr)
                                 nResult = 1;
                             else
                                 InputClick(hButton);
                         }
                         else if (strStep == "lines")
                         {
                             for (const std::string& strLine : ListLines(dlg.m_lbStatus))
                                 printf("line: %s\n", strLine.c_str());
                         }
                         else if (strStep == "text" && i + 1 < argc)
                         {
                             printf("text: %s\n", DlgItemText(dlg, atoi(argv[++i])).c_str());
                         }
                         else
                         {
                             fprintf(stderr, "chipwright-scenario: bad step %s\n", argv[i]);
                             nResult = 2;
                         }
                     }
                 });
        for (const std::string& strText : boxes.Texts())
            printf("box: %s\n", strText.c_str());
    }
    AfxWinTerm();
    fflush(stdout);
    return nResult;
}
