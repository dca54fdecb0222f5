// The virtual-time line: arrival models, the USB adapter's packets, serial and FTDI reads.
#include "tests/support/VirtualLine.h"

#include <algorithm>
#include <cmath>

double CArrival::PaceUs() const
{
    return eKind == ARRIVE_BURST ? 0.0 : 11.0 * 1000000.0 / nBaud;
}

DWORD CArrival::QuietTimeUs() const
{
    switch (eKind)
    {
    case ARRIVE_BURST:
        return CPort::QuietTimeUs(115200, 11, 0);
    case ARRIVE_UART:
    case ARRIVE_UART_GAPS:
        return CPort::QuietTimeUs(nBaud, 11, 0);
    default:
        return CPort::QuietTimeUs(nBaud, 11, dwLatencyMs);
    }
}

DWORD CArrival::ReplyWindowUs() const
{
    switch (eKind)
    {
    case ARRIVE_BURST:
        return CPort::ReplyWindowUs(115200, 11, 0);
    case ARRIVE_UART:
    case ARRIVE_UART_GAPS:
        return CPort::ReplyWindowUs(nBaud, 11, 0);
    default:
        return CPort::ReplyWindowUs(nBaud, 11, dwLatencyMs);
    }
}

std::string CArrival::Name() const
{
    switch (eKind)
    {
    case ARRIVE_BURST:
        return "pty burst";
    case ARRIVE_UART:
        return "UART " + std::to_string(nBaud);
    case ARRIVE_UART_GAPS:
        return "UART " + std::to_string(nBaud) + " with gaps";
    default:
        return "USB " + std::to_string(nBaud) + " " + std::to_string(dwLatencyMs) + " ms";
    }
}

CVirtualLine::CVirtualLine(CLineClock& clock, const CArrival& arrival, EStyle eStyle)
    : m_clock(clock), m_arrival(arrival), m_eStyle(eStyle), m_rng(arrival.nSeed)
{
}

void CVirtualLine::Deliver(CLineByte b, uint64_t nAtUs)
{
    // A port hands bytes on in the order they came.
    m_nLastArrival = std::max(m_nLastArrival, nAtUs);
    b.nArriveUs = m_nLastArrival;
    m_rx.push_back(b);
}

void CVirtualLine::FlushPacket(uint64_t nAtUs)
{
    for (const CLineByte& b : m_packet)
        Deliver(b, nAtUs);
    m_packet.clear();
}

void CVirtualLine::Advance(uint64_t nUs)
{
    std::vector<CLineByte> wire;
    TakeWire(nUs, wire);
    for (const CLineByte& b : wire)
    {
        if (m_arrival.eKind == CArrival::ARRIVE_UART_GAPS)
        {
            // Up to 0.5 ms idle before each character, never passing the one before.
            CLineByte held = b;
            held.nArriveUs = b.nWireUs + m_rng() % 501u;
            if (!m_held.empty())
                held.nArriveUs = std::max(held.nArriveUs, m_held.back().nArriveUs);
            m_held.push_back(held);
            continue;
        }
        if (m_arrival.eKind != CArrival::ARRIVE_USB)
        {
            Deliver(b, b.nWireUs);
            continue;
        }
        // A packet goes to the host when it is full, or when the latency timer runs out, which
        // here is some time up to the timer after its first byte.
        if (!m_packet.empty() && b.nWireUs > m_nPacketFlush)
            FlushPacket(m_nPacketFlush);
        if (m_packet.empty())
        {
            m_nPacketSize = 1 + m_rng() % 62;
            m_nPacketFlush = b.nWireUs + m_rng() % (m_arrival.dwLatencyMs * 1000u + 1u);
        }
        m_packet.push_back(b);
        if (m_packet.size() >= m_nPacketSize)
            FlushPacket(b.nWireUs);
    }
    if (!m_packet.empty() && m_nPacketFlush <= nUs)
        FlushPacket(m_nPacketFlush);
    while (!m_held.empty() && m_held.front().nArriveUs <= nUs)
    {
        Deliver(m_held.front(), m_held.front().nArriveUs);
        m_held.pop_front();
    }
}

// Every byte at the port has arrived: Advance delivers only what is due.
size_t CVirtualLine::Arrived()
{
    Advance(m_clock.m_nUs);
    return m_rx.size();
}

bool CVirtualLine::WaitArrival(uint64_t nDeadlineUs)
{
    while (Arrived() == 0)
    {
        uint64_t nNext = NextWire();
        if (!m_packet.empty())
            nNext = std::min(nNext, m_nPacketFlush);
        if (!m_held.empty())
            nNext = std::min(nNext, m_held.front().nArriveUs);
        if (nNext > nDeadlineUs)
        {
            m_clock.m_nUs = nDeadlineUs;
            return Arrived() != 0;
        }
        m_clock.m_nUs = std::max(m_clock.m_nUs, nNext);
    }
    return true;
}

int CVirtualLine::Read(BYTE* pBuffer, DWORD dwCount, DWORD* pdwRead)
{
    ++m_nReads;
    DWORD n = 0;
    while (n < dwCount)
    {
        if (Arrived() == 0 &&
            (m_eStyle == STYLE_FTDI ||
             !WaitArrival(m_clock.m_nUs + static_cast<uint64_t>(READ_TIMEOUT_MS) * 1000u)))
            break;
        pBuffer[n++] = static_cast<BYTE>(m_rx.front().c);
        m_read.push_back(m_rx.front());
        m_rx.pop_front();
    }
    *pdwRead = n;
    if (m_eStyle == STYLE_FTDI)
        return 1; // a short read is still a success there
    if (n < dwCount)
    {
        m_Status.SetState(2);
        return 0;
    }
    return 1;
}

int CVirtualLine::Write(const BYTE* pBuffer, DWORD dwCount, DWORD* pdwWritten)
{
    m_writes.push_back(m_clock.m_nUs);
    m_written.append(reinterpret_cast<const char*>(pBuffer), dwCount);
    *pdwWritten = dwCount;
    // The request is whole at the far end once its last character is on the line.
    const uint64_t nAt =
        m_clock.m_nUs + static_cast<uint64_t>(std::llround(m_arrival.PaceUs() * dwCount));
    OnRequest(std::string(reinterpret_cast<const char*>(pBuffer), dwCount), nAt);
    return 1;
}

int CVirtualLine::Purge(DWORD dwFlags)
{
    // Only what has reached the port goes; bytes still on the line or in the adapter come later.
    if (dwFlags & PORT_PURGE_RX)
        for (size_t n = Arrived(); n > 0; --n)
            m_rx.pop_front();
    return 1;
}

int CVirtualLine::GetQueueStatus(DWORD* pdwCount)
{
    if (m_eStyle == STYLE_SERIAL)
    {
        *pdwCount = 1;
        return 1;
    }
    return GetReceived(pdwCount);
}

int CVirtualLine::GetReceived(DWORD* pdwCount)
{
    *pdwCount = static_cast<DWORD>(Arrived());
    return 1;
}
