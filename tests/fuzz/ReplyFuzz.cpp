// Fuzz target for the reply side: fuzzer bytes as the programmer's replies to a presence check and
// a "Write" run, every byte at its own time on a virtual-time line under an arrival model; every
// command that succeeds read exactly one well-formed reply, and a run ends in status 0 only on a
// whole ".00" with the line quiet through the pause behind it.
#include "run/WriteRun.h"
#include "tests/support/DeviceProbe.h"
#include "tests/support/VirtualLine.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

namespace
{
void Check(bool bOk, const char* pszWhat, const std::string& strBytes)
{
    if (!bOk)
    {
        std::string strHex;
        for (char c : strBytes)
        {
            char sz[4];
            std::snprintf(sz, sizeof sz, "%02X", static_cast<unsigned char>(c));
            strHex += sz;
        }
        std::fprintf(stderr, "check failed: %s (input %s)\n", pszWhat, strHex.c_str());
        std::abort();
    }
}

// The input: one byte that picks the arrival model (bits 0-1: a pty burst, a UART at 115200, a
// USB adapter with a 16 ms timer, a UART at 9600; bit 2: an FTDI port, else a serial one; bit 3:
// the words read back; bits 4-7: the adapter's seed), then for each frame the device writes a
// chunk: a header h, with bit 0x40 a byte of delay in 0.5 ms steps before it, then h & 0x1F
// bytes. With bit 0x20 the chunk comes 600 ms late, after the read time-out; with bit 0x80 a
// byte follows the delay that puts a gap, in 0.5 ms steps, after the chunk's first half. The
// programmer answers in order: a chunk goes on the wire once the one before it is out.
class CFuzzLine : public CVirtualLine
{
public:
    CFuzzLine(CLineClock& clock, const CArrival& arrival, EStyle eStyle, const uint8_t* pData,
              size_t nSize)
        : CVirtualLine(clock, arrival, eStyle), m_pData(pData), m_nSize(nSize)
    {
    }

    size_t m_nReadAtWrite = 0; // bytes read before the latest request

protected:
    void OnRequest(const std::string&, uint64_t nUs) override
    {
        m_nReadAtWrite = m_read.size();
        if (m_nAt >= m_nSize)
            return;
        const uint8_t h = m_pData[m_nAt++];
        uint64_t nDelayUs = (h & 0x20) ? 600000u : 0u;
        if ((h & 0x40) && m_nAt < m_nSize)
            nDelayUs += m_pData[m_nAt++] * 500u;
        uint64_t nGapUs = 0;
        if ((h & 0x80) && m_nAt < m_nSize)
            nGapUs = m_pData[m_nAt++] * 500u;
        std::string strChunk;
        for (size_t n = h & 0x1F; n > 0 && m_nAt < m_nSize; --n)
            strChunk += static_cast<char>(m_pData[m_nAt++]);
        const double dPace = Arrival().PaceUs();
        double dAt = static_cast<double>(std::max(nUs + nDelayUs, m_nWireFree));
        for (size_t i = 0; i < strChunk.size(); ++i)
        {
            if (i == strChunk.size() / 2)
                dAt += static_cast<double>(nGapUs);
            dAt += dPace;
            CLineByte b;
            b.nWireUs = static_cast<uint64_t>(dAt);
            b.c = strChunk[i];
            b.nTag = static_cast<int>(m_nChunk);
            m_wire.push_back(b);
        }
        m_nWireFree = static_cast<uint64_t>(dAt);
        ++m_nChunk;
    }
    void TakeWire(uint64_t nUs, std::vector<CLineByte>& out) override
    {
        while (!m_wire.empty() && m_wire.front().nWireUs <= nUs)
        {
            out.push_back(m_wire.front());
            m_wire.pop_front();
        }
    }
    uint64_t NextWire() override { return m_wire.empty() ? UINT64_MAX : m_wire.front().nWireUs; }

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nAt = 1;
    size_t m_nChunk = 0;
    uint64_t m_nWireFree = 0;
    std::deque<CLineByte> m_wire;
};

bool IsHex(const std::string& s, size_t nFrom, size_t nCount)
{
    if (s.size() < nFrom + nCount)
        return false;
    for (size_t i = nFrom; i < nFrom + nCount; ++i)
        if (!((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'A' && s[i] <= 'F')))
            return false;
    return true;
}

// The one reply a command takes: the acknowledge, its fields, and nothing behind it.
bool WellFormed(char cCommand, const std::string& s)
{
    switch (cCommand)
    {
    case 'I':
        return s.size() == 15 && s.compare(0, 7, ".KQPROG") == 0 && IsHex(s, 7, 8);
    case 'S':
        return s.size() == 3 && s[0] == '.' && IsHex(s, 1, 2);
    case 'V':
        return s.size() == 13 && s[0] == '.' && IsHex(s, 1, 12);
    default:
        return s == ".";
    }
}

class CChecks : public CWriteEvents
{
public:
    CChecks(CFuzzLine& line, const std::string& strInput) : m_line(line), m_strInput(strInput) {}

    std::string LastReply() const
    {
        std::string s;
        for (size_t n = m_line.m_nReadAtWrite; n < m_line.m_read.size(); ++n)
            s += m_line.m_read[n].c;
        return s;
    }
    void OnCommand(char cCommand, int nResult) override
    {
        if (nResult)
            Check(WellFormed(cCommand, LastReply()), "a command took a malformed reply",
                  m_strInput);
    }

private:
    CFuzzLine& m_line;
    const std::string& m_strInput;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize == 0)
        return 0;
    const std::string strInput(reinterpret_cast<const char*>(pData), nSize);
    CLineClock clock;
    kqplatform::CClockScope scope(clock);
    CArrival arrival;
    static const CArrival::EKind s_kinds[] = {CArrival::ARRIVE_BURST, CArrival::ARRIVE_UART,
                                              CArrival::ARRIVE_USB, CArrival::ARRIVE_UART};
    arrival.eKind = s_kinds[pData[0] & 3];
    arrival.nBaud = (pData[0] & 3) == 3 ? 9600 : 115200;
    arrival.nSeed = pData[0] >> 4;
    const CVirtualLine::EStyle eStyle =
        (pData[0] & 4) ? CVirtualLine::STYLE_FTDI : CVirtualLine::STYLE_SERIAL;

    CFuzzLine* pLine = new CFuzzLine(clock, arrival, eStyle, pData, nSize);
    CDeviceProbe device;
    device.Attach(pLine);
    CChecks checks(*pLine, strInput);

    unsigned short a = 0, b = 0;
    if (CheckPresence(device, a, b))
        Check(WellFormed('I', checks.LastReply()), "identify took a malformed reply", strInput);

    CWriteRequest request;
    request.words = CDataWords{0xC4D2, 0x0503, 0x07DB};
    request.bReadBack = (pData[0] & 8) != 0;
    const CWriteResult result = RunWrite(device, request, checks);
    if (result.bProgrammed)
    {
        DWORD dwWaiting = 1;
        pLine->GetReceived(&dwWaiting);
        Check(checks.LastReply() == ".00" && dwWaiting == 0,
              "OK without a whole status reply of 0 and a quiet line behind it", strInput);
        const std::vector<CLineByte>& read = pLine->m_read;
        Check(read.size() >= 3 && !pLine->m_writes.empty() &&
                  read[read.size() - 3].nArriveUs >= pLine->m_writes.back() &&
                  read[read.size() - 3].nArriveUs - pLine->m_writes.back() <=
                      arrival.ReplyWindowUs(),
              "OK on a status reply that began outside its poll's reply window", strInput);
    }
    return 0;
}
