// COM port names on every OS: the number in "COMn" or "\\.\COMn".
#include "platform/ComMap.h"

#include <cstring>

namespace
{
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
    if (!IsLetter(p[0], 'C') || !IsLetter(p[1], 'O') || !IsLetter(p[2], 'M'))
        return 0;
    p += 3;
    if (*p < '1' || *p > '9')
        return 0;
    int nPort = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        nPort = nPort * 10 + (*p - '0');
        if (nPort > MAX_PORT)
            return 0;
    }
    return *p ? 0 : nPort;
}
