// chipwright-cli: the program's entry, on the process's own streams.
#include "cli/Cli.h"

#include "platform/Console.h"

using namespace kqplatform;

int main(int argc, char** argv)
{
    CCliIo io;
    // Progress lines are redrawn with ANSI sequences, only where standard error takes them.
    io.bErrTerminal = ConsoleSetUpProgress();
    io.bOutTerminal = ConsoleOutputIsTerminal();
    std::vector<std::string> args(argv + 1, argv + argc);
    const int nExit = CliMain(args, io);
    std::fflush(stdout);
    return nExit;
}
