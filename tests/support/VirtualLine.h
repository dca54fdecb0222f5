// A line in virtual time: every byte reaches the host at its own arrival time, under an arrival
// model, through a port that reads as the serial port or as the FTDI port does.
#pragma once

#include "platform/Clock.h"
#include "tests/support/FakePort.h"

#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

// Microseconds that move when the code under test pauses, and when a serial read waits for its
// next byte.
class CLineClock : public kqplatform::CClock
{
public:
    void Pause(DWORD ms) override { m_nUs += static_cast<uint64_t>(ms) * 1000u; }
    uint64_t Now() const override { return m_nUs / 1000u; }
    void PauseUs(uint64_t us) override { m_nUs += us; }
    uint64_t NowUs() const override { return m_nUs; }
    uint64_t m_nUs = 0;
};

// How the bytes the far end sends reach the host.
struct CArrival
{
    enum EKind
    {
        ARRIVE_BURST, // a pseudo-terminal: a write arrives whole, at once
        ARRIVE_UART,  // one character after the other at the line's rate
        ARRIVE_USB,   // a USB adapter: the UART's bytes in packets of 1 to 62, each held back up
                      // to the latency timer
        ARRIVE_UART_GAPS, // a UART whose far end leaves up to 0.5 ms idle between characters:
                          // gaps inside a reply on both sides of its quiet time
    };
    EKind eKind = ARRIVE_BURST;
    unsigned nBaud = 115200;
    DWORD dwLatencyMs = 16;
    uint32_t nSeed = 1;

    // One character of 11 bits (8E1) on the line, in us; 0 for a burst.
    double PaceUs() const;
    // What the port says its quiet time and its reply window are, in us, as the real ports work
    // them out.
    DWORD QuietTimeUs() const;
    DWORD ReplyWindowUs() const;
    std::string Name() const;
};

// One byte on its way: when it was on the far end's wire, when the host has it, and what sent it.
struct CLineByte
{
    uint64_t nWireUs = 0;
    uint64_t nArriveUs = 0;
    char c = 0;
    int nTag = -1;
};

class CVirtualLine : public CFakePort
{
public:
    enum EStyle
    {
        STYLE_SERIAL, // Read waits up to the 500 ms read time-out; GetQueueStatus always says 1
        STYLE_FTDI,   // Read takes what has arrived; GetQueueStatus is the real count
    };
    enum
    {
        READ_TIMEOUT_MS = 500
    };

    CVirtualLine(CLineClock& clock, const CArrival& arrival, EStyle eStyle);

    int Read(BYTE* pBuffer, DWORD dwCount, DWORD* pdwRead) override;
    int Write(const BYTE* pBuffer, DWORD dwCount, DWORD* pdwWritten) override;
    int Purge(DWORD dwFlags) override;
    int GetQueueStatus(DWORD* pdwCount) override;
    int GetReceived(DWORD* pdwCount) override;
    DWORD GetQuietTimeUs() override { return m_arrival.QuietTimeUs(); }
    DWORD GetReplyWindowUs() override { return m_arrival.ReplyWindowUs(); }

    const CArrival& Arrival() const { return m_arrival; }
    std::vector<CLineByte> m_read;  // every byte the host read, in order
    std::vector<uint64_t> m_writes; // when each request was written, us

protected:
    // The far end: a whole request reached it at nUs.
    virtual void OnRequest(const std::string& strFrame, uint64_t nUs) = 0;
    // The bytes the far end has put on its wire by nUs, in order of their wire times.
    virtual void TakeWire(uint64_t nUs, std::vector<CLineByte>& out) = 0;
    // When its next byte is on the wire; UINT64_MAX when none is due.
    virtual uint64_t NextWire() = 0;

    CLineClock& m_clock;

private:
    // Brings what the wire holds by nUs to the port, with its arrival times.
    void Advance(uint64_t nUs);
    void Deliver(CLineByte b, uint64_t nAtUs);
    void FlushPacket(uint64_t nAtUs);
    // Bytes at the port now.
    size_t Arrived();
    // Moves the clock to the next arrival, up to nDeadlineUs; false when none comes by then.
    bool WaitArrival(uint64_t nDeadlineUs);

    CArrival m_arrival;
    EStyle m_eStyle;
    std::deque<CLineByte> m_rx; // arrived at the port and not yet read, in order
    uint64_t m_nLastArrival = 0;
    // The USB adapter's packet being filled.
    std::vector<CLineByte> m_packet;
    uint64_t m_nPacketFlush = 0;
    size_t m_nPacketSize = 0;
    // ARRIVE_UART_GAPS: bytes on their way, each with its own arrival time, in order.
    std::deque<CLineByte> m_held;
    std::mt19937 m_rng;
};
