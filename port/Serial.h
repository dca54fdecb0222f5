// The serial port: CPort over a COM port through the Win32 serial calls.
#pragma once

#include "platform/WinComm.h"
#include "port/Port.h"

enum ESerialStates
{
    SP_OK = 0,
    SP_PORT_NO_OPENED = 1,
    SP_ANSWER_ERROR = 2,
    SP_INVALID_PARAMETER = 3,
    SP_SYSTEM_ERROR = 4,
};

class CStatusSerial : public CStatus
{
public:
    CStatusSerial(unsigned int nId, const char* pszName, unsigned int nCount,
                  const char* const* pszStateTexts);
    ~CStatusSerial() override;
};

class CSerial : public CPort
{
public:
    CSerial();
    ~CSerial() override;
    CSerial(const CSerial&) = delete;
    CSerial& operator=(const CSerial&) = delete;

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

    enum
    {
        PORT_NAME_SIZE = 18 // "\\.\COM" and any positive 32-bit number
    };

protected:
    int SetPortName(int nNumber);
    int SetSystemError();
    // A refused setter: the system's error, and the port closed without writing anything back.
    int FailSetter();
    // Keeps the rate and character size of the settings written, for the quiet time.
    void NoteLine(const DCB& dcb);

    HANDLE m_hPort;
    DCB m_SavedDcb;
    COMMTIMEOUTS m_SavedTimeouts;
    char m_szPortName[PORT_NAME_SIZE];
    DWORD m_dwBaudRate;
    DWORD m_dwCharBits;
    DWORD m_dwLatency; // the device's latency timer, read at open
    CStatusSerial m_Status;
};
