// chipwright-cli: the program's entry, on the process's own streams.
#include "cli/Cli.h"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

int main(int argc, char** argv)
{
    CCliIo io;
    io.bErrTerminal = isatty(fileno(stderr)) != 0;
    std::vector<std::string> args(argv + 1, argv + argc);
    const int nExit = CliMain(args, io);
    std::fflush(stdout);
    return nExit;
}
