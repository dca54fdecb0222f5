// One unit written on one port: the shared Write run, with the words read back first.
#include "cli/Unit.h"

#include "cli/Common.h"
#include "device/Device.h"
#include "platform/Clock.h"
#include "platform/ComMap.h"
#include "run/WriteRun.h"

#include <cstdint>
#include <cstdio>
#include <mutex>

using namespace kqplatform;

namespace
{
// What closing the serial port pauses for the line to drain: the run watches the line that long
// after its 0 instead, and the port then closes without the pause.
const DWORD LAST_LOOK_MS = 100;
} // namespace

std::string StatusReason(CDevice& device)
{
    std::string strReason;
    for (CStatus* pStatus = &device.GetStatus(); pStatus; pStatus = pStatus->GetLowPtr())
        if (pStatus->GetState() != 0)
            strReason = pStatus->GetStateText();
    while (!strReason.empty() && (strReason.back() == '\n' || strReason.back() == '\r'))
        strReason.pop_back();
    return strReason.empty() ? "no reason given" : strReason;
}

namespace
{
std::string WordsText(const CDataWords& words)
{
    return Hex4(words.w1) + " " + Hex4(words.w2) + " " + Hex4(words.w3);
}

// Milliseconds since nStart on the installed clock, so that tests on a virtual one see the time
// of their polls.
long long ElapsedMs(uint64_t nStart)
{
    const uint64_t nNow = CClock::Ticks();
    return nNow > nStart ? static_cast<long long>(nNow - nStart) : 0LL;
}

// What the command shows of a run while it goes: the start message and the unit's progress line.
class CUnitEvents : public CWriteEvents
{
public:
    CUnitEvents(COutput& output, size_t nIndex, const std::string& strPort, bool bQuiet,
                uint64_t nStart)
        : m_output(output), m_nIndex(nIndex), m_strPort(strPort), m_bQuiet(bQuiet), m_nStart(nStart)
    {
    }

    void OnStarted() override
    {
        if (!m_bQuiet)
            m_output.Message(m_strPort + ": Start programming...");
    }

    void OnPolled(int nPoll, unsigned char) override
    {
        char szSeconds[32];
        std::snprintf(szSeconds, sizeof szSeconds, "%.1f s, ",
                      static_cast<double>(ElapsedMs(m_nStart)) / 1000.0);
        m_output.Progress(m_nIndex, szSeconds + Counted(nPoll + 1, "poll", "polls"));
    }

private:
    COutput& m_output;
    size_t m_nIndex;
    const std::string& m_strPort;
    bool m_bQuiet;
    uint64_t m_nStart;
};
} // namespace

CUnitResult WriteUnit(const CWriteJob& job, int nPort, size_t nIndex, COutput& output, bool bQuiet,
                      CUnitRecord* pRecord)
{
    const uint64_t nStart = CClock::Ticks();
    const std::string strPort = ComName(nPort);

    CUnitResult result;
    result.nPort = nPort;
    result.strDevice = ComMapPath(nPort);
    result.words =
        BuildDataWords(job.nCode, job.nRelease == 4, job.nScreens == 2, static_cast<WORD>(job.nDay),
                       static_cast<WORD>(job.nMonth), static_cast<WORD>(job.nYear));

    CDevice device;
    device.SetRepeat(job.nAttempts);
    bool bDrained = false; // the run ended on its last look at a quiet line
    // Without a programmer the dialog's run ends at the first command, with "Error SetType!".
    auto connect = [&]() -> bool
    {
        {
            // The serial port keeps the text of a system failure in one buffer for the whole
            // process: one thread opens, and reads the reason, at a time.
            static std::mutex s_openMutex;
            std::unique_lock<std::mutex> lock(s_openMutex);
            if (!device.Reset(PORT_SERIAL, nPort, nullptr))
            {
                const std::string strReason = StatusReason(device);
                lock.unlock();
                output.Message(strPort + ": cannot open: " + strReason);
                return false;
            }
        }
        unsigned short a = 0, b = 0;
        if (!CheckPresence(device, a, b))
        {
            output.Message(strPort + ": no programmer answers");
            return false;
        }
        result.strProgrammerId = Hex4(a) + " " + Hex4(b);
        return true;
    };
    auto interrupted = [&]() { return job.pStop && job.pStop->load() != 0; };
    if (interrupted())
    {
        result.bInterrupted = true;
        result.strOutcome = "interrupted";
    }
    else if (job.bDryRun)
    {
        result.bReady = connect();
        result.strOutcome = result.bReady
                                ? "dry run: programmer " + result.strProgrammerId + " answers"
                                : "dry run: not ready";
    }
    else if (connect())
    {
        CWriteRequest request;
        request.nType = static_cast<unsigned char>(job.nType);
        request.words = result.words;
        request.bReadBack = true;
        request.nPollLimit = job.nPollLimit;
        request.bPollGrid = true;
        request.dwLastLookMs = LAST_LOOK_MS;
        request.pStop = job.pStop;
        CUnitEvents events(output, nIndex, strPort, bQuiet, nStart);
        // The record holds the run before the first command that can change the controller.
        std::string strRecordError;
        if (pRecord && !pRecord->Start(result, strRecordError))
            output.Message(strPort + ": the run's start entry was not written: " + strRecordError);
        const CWriteResult run = RunWrite(device, request, events);
        if (run.bReadBackDiffers)
            output.Message(strPort + ": the programmer holds " + WordsText(run.readBack) +
                           ", not the " + WordsText(result.words) + " sent");
        result.bWordsSent = run.bWordsSent;
        result.bProgrammed = run.bProgrammed;
        result.nStatus = run.nStatus;
        result.nPolls = run.nPolls;
        result.bInterrupted = run.bInterrupted;
        bDrained = run.bProgrammed;
        result.strOutcome = run.bInterrupted ? "interrupted"
                            : run.pszLine    ? run.pszLine
                                             : "no closing line";
    }
    else if (interrupted())
    {
        // The signal came while the programmer was looked for.
        result.bInterrupted = true;
        result.strOutcome = "interrupted";
    }
    else
    {
        result.strOutcome = "Error SetType!";
    }
    if (bDrained)
        device.ClosePortDrained();
    else
        device.ClosePort();
    result.nRepeats = static_cast<int>(device.GetRepeats());
    result.nDurationMs = ElapsedMs(nStart);
    output.Progress(nIndex, result.strOutcome);
    return result;
}
