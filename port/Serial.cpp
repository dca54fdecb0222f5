// The serial port (placeholder until the Win32 serial calls are in place).
#include "port/Serial.h"

namespace
{
const char* g_pszSerialTexts[5] = {"SP_OK", "SP_PORT_NO_OPENED", "SP_ANSWER_ERROR",
                                   "SP_INVALID_PARAMETER", nullptr};
}

CStatusSerial::CStatusSerial(unsigned int nId, const char* pszName, unsigned int nCount,
                             const char* const* pszStateTexts)
    : CStatus(nId, pszName, nCount, pszStateTexts)
{
}
CStatusSerial::~CStatusSerial() = default;

CSerial::CSerial()
    : m_hPort(INVALID_HANDLE_VALUE), m_SavedDcb{}, m_SavedTimeouts{}, m_szPortName{},
      m_Status(1, m_szPortName, 5, g_pszSerialTexts)
{
}
CSerial::~CSerial() = default;
int CSerial::Init() { return 1; }
int CSerial::IsInit() { return 1; }
int CSerial::ListDevices(void*, void*, DWORD) { m_Status.SetState(SP_INVALID_PARAMETER); return 0; }
int CSerial::Open(int) { m_Status.SetState(SP_INVALID_PARAMETER); return 0; }
int CSerial::OpenEx(void* pArg, DWORD) { return Open(static_cast<int>(reinterpret_cast<intptr_t>(pArg))); }
int CSerial::Close() { return 1; }
int CSerial::Read(BYTE*, DWORD, DWORD*) { m_Status.SetState(SP_PORT_NO_OPENED); return 0; }
int CSerial::Write(const BYTE*, DWORD, DWORD*) { m_Status.SetState(SP_PORT_NO_OPENED); return 0; }
int CSerial::ResetDevice() { return 1; }
int CSerial::ResetPort() { return 1; }
int CSerial::Purge(DWORD) { m_Status.SetState(SP_PORT_NO_OPENED); return 0; }
int CSerial::SetTimeouts(DWORD, DWORD) { m_Status.SetState(SP_PORT_NO_OPENED); return 0; }
int CSerial::GetQueueStatus(DWORD* p) { if (!p) { m_Status.SetState(SP_INVALID_PARAMETER); return 0; } *p = 1; return 1; }
int CSerial::SetUSBParameters(DWORD, DWORD) { return 1; }
int CSerial::SetBaudRate(int) { m_Status.SetState(SP_PORT_NO_OPENED); return 0; }
int CSerial::SetDataCharacteristics(BYTE, int, int) { m_Status.SetState(SP_PORT_NO_OPENED); return 0; }
CStatus* CSerial::GetStatus() { return &m_Status; }
int CSerial::SetPortName(int) { return 0; }
int CSerial::SetSystemError() { m_Status.SetState(SP_SYSTEM_ERROR); return 0; }
