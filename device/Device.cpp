// The device object: frame layer, reset onto a port, single tries and their retrying forms.
#include "device/Device.h"

#include "platform/Clock.h"
#include "port/Port.h"

#include <algorithm>

using namespace kqplatform;

namespace
{
const char g_szDeviceName[] = "Device";
const char g_szEventSource[] = "CDevice";
// The first four letters are Cyrillic look-alikes of "Memo" in Windows-1251, kept byte for byte.
const char g_szNoMemory[] = "\xCC\xE5\xEC\xEEry allocation error!";
const char g_szHexDigits[] = "0123456789ABCDEF";
const BYTE ACK = '.';
} // namespace

CDevice::CDevice()
    : m_eCommand(CMD_GET_ID), m_TxBuf{}, m_nTxLen(0), m_nRepeat(DEFAULT_REPEAT),
      m_ePortType(PORT_SERIAL), m_pPort(nullptr), m_pEventList(nullptr),
      m_Status(0, g_szDeviceName, 6, CStatusDevice::s_pszTexts)
{
}

CDevice::~CDevice()
{
    ClosePort();
}

CStatus& CDevice::GetStatus()
{
    return m_Status;
}

int CDevice::SetState(EDeviceStates s)
{
    if (s == DV_OK)
    {
        m_Status.Clear();
        return 1;
    }
    m_Status.SetState(static_cast<unsigned int>(s));
    return 0;
}

void CDevice::AddEvent(const char* pszMessage)
{
    if (m_pEventList)
        m_pEventList->AddMessage(pszMessage, g_szEventSource);
}

int CDevice::Reset(EPortType eKind, int nPort, CEventFosList* pList)
{
    ClosePort();
    SetState(DV_OK);
    m_bSettle = true;
    m_pEventList = pList;
    m_ePortType = eKind;

    const EPortCreate eCreated = CreatePort(eKind, m_pPort);
    if (eCreated != PC_OK)
    {
        AddEvent(eCreated == PC_INVALID_KIND ? "Invalid port!" : g_szNoMemory);
        return SetState(DV_ERR_PORT);
    }

    m_Status.SetLowPtr(m_pPort->GetStatus());
    if (!m_pPort->Init())
    {
        AddEvent("Supporting DLL is absent!");
        return 0;
    }
    if (!m_pPort->Open(nPort))
    {
        AddEvent("Device not responding!");
        return 0;
    }
    if (!m_pPort->ResetDevice())
    {
        AddEvent("Device not reset!");
        return 0;
    }
    if (!m_pPort->Purge(PORT_PURGE_RX | PORT_PURGE_TX))
    {
        AddEvent("Purge error!");
        return 0;
    }
    return 1;
}

void CDevice::ClosePort()
{
    if (!m_pPort)
        return;
    m_Status.SetLowPtr(nullptr);
    m_pPort->Close();
    delete m_pPort;
    m_pPort = nullptr;
}

void CDevice::ClosePortDrained()
{
    if (!m_pPort)
        return;
    m_Status.SetLowPtr(nullptr);
    m_pPort->CloseDrained();
    delete m_pPort;
    m_pPort = nullptr;
}

int CDevice::SetDefaultParameters()
{
    // Without a port there is nothing to set; report it like a missing port everywhere else.
    if (!m_pPort)
        return SetState(DV_ERR_PORT);
    if (!m_pPort->SetBaudRate(4))
    {
        AddEvent("Set default baud rate error!");
        return 0;
    }
    if (!m_pPort->SetDataCharacteristics(8, 0, 2))
    {
        AddEvent("Set data characteristics error!\n");
        return 0;
    }
    if (!m_pPort->SetUSBParameters(0x10000, 0x10000))
    {
        AddEvent("Set transfer parameter error!\n");
        return 0;
    }
    m_pPort->SetTimeouts(1000, 1000);
    CClock::Sleep(20);
    return 1;
}

// ---- frame layer ----

int CDevice::TxInit(ECommand cmd)
{
    m_eCommand = cmd;
    m_TxBuf[0] = static_cast<BYTE>(cmd & 0xFF);
    m_nTxLen = 1;
    return 1;
}

