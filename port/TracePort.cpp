// CTracePort and the trace's switch: one line per call that touches the line, written whole.
#include "port/TracePort.h"

#include "port/PortTrace.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace
{
// Atomic because PortTrace and Line read it without taking the mutex.
std::atomic<std::FILE*> g_pTrace{nullptr};
std::mutex g_traceMutex; // one line at a time from the ports of several threads
// The zero of the time stamps, written and read under g_traceMutex.
std::chrono::steady_clock::time_point g_start;

// Must keep the order of the baud rate indexes, as SetBaudRate looks the names up by index.
const char* const g_pszRates[] = {"9600",   "19200",  "38400",  "57600",  "115200",
                                  "250000", "500000", "750000", "1500000"};
} // namespace

// Each call restarts the clock, so the stamps count from the latest switch. Ports already wrapped
// look the pointer up for each line and so follow the change.
void SetPortTrace(std::FILE* pOut)
{
    std::lock_guard<std::mutex> lock(g_traceMutex);
    g_start = std::chrono::steady_clock::now();
    g_pTrace = pOut;
}

std::FILE* PortTrace()
{
    return g_pTrace.load();
}

// Until Open adds a number, the lines carry the bare kind as the port's name.
CTracePort::CTracePort(CPort* pInner, const char* pszKind)
    : m_pInner(pInner), m_strKind(pszKind), m_strName(pszKind)
{
}

// Deletes the inner port without closing it, so Close has to come first here as well.
CTracePort::~CTracePort()
{
    delete m_pInner;
}

void CTracePort::Line(const std::string& strEvent, int nResult, const BYTE* pBytes, DWORD dwCount)
{
    std::FILE* pOut = g_pTrace.load();
    if (!pOut)
        return;
    // The text is built before the lock is taken, so a long dump does not hold up other threads.
    std::string strLine;
    if (pBytes && dwCount > 0)
    {
        std::string strHex, strText;
        for (DWORD i = 0; i < dwCount; ++i)
        {
            static const char s_szHex[] = "0123456789ABCDEF";
            strHex += ' ';
            // High digit, then low digit: byte 0x41 adds " 41" to the hex and "A" to the text,
            // while 0x0D adds " 0D" and a dot. Bytes outside printable ASCII cannot break the line
            // this way.
            strHex += s_szHex[pBytes[i] >> 4];
            strHex += s_szHex[pBytes[i] & 15];
            strText += pBytes[i] >= 0x20 && pBytes[i] < 0x7F ? static_cast<char>(pBytes[i]) : '.';
        }
        strLine = strHex + "  |" + strText + "|";
    }
    std::lock_guard<std::mutex> lock(g_traceMutex);
    const long long nUs = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - g_start)
                              .count();
    // Whole seconds and a six-digit remainder: 1234567 microseconds print as 1.234567.
    std::fprintf(pOut, "trace %lld.%06lld %s %s%s%s\n", nUs / 1000000, nUs % 1000000,
                 m_strName.c_str(), strEvent.c_str(), nResult ? "" : " failed", strLine.c_str());
    // Flushed line by line, so that the trace is complete up to the last call if the program dies.
    std::fflush(pOut);
}

int CTracePort::Init()
{
    return m_pInner->Init();
}

int CTracePort::IsInit()
{
    return m_pInner->IsInit();
}

int CTracePort::ListDevices(void* pArg1, void* pArg2, DWORD dwFlags)
{
    return m_pInner->ListDevices(pArg1, pArg2, dwFlags);
}

int CTracePort::Open(int nNumber)
{
    // Set before the inner call, so that a failed open is also traced under its number.
    m_strName = m_strKind + std::to_string(nNumber);
    const int nResult = m_pInner->Open(nNumber);
    Line("open", nResult);
    return nResult;
}

// Has no number to take a name from, so the line goes out under the name held so far.
int CTracePort::OpenEx(void* pArg, DWORD dwFlags)
{
    const int nResult = m_pInner->OpenEx(pArg, dwFlags);
    Line("open by flags " + std::to_string(dwFlags), nResult);
    return nResult;
}

int CTracePort::Close()
{
    const int nResult = m_pInner->Close();
    Line("close", nResult);
    return nResult;
}

int CTracePort::CloseDrained()
{
    const int nResult = m_pInner->CloseDrained();
    Line("close", nResult);
    return nResult;
}

