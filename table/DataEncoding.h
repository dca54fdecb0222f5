// The code page of a data.txt that is not UTF-8: the setting (platform/CodePage.h converts).
#pragma once

#include <string>

// The encoding used when nothing else is named: the code page of the tool's own texts.
extern const char g_szDefaultDataEncoding[];

// Names the encoding for this process, over the setting (the command's --data-encoding); empty
// goes back to the setting. False, and nothing changes, for a name the system cannot convert.
bool SetDataEncoding(const std::string& strName);

// The encoding in effect: the one set above, else data-encoding in chipwright.conf in the user's
// settings folder (platform/UserFolders.h), else the default. A name there that the system
// cannot convert is reported once on standard error, and the default applies.
std::string DataEncoding();

// Whether the system takes strName as a code page (platform/CodePage.h); false when empty.
bool IsKnownDataEncoding(const std::string& strName);