int CDevice::TxByte(BYTE b)
{
    if (m_nTxLen >= TX_BUFFER_SIZE)
        return 0;
    m_TxBuf[m_nTxLen++] = b;
    return 1;
}

int CDevice::TxWord(WORD w)
{
    return TxByte(static_cast<BYTE>(w >> 8)) && TxByte(static_cast<BYTE>(w & 0xFF));
}

int CDevice::TxDWord(DWORD d)
{
    return TxWord(static_cast<WORD>(d >> 16)) && TxWord(static_cast<WORD>(d & 0xFFFF));
}

int CDevice::TxHexByte(BYTE b)
{
    return TxByte(static_cast<BYTE>(g_szHexDigits[b >> 4])) &&
           TxByte(static_cast<BYTE>(g_szHexDigits[b & 0x0F]));
}

int CDevice::TxHexWord(WORD w)
{
    return TxHexByte(static_cast<BYTE>(w >> 8)) && TxHexByte(static_cast<BYTE>(w & 0xFF));
}

int CDevice::TxHexDWord(DWORD d)
{
    return TxHexWord(static_cast<WORD>(d >> 16)) && TxHexWord(static_cast<WORD>(d & 0xFFFF));
}

int CDevice::TxExecute()
{
    if (!m_pPort)
        return SetState(DV_ERR_PORT);
    // Every try starts on an empty receive side: bytes of a late or doubled reply to an earlier
    // request must not be read as the reply to this one. Where such bytes may still be on their
    // way (bytes wait, a try failed, the port is new), the line is first let go quiet, so that a
    // reply still arriving is discarded whole, not in parts. Neither call decides the try: a
    // port that cannot count or purge cannot write either, and the write reports that; a count
    // refused alone leaves no reason in the chain.
    DWORD dwWaiting = 0;
    if (!m_pPort->GetReceived(&dwWaiting))
        SetState(DV_OK);
    else if (m_bSettle || dwWaiting != 0)
        WaitQuiet(dwWaiting);
    m_bSettle = false;
    m_pPort->Purge(PORT_PURGE_RX);
    for (int nAttempt = 0; nAttempt < 3; ++nAttempt)
    {
        DWORD dwWritten = 0;
        if (!m_pPort->Write(m_TxBuf, static_cast<DWORD>(m_nTxLen), &dwWritten))
            break;
        if (dwWritten == static_cast<DWORD>(m_nTxLen))
        {
            // A reply can come no earlier than this: its first byte is timed from here.
            m_nSentUs = CClock::TicksUs();
            m_nReplyUs = ~0ull; // none yet
            return 1;
        }
        CClock::Sleep(1);
    }
    return SetState(DV_ERR_SEND);
}

int CDevice::RxByte(BYTE& b, DWORD dwWait)
{
    if (!m_pPort)
        return SetState(DV_ERR_PORT);
    for (;;)
    {
        DWORD dwCount = 0;
        if (!m_pPort->GetQueueStatus(&dwCount))
            return 0;
        if (dwCount != 0)
            break;
        if (dwWait == 0)
            return 0;
        CClock::Sleep(1);
        if (--dwWait == 0)
            return 0;
    }
    DWORD dwRead = 0;
    return m_pPort->Read(&b, 1, &dwRead) ? 1 : 0;
}

int CDevice::RxWord(WORD& w, DWORD dwWait)
{
    BYTE hi = 0, lo = 0;
    if (!RxByte(hi, dwWait) || !RxByte(lo, dwWait))
        return 0;
    w = static_cast<WORD>(hi * 256 + lo);
    return 1;
}

int CDevice::RxDWord(DWORD& d, DWORD dwWait)
{
    WORD hi = 0, lo = 0;
    if (!RxWord(hi, dwWait) || !RxWord(lo, dwWait))
        return 0;
    d = static_cast<DWORD>(hi) * 65536u + lo;
    return 1;
}

int CDevice::RxHexByte(BYTE& b, DWORD dwWait)
{
    BYTE hi = 0, lo = 0;
    if (!RxByte(hi, dwWait) || !GetTetrade(hi) || !RxByte(lo, dwWait) || !GetTetrade(lo))
        return 0;
    b = static_cast<BYTE>(hi * 16 + lo);
    return 1;
}

