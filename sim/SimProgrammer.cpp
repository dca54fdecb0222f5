// The programmer's protocol logic: frame recognition, replies, and faults laid over the replies.
#include "sim/SimProgrammer.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
const char* const g_pszKindNames[FAULT_KINDS] = {
    "silence", "wrong-ack", "lower-hex", "truncate", "delay", "twice", "slow", "go-away", "stray"};

// Late enough to miss the serial port's 500 ms read time-out.
const long LATE_DELAY = 600;
const long SLOW_GAP = 20;

bool IsHexDigit(BYTE b)
{
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F');
}

// Parameter characters that follow each command letter; -1 for bytes that start no frame.
int ParamCount(BYTE b)
{
    switch (b)
    {
    case 'I':
    case 'T':
    case 'p':
    case 'S':
        return 0;
    case 't':
        return 2;
    case 'v':
        return 12;
    default:
        return -1;
    }
}

WORD HexWord(const std::string& s, size_t nAt)
{
    return static_cast<WORD>(std::strtoul(s.substr(nAt, 4).c_str(), nullptr, 16));
}

void AppendHex(std::string& s, unsigned nValue, int nDigits, std::vector<size_t>& hexAt)
{
    char sz[9];
    std::snprintf(sz, sizeof sz, "%0*X", nDigits, nValue);
    for (int i = 0; i < nDigits; ++i)
        hexAt.push_back(s.size() + static_cast<size_t>(i));
    s += sz;
}

int ParseLong(const std::string& s, long& n)
{
    if (s.empty())
        return 0;
    errno = 0;
    char* pEnd = nullptr;
    n = std::strtol(s.c_str(), &pEnd, 0);
    return errno == 0 && *pEnd == '\0' && n >= 0;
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
    default:
        return 0;
    }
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
    if (nEq != std::string::npos)
    {
        long n = 0;
        const bool bByte = f.m_eKind == FAULT_WRONG_ACK || f.m_eKind == FAULT_STRAY;
        if (bByte && strValue.size() == 1)
            n = static_cast<unsigned char>(strValue[0]);
        else if (!ParseLong(strValue, n) || (bByte && n > 255))
        {
            strError = "bad value '" + strValue + "' for fault " + strHead;
            return 0;
        }
        else if (n > 3600000)
        {
            strError = "value '" + strValue + "' too large for fault " + strHead;
            return 0;
        }
        f.m_nValue = n;
    }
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
        if (strKey == "cmd" && strArg.size() == 1 && ParamCount(strArg[0]) >= 0)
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

CSimProgrammer::CSimProgrammer(const CSimConfig& config) : m_config(config), m_rng(config.m_nSeed)
{
}

void CSimProgrammer::SetRandomFaults(double dProbability, uint32_t nSeed)
{
    m_config.m_dRandomFaults = dProbability;
    m_config.m_nSeed = nSeed;
    m_rng.seed(nSeed);
}

void CSimProgrammer::SetScript(BYTE nBusy, int nBusyPolls, BYTE nOutcome)
{
    m_config.m_nBusy = nBusy;
    m_config.m_nBusyPolls = nBusyPolls;
    m_config.m_nOutcome = nOutcome;
}

void CSimProgrammer::Feed(const std::string& bytes, std::vector<CSimAction>& out)
{
    for (char c : bytes)
        Feed(static_cast<BYTE>(c), out);
}

// A frame is a command letter and a fixed count of upper-case hexadecimal characters; no
// terminator. 'v' with twelve such characters is SetDataKQ; 'v' followed by anything else
// (silence for the frame gap, or a byte that is not one: command letters never are) is
// GetDataKQ. An unfinished 't' or SetDataKQ is dropped on a foreign byte or on the gap.
void CSimProgrammer::Feed(BYTE b, std::vector<CSimAction>& out)
{
    if (m_cCommand == 0)
    {
        Start(b, out);
        return;
    }
    if (IsHexDigit(b))
    {
        m_strFrame += static_cast<char>(b);
        if (m_strFrame.size() == m_nNeed + 1)
            Finish(out);
        return;
    }
    if (m_cCommand == 'v' && m_strFrame.size() == 1)
        Finish(out);
    else
        DropFrame(out);
    Start(b, out);
}

void CSimProgrammer::OnGap(std::vector<CSimAction>& out)
{
    if (m_cCommand == 'v' && m_strFrame.size() == 1)
        Finish(out);
    else if (m_cCommand != 0)
        DropFrame(out);
    FlushJunk(out);
}

void CSimProgrammer::Start(BYTE b, std::vector<CSimAction>& out)
{
    int nParams = ParamCount(b);
    if (nParams < 0)
    {
        m_strJunk += static_cast<char>(b);
        return;
    }
    FlushJunk(out);
    m_cCommand = static_cast<char>(b);
    m_strFrame.assign(1, static_cast<char>(b));
    m_nNeed = static_cast<size_t>(nParams);
    if (m_nNeed == 0)
        Finish(out);
}

void CSimProgrammer::DropFrame(std::vector<CSimAction>& out)
{
    CSimAction action;
    action.m_eType = CSimAction::ACT_DROP;
    action.m_strRx = m_strFrame;
    out.push_back(action);
    m_cCommand = 0;
    m_strFrame.clear();
}

