// The serial port: CPort over a COM port through the Win32 serial calls.
#include "port/Serial.h"

#include "platform/Clock.h"
#include "platform/ComMap.h"
#include "port/private/SerialPrivate.h"

#include <cstdint>
#include <cstdio>
#include <new>

using namespace kqplatform;

namespace
{
// Shared by every serial port object: entry 4 points at the text of the latest system failure.
const char* g_pszSerialTexts[5] = {"SP_OK", "SP_PORT_NO_OPENED", "SP_ANSWER_ERROR",
                                   "SP_INVALID_PARAMETER", nullptr};
// Holds the text SetSystemError fetches. There is one buffer for all ports, so a system failure on
// one object replaces the text another one would show.
char g_szSystemMessage[100];

// Indexed by SetBaudRate. The rates from 250000 up lie beyond MAX_SERIAL_BAUD_INDEX and are
// refused on a COM port; index 4, 115200, is the last one accepted.
const DWORD g_dwBaudRates[9] = {9600, 19200, 38400, 57600, 115200, 250000, 500000, 750000, 1500000};
const int MAX_SERIAL_BAUD_INDEX = 4;

const DWORD OPEN_BAUD_RATE = 115200;
const DWORD OPEN_READ_TIMEOUT = 500;
const DWORD CLOSE_PAUSE_MS = 100;

COMMTIMEOUTS ReadTimeouts(DWORD dwReadTimeout)
{
    COMMTIMEOUTS timeouts = {};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = dwReadTimeout;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 0;
    return timeouts;
}

// The rate and character size of the settings written, for the quiet time.
void NoteLine(const DCB& dcb, DWORD& dwBaudRate, DWORD& dwCharBits)
{
    dwBaudRate = dcb.BaudRate;
    dwCharBits = 1u + dcb.ByteSize + (dcb.Parity != NOPARITY ? 1u : 0u) +
                 (dcb.StopBits == ONESTOPBIT ? 1u : 2u);
}
} // namespace

CStatusSerial::CStatusSerial(unsigned int nId, const char* pszName, unsigned int nCount,
                             const char* const* pszStateTexts)
    : CStatus(nId, pszName, nCount, pszStateTexts)
{
}

CStatusSerial::~CStatusSerial() = default;

CSerial::CSerial()
    : m_pPrivate(new (m_PrivateStore) CPrivate), m_szPortName{}, m_dwBaudRate(OPEN_BAUD_RATE),
      m_dwCharBits(11), m_dwLatency(0), m_Status(1, m_szPortName, 5, g_pszSerialTexts)
{
    static_assert(sizeof(CPrivate) <= sizeof(m_PrivateStore) && alignof(CPrivate) <= alignof(void*),
                  "the OS's part fits into the port object");
}

CSerial::~CSerial()
{
    m_pPrivate->~CPrivate();
}

int CSerial::Init()
{
    return 1;
}

int CSerial::IsInit()
{
    return 1;
}

// COM ports are not listed here, so the call fails whatever its arguments are.
int CSerial::ListDevices(void* pArg1, void* pArg2, DWORD dwFlags)
{
    (void)pArg1;
    (void)pArg2;
    (void)dwFlags;
    m_Status.SetState(SP_INVALID_PARAMETER);
    return 0;
}

int CSerial::Open(int nNumber)
{
    // The device never opens an open port; close it rather than lose its handle.
    if (m_pPrivate->m_hPort != INVALID_HANDLE_VALUE)
        Close();
    if (!SetPortName(nNumber))
    {
        m_Status.SetState(SP_INVALID_PARAMETER);
        return 0;
    }
    // A port the settings exclude is not there for the tool: a silent one would hold up the
    // search at every pass.
    if (ComMapExcludes(nNumber))
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return SetSystemError();
    }
    m_pPrivate->m_hPort = CreateFileA(m_szPortName, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (m_pPrivate->m_hPort == INVALID_HANDLE_VALUE)
        return SetSystemError();

    const COMMTIMEOUTS timeouts = ReadTimeouts(OPEN_READ_TIMEOUT);
    DCB dcb = {};
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = OPEN_BAUD_RATE;
    dcb.fBinary = 1;
    dcb.ByteSize = 8;
    dcb.Parity = EVENPARITY;
    dcb.StopBits = ONESTOPBIT;

    // What cannot be read is saved as the new value, so that writing it back does no harm.
    if (!GetCommTimeouts(m_pPrivate->m_hPort, &m_pPrivate->m_SavedTimeouts))
        m_pPrivate->m_SavedTimeouts = timeouts;
    if (!GetCommState(m_pPrivate->m_hPort, &m_pPrivate->m_SavedDcb))
        m_pPrivate->m_SavedDcb = dcb;

    COMMTIMEOUTS newTimeouts = timeouts;
    if (!SetCommState(m_pPrivate->m_hPort, &dcb) ||
        !SetCommTimeouts(m_pPrivate->m_hPort, &newTimeouts))
    {
        SetSystemError();
        SetCommTimeouts(m_pPrivate->m_hPort, &m_pPrivate->m_SavedTimeouts);
        SetCommState(m_pPrivate->m_hPort, &m_pPrivate->m_SavedDcb);
        CloseHandle(m_pPrivate->m_hPort);
        m_pPrivate->m_hPort = INVALID_HANDLE_VALUE;
        return 0;
    }
    NoteLine(dcb, m_dwBaudRate, m_dwCharBits);
    m_dwLatency = GetCommLatencyTimer(m_pPrivate->m_hPort);
    PurgeComm(m_pPrivate->m_hPort, PURGE_RXCLEAR | PURGE_TXCLEAR);
    return 1;
}

