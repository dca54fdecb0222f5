// The programmer's protocol logic: frame recognition, replies, and faults laid over the replies.
#include "sim/SimProgrammer.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Upper case only: a lower-case digit counts as a foreign byte and ends the frame.
bool IsHexDigit(BYTE b)
{
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F');
}

// Relies on Feed having let only hexadecimal digits into the frame.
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
} // namespace

int SimParamCount(BYTE b)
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

CSimProgrammer::CSimProgrammer(const CSimConfig& config) : m_config(config), m_rng(config.m_nSeed)
{
}

void CSimProgrammer::SetRandomFaults(double dProbability, uint32_t nSeed)
{
    m_config.m_dRandomFaults = dProbability;
    m_config.m_nSeed = nSeed;
    // Reseeding restarts the random sequence, so the same seed and the same commands from here on
    // draw the same faults.
    m_rng.seed(nSeed);
}

// The busy and outcome bytes count from the next 'S', but the number of busy polls only from the
// next 'p', which loads the counter.
void CSimProgrammer::SetScript(BYTE nBusy, int nBusyPolls, BYTE nOutcome)
{
    m_config.m_nBusy = nBusy;
    m_config.m_nBusyPolls = nBusyPolls;
    m_config.m_nOutcome = nOutcome;
}

// The end of a call means nothing to the protocol: a frame may span several calls, and silence has
// to be reported through OnGap.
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
    // m_cCommand is 0 between frames; Finish and DropFrame both restore that.
    if (m_cCommand == 0)
    {
        Start(b, out);
        return;
    }
    if (IsHexDigit(b))
    {
        m_strFrame += static_cast<char>(b);
        // The stored frame includes its letter, hence the 1: 't' needs 2 digits and is complete at
        // size 3.
        if (m_strFrame.size() == m_nNeed + 1)
            Finish(out);
        return;
    }
    if (m_cCommand == 'v' && m_strFrame.size() == 1)
        Finish(out);
    else
        DropFrame(out);
    // The byte that ended the frame may itself begin the next: "vS" answers GetDataKQ and then the
    // status poll.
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
    int nParams = SimParamCount(b);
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

// The state changes before the faults are applied, so a command whose reply is silenced has still
// taken effect: a silenced poll uses up one busy answer.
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
        // The letter plus twelve digits sets the words, which start at positions 1, 5 and 9. The
        // only other size that gets here is the letter alone, which reads them back.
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
        // With two busy polls, the polls after 'p' answer busy, busy and then the outcome, which
        // repeats until the next 'p'.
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
    // Taken before the faults: m_nOwn marks the reply's own bytes while faults add others around
    // them.
    action.m_nOwn = strReply.size();
    action.m_nRequest = m_nCommands;
    action.m_replies.push_back(strReply);
    ++m_nCommands;
    m_cCommand = 0;
    m_strFrame.clear();
    ApplyFaults(action, hexAt);
    out.push_back(action);
}

void CSimProgrammer::ApplyFaults(CSimAction& action, const std::vector<size_t>& hexAt)
{
    // By reference, since m_nSeen must last from one command to the next. Faults apply in list
    // order, each on top of the one before.
    for (CSimFault& fault : m_config.m_faults)
    {
        if (fault.m_cCommand != 0 && fault.m_cCommand != action.m_cCommand)
            continue;
        ++fault.m_nSeen;
        // With after=2 and count=1, matches 1 and 2 are skipped, 3 is hit and 4 is past 2 + 1. A
        // count of 0 sets no end.
        if (fault.m_nSeen <= fault.m_nAfter)
            continue;
        if (fault.m_nCount > 0 && fault.m_nSeen > fault.m_nAfter + fault.m_nCount)
            continue;
        ApplyFault(fault, action, hexAt);
    }
    if (m_config.m_dRandomFaults > 0.0 && !action.m_bGoAway)
    {
        // Scales a 32-bit draw to 0 up to but not including 1, so a probability of 1.0 hits each
        // time.
        double dDraw = static_cast<double>(m_rng()) / 4294967296.0;
        if (dDraw < m_config.m_dRandomFaults)
            ApplyFault(RandomFault(action.m_replies.empty() ? 0 : action.m_replies[0].size()),
                       action, hexAt);
    }
    FinishFaults(action);
}

