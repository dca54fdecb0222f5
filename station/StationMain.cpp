// The station program's entry: --version and --help answer at once, without a window or a
// display, any other argument is refused; without arguments it opens the window.
#include "framework/WinApp.h"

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

} // namespace

int main(int argc, char** argv)
{
    return AfxProgramMain(argc, argv, "chipwright-station", CHIPWRIGHT_VERSION, szUsage);
}
