// The FTDI port: CPort over the D2XX library, loaded at run time.
#pragma once

#include "port/Port.h"

class CStatusFTDI : public CStatus
{
public:
    CStatusFTDI(unsigned int nId, const char* pszName, unsigned int nCount,
                const char* const* pszStateTexts);
    ~CStatusFTDI() override;
};

class CFTDI : public CPort
{
public:
    CFTDI();
    ~CFTDI() override;
    CFTDI(const CFTDI&) = delete;
    CFTDI& operator=(const CFTDI&) = delete;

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

private:
    CStatusFTDI m_Status;
};
