// The FTDI port (placeholder until the D2XX binding is in place).
#include "port/FTDI.h"

CStatusFTDI::CStatusFTDI(unsigned int nId, const char* pszName, unsigned int nCount,
                         const char* const* pszStateTexts)
    : CStatus(nId, pszName, nCount, pszStateTexts)
{
}
CStatusFTDI::~CStatusFTDI() = default;

CFTDI::CFTDI() : m_Status(0, "FTDI", 0, nullptr) {}
CFTDI::~CFTDI() = default;
int CFTDI::Init() { m_Status.SetState(20); return 0; }
int CFTDI::IsInit() { return 0; }
int CFTDI::ListDevices(void*, void*, DWORD) { return 0; }
int CFTDI::Open(int) { return 0; }
int CFTDI::OpenEx(void*, DWORD) { return 0; }
int CFTDI::Close() { return 0; }
int CFTDI::Read(BYTE*, DWORD, DWORD*) { return 0; }
int CFTDI::Write(const BYTE*, DWORD, DWORD*) { return 0; }
int CFTDI::ResetDevice() { return 0; }
int CFTDI::ResetPort() { return 0; }
int CFTDI::Purge(DWORD) { return 0; }
int CFTDI::SetTimeouts(DWORD, DWORD) { return 0; }
int CFTDI::GetQueueStatus(DWORD*) { return 0; }
int CFTDI::SetUSBParameters(DWORD, DWORD) { return 0; }
int CFTDI::SetBaudRate(int) { return 0; }
int CFTDI::SetDataCharacteristics(BYTE, int, int) { return 0; }
CStatus* CFTDI::GetStatus() { return &m_Status; }