// pArg carries the port number itself in the pointer's value and is never dereferenced.
int CSerial::OpenEx(void* pArg, DWORD dwFlags)
{
    (void)dwFlags;
    return Open(static_cast<int>(reinterpret_cast<intptr_t>(pArg)));
}

int CSerial::Close()
{
    if (m_pPrivate->m_hPort == INVALID_HANDLE_VALUE)
        return 1;
    SetCommTimeouts(m_pPrivate->m_hPort, &m_pPrivate->m_SavedTimeouts);
    SetCommState(m_pPrivate->m_hPort, &m_pPrivate->m_SavedDcb);
    CClock::Sleep(CLOSE_PAUSE_MS);
    CloseHandle(m_pPrivate->m_hPort);
    m_pPrivate->m_hPort = INVALID_HANDLE_VALUE;
    return 1;
}

int CSerial::CloseDrained()
{
    if (m_pPrivate->m_hPort == INVALID_HANDLE_VALUE)
        return 1;
    SetCommTimeouts(m_pPrivate->m_hPort, &m_pPrivate->m_SavedTimeouts);
    SetCommState(m_pPrivate->m_hPort, &m_pPrivate->m_SavedDcb);
    CloseHandle(m_pPrivate->m_hPort);
    m_pPrivate->m_hPort = INVALID_HANDLE_VALUE;
    return 1;
}

int CSerial::Read(BYTE* pBuffer, DWORD dwCount, DWORD* pdwRead)
{
    if (m_pPrivate->m_hPort == INVALID_HANDLE_VALUE)
    {
        m_Status.SetState(SP_PORT_NO_OPENED);
        return 0;
    }
    DWORD dwRead = 0;
    const BOOL bRead = ReadFile(m_pPrivate->m_hPort, pBuffer, dwCount, &dwRead, nullptr);
    if (pdwRead)
        *pdwRead = dwRead;
    if (!bRead)
        return SetSystemError();
    if (dwRead != dwCount)
    {
        m_Status.SetState(SP_ANSWER_ERROR);
        return 0;
    }
    return 1;
}

int CSerial::Write(const BYTE* pBuffer, DWORD dwCount, DWORD* pdwWritten)
{
    if (m_pPrivate->m_hPort == INVALID_HANDLE_VALUE)
    {
        m_Status.SetState(SP_PORT_NO_OPENED);
        return 0;
    }
    DWORD dwWritten = 0;
    const BOOL bWritten = WriteFile(m_pPrivate->m_hPort, pBuffer, dwCount, &dwWritten, nullptr);
    if (pdwWritten)
        *pdwWritten = dwWritten;
    if (!bWritten)
        return SetSystemError();
    return 1;
}

// A COM port has nothing to reset here; this call, ResetPort and SetUSBParameters report success
// even when the port is closed.
int CSerial::ResetDevice()
{
    return 1;
}

int CSerial::ResetPort()
{
    return 1;
}

int CSerial::Purge(DWORD dwFlags)
{
    if (m_pPrivate->m_hPort == INVALID_HANDLE_VALUE)
    {
        m_Status.SetState(SP_PORT_NO_OPENED);
        return 0;
    }
    DWORD dwPurge = 0;
    if (dwFlags & PORT_PURGE_RX)
        dwPurge |= PURGE_RXCLEAR;
    if (dwFlags & PORT_PURGE_TX)
        dwPurge |= PURGE_TXCLEAR;
    PurgeComm(m_pPrivate->m_hPort, dwPurge);
    return 1;
}

int CSerial::SetTimeouts(DWORD dwReadTimeout, DWORD dwWriteTimeout)
{
    (void)dwWriteTimeout; // writes have no time-out
    if (m_pPrivate->m_hPort == INVALID_HANDLE_VALUE)
    {
        m_Status.SetState(SP_PORT_NO_OPENED);
        return 0;
    }
    COMMTIMEOUTS timeouts = ReadTimeouts(dwReadTimeout);
    if (!SetCommTimeouts(m_pPrivate->m_hPort, &timeouts))
        return FailSetter();
    return 1;
}

