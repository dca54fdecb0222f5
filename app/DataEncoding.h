// The code page of a data.txt that is not UTF-8: the setting, and the conversion to UTF-8.
#pragma once

#include <string>

// The encoding used when nothing else is named: the code page of the tool's own texts.
extern const char g_szDefaultDataEncoding[];

// Names the encoding for this process, over the setting (the command's --data-encoding); empty
// goes back to the setting. False, and nothing changes, for a name the system cannot convert.
bool SetDataEncoding(const std::string& strName);

// The encoding in effect: the one set above, else data-encoding in chipwright/chipwright.conf
// under $XDG_CONFIG_HOME (default ~/.config), else the default. A name there that the system
// cannot convert is reported once on standard error, and the default applies.
std::string DataEncoding();

bool IsKnownDataEncoding(const std::string& strName);

// Text in strEncoding as UTF-8; a byte the encoding has no character for becomes U+FFFD.
// False when the encoding is unknown.
bool ConvertToUtf8(const std::string& strBytes, const std::string& strEncoding,
                   std::string& strText);