int CDevice::RxHexWord(WORD& w, DWORD dwWait)
{
    BYTE hi = 0, lo = 0;
    if (!RxHexByte(hi, dwWait) || !RxHexByte(lo, dwWait))
        return 0;
    w = static_cast<WORD>(hi * 256 + lo);
    return 1;
}

int CDevice::RxHexDWord(DWORD& d, DWORD dwWait)
{
    WORD hi = 0, lo = 0;
    if (!RxHexWord(hi, dwWait) || !RxHexWord(lo, dwWait))
        return 0;
    d = static_cast<DWORD>(hi) * 65536u + lo;
    return 1;
}

int CDevice::GetTetrade(BYTE& c)
{
    if (c >= '0' && c <= '9')
        c = static_cast<BYTE>(c - '0');
    else if (c >= 'A' && c <= 'F')
        c = static_cast<BYTE>(c - 'A' + 10);
    else
        return 0;
    return 1;
}

int CDevice::RxAck()
{
    BYTE b = 0;
    if (!RxByte(b, RX_BYTE_WAIT))
        return 0;
    m_nReplyUs = CClock::TicksUs();
    return b == ACK;
}

// The programmer sends nothing unasked, so a byte right behind a reply means the line is out of
// step (a late reply and this one's, or a reply sent twice): the reply is not taken, and the
// next try discards the rest. The rest of a burst arrives within two character times on a UART,
// and within the latency timer on a USB adapter, which holds bytes back up to that long: the
// look waits that long before it counts.
int CDevice::RxEnd(bool bLook)
{
    if (!m_pPort)
        return 0;
    if (bLook)
        CClock::SleepUs(QuietTimeUs());
    DWORD dwCount = 0;
    return m_pPort->GetReceived(&dwCount) && dwCount == 0;
}

// The time is counted in the pauses asked for, which last at least that long: a line counted
// quiet was quiet at least that long, whatever the clock.
void CDevice::WaitQuiet(DWORD dwCount)
{
    const uint64_t nLook = QuietTimeUs();
    const uint64_t nLimit = static_cast<uint64_t>(SETTLE_LIMIT_MS) * 1000u;
    const uint64_t nStart = CClock::TicksUs();
    uint64_t nQuiet = 0;
    // Bounded by the time asked for and by the clock's, whichever ends first.
    for (uint64_t nWaited = 0;
         nQuiet < nLook && nWaited < nLimit && CClock::TicksUs() - nStart < nLimit;)
    {
        const uint64_t nStep = std::min(nLook - nQuiet, nLimit - nWaited);
        CClock::SleepUs(nStep);
        nWaited += nStep;
        DWORD dwNow = 0;
        if (!m_pPort->GetReceived(&dwNow))
        {
            SetState(DV_OK);
            return;
        }
        // Bytes came somewhere in this step: the quiet time starts again from its end.
        nQuiet = dwNow == dwCount ? nQuiet + nStep : 0;
        dwCount = dwNow;
    }
}

DWORD CDevice::QuietTimeUs()
{
    const DWORD dwUs = m_pPort ? m_pPort->GetQuietTimeUs() : 0;
    return dwUs > 0 ? dwUs : 1;
}

int CDevice::IsQuiet()
{
    DWORD dwCount = 0;
    if (m_pPort && m_pPort->GetReceived(&dwCount) && dwCount == 0)
        return 1;
    m_bSettle = true;
    return 0;
}

int CDevice::InReplyWindow()
{
    if (m_pPort && m_nReplyUs != ~0ull && m_nReplyUs >= m_nSentUs &&
        m_nReplyUs - m_nSentUs <= m_pPort->GetReplyWindowUs())
        return 1;
    // This try's own reply may still be on its way.
    m_bSettle = true;
    return 0;
}

// ---- single tries ----

