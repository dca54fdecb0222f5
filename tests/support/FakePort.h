// A scripted port for tests: expected frames with their replies, refusals, and a log of every call.
#pragma once

#include "port/Port.h"

#include <deque>
#include <string>
#include <vector>

class CFakePort : public CPort
{
public:
    CFakePort();

    // A frame the device is expected to write next, and the bytes handed out after it.
    void Expect(const std::string& frame, const std::string& reply);
    // Bytes waiting to be read, without a frame that triggers them (a purge of the receive side
    // discards them).
    void Feed(const std::string& bytes) { m_rx.insert(m_rx.end(), bytes.begin(), bytes.end()); }
    // True when every expected frame was written.
    bool Done() const { return m_expected.empty(); }

    // Knobs, all off by default.
    int m_nRefuseWrites = 0;         // the next n Writes return 0
    int m_nWriteLimit = -1;          // >= 0: Write takes at most this many bytes
    bool m_bFailQueueStatus = false; // GetQueueStatus returns 0
    bool m_bFailRead = false;        // Read returns 0
    int m_nQueueCount = -1;          // >= 0: report this count instead of the real one
    bool m_bFailReceived = false;    // GetReceived returns 0
    DWORD m_dwQuietTimeUs = 191;     // what GetQuietTimeUs says: 2 characters at 115200 8E1
    int m_nInit = 1, m_nOpen = 1, m_nResetDevice = 1, m_nPurge = 1;
    int m_nSetBaudRate = 1, m_nSetData = 1, m_nSetUSB = 1;
    bool* m_pDestroyed = nullptr; // set to true by the destructor

    // What happened.
    std::vector<std::string> m_calls;  // one entry per call, e.g. "Open(3)", "Write(3)"
    std::vector<std::string> m_writes; // the bytes handed to each Write
    std::string m_written;             // the bytes taken by all Writes, in order
    size_t m_nQueueStatusCalls = 0;
    size_t m_nReads = 0;

    ~CFakePort() override;
    int Init() override;
    int IsInit() override;
    int ListDevices(void* pArg1, void* pArg2, DWORD dwFlags) override;
    int Open(int nNumber) override;
    int OpenEx(void* pArg, DWORD dwFlags) override;
    int Close() override;
    int Read(BYTE* pBuffer, DWORD dwCount, DWORD* pdwRead) override;
    int Write(const BYTE* pBuffer, DWORD dwCount, DWORD* pdwWritten) override;
    int ResetDevice() override;
    int ResetPort() override;
    int Purge(DWORD dwFlags) override;
    int SetTimeouts(DWORD dwReadTimeout, DWORD dwWriteTimeout) override;
    int GetQueueStatus(DWORD* pdwCount) override;
    int SetUSBParameters(DWORD dwInSize, DWORD dwOutSize) override;
    int SetBaudRate(int nIndex) override;
    int SetDataCharacteristics(BYTE nDataBits, int nStopBits, int nParity) override;
    CStatus* GetStatus() override { return &m_Status; }
    // The real count, whatever m_nQueueCount says: that knob stands for the serial port's answer.
    int GetReceived(DWORD* pdwCount) override;
    DWORD GetQuietTimeUs() override { return m_dwQuietTimeUs; }

    CStatus m_Status;

private:
    struct SExchange
    {
        std::string frame;
        std::string reply;
    };
    std::deque<SExchange> m_expected;
    std::deque<char> m_rx;
};
