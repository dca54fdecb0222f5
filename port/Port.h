// The abstract byte-stream port; its operations follow the D2XX function set.
#pragma once

#include "device/Status.h"
#include "platform/WinTypes.h"

// Purge flags.
enum
{
    PORT_PURGE_RX = 1,
    PORT_PURGE_TX = 2
};

class CPort
{
public:
    virtual ~CPort() {}

    virtual int Init() = 0;
    virtual int IsInit() = 0;
    virtual int ListDevices(void* pArg1, void* pArg2, DWORD dwFlags) = 0;
    virtual int Open(int nNumber) = 0;
    virtual int OpenEx(void* pArg, DWORD dwFlags) = 0;
    virtual int Close() = 0;
    virtual int Read(BYTE* pBuffer, DWORD dwCount, DWORD* pdwRead) = 0;
    virtual int Write(const BYTE* pBuffer, DWORD dwCount, DWORD* pdwWritten) = 0;
    virtual int ResetDevice() = 0;
    virtual int ResetPort() = 0;
    virtual int Purge(DWORD dwFlags) = 0;
    virtual int SetTimeouts(DWORD dwReadTimeout, DWORD dwWriteTimeout) = 0;
    virtual int GetQueueStatus(DWORD* pdwCount) = 0;
    virtual int SetUSBParameters(DWORD dwInSize, DWORD dwOutSize) = 0;
    virtual int SetBaudRate(int nIndex) = 0;
    virtual int SetDataCharacteristics(BYTE nDataBits, int nStopBits, int nParity) = 0;
    virtual CStatus* GetStatus() = 0;

    // Stores the number of received bytes not yet read, at once and without waiting. The serial
    // port's GetQueueStatus always says 1 (its Read waits by itself), so it answers this apart.
    virtual int GetReceived(DWORD* pdwCount) { return GetQueueStatus(pdwCount); }
};
