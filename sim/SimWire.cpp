// The programmer's line out: chunks laid on it one after the other, as they fall due.
#include "sim/SimWire.h"

#include <algorithm>
#include <cmath>

namespace
{
// Whole microseconds, halves up.
uint64_t Round(double dUs)
{
    // Written as a negation so that NaN gives 0 as well; 2.5 gives 3.
    if (!(dUs > 0))
        return 0;
    // Converting a double beyond the 64-bit range is undefined, so the cut comes just below 2^64,
    // about 1.845e19.
    if (dUs >= 1.8e19)
        return UINT64_MAX;
    return static_cast<uint64_t>(std::floor(dUs + 0.5));
}

bool Before(double dDueA, uint64_t nSeqA, double dDueB, uint64_t nSeqB)
{
    // Equal times fall back on the sequence number, which keeps the order of queuing.
    return dDueA < dDueB || (dDueA == dDueB && nSeqA < nSeqB);
}
} // namespace

CSimWire::CSimWire(double dPaceUs) : m_dPaceUs(dPaceUs > 0 ? dPaceUs : 0) {}

double CSimWire::PaceOfBaud(unsigned nBaud, unsigned nBitsPerChar)
{
    // 115200 baud at 10 bits per character gives about 86.8 us a byte. Baud 0 gives pace 0,
    // meaning unpaced.
    return nBaud == 0 ? 0 : 1e6 * nBitsPerChar / nBaud;
}

void CSimWire::Answer(const CSimAction& action, uint64_t nRequestUs)
{
    if (action.m_eType != CSimAction::ACT_FRAME || action.m_bGoAway)
        return;
    // Even a reply of no bytes holds the programmer for its delay.
    CChunk reply;
    for (const std::string& burst : action.m_replies)
        reply.bytes += burst;
    // Both ends are clamped to the bytes present. A lead of 1 and 3 own bytes mark positions 1 to
    // 3.
    reply.nOwnFrom = std::min(action.m_nLead, reply.bytes.size());
    reply.nOwnTo = std::min(action.m_nLead + action.m_nOwn, reply.bytes.size());
    reply.nRequest = action.m_nRequest;
    reply.dDueUs = static_cast<double>(nRequestUs);
    reply.dDelayUs = 1000.0 * action.m_dwDelay;
    reply.dByteGapUs = 1000.0 * action.m_dwByteGap;
    reply.nGapAt = action.m_nGapAt;
    reply.dGapUs = action.m_nGapUs;
    reply.nSeq = m_nSeq++;
    for (const CSimLater& item : action.m_later)
    {
        if (item.bytes.empty())
            continue;
        CChunk later;
        later.bytes = item.bytes;
        later.bExtra = true;
        // Still relative here; LayNext adds the end of the reply once that is known.
        later.dDueUs = item.nAfterUs;
        later.nSeq = m_nSeq++;
        reply.later.push_back(later);
    }
    m_replies.push_back(reply);
}

const CSimWire::CChunk* CSimWire::Next(double& dDueUs, bool& bReply) const
{
    const CChunk* pNext = nullptr;
    if (!m_replies.empty())
    {
        const CChunk& reply = m_replies.front();
        pNext = &reply;
        // Replies go strictly in order, and the delay starts when both the request is in and the
        // previous reply is over. Request at 1000, previous end at 1500, delay 2000: due at 3500.
        dDueUs = std::max(reply.dDueUs, m_dReplyEndUs) + reply.dDelayUs;
        bReply = true;
    }
    for (const CChunk& later : m_later)
        if (!pNext || Before(later.dDueUs, later.nSeq, dDueUs, pNext->nSeq))
        {
            pNext = &later;
            dDueUs = later.dDueUs;
            bReply = false;
        }
    return pNext;
}

