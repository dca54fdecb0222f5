// COM port names on every OS: the number in "COMn" or "\\.\COMn", and lists of them.
#include "platform/ComMap.h"

#include "platform/Trim.h"

#include <cstring>

namespace kqplatform
{

namespace
{
// Turns COM names into port numbers, with 0 as the one answer for a name that does not fit. The
// list reader cuts its text at commas, then at blanks, and hands each word to the single-name
// parser, so both take the same forms and range.
const int MAX_PORT = 255;

bool IsLetter(char ch, char chUpper)
{
    return ch == chUpper || ch == chUpper - 'A' + 'a';
}
} // namespace

int ComMapParseName(const char* pszName)
{
    if (!pszName)
        return 0;
    const char* p = pszName;
    if (std::strncmp(p, "\\\\.\\", 4) == 0)
        p += 4;
    // Stops at the first mismatch, so a name shorter than three letters is not read past its end.
    if (!IsLetter(p[0], 'C') || !IsLetter(p[1], 'O') || !IsLetter(p[2], 'M'))
        return 0;
    p += 3;
    // The first digit must be 1 to 9, which refuses "COM", "COM0" and "COM05".
    if (*p < '1' || *p > '9')
        return 0;
    int nPort = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        nPort = nPort * 10 + (*p - '0');
        // Checked after each digit, so nPort stays at or below 2559 and a long run of digits
        // cannot overflow.
        if (nPort > MAX_PORT)
            return 0;
    }
    return *p ? 0 : nPort;
}

bool ComMapParseExcludeList(const std::string& strValue, std::vector<int>& ports)
{
    // Collected apart, so that a bad name late in the list leaves ports unchanged.
    std::vector<int> found;
    size_t nPos = 0;
    while (nPos < strValue.size())
    {
        const size_t nEnd = strValue.find(',', nPos);
        const std::string strPart =
            strValue.substr(nPos, nEnd == std::string::npos ? std::string::npos : nEnd - nPos);
        // A comma at the very end leaves nothing to read: "COM5," is taken, "COM5,,COM7" is not.
        nPos = nEnd == std::string::npos ? strValue.size() : nEnd + 1;
        // Blanks part names too: "COM5 COM7".
        size_t nWord = 0;
        bool bAny = false;
        while (nWord < strPart.size())
        {
            while (nWord < strPart.size() && IsWhiteSpace(strPart[nWord]))
                ++nWord;
            size_t nWordEnd = nWord;
            while (nWordEnd < strPart.size() && !IsWhiteSpace(strPart[nWordEnd]))
                ++nWordEnd;
            if (nWordEnd == nWord)
                break;
            const int nPort = ComMapParseName(strPart.substr(nWord, nWordEnd - nWord).c_str());
            if (!nPort)
                return false;
            found.push_back(nPort);
            bAny = true;
            nWord = nWordEnd;
        }
        // An empty part between two commas is a slip, not a name.
        if (!bAny)
            return false;
    }
    if (found.empty())
        return false;
    ports.insert(ports.end(), found.begin(), found.end());
    return true;
}
} // namespace kqplatform