void CSimProgrammer::FinishFaults(CSimAction& action)
{
    // Without a reply there is nothing to split or repeat, so bursts scheduled by again or follow
    // go too.
    if (action.m_replies.empty())
    {
        action.m_nLead = action.m_nOwn = action.m_nGapAt = 0;
        action.m_nGapUs = 0;
        action.m_later.clear();
        return;
    }
    const std::string strOwn = action.m_replies.front().substr(action.m_nLead, action.m_nOwn);
    // again's copies are what the reply finally is.
    for (CSimLater& later : action.m_later)
        if (later.bytes.empty())
            later.bytes = strOwn;
    // What is still empty here is a copy of a reply whose own bytes were all cut away.
    action.m_later.erase(std::remove_if(action.m_later.begin(), action.m_later.end(),
                                        [](const CSimLater& l) { return l.bytes.empty(); }),
                         action.m_later.end());
    // A pause inside the reply needs at least two own bytes. For a lead of 1 and ".00" it falls at
    // 1 + 3 / 2 = 2, after the dot.
    if (action.m_nOwn / 2 == 0)
        action.m_nGapUs = 0;
    action.m_nGapAt = action.m_nGapUs > 0 ? action.m_nLead + action.m_nOwn / 2 : 0;
    // Remembers the own bytes as the faults left them; a silenced or emptied reply leaves the
    // older one in place.
    if (!strOwn.empty())
        m_strPrevious = strOwn;
}

CSimFault CSimProgrammer::RandomFault(size_t nReplyLen)
{
    CSimFault fault;
    // The modulo leaves only kinds numbered below FAULT_GO_AWAY, so a random fault cannot take the
    // line away.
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
    // The reply is one burst: lead, own bytes, copy. Faults that edit the reply edit its own bytes.
    std::string* pBurst = action.m_replies.empty() ? nullptr : &action.m_replies.front();
    auto AddLead = [&](const std::string& bytes)
    {
        if (!pBurst)
            return;
        pBurst->insert(0, bytes);
        action.m_nLead += bytes.size();
    };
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
        if (pBurst && action.m_nOwn > 0)
            (*pBurst)[action.m_nLead] = static_cast<char>(nValue);
        break;
    case FAULT_LOWER_HEX:
        for (size_t n : hexAt)
            if (pBurst && n < action.m_nOwn)
            {
                char& c = (*pBurst)[action.m_nLead + n];
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
        break;
    case FAULT_TRUNCATE:
        // Cuts the whole burst, lead and copy included.
        if (pBurst)
        {
            size_t nKeep = fault.m_nValue == CSimFault::VALUE_DEFAULT
                               ? (pBurst->empty() ? 0 : pBurst->size() - 1)
                               : static_cast<size_t>(nValue);
            if (nKeep < pBurst->size())
            {
                pBurst->resize(nKeep);
                action.m_nLead = std::min(action.m_nLead, nKeep);
                action.m_nOwn = std::min(action.m_nOwn, nKeep - action.m_nLead);
            }
        }
        break;
    case FAULT_DELAY:
        action.m_dwDelay += static_cast<DWORD>(nValue);
        break;
    case FAULT_TWICE:
        // As a programmer that repeats itself puts it on the line: no gap between the copies.
        if (pBurst)
            *pBurst += *pBurst;
        break;
    case FAULT_STRAY:
        AddLead(std::string(1, static_cast<char>(nValue)));
        break;
    case FAULT_STALE:
        AddLead(fault.Text());
        break;
    case FAULT_PREVIOUS:
        AddLead(m_strPrevious);
        break;
    case FAULT_SLOW:
        action.m_dwByteGap = static_cast<DWORD>(nValue);
        break;
    case FAULT_AGAIN:
        // The copy is filled in once the reply is final.
        action.m_later.push_back({static_cast<uint32_t>(nValue), std::string()});
        break;
    case FAULT_FOLLOW:
        action.m_later.push_back({static_cast<uint32_t>(nValue), SIM_STATUS_DONE});
        break;
    case FAULT_GAP:
        action.m_nGapUs = static_cast<uint32_t>(std::min<uint64_t>(
            UINT32_MAX, uint64_t{action.m_nGapUs} + static_cast<uint64_t>(nValue)));
        break;
    default:
        break;
    }
}
