// Fuzz target for the reply side: fuzzer bytes as the programmer's replies to a presence check and
// a "Write" run, through the device on a fake port; every command that succeeds read exactly one
// well-formed reply, so a run ends in status 0 only on a whole ".00".
#include "platform/Clock.h"
#include "run/WriteRun.h"
#include "tests/support/DeviceProbe.h"
#include "tests/support/FakePort.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Checks that every command that succeeds took one well-formed reply, and keeps the last status.
class CCheckedRun : public CWriteEvents
{
public:
    CCheckedRun(const CFuzzPort& port, const std::string& strInput)
        : m_port(port), m_strInput(strInput)
    {
    }

    void OnCommand(char cCommand, int nResult) override
    {
        m_bLastOk = nResult != 0;
        if (!nResult)
            return;
        Check(WellFormed(cCommand, m_port.m_strDelivered), "a command took a malformed reply",
              m_strInput);
        if (cCommand == 'S')
            m_lastStatus = static_cast<unsigned char>(
                std::strtoul(m_port.m_strDelivered.substr(1).c_str(), nullptr, 16));
    }

    bool m_bLastOk = false;
    unsigned char m_lastStatus = 0;

private:
    const CFuzzPort& m_port;
    const std::string& m_strInput;
};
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
    if (CheckPresence(device, a, b))
        Check(WellFormed('I', pPort->m_strDelivered), "identify took a malformed reply", strInput);

    CCheckedRun run(*pPort, strInput);
    CWriteRequest request;
    request.nType = 1;
    request.words = CDataWords{0xC4D2, 0x0503, 0x07DB};
    const CWriteResult result = RunWrite(device, request, run);
    if (result.pszLine && std::strcmp(result.pszLine, "***** OK! *****") == 0)
        Check(run.m_bLastOk && run.m_lastStatus == 0 && pPort->m_strDelivered == ".00",
              "OK without a whole status reply of 0", strInput);
    return 0;
}
