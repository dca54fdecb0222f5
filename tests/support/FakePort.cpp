// The scripted test port.
#include "tests/support/FakePort.h"

#include <gtest/gtest.h>

namespace
{
// Plays a port from a script of frames and replies, without a device. A Write that takes a whole
// frame checks it against the oldest expected exchange and moves that exchange's reply to the
// receive queue, which Read then drains. Knobs make calls fail or fall short, and the logs keep
// what the device asked for. Failures in reading, writing and counting set status state 1 and
// return 0.
const char* const g_pszFakeTexts[] = {"FAKE_OK", "FAKE_ERROR"};
}

CFakePort::CFakePort() : m_Status(7, "Fake", 2, g_pszFakeTexts) {}

CFakePort::~CFakePort()
{
    // The flag belongs to the test and must outlive the port.
    if (m_pDestroyed)
        *m_pDestroyed = true;
}

void CFakePort::Expect(const std::string& frame, const std::string& reply)
{
    m_expected.push_back({frame, reply});
}

int CFakePort::Init()
{
    m_calls.push_back("Init");
    return m_nInit;
}

int CFakePort::IsInit()
{
    m_calls.push_back("IsInit");
    return 1;
}

int CFakePort::ListDevices(void*, void*, DWORD)
{
    m_calls.push_back("ListDevices");
    return 0;
}

int CFakePort::Open(int nNumber)
{
    m_calls.push_back("Open(" + std::to_string(nNumber) + ")");
    return m_nOpen;
}

int CFakePort::OpenEx(void*, DWORD)
{
    m_calls.push_back("OpenEx");
    return m_nOpen;
}

int CFakePort::Close()
{
    m_calls.push_back("Close");
    return 0; // the device ignores it
}

int CFakePort::Read(BYTE* pBuffer, DWORD dwCount, DWORD* pdwRead)
{
    ++m_nReads;
    m_calls.push_back("Read(" + std::to_string(dwCount) + ")");
    // A forced failure leaves both the queue and *pdwRead untouched.
    if (m_bFailRead)
    {
        m_Status.SetState(1);
        return 0;
    }
    DWORD n = 0;
    while (n < dwCount && !m_rx.empty())
    {
        pBuffer[n++] = static_cast<BYTE>(m_rx.front());
        m_rx.pop_front();
    }
    *pdwRead = n;
    // A short read fails at once instead of waiting, yet hands over what there was: asking for 5
    // with 3 queued stores 3 bytes, sets *pdwRead to 3 and returns 0.
    if (n < dwCount)
    {
        m_Status.SetState(1);
        return 0;
    }
    return 1;
}

int CFakePort::Write(const BYTE* pBuffer, DWORD dwCount, DWORD* pdwWritten)
{
    std::string frame(reinterpret_cast<const char*>(pBuffer), dwCount);
    m_calls.push_back("Write(" + std::to_string(dwCount) + ")");
    m_writes.push_back(frame);
    // A refused frame is logged in m_writes but not in m_written, and its exchange stays in the
    // script, so a retry still gets the reply.
    if (m_nRefuseWrites > 0)
    {
        --m_nRefuseWrites;
        m_Status.SetState(1);
        return 0;
    }
    DWORD n = dwCount;
    // A limit of 2 on a 3-byte frame reports 2 written and still returns 1. The script does not
    // advance, as only a frame taken whole counts.
    if (m_nWriteLimit >= 0 && n > static_cast<DWORD>(m_nWriteLimit))
        n = static_cast<DWORD>(m_nWriteLimit);
    *pdwWritten = n;
    m_written.append(frame, 0, n);
    if (n == dwCount && !m_expected.empty())
    {
        // A mismatch is not fatal: the reply is fed and the script moves on all the same. With an
        // empty script, frames are accepted without check or reply.
        EXPECT_EQ(m_expected.front().frame, frame) << "unexpected frame";
        Feed(m_expected.front().reply);
        m_expected.pop_front();
    }
    return 1;
}

int CFakePort::ResetDevice()
{
    m_calls.push_back("ResetDevice");
    return m_nResetDevice;
}

int CFakePort::ResetPort()
{
    m_calls.push_back("ResetPort");
    return 1;
}

int CFakePort::Purge(DWORD dwFlags)
{
    m_calls.push_back("Purge(" + std::to_string(dwFlags) + ")");
    // A purge set to fail, or one without the receive flag, keeps the waiting bytes.
    if (m_nPurge && (dwFlags & PORT_PURGE_RX))
        m_rx.clear();
    return m_nPurge;
}

int CFakePort::SetTimeouts(DWORD dwReadTimeout, DWORD dwWriteTimeout)
{
    m_calls.push_back("SetTimeouts(" + std::to_string(dwReadTimeout) + "," +
                      std::to_string(dwWriteTimeout) + ")");
    return 0; // the device ignores it
}

int CFakePort::GetQueueStatus(DWORD* pdwCount)
{
    // Counted here only; this call adds no entry to m_calls.
    ++m_nQueueStatusCalls;
    if (m_bFailQueueStatus)
    {
        m_Status.SetState(1);
        return 0;
    }
    *pdwCount =
        m_nQueueCount >= 0 ? static_cast<DWORD>(m_nQueueCount) : static_cast<DWORD>(m_rx.size());
    return 1;
}

int CFakePort::GetReceived(DWORD* pdwCount)
{
    m_calls.push_back("GetReceived");
    if (m_bFailReceived)
    {
        m_Status.SetState(1);
        return 0;
    }
    *pdwCount = static_cast<DWORD>(m_rx.size());
    return 1;
}

int CFakePort::SetUSBParameters(DWORD dwInSize, DWORD dwOutSize)
{
    m_calls.push_back("SetUSBParameters(" + std::to_string(dwInSize) + "," +
                      std::to_string(dwOutSize) + ")");
    return m_nSetUSB;
}

int CFakePort::SetBaudRate(int nIndex)
{
    m_calls.push_back("SetBaudRate(" + std::to_string(nIndex) + ")");
    // Like the other setup calls, this returns its knob as it is and leaves m_Status alone, even
    // when the knob is 0.
    return m_nSetBaudRate;
}

int CFakePort::SetDataCharacteristics(BYTE nDataBits, int nStopBits, int nParity)
{
    m_calls.push_back("SetDataCharacteristics(" + std::to_string(nDataBits) + "," +
                      std::to_string(nStopBits) + "," + std::to_string(nParity) + ")");
    return m_nSetData;
}
