// The program's entry: --version answers at once, without a window or a display; anything else
// runs the application object.
#include "framework/WinApp.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
    {
        std::printf("chipwright %s\n", CHIPWRIGHT_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return AfxWinMain(argc, argv);
}
