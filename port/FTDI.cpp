// The FTDI port: the D2XX library bound at run time, its FT_STATUS values as the port's states.
#include "port/FTDI.h"

#include "port/D2xxFile.h"
#include "port/private/FTDIPrivate.h"

#include <new>

using namespace kqplatform;

namespace
{
const char g_szPortName[] = "FTDI";
const char g_szLibraryFile[] = D2XX_FILE;
// Adjacent literals are joined at compile time, so on Windows this reads "Can't Load Ftd2xx.dll".
// It has static storage because SetLibraryError keeps the pointer and not a copy.
const char g_szCantLoad[] = "Can't Load " D2XX_FILE;
} // namespace

// Indexed by state number, so the order must follow the FT_STATUS values: entry 7 is
// "FT_INVALID_BAUD_RATE" because FT_INVALID_BAUD_RATE is 7. An entry inserted or moved would give
// every state behind it the wrong text.
const char* CStatusFTDI::s_pszTexts[FTDI_STATE_COUNT] = {
    "FT_OK",
    "FT_INVALID_HANDLE",
    "FT_DEVICE_NOT_FOUND",
    "FT_DEVICE_NOT_OPENED",
    "FT_IO_ERROR",
    "FT_INSUFFICIENT_RESOURCES",
    "FT_INVALID_PARAMETER",
    "FT_INVALID_BAUD_RATE",
    "FT_DEVICE_NOT_OPENED_FOR_ERASE",
    "FT_DEVICE_NOT_OPENED_FOR_WRITE",
    "FT_FAILED_TO_WRITE_DEVICE",
    "FT_EEPROM_READ_FAILED",
    "FT_EEPROM_WRITE_FAILED",
    "FT_EEPROM_ERASE_FAILED",
    "FT_EEPROM_NOT_PRESENT",
    "FT_EEPROM_NOT_PROGRAMMED",
    "FT_INVALID_ARGS",
    "FT_NOT_SUPPORTED",
    "FT_OTHER_ERROR",
    "FT_DEVICE_LIST_NOT_READY",
    nullptr, // FTDI_LIBRARY_ERROR: the latest library message
};

CStatusFTDI::CStatusFTDI(unsigned int nId, const char* pszName, unsigned int nCount,
                         const char* const* pszStateTexts)
    : CStatus(nId, pszName, nCount, pszStateTexts)
{
}

CStatusFTDI::~CStatusFTDI() = default;

// The position in this table is the index that SetBaudRate takes, so index 4 selects 115200.
// Reordering it changes the meaning of the callers' indexes.
const DWORD CFTDI::s_dwBaudRates[BAUD_RATE_COUNT] = {
    9600, 19200, 38400, 57600, 115200, 250000, 500000, 750000, 1500000,
};

CFTDI::CFTDI()
    : m_pPrivate(new (m_PrivateStore) CPrivate),
      m_Status(0, g_szPortName, FTDI_STATE_COUNT, CStatusFTDI::s_pszTexts), m_dwBaudRate(9600),
      m_dwCharBits(11), m_dwLatency(DEFAULT_LATENCY_MS), m_bLatencyKnown(false)
{
    static_assert(sizeof(CPrivate) <= sizeof(m_PrivateStore) && alignof(CPrivate) <= alignof(void*),
                  "the library's part fits into the port object");
}

// The library stays loaded until the process ends; the device is the owner's to close.
CFTDI::~CFTDI()
{
    m_pPrivate->~CPrivate();
}

// Stores the library's value unchanged as the state, which works because states 0 to 19 and
// FT_STATUS share one numbering.
int CFTDI::SetFtStatus(FT_STATUS status)
{
    m_Status.SetState(status);
    return status == FT_OK ? 1 : 0;
}

int CFTDI::SetLibraryError(const char* pszText)
{
    m_Status.SetState(FTDI_LIBRARY_ERROR);
    // The table is static, so this replaces the message for all CFTDI objects, and pszText must
    // outlive them.
    CStatusFTDI::s_pszTexts[FTDI_LIBRARY_ERROR] = pszText;
    return 0;
}

template <typename TFunction>
int CFTDI::Find(TFunction& pfnEntry, const char* pszName, const char* pszCantFind)
{
    pfnEntry = ProcAs<TFunction>(GetProcAddress(m_pPrivate->m_hLibrary, pszName));
    return pfnEntry ? 1 : SetLibraryError(pszCantFind);
}

