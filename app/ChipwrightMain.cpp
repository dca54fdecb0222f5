// The program's entry: --version and --help answer at once, without a window or a display, any
// other argument is refused; without arguments it runs the application object.
#include "framework/WinApp.h"
#include "platform/Console.h"

#include <cstdio>
#include <cstring>

namespace
{
const char szUsage[] =
    "Usage: chipwright\n"
    "       chipwright --version\n"
    "Opens the \"KQ programmer\" dialog, which reads the version table data.txt from the\n"
    "working folder and looks for the programmer on COM255 down to COM1.\n"
    "\n"
    "  -h, --help   print this help and exit\n"
    "  --version    print the program's name and version and exit\n";

int Print(FILE* pFile, const char* pszText, int nExit)
{
    std::fputs(pszText, pFile);
    return std::fflush(pFile) == 0 ? nExit : 1;
}

bool IsOption(const char* pszArg, const char* pszName)
{
    return std::strcmp(pszArg, pszName) == 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return AfxWinMain(argc, argv);
    ConsoleAttachParent();
    const char* pszFirst = argv[1];
    const bool bVersion = IsOption(pszFirst, "--version");
    const bool bHelp = IsOption(pszFirst, "--help") || IsOption(pszFirst, "-h");
    if (argc == 2 && bVersion)
        return Print(stdout, "chipwright " CHIPWRIGHT_VERSION "\n", 0);
    if (argc == 2 && bHelp)
        return Print(stdout, szUsage, 0);
    // The first argument that is not the one option the program takes.
    const char* pszWrong = bVersion || bHelp ? argv[2] : pszFirst;
    std::fprintf(stderr, "chipwright: %s '%s'\nTry 'chipwright --help'.\n",
                 pszWrong[0] == '-' ? "unknown option" : "unexpected argument", pszWrong);
    std::fflush(stderr);
    return 2;
}
