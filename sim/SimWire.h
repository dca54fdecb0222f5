// The programmer's one line out: when each byte of its replies and later chunks is there.
#pragma once

#include "sim/SimProgrammer.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// One byte on the programmer's line and when its last bit is there.
struct CSimByte
{
    uint64_t nAtUs = 0;
    char c = 0;
    // The request whose own reply this byte belongs to; -1 for any other byte (stray, stale,
    // previous, the copy of twice or again, follow).
    int nRequest = -1;
    bool bExtra = false; // sent apart from any reply (m_later)
    bool bLast = false;  // the last byte of its chunk (for logging one line per chunk)
};

// Chunks (a reply's bursts with their inner gaps, or one later item) one after the other on one
// line, never interleaved. Times are in microseconds on any clock the caller keeps.
class CSimWire
{
public:
    // dPaceUs: time of one byte on the line (95.5 for a UART at 115200 8E1: 11 bits); 0: every
    // byte of a chunk at once, as a pseudo-terminal delivers a write.
    explicit CSimWire(double dPaceUs = 0);
    // Microseconds of one character at nBaud; 0 for a baud of 0.
    static double PaceOfBaud(unsigned nBaud, unsigned nBitsPerChar = 11);
    double Pace() const { return m_dPaceUs; }

    // Schedules what answering a request that arrived whole at nRequestUs puts on the line. The
    // programmer answers one request after the other: a reply starts no earlier than the end of
    // the previous reply (its delay included), plus this action's m_dwDelay; bursts follow each
    // other at once; slow (m_dwByteGap) puts its gap before every byte but the first; m_nGapUs
    // before byte m_nGapAt; each m_later item is a chunk of its own due nAfterUs after this
    // reply's last byte. Drops and go-away put nothing on the line.
    void Answer(const CSimAction& action, uint64_t nRequestUs);
    // Bytes whose time on the line is at or before nUs, in order; they leave the wire.
    void TakeUntil(uint64_t nUs, std::vector<CSimByte>& out);
    // When the next byte is on the line; UINT64_MAX when nothing is scheduled.
    uint64_t NextAt();
    // True when no byte is scheduled.
    bool Empty() const;
    // Drops everything scheduled (the line closes); the programmer is free again.
    void Clear();

private:
    struct CChunk
    {
        std::string bytes;
        size_t nOwnFrom = 0, nOwnTo = 0; // the own reply's bytes
        int nRequest = -1;
        bool bExtra = false;
        double dDueUs = 0;     // later chunks: when due; replies: when the request arrived
        double dDelayUs = 0;   // replies: after the previous reply's end or the request
        double dByteGapUs = 0; // before every byte but the first
        size_t nGapAt = 0;
        double dGapUs = 0;         // before byte nGapAt
        std::vector<CChunk> later; // replies: their later chunks, dDueUs after their last byte
        uint64_t nSeq = 0;         // the order scheduled
    };

    // The chunk that goes on the line next, and its due time; null when none waits.
    const CChunk* Next(double& dDueUs, bool& bReply) const;
    double ByteTime(const CChunk& chunk, double dStartUs, size_t k) const;
    // Lays out the next chunk when its start is at or before nUs; false when none was.
    bool LayNext(uint64_t nUs);

    double m_dPaceUs;
    std::deque<CChunk> m_replies; // in the order answered, not yet laid out
    std::vector<CChunk> m_later;  // later chunks of laid-out replies, not yet laid out
    std::deque<CSimByte> m_laid;  // bytes laid out, not yet taken
    double m_dWireEndUs = 0;      // the last byte laid out is there
    double m_dReplyEndUs = 0;     // the last reply laid out is there
    uint64_t m_nSeq = 0;
};