int CFTDI::Init()
{
    m_pPrivate->m_hLibrary = LoadLibraryA(g_szLibraryFile);
    if (!m_pPrivate->m_hLibrary)
        return SetLibraryError(g_szCantLoad);
    m_pPrivate->m_pfnGetLatencyTimer =
        ProcAs<PFT_GETLATENCYTIMER>(GetProcAddress(m_pPrivate->m_hLibrary, "FT_GetLatencyTimer"));
    // Stops at the first function missing; those found before it stay usable.
    return Find(m_pPrivate->m_pfnWrite, "FT_Write", "Can't Find FT_Write") &&
           Find(m_pPrivate->m_pfnRead, "FT_Read", "Can't Find FT_Read") &&
           Find(m_pPrivate->m_pfnOpen, "FT_Open", "Can't Find FT_Open") &&
           Find(m_pPrivate->m_pfnOpenEx, "FT_OpenEx", "Can't Find FT_OpenEx") &&
           Find(m_pPrivate->m_pfnListDevices, "FT_ListDevices", "Can't Find FT_ListDevices") &&
           Find(m_pPrivate->m_pfnClose, "FT_Close", "Can't Find FT_Close") &&
           Find(m_pPrivate->m_pfnResetDevice, "FT_ResetDevice", "Can't Find FT_ResetDevice") &&
           Find(m_pPrivate->m_pfnResetPort, "FT_ResetPort", "Can't Find FT_ResetPort") &&
           Find(m_pPrivate->m_pfnPurge, "FT_Purge", "Can't Find FT_Purge") &&
           Find(m_pPrivate->m_pfnSetTimeouts, "FT_SetTimeouts", "Can't Find FT_SetTimeouts") &&
           Find(m_pPrivate->m_pfnGetQueueStatus, "FT_GetQueueStatus",
                "Can't Find FT_GetQueueStatus") &&
           Find(m_pPrivate->m_pfnSetUSBParameters, "FT_SetUSBParameters",
                "Can't Find FT_SetUSBParameters") &&
           Find(m_pPrivate->m_pfnSetBaudRate, "FT_SetBaudRate", "Can't Find FT_SetBaudRate") &&
           Find(m_pPrivate->m_pfnSetDataCharacteristics, "FT_SetDataCharacteristics",
                "Can't Find FT_SetDataCharacteristics");
}

int CFTDI::IsInit()
{
    return m_pPrivate->m_hLibrary != nullptr;
}

int CFTDI::ListDevices(void* pArg1, void* pArg2, DWORD dwFlags)
{
    if (!m_pPrivate->m_pfnListDevices)
        return SetLibraryError("FT_ListDevices is not valid!");
    return SetFtStatus(m_pPrivate->m_pfnListDevices(pArg1, pArg2, dwFlags));
}

int CFTDI::Open(int nNumber)
{
    if (!m_pPrivate->m_pfnOpen)
        return SetLibraryError("FT_Open is not valid!");
    m_bLatencyKnown = false;
    return SetFtStatus(m_pPrivate->m_pfnOpen(nNumber, &m_pPrivate->m_hPort));
}

int CFTDI::OpenEx(void* pArg, DWORD dwFlags)
{
    if (!m_pPrivate->m_pfnOpenEx)
        return SetLibraryError("FT_OpenEx is not valid!");
    m_bLatencyKnown = false;
    return SetFtStatus(m_pPrivate->m_pfnOpenEx(pArg, dwFlags, &m_pPrivate->m_hPort));
}

int CFTDI::Close()
{
    if (!m_pPrivate->m_pfnClose)
        return SetLibraryError("FT_Close is not valid!");
    return SetFtStatus(m_pPrivate->m_pfnClose(m_pPrivate->m_hPort));
}

int CFTDI::Read(BYTE* pBuffer, DWORD dwCount, DWORD* pdwRead)
{
    if (!m_pPrivate->m_pfnRead)
        return SetLibraryError("FT_Read is not valid!");
    // A short read is still a success; the caller looks at the count.
    return SetFtStatus(m_pPrivate->m_pfnRead(m_pPrivate->m_hPort, pBuffer, dwCount, pdwRead));
}

int CFTDI::Write(const BYTE* pBuffer, DWORD dwCount, DWORD* pdwWritten)
{
    if (!m_pPrivate->m_pfnWrite)
        return SetLibraryError("FT_Write is not valid!");
    // FT_Write takes a non-const buffer but only reads from it.
    return SetFtStatus(m_pPrivate->m_pfnWrite(m_pPrivate->m_hPort, const_cast<BYTE*>(pBuffer),
                                              dwCount, pdwWritten));
}

int CFTDI::ResetDevice()
{
    if (!m_pPrivate->m_pfnResetDevice)
        return SetLibraryError("FT_ResetDevice is not valid!");
    return SetFtStatus(m_pPrivate->m_pfnResetDevice(m_pPrivate->m_hPort));
}

