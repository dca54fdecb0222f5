// CTracePort: a port that hands every call to another and writes what went over the line to the
// trace (port/PortTrace.h).
#pragma once

#include "port/Port.h"

#include <string>

class CTracePort : public CPort
{
public:
    // Takes pInner over; strKind names its numbers in the trace ("COM", "FTDI").
    CTracePort(CPort* pInner, const char* pszKind);
    ~CTracePort() override;
    CTracePort(const CTracePort&) = delete;
    CTracePort& operator=(const CTracePort&) = delete;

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
    CStatus* GetStatus() override;
    int GetReceived(DWORD* pdwCount) override;
    DWORD GetQuietTimeUs() override;
    DWORD GetReplyWindowUs() override;
    int CloseDrained() override;

private:
    void Line(const std::string& strEvent, int nResult, const BYTE* pBytes = nullptr,
              DWORD dwCount = 0);

    CPort* m_pInner;
    std::string m_strKind;
    std::string m_strName; // "COM7" once opened
};