int CTracePort::Read(BYTE* pBuffer, DWORD dwCount, DWORD* pdwRead)
{
    const int nResult = m_pInner->Read(pBuffer, dwCount, pdwRead);
    // A missing count, or one larger than the buffer, is taken as 0, so Line never reads past
    // dwCount bytes.
    const DWORD dwGot = pdwRead && *pdwRead <= dwCount ? *pdwRead : 0;
    // Traced after the call, so the stamp marks its end. The bytes of a short read are shown too,
    // as in "read 3 of 8 failed" and the three bytes.
    Line("read " + std::to_string(dwGot) + " of " + std::to_string(dwCount), nResult, pBuffer,
         dwGot);
    return nResult;
}

int CTracePort::Write(const BYTE* pBuffer, DWORD dwCount, DWORD* pdwWritten)
{
    const int nResult = m_pInner->Write(pBuffer, dwCount, pdwWritten);
    const DWORD dwPut = pdwWritten && *pdwWritten <= dwCount ? *pdwWritten : 0;
    Line("write " + std::to_string(dwPut) + " of " + std::to_string(dwCount), nResult, pBuffer,
         dwPut);
    return nResult;
}

int CTracePort::ResetDevice()
{
    const int nResult = m_pInner->ResetDevice();
    Line("reset device", nResult);
    return nResult;
}

int CTracePort::ResetPort()
{
    const int nResult = m_pInner->ResetPort();
    Line("reset port", nResult);
    return nResult;
}

int CTracePort::Purge(DWORD dwFlags)
{
    const int nResult = m_pInner->Purge(dwFlags);
    std::string strWhat = "purge";
    if (dwFlags & PORT_PURGE_RX)
        strWhat += " rx";
    if (dwFlags & PORT_PURGE_TX)
        strWhat += " tx";
    Line(strWhat, nResult);
    return nResult;
}

int CTracePort::SetTimeouts(DWORD dwReadTimeout, DWORD dwWriteTimeout)
{
    const int nResult = m_pInner->SetTimeouts(dwReadTimeout, dwWriteTimeout);
    Line("time-outs read " + std::to_string(dwReadTimeout) + " ms, write " +
             std::to_string(dwWriteTimeout) + " ms",
         nResult);
    return nResult;
}

// Passed on without a line in the trace, like GetReceived.
int CTracePort::GetQueueStatus(DWORD* pdwCount)
{
    return m_pInner->GetQueueStatus(pdwCount);
}

int CTracePort::SetUSBParameters(DWORD dwInSize, DWORD dwOutSize)
{
    return m_pInner->SetUSBParameters(dwInSize, dwOutSize);
}

int CTracePort::SetBaudRate(int nIndex)
{
    const int nResult = m_pInner->SetBaudRate(nIndex);
    // The inner port may refuse an index that has a name: index 6 on a CSerial gives "baud rate
    // 500000 failed". The temporary string lives until Line returns, so its c_str stays valid.
    Line(std::string("baud rate ") + (nIndex >= 0 && nIndex < 9
                                          ? g_pszRates[nIndex]
                                          : ("index " + std::to_string(nIndex)).c_str()),
         nResult);
    return nResult;
}

int CTracePort::SetDataCharacteristics(BYTE nDataBits, int nStopBits, int nParity)
{
    const int nResult = m_pInner->SetDataCharacteristics(nDataBits, nStopBits, nParity);
    static const char s_szParity[] = "NOE";
    // Uses the same codes as CSerial: 8 data bits, stop code 0 and parity 2 read "format 8E1". An
    // unknown parity shows as N, as CSerial sets none for it.
    Line("format " + std::to_string(nDataBits) +
             (nParity >= 0 && nParity <= 2 ? s_szParity[nParity] : 'N') +
             (nStopBits == 1 ? "2" : "1"),
         nResult);
    return nResult;
}

CStatus* CTracePort::GetStatus()
{
    return m_pInner->GetStatus();
}

int CTracePort::GetReceived(DWORD* pdwCount)
{
    return m_pInner->GetReceived(pdwCount);
}

DWORD CTracePort::GetQuietTimeUs()
{
    return m_pInner->GetQuietTimeUs();
}

DWORD CTracePort::GetReplyWindowUs()
{
    return m_pInner->GetReplyWindowUs();
}
