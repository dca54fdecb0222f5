// The KQ programmer's side of the wire protocol as a byte-stream state machine, with faults on
// request.
#pragma once

#include "platform/WinTypes.h"
#include "sim/SimFaults.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

class CSimConfig
{
public:
    WORD m_wIdA = 0x0100;
    WORD m_wIdB = 0x0001;
    BYTE m_nBusy = 1;        // status while programming, 1..223
    int m_nBusyPolls = 3;    // status polls answered busy after each 'p'
    BYTE m_nOutcome = 0;     // status after those: 0, 224..227 or 228..255
    DWORD m_dwFrameGap = 20; // ms of silence that end a lone 'v' or drop an unfinished frame
    std::vector<CSimFault> m_faults;
    double m_dRandomFaults = 0.0; // probability per command of one random fault
    uint32_t m_nSeed = 1;
    double m_dPaceUs = 0.0; // time of one byte on the pty's line; 0: each burst in one write
};

// Bytes sent apart from any reply, some time after this one: a copy of it, or a stray reply.
struct CSimLater
{
    uint32_t nAfterUs = 0; // from the moment the reply's last byte is on the line
    std::string bytes;
};

// What the line driver does for one event of the byte stream.
class CSimAction
{
public:
    enum EType
    {
        ACT_FRAME, // a whole request: answer it
        ACT_DROP,  // bytes that made no request: an unknown byte or an unfinished frame
    };

    EType m_eType = ACT_FRAME;
    std::string m_strRx;                // the bytes received
    char m_cCommand = 0;                // the command letter of a frame
    std::vector<std::string> m_replies; // each written as one burst, in order; none for silence
    DWORD m_dwDelay = 0;                // ms before the first reply
    DWORD m_dwByteGap = 0;              // ms between reply bytes
    bool m_bGoAway = false;             // close the line instead of answering
    std::string m_strFaults;            // names of the faults applied, comma-separated
    int m_nRequest = -1;                // which request this answers, counted from 0 (frames only)
    // The first burst is m_nLead bytes that are no part of this reply (stray, stale, previous),
    // m_nOwn bytes of the reply itself as they go out, then the rest: a copy (twice).
    size_t m_nLead = 0;
    size_t m_nOwn = 0;
    size_t m_nGapAt = 0; // with m_nGapUs: the pause comes before this byte of the first burst
    uint32_t m_nGapUs = 0;
    std::vector<CSimLater> m_later;
};

// Parameter characters that follow each command letter; -1 for bytes that start no frame.
int SimParamCount(BYTE b);

class CSimProgrammer
{
public:
    explicit CSimProgrammer(const CSimConfig& config = CSimConfig());

    // One received byte; appends what it completes to out.
    void Feed(BYTE b, std::vector<CSimAction>& out);
    void Feed(const std::string& bytes, std::vector<CSimAction>& out);
    // True while a frame waits for more bytes, or a lone 'v' for the gap that makes it GetDataKQ.
    bool Pending() const { return m_cCommand != 0 || !m_strJunk.empty(); }
    // The frame gap passed without a byte: a lone 'v' is GetDataKQ, anything unfinished is dropped.
    void OnGap(std::vector<CSimAction>& out);

    void AddFault(const CSimFault& fault) { m_config.m_faults.push_back(fault); }
    void ClearFaults() { m_config.m_faults.clear(); }
    void SetRandomFaults(double dProbability, uint32_t nSeed);
    // New busy status and outcome at once; the new count of busy polls from the next 'p'.
    void SetScript(BYTE nBusy, int nBusyPolls, BYTE nOutcome);
    const CSimConfig& Config() const { return m_config; }

    // What the programmer holds.
    BYTE Type() const { return m_nType; }
    const WORD* Words() const { return m_wWords; }
    int BusyLeft() const { return m_nBusyLeft; }
    int Commands() const { return m_nCommands; }

private:
    void Start(BYTE b, std::vector<CSimAction>& out);
    void Finish(std::vector<CSimAction>& out);
    void DropFrame(std::vector<CSimAction>& out);
    void FlushJunk(std::vector<CSimAction>& out);
    void ApplyFaults(CSimAction& action, const std::vector<size_t>& hexAt);
    void ApplyFault(const CSimFault& fault, CSimAction& action, const std::vector<size_t>& hexAt);
    // Places the gap and fills the copies once every fault has shaped the reply.
    void FinishFaults(CSimAction& action);
    CSimFault RandomFault(size_t nReplyLen);

    CSimConfig m_config;
    std::mt19937 m_rng;
    char m_cCommand = 0;    // the frame being received, 0 between frames
    std::string m_strFrame; // its bytes so far
    size_t m_nNeed = 0;     // parameter characters it needs
    std::string m_strJunk;  // bytes outside any frame, not yet reported
    BYTE m_nType = 0;
    WORD m_wWords[3] = {0, 0, 0};
    int m_nBusyLeft = 0;
    int m_nCommands = 0;
    std::string m_strPrevious; // the own bytes of the last reply that had any
};
