// The serial port on the system's COM calls under wine, against chipwright-sim instances.
#include "device/DeviceLib.h"
#include "tests/support/VirtualClock.h"
#include "tests/support/WineSims.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace kqplatform;

namespace
{
// The fixture wine_sims links these COM ports to simulators, each one's log in
// CHIPWRIGHT_SIM_RUN/sim-com<number>.log: COM3 answers the identify with 0012 0034, COM10 and
// COM255 (one simulator) with 0100 0001, COM4 with 0012 0034 but each reply 200 ms late, COM5
// doubles its first identify reply and puts a stray byte before its first SetType and IsProg
// replies. No COM200 exists.
const int kPlain = 3;
const int kLate = 4;
const int kFaulty = 5;
const int kMissing = 200;

// The system's text for an error code, as FormatMessageA gives it.
std::string SystemMessage(DWORD dwError)
{
    char sz[100] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, dwError,
                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), sz, 99, nullptr);
    return sz;
}

// Why the device's port failed, for the failure messages.
std::string PortText(CDevice& device)
{
    CStatus* pLow = device.GetStatus().GetLowPtr();
    return pLow ? std::string(pLow->GetObjectName()) + ": " + pLow->GetStateText() : "no port";
}

bool UnderWine()
{
    HMODULE hNtdll = GetModuleHandleA("ntdll.dll");
    return hNtdll && GetProcAddress(hNtdll, "wine_get_version");
}

long long MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

class SerialSim : public testing::Test
{
protected:
    void SetUp() override
    {
        for (int nCom : {kPlain, kLate, 10, 255})
            if (SimLogPath(nCom).empty())
                GTEST_SKIP() << "COM" << nCom << " has no simulator: run scripts/test-windows.sh";
    }

    // Where a simulator's log ends now, so that a test reads only its own requests.
    static size_t LogEnd(int nCom) { return SimLogEnd(nCom); }
};

TEST_F(SerialSim, EveryCommandGoesOutByteForByteAndItsReplyIsRead)
{
    CVirtualClock clock; // the device's own pauses; the port's read time-outs stay real
    CClockScope scope(clock);
    size_t nStart = LogEnd(kPlain);

    CDevice device;
    ASSERT_EQ(1, device.Reset(PORT_SERIAL, kPlain, nullptr)) << PortText(device);
    ASSERT_NE(nullptr, device.GetStatus().GetLowPtr());
    EXPECT_STREQ("COM3", device.GetStatus().GetLowPtr()->GetObjectName());
    ASSERT_EQ(1, device.SetDefaultParameters());

    unsigned short a = 0, b = 0;
    ASSERT_EQ(1, device.GetId_R(a, b, 0));
    EXPECT_EQ(0x0012, a);
    EXPECT_EQ(0x0034, b);
    EXPECT_EQ(1, device.SetType_R(3));
    unsigned char type = 0;
    EXPECT_EQ(1, device.GetType_R(type));
    EXPECT_EQ(3, type);
    EXPECT_EQ(1, device.SetDataKQ_R(0x4001, 0x0A0B, 0x0015));
    unsigned short w1 = 0, w2 = 0, w3 = 0;
    EXPECT_EQ(1, device.GetDataKQ_R(w1, w2, w3));
    EXPECT_EQ(0x4001, w1);
    EXPECT_EQ(0x0A0B, w2);
    EXPECT_EQ(0x0015, w3);
    EXPECT_EQ(1, device.Programm_R());
    unsigned char status = 1;
    int nPolls = 0;
    while (status != 0 && nPolls < 10)
    {
        ASSERT_EQ(1, device.IsProg_R(status));
        ++nPolls;
    }
    EXPECT_EQ(0, status);
    EXPECT_GT(nPolls, 1); // busy first, then done
    device.ClosePort();

    std::vector<std::string> expected = {"I", "t03", "T", "v40010A0B0015", "v", "p"};
    expected.insert(expected.end(), static_cast<size_t>(nPolls), "S");
    EXPECT_EQ(expected, RequestsSince(SimLogPath(kPlain), nStart));
}

// The system's PurgeComm before every try and ClearCommError after every reply: a doubled reply
// and a stray byte each cost one try, and every command ends with its own reply.
TEST_F(SerialSim, FaultyRepliesCostOneTryAndShiftNothing)
{
    if (SimLogPath(kFaulty).empty())
        GTEST_SKIP() << "COM5 has no simulator: run scripts/test-windows.sh";
    CVirtualClock clock;
    CClockScope scope(clock);
    const size_t nStart = LogEnd(kFaulty);
    CEventFosList events;
    CDevice device;
    ASSERT_EQ(1, device.Reset(PORT_SERIAL, kFaulty, &events)) << PortText(device);
    unsigned short a = 0, b = 0;
    EXPECT_EQ(1, device.GetId_R(a, b, 0)) << PortText(device);
    EXPECT_EQ(1, device.SetType_R(3)) << PortText(device);
    EXPECT_EQ(1, device.Programm_R()) << PortText(device);
    unsigned char status = 0;
    EXPECT_EQ(1, device.IsProg_R(status)) << PortText(device);
    EXPECT_EQ(1, status); // the first busy answer, not a shifted one
    device.ClosePort();
    EXPECT_EQ((std::vector<std::string>{"I", "I", "t03", "t03", "p", "S", "S"}),
              RequestsSince(SimLogPath(kFaulty), nStart));
    std::vector<std::string> texts;
    CEventFos event;
    while (events.PopMessage(event))
        texts.push_back(event.szMessage);
    EXPECT_EQ(
        (std::vector<std::string>{"...repeat GetId", "...repeat SetType", "...repeat IsProg"}),
        texts);
}

