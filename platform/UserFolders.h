// The user's folders of the tool on every OS: its settings and its state, and how a path joins.
#pragma once

#include <string>

namespace kqplatform
{

// The separator between a folder and a name in a path: '/' on Linux, '\\' on Windows.
char FolderSeparator();

// The folder of the tool's settings: $XDG_CONFIG_HOME/chipwright, else ~/.config/chipwright, on
// Linux (a relative XDG_CONFIG_HOME is ignored, as the XDG rules say); %APPDATA%\Chipwright on
// Windows. Empty when neither the variable nor a home folder is known.
std::string UserConfigFolder();
// strName in that folder; empty when the folder is not known.
std::string UserConfigFile(const std::string& strName);

// The folder of the tool's data, where the dialog started from the desktop menu reads data.txt:
// $XDG_DATA_HOME/chipwright, else ~/.local/share/chipwright, on Linux; empty on Windows, where
// the installer asks for the folder.
std::string UserDataFolder();

// The folder of the tool's state (the run record): $XDG_STATE_HOME/chipwright, else
// ~/.local/state/chipwright, on Linux; %LOCALAPPDATA%\Chipwright on Windows. Empty when neither
// the variable nor a home folder is known.
std::string UserStateFolder();

// The folder of what the tool keeps only to be faster and can make again (the record's index):
// $XDG_CACHE_HOME/chipwright, else ~/.cache/chipwright, on Linux; %LOCALAPPDATA%\Chipwright\Cache
// on Windows. Empty when neither the variable nor a home folder is known.
std::string UserCacheFolder();
} // namespace kqplatform
