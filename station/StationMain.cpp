// The station program's entry: --version and --help answer at once, without a window or a
// display, any other argument is refused; without arguments it opens the window.
#include "framework/WinApp.h"
#include "platform/Console.h"

#include <cstdio>
#include <cstring>

namespace
{
const char szUsage[] =
    "Usage: chipwright-station\n"
    "       chipwright-station --version\n"
    "Opens the \"KQ station\" window, which programs a unit on each of up to 8 KQ\n"
    "programmers at once: the sites of the sites line of chipwright.conf (sites = COM3,\n"
    "COM4, ...), else those whose programmer answers at the start. The job's rows come\n"
    "from data.txt in the working folder; every unit gets a serial number, scanned or\n"
    "typed into its site, and a row in the run record.\n"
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
        return Print(stdout, "chipwright-station " CHIPWRIGHT_VERSION "\n", 0);
    if (argc == 2 && bHelp)
        return Print(stdout, szUsage, 0);
    const char* pszWrong = bVersion || bHelp ? argv[2] : pszFirst;
    std::fprintf(stderr, "chipwright-station: %s '%s'\nTry 'chipwright-station --help'.\n",
                 pszWrong[0] == '-' ? "unknown option" : "unexpected argument", pszWrong);
    std::fflush(stderr);
    return 2;
}
