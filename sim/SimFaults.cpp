// The fault options: their kinds' names and defaults, and the parser of their text.
#include "sim/SimFaults.h"

#include "sim/SimProgrammer.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace
{
const char* const g_pszKindNames[FAULT_KINDS] = {
    "silence", "wrong-ack", "lower-hex", "truncate", "delay", "twice",  "slow",
    "go-away", "stray",     "stale",     "previous", "again", "follow", "gap"};

// Late enough to miss the serial port's 500 ms read time-out.
const long LATE_DELAY = 600;
const long SLOW_GAP = 20;
// Defaults of the kinds timed in microseconds.
const long AGAIN_AFTER_US = 100000;
const long FOLLOW_AFTER_US = 99000;
const long GAP_US = 5000;
// The longest value of a timed kind: an hour.
const long MAX_MS = 3600000;

int ParseLong(const std::string& s, long& n)
{
    if (s.empty())
        return 0;
    errno = 0;
    char* pEnd = nullptr;
    n = std::strtol(s.c_str(), &pEnd, 0);
    return errno == 0 && *pEnd == '\0' && n >= 0;
}

bool AllDigits(const std::string& s)
{
    return s.find_first_not_of("0123456789") == std::string::npos;
}

// Decimal milliseconds with at most three decimals, as microseconds; LONG_MAX when too many.
int ParseMicros(const std::string& s, long& nUs)
{
    const size_t nDot = s.find('.');
    const std::string strWhole = s.substr(0, nDot);
    const std::string strFrac = nDot == std::string::npos ? "" : s.substr(nDot + 1);
    if (strWhole.empty() || !AllDigits(strWhole) || !AllDigits(strFrac) ||
        (nDot != std::string::npos && (strFrac.empty() || strFrac.size() > 3)))
        return 0;
    if (strWhole.size() > 9)
    {
        nUs = LONG_MAX;
        return 1;
    }
    nUs = std::strtol(strWhole.c_str(), nullptr, 10) * 1000;
    long nScale = 100;
    for (char c : strFrac)
    {
        nUs += (c - '0') * nScale;
        nScale /= 10;
    }
    return 1;
}

bool Printable(const std::string& s)
{
    for (char c : s)
        if (c < ' ' || c > '~')
            return false;
    return true;
}

// Takes VALUE of "KIND=VALUE" into f; 0 with a reason.
int ParseValue(const std::string& strValue, const std::string& strKind, CSimFault& f,
               std::string& strError)
{
    long n = 0;
    switch (f.m_eKind)
    {
    case FAULT_STALE:
        if (strValue.empty() || !Printable(strValue))
        {
            strError = "fault stale takes printable text, not '" + strValue + "'";
            return 0;
        }
        f.m_strValue = strValue;
        return 1;
    case FAULT_PREVIOUS:
        strError = "fault previous takes no value";
        return 0;
    case FAULT_AGAIN:
    case FAULT_FOLLOW:
    case FAULT_GAP:
        if (!ParseMicros(strValue, n))
        {
            strError = "bad value '" + strValue + "' for fault " + strKind +
                       ": milliseconds, at most three decimals";
            return 0;
        }
        if (n > MAX_MS * 1000)
        {
            strError = "value '" + strValue + "' too large for fault " + strKind;
            return 0;
        }
        f.m_nValue = n;
        return 1;
    default:
        break;
    }
    const bool bByte = f.m_eKind == FAULT_WRONG_ACK || f.m_eKind == FAULT_STRAY;
    if (bByte && strValue.size() == 1)
        n = static_cast<unsigned char>(strValue[0]);
    else if (!ParseLong(strValue, n) || (bByte && n > 255))
    {
        strError = "bad value '" + strValue + "' for fault " + strKind;
        return 0;
    }
    else if (n > MAX_MS)
    {
        strError = "value '" + strValue + "' too large for fault " + strKind;
        return 0;
    }
    f.m_nValue = n;
    return 1;
}
} // namespace

const char* CSimFault::KindName(ESimFault eKind)
{
    return eKind >= 0 && eKind < FAULT_KINDS ? g_pszKindNames[eKind] : "?";
}

long CSimFault::Value() const
{
    if (m_nValue != VALUE_DEFAULT)
        return m_nValue;
    switch (m_eKind)
    {
    case FAULT_WRONG_ACK:
        return '?';
    case FAULT_DELAY:
        return LATE_DELAY;
    case FAULT_SLOW:
        return SLOW_GAP;
    case FAULT_AGAIN:
        return AGAIN_AFTER_US;
    case FAULT_FOLLOW:
        return FOLLOW_AFTER_US;
    case FAULT_GAP:
        return GAP_US;
    default:
        return 0;
    }
}

std::string CSimFault::Text() const
{
    return m_strValue.empty() ? SIM_STATUS_DONE : m_strValue;
}

int CSimFault::Parse(const std::string& strText, CSimFault& fault, std::string& strError)
{
    CSimFault f;
    size_t nComma = strText.find(',');
    std::string strHead = strText.substr(0, nComma);
    std::string strValue;
    size_t nEq = strHead.find('=');
    if (nEq != std::string::npos)
    {
        strValue = strHead.substr(nEq + 1);
        strHead.resize(nEq);
    }
    int nKind = 0;
    while (nKind < FAULT_KINDS && strHead != g_pszKindNames[nKind])
        ++nKind;
    if (nKind == FAULT_KINDS)
    {
        strError = "unknown fault '" + strHead + "'";
        return 0;
    }
    f.m_eKind = static_cast<ESimFault>(nKind);
    if (nEq != std::string::npos && !ParseValue(strValue, strHead, f, strError))
        return 0;
    // go-away=N: N matching commands are answered, then the line goes.
    if (f.m_eKind == FAULT_GO_AWAY)
        f.m_nAfter = static_cast<int>(f.Value());

    while (nComma != std::string::npos)
    {
        size_t nNext = strText.find(',', nComma + 1);
        std::string strItem = strText.substr(nComma + 1, nNext - nComma - 1);
        nComma = nNext;
        size_t nItemEq = strItem.find('=');
        std::string strKey = strItem.substr(0, nItemEq);
        std::string strArg = nItemEq == std::string::npos ? "" : strItem.substr(nItemEq + 1);
        long n = 0;
        if (strKey == "cmd" && strArg.size() == 1 &&
            SimParamCount(static_cast<BYTE>(strArg[0])) >= 0)
            f.m_cCommand = strArg[0];
        else if (strKey == "after" && ParseLong(strArg, n) && n <= 1000000000)
            f.m_nAfter = static_cast<int>(n);
        else if (strKey == "count" && ParseLong(strArg, n) && n <= 1000000000)
            f.m_nCount = static_cast<int>(n);
        else
        {
            strError = "bad item '" + strItem + "' in fault " + strText;
            return 0;
        }
    }
    fault = f;
    return 1;
}
