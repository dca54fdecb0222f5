// Code pages on every OS: whether text read from a file goes to UTF-8 here, and the conversion.
#pragma once

#include <string>

namespace kqplatform
{

// True where the tool's own text is UTF-8 (Linux): a file in a code page is converted to it.
// False where the system's code page is the tool's (Windows): a file is taken as it is.
bool CodePageTextIsUtf8();

// Whether the system converts from the code page strName, by any name it knows; where nothing is
// converted (Windows), every name is taken.
bool CodePageIsKnown(const std::string& strName);

// strBytes, in the code page strName, as UTF-8; a byte the code page has no character for becomes
// U+FFFD. False when nothing is converted: an unknown name, and always where text is not UTF-8.
bool CodePageToUtf8(const std::string& strBytes, const std::string& strName, std::string& strText);
} // namespace kqplatform