int CSerial::GetQueueStatus(DWORD* pdwCount)
{
    if (!pdwCount)
    {
        m_Status.SetState(SP_INVALID_PARAMETER);
        return 0;
    }
    // Read waits for its byte by itself, up to the read time-out.
    *pdwCount = 1;
    return 1;
}

int CSerial::GetReceived(DWORD* pdwCount)
{
    if (!pdwCount)
    {
        m_Status.SetState(SP_INVALID_PARAMETER);
        return 0;
    }
    if (m_pPrivate->m_hPort == INVALID_HANDLE_VALUE)
    {
        m_Status.SetState(SP_PORT_NO_OPENED);
        return 0;
    }
    DWORD dwErrors = 0;
    COMSTAT stat = {};
    if (!ClearCommError(m_pPrivate->m_hPort, &dwErrors, &stat))
        return SetSystemError();
    *pdwCount = stat.cbInQue;
    return 1;
}

DWORD CSerial::GetQuietTimeUs()
{
    return QuietTimeUs(m_dwBaudRate, m_dwCharBits, m_dwLatency);
}

DWORD CSerial::GetReplyWindowUs()
{
    return ReplyWindowUs(m_dwBaudRate, m_dwCharBits, m_dwLatency);
}

int CSerial::SetUSBParameters(DWORD dwInSize, DWORD dwOutSize)
{
    (void)dwInSize;
    (void)dwOutSize;
    return 1;
}

int CSerial::SetBaudRate(int nIndex)
{
    if (m_pPrivate->m_hPort == INVALID_HANDLE_VALUE)
    {
        m_Status.SetState(SP_PORT_NO_OPENED);
        return 0;
    }
    if (nIndex < 0 || nIndex > MAX_SERIAL_BAUD_INDEX)
    {
        m_Status.SetState(SP_INVALID_PARAMETER);
        return 0;
    }
    DCB dcb = {};
    dcb.DCBlength = sizeof(DCB);
    // Settings that cannot be read cannot be changed one member at a time.
    if (!GetCommState(m_pPrivate->m_hPort, &dcb))
        return FailSetter();
    dcb.BaudRate = g_dwBaudRates[nIndex];
    if (!SetCommState(m_pPrivate->m_hPort, &dcb))
        return FailSetter();
    NoteLine(dcb, m_dwBaudRate, m_dwCharBits);
    return 1;
}

int CSerial::SetDataCharacteristics(BYTE nDataBits, int nStopBits, int nParity)
{
    if (m_pPrivate->m_hPort == INVALID_HANDLE_VALUE)
    {
        m_Status.SetState(SP_PORT_NO_OPENED);
        return 0;
    }
    DCB dcb = {};
    dcb.DCBlength = sizeof(DCB);
    if (!GetCommState(m_pPrivate->m_hPort, &dcb))
        return FailSetter();
    dcb.ByteSize = nDataBits;
    switch (nParity)
    {
    case 1:
        dcb.Parity = ODDPARITY;
        break;
    case 2:
        dcb.Parity = EVENPARITY;
        break;
    default:
        dcb.Parity = NOPARITY;
        break;
    }
    dcb.fParity = dcb.Parity != NOPARITY ? 1 : 0;
    dcb.StopBits = nStopBits == 1 ? TWOSTOPBITS : ONESTOPBIT;
    if (!SetCommState(m_pPrivate->m_hPort, &dcb))
        return FailSetter();
    NoteLine(dcb, m_dwBaudRate, m_dwCharBits);
    return 1;
}

// No method here sets SP_OK, so the state tells something only right after a call that returned 0.
CStatus* CSerial::GetStatus()
{
    return &m_Status;
}

int CSerial::SetPortName(int nNumber)
{
    if (nNumber <= 0)
        return 0;
    // Win32 opens COM10 and above only by the device path with its prefix; the short form works
    // for COM1 to COM9. A number below 1 leaves the earlier name in place.
    if (nNumber < 10)
        std::snprintf(m_szPortName, sizeof(m_szPortName), "COM%d", nNumber);
    else
        std::snprintf(m_szPortName, sizeof(m_szPortName), "\\\\.\\COM%d", nNumber);
    return 1;
}

int CSerial::SetSystemError()
{
    // Must stay the first call, since any later system call may change the last error.
    const DWORD dwError = GetLastError();
    // A code without a text must not leave the text of an earlier failure behind.
    g_szSystemMessage[0] = '\0';
    // Inserts are ignored because no arguments are passed for the placeholders some system
    // messages contain.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, dwError,
                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), g_szSystemMessage, 99, nullptr);
    g_pszSerialTexts[SP_SYSTEM_ERROR] = g_szSystemMessage;
    m_Status.SetState(SP_SYSTEM_ERROR);
    return 0;
}

int CSerial::FailSetter()
{
    SetSystemError();
    CloseHandle(m_pPrivate->m_hPort);
    m_pPrivate->m_hPort = INVALID_HANDLE_VALUE;
    return 0;
}
