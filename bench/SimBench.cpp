// Benchmarks against the simulator: identify over a pseudo-terminal, the port search, heap use per
// command.
#include "device/Device.h"
#include "platform/ComMap.h"
#include "port/Port.h"
#include "port/Serial.h"
#include "sim/SimPty.h"
#include "tests/support/AllocCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <new>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kqplatform;

namespace
{
// The simulator on its own thread, for the life of the object.
class CSimThread
{
public:
    explicit CSimThread(double dPaceUs = 0) : m_pty(Config(dPaceUs), m_log)
    {
        std::string strError;
        m_bOpen = m_pty.Open(strError);
        if (m_bOpen)
            m_thread = std::thread([this] { m_pty.Run(); });
    }
    ~CSimThread()
    {
        m_pty.Stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Open() const { return m_bOpen; }
    const std::string& Path() const { return m_pty.SlavePath(); }

private:
    static CSimConfig Config(double dPaceUs)
    {
        CSimConfig config;
        config.m_dPaceUs = dPaceUs;
        return config;
    }

    // Declared ahead of m_pty because members are built in declaration order and m_pty's
    // constructor is given this log.
    CSimLog m_log; // logs nothing: no file attached
    CSimPty m_pty;
    bool m_bOpen = false;
    std::thread m_thread;
};

int OpenRaw(const std::string& strPath)
{
    int fd = open(strPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (fd >= 0 && tcgetattr(fd, &t) == 0)
    {
        // Raw mode drops line buffering and echo. Without it a read would wait for a line end that
        // the identify reply does not have, and the reply would be echoed back to the simulator as
        // input.
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}

// Collects exactly n bytes, since one read may return only part of a reply: 15 bytes arriving as 7
// and 8 take n from 15 to 8 to 0. The one-second limit applies to each wait, not to the whole
// reply. A timeout, an error or end of file gives false, with p possibly partly filled.
bool ReadCount(int fd, char* p, size_t n)
{
    while (n > 0)
    {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 1000) <= 0)
            return false;
        ssize_t nRead = read(fd, p, n);
        if (nRead <= 0)
            return false;
        p += nRead;
        n -= static_cast<size_t>(nRead);
    }
    return true;
}

// Spread of the repetitions, next to the mean, median and standard deviation.
void AddSpread(benchmark::internal::Benchmark* b)
{
    // Wall time matters here because an identify is spent largely waiting for the simulator's
    // thread, which the benchmark thread's own CPU time leaves out.
    b->Repetitions(12)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", [](const std::vector<double>& v)
                            { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v)
                            { return *std::max_element(v.begin(), v.end()); })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
}

// One identify request and its 15-byte reply, written and read raw on the slave side.
void BM_IdentifyRawPty(benchmark::State& state)
{
    CSimThread sim;
    int fd = sim.Open() ? OpenRaw(sim.Path()) : -1;
    if (fd < 0)
    {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    char reply[15];
    for (auto _ : state)
    {
        // All 15 bytes are read before the comparison, so nothing is left over for the next
        // iteration. Only the first seven are compared, by length, as the buffer has no
        // terminating zero.
        if (write(fd, "I", 1) != 1 || !ReadCount(fd, reply, sizeof reply) ||
            std::memcmp(reply, ".KQPROG", 7) != 0)
        {
            state.SkipWithError("no identify reply");
            break;
        }
    }
    close(fd);
}
BENCHMARK(BM_IdentifyRawPty)->Apply(AddSpread);

// A port that answers every request at once from fixed replies, allocating nothing itself: what
// is counted is the device's own use of the heap.
class CCannedPort : public CPort
{
public:
    CCannedPort() : m_Status(9, "Canned", 1, s_pszTexts) {}
    int Init() override { return 1; }
    int IsInit() override { return 1; }
    int ListDevices(void*, void*, DWORD) override { return 0; }
    int Open(int) override { return 1; }
    int OpenEx(void*, DWORD) override { return 1; }
    int Close() override { return 1; }
    int Read(BYTE* p, DWORD n, DWORD* pdwRead) override
    {
        // Hands out the pending reply from where the last read stopped, so it can be taken in
        // pieces, say 1 byte and then 14. It stops at the terminator or when no reply was set, and
        // then returns 0 with the short count in pdwRead.
        DWORD i = 0;
        for (; i < n && m_pNext && *m_pNext; ++i)
            p[i] = static_cast<BYTE>(*m_pNext++);
        *pdwRead = i;
        return i == n;
    }
    int Write(const BYTE* p, DWORD n, DWORD* pdwWritten) override
    {
        *pdwWritten = n;
        // The first byte picks the reply, which replaces whatever was still unread. A request must
        // therefore arrive in one Write: a second call would be answered as a request of its own.
        // An empty write gets the bare dot.
        switch (n ? p[0] : 0)
        {
        case 'I':
            m_pNext = ".KQPROG01000001";
            break;
        case 'T':
        case 'S':
            m_pNext = ".00";
            break;
        case 'v':
            m_pNext = n == 1 ? ".000000000000" : ".";
            break;
        default:
            m_pNext = ".";
        }
        return 1;
    }
    int ResetDevice() override { return 1; }
    int ResetPort() override { return 1; }
    int Purge(DWORD) override { return 1; }
    int SetTimeouts(DWORD, DWORD) override { return 1; }
    // Counts what is still unread: 15 after an 'I' request, 14 once one byte has been read, 0 at
    // the end.
    int GetQueueStatus(DWORD* p) override
    {
        *p = m_pNext ? static_cast<DWORD>(std::strlen(m_pNext)) : 0;
        return 1;
    }
    int SetUSBParameters(DWORD, DWORD) override { return 1; }
    int SetBaudRate(int) override { return 1; }
    int SetDataCharacteristics(BYTE, int, int) override { return 1; }
    CStatus* GetStatus() override { return &m_Status; }

private:
    static const char* const s_pszTexts[1];
    const char* m_pNext = nullptr;
    CStatus m_Status;
};
const char* const CCannedPort::s_pszTexts[1] = {"CANNED_OK"};

// CDevice with a port of the benchmark's choosing.
class CBenchDevice : public CDevice
{
public:
    void Attach(CPort* pPort)
    {
        // Called while m_pPort still holds the previous port, before the next line overwrites the
        // pointer.
        ClosePort();
        m_pPort = pPort;
        m_Status.SetLowPtr(pPort->GetStatus());
    }
};

// Heap allocations per command exchange of the device, every command of a programming run.
void BM_AllocationsPerCommand(benchmark::State& state)
{
    CBenchDevice device;
    device.Attach(new CCannedPort);
    long nExchanges = 0, nAllocations = 0;
    for (auto _ : state)
    {
        CAllocCount count;
        unsigned short a = 0, b = 0, w1 = 0, w2 = 0, w3 = 0;
        unsigned char type = 0, status = 0;
        // Joined with & rather than &&, so a failing command does not skip the others and the
        // fixed 7 added to nExchanges stays true.
        int nOk = device.GetId_R(a, b, 0) & device.SetType_R(3) & device.GetType_R(type) &
                  device.SetDataKQ_R(0xC4D2, 0x0503, 0x07DB) & device.GetDataKQ_R(w1, w2, w3) &
                  device.Programm_R() & device.IsProg_R(status);
        nAllocations += count.Count();
        nExchanges += 7;
        if (!nOk)
        {
            state.SkipWithError("a command failed");
            break;
        }
    }
    // An average over all iterations: 14 allocations in 7 exchanges would give 2.0. The test
    // avoids dividing by zero if no iteration ran.
    state.counters["allocs_per_exchange"] =
        nExchanges ? static_cast<double>(nAllocations) / static_cast<double>(nExchanges) : 0.0;
}
BENCHMARK(BM_AllocationsPerCommand);

// A COM map of the benchmark's own: XDG_CONFIG_HOME in a temporary folder, "auto = off".
class CTestConfig
{
public:
    explicit CTestConfig(const std::string& strMap)
    {
        char szTemplate[] = "/tmp/kqbench.XXXXXX";
        if (!mkdtemp(szTemplate))
            return;
        m_strDir = szTemplate;
        mkdir((m_strDir + "/chipwright").c_str(), 0755);
        // The temporary stream is closed at the end of this statement, so the map is fully on disk
        // before XDG_CONFIG_HOME points to it.
        std::ofstream(m_strDir + "/chipwright/ports.conf") << "auto = off\n" << strMap;
        setenv("XDG_CONFIG_HOME", m_strDir.c_str(), 1);
    }
    ~CTestConfig()
    {
        unsetenv("XDG_CONFIG_HOME");
        // FTW_DEPTH visits a folder's contents before the folder, which remove can delete only
        // when empty. FTW_PHYS keeps the walk from following symbolic links. m_strDir is empty
        // when mkdtemp failed.
        if (!m_strDir.empty())
            nftw(
                m_strDir.c_str(),
                [](const char* psz, const struct stat*, int, struct FTW*) { return remove(psz); },
                8, FTW_DEPTH | FTW_PHYS);
    }
    // A copy would delete the same folder and unset the variable a second time.
    CTestConfig(const CTestConfig&) = delete;
    CTestConfig& operator=(const CTestConfig&) = delete;

private:
    std::string m_strDir;
};

// One identify through CDevice on CSerial: the frame layer, the port and the line together; with
// an argument, against the simulator pacing its bytes that many us apart (95.5: a UART at
// 115200 8E1, whose 16 characters of request and reply take 1.53 ms).
void BM_IdentifyDeviceOverSerial(benchmark::State& state)
{
    CSimThread sim(static_cast<double>(state.range(0)) / 10.0);
    CTestConfig config("COM9 = " + sim.Path() + "\n");
    CDevice device;
    if (!sim.Open() || !device.Reset(PORT_SERIAL, 9, nullptr))
    {
        state.SkipWithError("the serial port does not open the simulator");
        return;
    }
    unsigned short a = 0, b = 0;
    for (auto _ : state)
        if (!device.GetId_R(a, b, 1))
        {
            state.SkipWithError("no identify reply");
            break;
        }
}
BENCHMARK(BM_IdentifyDeviceOverSerial)->Arg(0)->Arg(955)->Apply(AddSpread);

// Heap allocations per exchange of the device over CSerial and the simulator.
void BM_AllocationsPerSerialExchange(benchmark::State& state)
{
    CSimThread sim;
    CTestConfig config("COM9 = " + sim.Path() + "\n");
    CDevice device;
    if (!sim.Open() || !device.Reset(PORT_SERIAL, 9, nullptr))
    {
        state.SkipWithError("the serial port does not open the simulator");
        return;
    }
    long nExchanges = 0, nAllocations = 0;
    for (auto _ : state)
    {
        // Starts after Reset has opened the port, so the cost of opening is not counted.
        CAllocCount count;
        unsigned short a = 0, b = 0;
        unsigned char status = 0;
        int nOk = device.GetId_R(a, b, 1) & device.SetType_R(3) & device.IsProg_R(status);
        nAllocations += count.Count();
        nExchanges += 3;
        if (!nOk)
        {
            state.SkipWithError("a command failed");
            break;
        }
    }
    state.counters["allocs_per_exchange"] =
        nExchanges ? static_cast<double>(nAllocations) / static_cast<double>(nExchanges) : 0.0;
}
BENCHMARK(BM_AllocationsPerSerialExchange)->Unit(benchmark::kMicrosecond);

// The dialog's search with nothing mapped: Reset onto COM255 down to COM1, each failing to open,
// in one pass of the COM map as the dialog's tick makes it.
void BM_SearchWithNoPortMapped(benchmark::State& state)
{
    CTestConfig config("");
    CDevice device;
    int nOpened = 0;
    for (auto _ : state)
    {
        const CComMapPass pass;
        for (int n = 255; n >= 1; --n)
            nOpened += device.Reset(PORT_SERIAL, n, nullptr);
    }
    if (nOpened)
        state.SkipWithError("a port opened with an empty map");
}
BENCHMARK(BM_SearchWithNoPortMapped)->Apply(AddSpread);
} // namespace

BENCHMARK_MAIN();