int CDevice::GetId(unsigned short& a, unsigned short& b)
{
    static const WORD s_wSignature[3] = {('K' << 8) | 'Q', ('P' << 8) | 'R', ('O' << 8) | 'G'};
    if (!TxInit(CMD_GET_ID) || !TxExecute() || !RxAck())
        return SetState(DV_ERR_CHANGE);
    for (WORD wExpected : s_wSignature)
    {
        WORD w = 0;
        if (!RxWord(w, RX_BYTE_WAIT) || w != wExpected)
            return SetState(DV_ERR_CHANGE);
    }
    if (!RxHexWord(a, RX_BYTE_WAIT) || !RxHexWord(b, RX_BYTE_WAIT) || !RxEnd())
        return SetState(DV_ERR_CHANGE);
    return 1;
}

int CDevice::SetType(unsigned char type)
{
    return TxInit(CMD_SET_TYPE) && TxHexByte(type) && TxExecute() && RxAck() && RxEnd();
}

int CDevice::GetType(unsigned char& type)
{
    return TxInit(CMD_GET_TYPE) && TxExecute() && RxAck() && RxHexByte(type, RX_BYTE_WAIT) &&
           RxEnd();
}

int CDevice::SetDataKQ(unsigned short w1, unsigned short w2, unsigned short w3)
{
    return TxInit(CMD_DATA) && TxHexWord(w1) && TxHexWord(w2) && TxHexWord(w3) && TxExecute() &&
           RxAck() && RxEnd();
}

int CDevice::GetDataKQ(unsigned short& w1, unsigned short& w2, unsigned short& w3)
{
    return TxInit(CMD_DATA) && TxExecute() && RxAck() && RxHexWord(w1, RX_BYTE_WAIT) &&
           RxHexWord(w2, RX_BYTE_WAIT) && RxHexWord(w3, RX_BYTE_WAIT) && RxEnd();
}

int CDevice::Programm()
{
    return TxInit(CMD_PROGRAMM) && TxExecute() && RxAck() && RxEnd();
}

// A status reply is looked at without waiting: it counts only after the pause behind it, when the
// caller asks IsQuiet.
int CDevice::IsProg(unsigned char& status)
{
    return TxInit(CMD_IS_PROG) && TxExecute() && RxAck() && RxHexByte(status, RX_BYTE_WAIT) &&
           RxEnd(false);
}

// ---- retrying commands ----

template <typename TTry> int CDevice::Repeat(int nTries, TTry tryOnce, const char* pszRepeat)
{
    for (int nTry = 0; nTry < nTries; ++nTry)
    {
        if (nTry > 0)
        {
            ++m_nRepeats;
            AddEvent(pszRepeat);
        }
        SetState(DV_OK);
        if (tryOnce())
            return 1;
        // The rest of what failed this try may still be on its way.
        m_bSettle = true;
    }
    return 0;
}

int CDevice::GetId_R(unsigned short& a, unsigned short& b, int nCount)
{
    return Repeat(
        nCount > 0 ? nCount : m_nRepeat, [&] { return GetId(a, b); }, "...repeat GetId");
}

int CDevice::SetType_R(unsigned char type)
{
    return Repeat(
        m_nRepeat, [&] { return SetType(type); }, "...repeat SetType");
}

int CDevice::GetType_R(unsigned char& type)
{
    return Repeat(
        m_nRepeat, [&] { return GetType(type); }, "...repeat GetType");
}

int CDevice::SetDataKQ_R(unsigned short w1, unsigned short w2, unsigned short w3)
{
    return Repeat(
        m_nRepeat, [&] { return SetDataKQ(w1, w2, w3); }, "...repeat SetDataKQ");
}

int CDevice::GetDataKQ_R(unsigned short& w1, unsigned short& w2, unsigned short& w3)
{
    return Repeat(
        m_nRepeat, [&] { return GetDataKQ(w1, w2, w3); }, "...repeat GetDataKQ");
}

int CDevice::Programm_R()
{
    return Repeat(
        m_nRepeat, [&] { return Programm(); }, "...repeat Programm");
}

int CDevice::IsProg_R(unsigned char& status)
{
    return Repeat(
        m_nRepeat, [&] { return IsProg(status); }, "...repeat IsProg");
}
