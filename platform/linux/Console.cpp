// The console on Linux: every terminal takes ANSI sequences.
#include "platform/Console.h"

#include <unistd.h>

namespace kqplatform
{

bool ConsoleSetUpProgress()
{
    return isatty(STDERR_FILENO) != 0;
}

bool ConsoleOutputIsTerminal()
{
    return isatty(STDOUT_FILENO) != 0;
}

void ConsoleAttachParent() {}
} // namespace kqplatform
