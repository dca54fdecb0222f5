// The console on Windows: ANSI sequences once virtual terminal processing is on.
#include "platform/Console.h"

#include "platform/WinTypes.h"

bool ConsoleSetUpProgress()
{
    const HANDLE hErr = GetStdHandle(STD_ERROR_HANDLE);
    DWORD dwMode = 0;
    if (hErr == INVALID_HANDLE_VALUE || !GetConsoleMode(hErr, &dwMode))
        return false;
    return (dwMode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
           SetConsoleMode(hErr, dwMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}