double CSimWire::ByteTime(const CChunk& chunk, double dStartUs, size_t k) const
{
    const double dK = static_cast<double>(k);
    // A byte counts as arrived at the end of its own time, hence k + 1 paces but only k gaps.
    // Start 0, pace 100, byte gap 50: byte 2 falls at 400.
    double dUs = dStartUs + (dK + 1) * m_dPaceUs + dK * chunk.dByteGapUs;
    if (chunk.dGapUs > 0 && k >= chunk.nGapAt)
        dUs += chunk.dGapUs;
    return dUs;
}

bool CSimWire::LayNext(uint64_t nUs)
{
    double dDueUs = 0;
    bool bReply = false;
    const CChunk* pNext = Next(dDueUs, bReply);
    if (!pNext)
        return false;
    const double dStartUs = std::max(dDueUs, m_dWireEndUs);
    // A chunk is laid only once its start has come, because one queued later may still fall due
    // earlier.
    if (Round(dStartUs) > nUs)
        return false;
    // Copied first, since removing the chunk from its queue invalidates pNext.
    CChunk chunk = *pNext;
    if (bReply)
        m_replies.pop_front();
    else
        m_later.erase(m_later.begin() + (pNext - m_later.data()));
    double dEndUs = dStartUs;
    for (size_t k = 0; k < chunk.bytes.size(); ++k)
    {
        dEndUs = ByteTime(chunk, dStartUs, k);
        CSimByte b;
        b.nAtUs = Round(dEndUs);
        b.c = chunk.bytes[k];
        b.nRequest = k >= chunk.nOwnFrom && k < chunk.nOwnTo ? chunk.nRequest : -1;
        b.bExtra = chunk.bExtra;
        b.bLast = k + 1 == chunk.bytes.size();
        m_laid.push_back(b);
    }
    // A chunk of no bytes ends at its start, so an empty reply still holds back the next one by
    // its delay.
    m_dWireEndUs = dEndUs;
    if (bReply)
    {
        // Extras occupy the line but do not move this, so they do not postpone the start of the
        // next reply's delay.
        m_dReplyEndUs = dEndUs;
        for (CChunk& later : chunk.later)
        {
            later.dDueUs += dEndUs;
            m_later.push_back(later);
        }
    }
    return true;
}

void CSimWire::TakeUntil(uint64_t nUs, std::vector<CSimByte>& out)
{
    // Lays every chunk that has started by nUs, then hands out the bytes due; the rest of a chunk
    // waits in m_laid for later calls.
    while (LayNext(nUs))
    {
    }
    while (!m_laid.empty() && m_laid.front().nAtUs <= nUs)
    {
        out.push_back(m_laid.front());
        m_laid.pop_front();
    }
}

uint64_t CSimWire::NextAt()
{
    if (!m_laid.empty())
        return m_laid.front().nAtUs;
    double dDueUs = 0;
    bool bReply = false;
    const CChunk* pNext = Next(dDueUs, bReply);
    if (!pNext)
        return UINT64_MAX;
    if (!pNext->bytes.empty())
        return Round(ByteTime(*pNext, std::max(dDueUs, m_dWireEndUs), 0));
    // A reply of no bytes first: see where the chunks after it fall, on a copy.
    CSimWire wire(*this);
    // UINT64_MAX lets each chunk start at once, so the copy runs ahead to its first byte while the
    // real queues stay untouched.
    while (wire.m_laid.empty() && wire.LayNext(UINT64_MAX))
    {
    }
    return wire.m_laid.empty() ? UINT64_MAX : wire.m_laid.front().nAtUs;
}

bool CSimWire::Empty() const
{
    if (!m_laid.empty() || !m_later.empty())
        return false;
    // A reply with neither bytes nor extras will put nothing on the line, so it does not count.
    for (const CChunk& reply : m_replies)
        if (!reply.bytes.empty() || !reply.later.empty())
            return false;
    return true;
}

void CSimWire::Clear()
{
    m_replies.clear();
    m_later.clear();
    m_laid.clear();
    // Forgetting the old ends keeps the next reply from waiting for a line that was cleared.
    m_dWireEndUs = m_dReplyEndUs = 0;
}
