// chipwright-cli: the program's entry, on the process's own streams.
#include "cli/Cli.h"

#ifdef _WIN32
#include "platform/WinTypes.h"
#else
#include <unistd.h>
#endif

namespace
{
// Progress lines are redrawn with ANSI sequences: on Windows only on a console that takes them
// (Windows 10 and later); a pipe, a file or an older console gets none.
bool ErrIsTerminal()
{
#ifdef _WIN32
    const HANDLE hErr = GetStdHandle(STD_ERROR_HANDLE);
    DWORD dwMode = 0;
    if (hErr == INVALID_HANDLE_VALUE || !GetConsoleMode(hErr, &dwMode))
        return false;
    return (dwMode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
           SetConsoleMode(hErr, dwMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}
} // namespace

int main(int argc, char** argv)
{
    CCliIo io;
    io.bErrTerminal = ErrIsTerminal();
    std::vector<std::string> args(argv + 1, argv + argc);
    const int nExit = CliMain(args, io);
    std::fflush(stdout);
    return nExit;
}
