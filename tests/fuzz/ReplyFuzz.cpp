// Fuzz target for the reply side: fuzzer bytes as the programmer's replies to a presence check and
// a "Write" run, through the device on a fake port; every command that succeeds read exactly one
// well-formed reply, so a run ends in status 0 only on a whole ".00".
#include "platform/Clock.h"
#include "tests/support/DeviceProbe.h"
#include "tests/support/FakePort.h"
#include "tests/support/WriteRun.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
class CNullClock : public CClock
{
public:
    void Pause(DWORD) override {}
};

void Check(bool bOk, const char* pszWhat, const std::string& strBytes)
{
    if (!bOk)
    {
        std::fprintf(stderr, "check failed: %s (bytes \"%s\")\n", pszWhat, strBytes.c_str());
        std::abort();
    }
}

// Each frame the device writes gets the next chunk of the input: a header byte h, then h & 0x1F
// bytes. With bit 0x20 the chunk is late: it arrives only with the next frame, ahead of that
// frame's own chunk, after the purge of its try.
class CFuzzPort : public CFakePort
{
public:
    CFuzzPort(const uint8_t* pData, size_t nSize) : m_pData(pData), m_nSize(nSize) {}

    int Write(const BYTE* pBuffer, DWORD dwCount, DWORD* pdwWritten) override
    {
        const int nResult = CFakePort::Write(pBuffer, dwCount, pdwWritten);
        std::string strChunk;
        bool bLate = false;
        if (m_nAt < m_nSize)
        {
            const uint8_t h = m_pData[m_nAt++];
            bLate = (h & 0x20) != 0;
            for (size_t n = h & 0x1F; n > 0 && m_nAt < m_nSize; --n)
                strChunk += static_cast<char>(m_pData[m_nAt++]);
        }
        m_strDelivered = m_strLate;
        m_strLate.clear();
        if (bLate)
            m_strLate = strChunk;
        else
            m_strDelivered += strChunk;
        Feed(m_strDelivered);
        return nResult;
    }

    std::string m_strDelivered; // what the line held for the latest try

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nAt = 0;
    std::string m_strLate;
};

bool IsHex(const std::string& s, size_t nFrom, size_t nCount)
{
    if (s.size() < nFrom + nCount)
        return false;
    for (size_t i = nFrom; i < nFrom + nCount; ++i)
        if (!((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'A' && s[i] <= 'F')))
            return false;
    return true;
}

// The one reply a command takes: the acknowledge, its fields, and nothing behind it.
bool WellFormed(char cCommand, const std::string& s)
{
    switch (cCommand)
    {
    case 'I':
        return s.size() == 15 && s.compare(0, 7, ".KQPROG") == 0 && IsHex(s, 7, 8);
    case 'S':
        return s.size() == 3 && s[0] == '.' && IsHex(s, 1, 2);
    default:
        return s == ".";
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    static CNullClock s_clock;
    static CClockScope s_scope(s_clock);

    CFuzzPort* pPort = new CFuzzPort(pData, nSize);
    CDeviceProbe device;
    device.Attach(pPort);
    const std::string strInput(reinterpret_cast<const char*>(pData), nSize);

    unsigned short a = 0, b = 0;
    if (device.GetId_R(a, b, 0))
        Check(WellFormed('I', pPort->m_strDelivered), "identify took a malformed reply", strInput);

    unsigned char lastStatus = 0;
    bool bLastOk = false;
    const std::string strLine =
        WriteRun(device,
                 [&](char cCommand, int nResult)
                 {
                     bLastOk = nResult != 0;
                     if (!nResult)
                         return;
                     Check(WellFormed(cCommand, pPort->m_strDelivered),
                           "a command took a malformed reply", strInput);
                     if (cCommand == 'S')
                         lastStatus = static_cast<unsigned char>(
                             std::strtoul(pPort->m_strDelivered.substr(1).c_str(), nullptr, 16));
                 });
    if (strLine == "***** OK! *****")
        Check(bLastOk && lastStatus == 0 && pPort->m_strDelivered == ".00",
              "OK without a whole status reply of 0", strInput);
    return 0;
}
