// The program's entry: --version and --help answer at once, without a window or a display, any
// other argument is refused; without arguments it runs the application object.
#include "framework/WinApp.h"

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

} // namespace

int main(int argc, char** argv)
{
    return AfxProgramMain(argc, argv, "chipwright", CHIPWRIGHT_VERSION, szUsage);
}
