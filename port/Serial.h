// The serial port: CPort over a COM port through the Win32 serial calls.
#pragma once

#include "platform/BaseTypes.h"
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

    // The OS's part: the handle of the open device (m_hPort, INVALID_HANDLE_VALUE while closed)
    // and the settings it had when it was opened (m_SavedDcb, m_SavedTimeouts), in types only
    // the port's source sees (port/private/SerialPrivate.h). It lives in m_PrivateStore, inside
    // the object, so that making a port allocates nothing more and cannot fail.
    struct CPrivate;
    CPrivate* m_pPrivate;
    char m_szPortName[PORT_NAME_SIZE];
    DWORD m_dwBaudRate;
    DWORD m_dwCharBits;
    DWORD m_dwLatency; // the device's latency timer, read at open
    CStatusSerial m_Status;

private:
    enum
    {
        PRIVATE_SIZE = 64
    };
    alignas(void*) unsigned char m_PrivateStore[PRIVATE_SIZE];
};