TEST_F(SerialSim, ReadWaitsUpToItsTimeOutAndEndsWhenAByteArrives)
{
    CSerial port;
    ASSERT_EQ(1, port.Open(kLate)) << port.GetStatus()->GetStateText();
    BYTE c = 0;
    DWORD dwRead = 7;

    // Nothing asked, nothing comes: the whole 500 ms, then a short read.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, port.Read(&c, 1, &dwRead));
    long long nWaited = MillisecondsSince(start);
    EXPECT_EQ(0u, dwRead);
    EXPECT_EQ(static_cast<unsigned>(SP_ANSWER_ERROR), port.GetStatus()->GetState());
    EXPECT_GE(nWaited, 450);
    EXPECT_LT(nWaited, 1500);

    // The reply comes 200 ms after the request: the read returns with it, long before 500 ms.
    port.GetStatus()->Clear();
    DWORD dwWritten = 0;
    ASSERT_EQ(1, port.Write(reinterpret_cast<const BYTE*>("I"), 1, &dwWritten));
    EXPECT_EQ(1u, dwWritten);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(1, port.Read(&c, 1, &dwRead));
    nWaited = MillisecondsSince(start);
    EXPECT_EQ(1u, dwRead);
    EXPECT_EQ('.', c);
    EXPECT_GE(nWaited, 100);
    EXPECT_LT(nWaited, 450);
    EXPECT_EQ(0u, port.GetStatus()->GetState());

    // The rest of the reply is there already.
    char szRest[15] = {};
    EXPECT_EQ(1, port.Read(reinterpret_cast<BYTE*>(szRest), 14, &dwRead));
    EXPECT_STREQ("KQPROG00120034", szRest);

    // A longer time-out from SetTimeouts.
    ASSERT_EQ(1, port.SetTimeouts(1000, 1));
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, port.Read(&c, 1, &dwRead));
    nWaited = MillisecondsSince(start);
    EXPECT_GE(nWaited, 950);
    EXPECT_LT(nWaited, 2000);
    EXPECT_EQ(1, port.Close());
}

TEST_F(SerialSim, PortsFromTenOnAreOpenedInTheDeviceNamespace)
{
    CVirtualClock clock;
    CClockScope scope(clock);
    struct
    {
        int nCom;
        const char* pszName;
    } cases[] = {{10, "\\\\.\\COM10"}, {255, "\\\\.\\COM255"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        size_t nStart = LogEnd(c.nCom);
        CDevice device;
        ASSERT_EQ(1, device.Reset(PORT_SERIAL, c.nCom, nullptr)) << PortText(device);
        EXPECT_STREQ(c.pszName, device.GetStatus().GetLowPtr()->GetObjectName());
        unsigned short a = 0, b = 0;
        EXPECT_EQ(1, device.GetId_R(a, b, 1));
        EXPECT_EQ(0x0100, a);
        EXPECT_EQ(0x0001, b);
        device.ClosePort();
        EXPECT_EQ(std::vector<std::string>{"I"}, RequestsSince(SimLogPath(c.nCom), nStart));
    }
}

TEST_F(SerialSim, MissingPortIsTheSystemsErrorWithItsMessage)
{
    // What the system says for this port, asked directly.
    ASSERT_EQ(INVALID_HANDLE_VALUE, CreateFileA("\\\\.\\COM200", GENERIC_READ | GENERIC_WRITE, 0,
                                                nullptr, OPEN_EXISTING, 0, nullptr));
    std::string strExpected = SystemMessage(GetLastError());
    ASSERT_GE(strExpected.size(), 2u);
    EXPECT_EQ("\r\n", strExpected.substr(strExpected.size() - 2)); // kept as the system gives it

    CSerial port;
    EXPECT_EQ(0, port.Open(kMissing));
    EXPECT_EQ(static_cast<unsigned>(SP_SYSTEM_ERROR), port.GetStatus()->GetState());
    EXPECT_EQ(strExpected, port.GetStatus()->GetStateText());
    EXPECT_STREQ("\\\\.\\COM200", port.GetStatus()->GetObjectName());
    BYTE c = 0;
    DWORD dwRead = 0;
    EXPECT_EQ(0, port.Read(&c, 1, &dwRead));
    EXPECT_EQ(static_cast<unsigned>(SP_PORT_NO_OPENED), port.GetStatus()->GetState());
    EXPECT_EQ(1, port.Close());
}

TEST_F(SerialSim, SecondOpenOfAHeldPortLeavesTheHolderWorking)
{
    CVirtualClock clock;
    CClockScope scope(clock);
    CDevice holder;
    ASSERT_EQ(1, holder.Reset(PORT_SERIAL, kPlain, nullptr)) << PortText(holder);

    CSerial second;
    if (second.Open(kPlain))
    {
        // Windows opens COM ports exclusively; wine lets a second handle through.
        EXPECT_TRUE(UnderWine()) << "a held COM port was opened a second time";
        EXPECT_EQ(1, second.Close());
    }
    else
    {
        EXPECT_EQ(static_cast<unsigned>(SP_SYSTEM_ERROR), second.GetStatus()->GetState());
        std::string strText = second.GetStatus()->GetStateText();
        // Windows refuses the second CreateFileA; wine opens it and refuses its settings.
        if (!UnderWine())
        {
            EXPECT_EQ(SystemMessage(ERROR_ACCESS_DENIED), strText);
        }
        ASSERT_GE(strText.size(), 2u);
        EXPECT_EQ("\r\n", strText.substr(strText.size() - 2)) << strText;
    }

    unsigned short a = 0, b = 0;
    EXPECT_EQ(1, holder.GetId_R(a, b, 1));
    EXPECT_EQ(0x0012, a);
    holder.ClosePort();
}
} // namespace
