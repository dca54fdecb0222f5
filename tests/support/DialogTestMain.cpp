// main() of the dialog tests: the framework on Qt's offscreen platform, then the tests.
#include "framework/WinApp.h"

#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
// The offscreen platform says what it cannot do; tests do not need to hear it.
void QuietMessages(QtMsgType eType, const QMessageLogContext&, const QString& strMessage)
{
    if (eType == QtDebugMsg ||
        strMessage.startsWith(QLatin1String("This plugin does not support")) ||
        strMessage.startsWith(QLatin1String("QStandardPaths:")))
        return;
    fprintf(stderr, "%s\n", strMessage.toLocal8Bit().constData());
}
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(QuietMessages);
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
