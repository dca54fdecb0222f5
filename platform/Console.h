// The console of a command-line program on every OS.
#pragma once

namespace kqplatform
{

// Sets standard error up for progress lines redrawn with ANSI sequences; true when it takes them:
// a terminal on Linux; on Windows a console that takes them or can be switched to (Windows 10 and
// later). A pipe, a file or an older console gets none.
bool ConsoleSetUpProgress();

// Whether standard output is a terminal (on Windows a console): where the results go to the same
// screen as the progress lines.
bool ConsoleOutputIsTerminal();

// Gives a windowed program the console it was started from, for a short text such as its usage:
// on Windows a GUI program has no standard output of its own unless it was redirected, so it
// attaches to its parent's console where there is one. Nothing to do on Linux.
void ConsoleAttachParent();
} // namespace kqplatform
