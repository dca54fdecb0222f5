// main() of the dialog tests: the framework on the input driver's test display, then the tests.
#include "framework/WinApp.h"
#include "tests/support/InputDriver.h"

#include <gtest/gtest.h>

#include <memory>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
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
