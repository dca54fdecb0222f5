// main() of the dialog tests: the framework on the input driver's test display, then the tests.
#include "framework/WinApp.h"
#include "tests/support/InputDriver.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // A run record of the process's own: tests running side by side would otherwise wait for
    // each other's lock on one file, and a virtual clock's pauses would show that wait.
    CTempDir record;
#ifdef _WIN32
    _putenv_s("LOCALAPPDATA", record.Path().c_str());
#else
    setenv("XDG_STATE_HOME", record.Path().c_str(), 1);
#endif
    InputDriverStart();
    // Tests of the application bring its object; the others get a plain one.
    std::unique_ptr<CWinApp> pApp;
    if (AfxGetApp() == nullptr)
        pApp = std::make_unique<CWinApp>();
    if (!AfxWinInit(argc, argv))
        return 1;
    int nResult = RUN_ALL_TESTS();
    AfxWinTerm();
    return nResult;
}