void CSimProgrammer::FlushJunk(std::vector<CSimAction>& out)
{
    if (m_strJunk.empty())
        return;
    CSimAction action;
    action.m_eType = CSimAction::ACT_DROP;
    action.m_strRx.swap(m_strJunk);
    out.push_back(action);
}

void CSimProgrammer::Finish(std::vector<CSimAction>& out)
{
    CSimAction action;
    action.m_strRx = m_strFrame;
    action.m_cCommand = m_cCommand;
    std::string strReply = ".";
    std::vector<size_t> hexAt; // where the reply holds hexadecimal digits
    switch (m_cCommand)
    {
    case 'I':
        strReply += "KQPROG";
        AppendHex(strReply, m_config.m_wIdA, 4, hexAt);
        AppendHex(strReply, m_config.m_wIdB, 4, hexAt);
        break;
    case 't':
        m_nType = static_cast<BYTE>(std::strtoul(m_strFrame.substr(1).c_str(), nullptr, 16));
        break;
    case 'T':
        AppendHex(strReply, m_nType, 2, hexAt);
        break;
    case 'v':
        if (m_strFrame.size() == 13)
        {
            for (int i = 0; i < 3; ++i)
                m_wWords[i] = HexWord(m_strFrame, 1 + 4 * static_cast<size_t>(i));
        }
        else
        {
            for (WORD w : m_wWords)
                AppendHex(strReply, w, 4, hexAt);
        }
        break;
    case 'p':
        m_nBusyLeft = m_config.m_nBusyPolls;
        break;
    case 'S':
        if (m_nBusyLeft > 0)
        {
            --m_nBusyLeft;
            AppendHex(strReply, m_config.m_nBusy, 2, hexAt);
        }
        else
            AppendHex(strReply, m_config.m_nOutcome, 2, hexAt);
        break;
    default:
        break;
    }
    action.m_replies.push_back(strReply);
    ++m_nCommands;
    m_cCommand = 0;
    m_strFrame.clear();
    ApplyFaults(action, hexAt);
    out.push_back(action);
}

void CSimProgrammer::ApplyFaults(CSimAction& action, const std::vector<size_t>& hexAt)
{
    for (CSimFault& fault : m_config.m_faults)
    {
        if (fault.m_cCommand != 0 && fault.m_cCommand != action.m_cCommand)
            continue;
        ++fault.m_nSeen;
        if (fault.m_nSeen <= fault.m_nAfter)
            continue;
        if (fault.m_nCount > 0 && fault.m_nSeen > fault.m_nAfter + fault.m_nCount)
            continue;
        ApplyFault(fault, action, hexAt);
    }
    if (m_config.m_dRandomFaults > 0.0 && !action.m_bGoAway)
    {
        double dDraw = static_cast<double>(m_rng()) / 4294967296.0;
        if (dDraw < m_config.m_dRandomFaults)
            ApplyFault(RandomFault(action.m_replies.empty() ? 0 : action.m_replies[0].size()),
                       action, hexAt);
    }
}

CSimFault CSimProgrammer::RandomFault(size_t nReplyLen)
{
    CSimFault fault;
    fault.m_eKind = static_cast<ESimFault>(m_rng() % FAULT_GO_AWAY);
    if (fault.m_eKind == FAULT_TRUNCATE && nReplyLen > 0)
        fault.m_nValue = static_cast<long>(m_rng() % nReplyLen);
    return fault;
}

void CSimProgrammer::ApplyFault(const CSimFault& fault, CSimAction& action,
                                const std::vector<size_t>& hexAt)
{
    if (!action.m_strFaults.empty())
        action.m_strFaults += ',';
    action.m_strFaults += CSimFault::KindName(fault.m_eKind);
    long nValue = fault.Value();
    switch (fault.m_eKind)
    {
    case FAULT_SILENCE:
        action.m_replies.clear();
        break;
    case FAULT_GO_AWAY:
        action.m_replies.clear();
        action.m_bGoAway = true;
        break;
    case FAULT_WRONG_ACK:
        for (std::string& s : action.m_replies)
            if (!s.empty())
                s[0] = static_cast<char>(nValue);
        break;
    case FAULT_LOWER_HEX:
        for (std::string& s : action.m_replies)
            for (size_t n : hexAt)
                if (n < s.size())
                    s[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[n])));
        break;
    case FAULT_TRUNCATE:
        for (std::string& s : action.m_replies)
        {
            size_t nKeep = fault.m_nValue == CSimFault::VALUE_DEFAULT
                               ? (s.empty() ? 0 : s.size() - 1)
                               : static_cast<size_t>(nValue);
            if (nKeep < s.size())
                s.resize(nKeep);
        }
        break;
    case FAULT_DELAY:
        action.m_dwDelay += static_cast<DWORD>(nValue);
        break;
    case FAULT_TWICE:
        // As a programmer that repeats itself puts it on the line: no gap between the copies.
        if (!action.m_replies.empty())
            action.m_replies.back() += action.m_replies.back();
        break;
    case FAULT_STRAY:
        if (!action.m_replies.empty())
            action.m_replies.front().insert(0, 1, static_cast<char>(nValue));
        break;
    case FAULT_SLOW:
        action.m_dwByteGap = static_cast<DWORD>(nValue);
        break;
    default:
        break;
    }
}