int CFTDI::ResetPort()
{
    if (!m_pPrivate->m_pfnResetPort)
        return SetLibraryError("FT_ResetPort is not valid!");
    return SetFtStatus(m_pPrivate->m_pfnResetPort(m_pPrivate->m_hPort));
}

int CFTDI::Purge(DWORD dwFlags)
{
    if (!m_pPrivate->m_pfnPurge)
        return SetLibraryError("FT_Purge is not valid!");
    DWORD dwMask = 0;
    if (dwFlags & PORT_PURGE_RX)
        dwMask |= FT_PURGE_RX;
    if (dwFlags & PORT_PURGE_TX)
        dwMask |= FT_PURGE_TX;
    return SetFtStatus(m_pPrivate->m_pfnPurge(m_pPrivate->m_hPort, dwMask));
}

int CFTDI::SetTimeouts(DWORD dwReadTimeout, DWORD dwWriteTimeout)
{
    if (!m_pPrivate->m_pfnSetTimeouts)
        return SetLibraryError("FT_SetTimeouts is not valid!");
    return SetFtStatus(
        m_pPrivate->m_pfnSetTimeouts(m_pPrivate->m_hPort, dwReadTimeout, dwWriteTimeout));
}

int CFTDI::GetQueueStatus(DWORD* pdwCount)
{
    if (!m_pPrivate->m_pfnGetQueueStatus)
        return SetLibraryError("FT_GetQueueStatus is not valid!");
    return SetFtStatus(m_pPrivate->m_pfnGetQueueStatus(m_pPrivate->m_hPort, pdwCount));
}

int CFTDI::SetUSBParameters(DWORD dwInSize, DWORD dwOutSize)
{
    if (!m_pPrivate->m_pfnSetUSBParameters)
        return SetLibraryError("FT_SetUSBParameters is not valid!");
    return SetFtStatus(m_pPrivate->m_pfnSetUSBParameters(m_pPrivate->m_hPort, dwInSize, dwOutSize));
}

int CFTDI::SetBaudRate(int nIndex)
{
    if (!m_pPrivate->m_pfnSetBaudRate)
        return SetLibraryError("FT_SetBaudRate is not valid!");
    // An index outside the table never reaches the library; the state names the reason.
    if (nIndex < 0 || nIndex >= BAUD_RATE_COUNT)
        return SetFtStatus(FT_INVALID_BAUD_RATE);
    if (!SetFtStatus(m_pPrivate->m_pfnSetBaudRate(m_pPrivate->m_hPort, s_dwBaudRates[nIndex])))
        return 0;
    m_dwBaudRate = s_dwBaudRates[nIndex];
    return 1;
}

int CFTDI::SetDataCharacteristics(BYTE nDataBits, int nStopBits, int nParity)
{
    if (!m_pPrivate->m_pfnSetDataCharacteristics)
        return SetLibraryError("FT_SetDataCharacteristics is not valid!");
    const BYTE nFtStopBits = nStopBits == 1 ? 2 : 0; // D2XX: 0 one stop bit, 2 two
    const BYTE nFtParity = (nParity >= 0 && nParity <= 2) ? static_cast<BYTE>(nParity) : 0;
    if (!SetFtStatus(m_pPrivate->m_pfnSetDataCharacteristics(m_pPrivate->m_hPort, nDataBits,
                                                             nFtStopBits, nFtParity)))
        return 0;
    m_dwCharBits = 1u + nDataBits + (nFtParity != 0 ? 1u : 0u) + (nFtStopBits == 2 ? 2u : 1u);
    return 1;
}

CStatus* CFTDI::GetStatus()
{
    return &m_Status;
}

// The timer's answer is no result of the port's: it leaves the state as it was.
void CFTDI::KnowLatency()
{
    if (m_bLatencyKnown)
        return;
    BYTE nTimer = 0;
    m_dwLatency = m_pPrivate->m_pfnGetLatencyTimer &&
                          m_pPrivate->m_pfnGetLatencyTimer(m_pPrivate->m_hPort, &nTimer) == FT_OK
                      ? nTimer
                      : static_cast<DWORD>(DEFAULT_LATENCY_MS);
    m_bLatencyKnown = true;
}

DWORD CFTDI::GetQuietTimeUs()
{
    KnowLatency();
    return QuietTimeUs(m_dwBaudRate, m_dwCharBits, m_dwLatency);
}

DWORD CFTDI::GetReplyWindowUs()
{
    KnowLatency();
    return ReplyWindowUs(m_dwBaudRate, m_dwCharBits, m_dwLatency);
}
