// Code pages on Linux: iconv to UTF-8, the text of the Qt controls and of the scanner.
#include "platform/CodePage.h"

#include <cerrno>
#include <iconv.h>

namespace kqplatform
{

bool CodePageTextIsUtf8()
{
    return true;
}

bool CodePageIsKnown(const std::string& strName)
{
    iconv_t cd = iconv_open("UTF-8", strName.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

bool CodePageToUtf8(const std::string& strBytes, const std::string& strName, std::string& strText)
{
    iconv_t cd = iconv_open("UTF-8", strName.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    strText.clear();
    char* pIn = const_cast<char*>(strBytes.data());
    size_t nIn = strBytes.size();
    char szOut[4096];
    while (nIn > 0)
    {
        char* pOut = szOut;
        size_t nOut = sizeof szOut;
        const size_t nResult = iconv(cd, &pIn, &nIn, &pOut, &nOut);
        strText.append(szOut, static_cast<size_t>(pOut - szOut));
        if (nResult != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL: a byte without a character in this code page, or a sequence cut
        // off at the end.
        strText += "\xEF\xBF\xBD";
        ++pIn;
        --nIn;
    }
    // The shift state back to the start, for the encodings that have one.
    char* pOut = szOut;
    size_t nOut = sizeof szOut;
    if (iconv(cd, nullptr, nullptr, &pOut, &nOut) != static_cast<size_t>(-1))
        strText.append(szOut, static_cast<size_t>(pOut - szOut));
    iconv_close(cd);
    return true;
}
} // namespace kqplatform
