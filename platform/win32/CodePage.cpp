// Code pages on Windows: the system's code page is the controls' own, so text stays as it is.
#include "platform/CodePage.h"

namespace kqplatform
{

bool CodePageTextIsUtf8()
{
    return false;
}

bool CodePageIsKnown(const std::string&)
{
    return true;
}

bool CodePageToUtf8(const std::string&, const std::string&, std::string&)
{
    return false;
}
} // namespace kqplatform
