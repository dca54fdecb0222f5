// The console on Windows: ANSI sequences once virtual terminal processing is on.
#include "platform/Console.h"

#include "platform/WinTypes.h"

#include <cstdio>

namespace kqplatform
{

bool ConsoleSetUpProgress()
{
    const HANDLE hErr = GetStdHandle(STD_ERROR_HANDLE);
    DWORD dwMode = 0;
    if (hErr == INVALID_HANDLE_VALUE || !GetConsoleMode(hErr, &dwMode))
        return false;
    return (dwMode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
           SetConsoleMode(hErr, dwMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

bool ConsoleOutputIsTerminal()
{
    DWORD dwMode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &dwMode) != 0;
}

void ConsoleAttachParent()
{
    const HANDLE hOut = GetStdHandle(STD_OUTPUT_HANDLE);
    if (hOut != nullptr && hOut != INVALID_HANDLE_VALUE)
        return; // redirected, or a console program: the handles are there
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    FILE* pFile = nullptr;
    freopen_s(&pFile, "CONOUT$", "w", stdout);
    freopen_s(&pFile, "CONOUT$", "w", stderr);
}
} // namespace kqplatform
