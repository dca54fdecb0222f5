// One unit written on one port: the dialog's Write sequence, with the words read back first.
#include "cli/Unit.h"

#include "cli/Common.h"
#include "device/Device.h"
#include "platform/Clock.h"

#ifndef _WIN32
#include "platform/ComMap.h"
#endif

#include <cstring>
#include <mutex>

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

std::string PortDevice(int nPort)
{
    std::string strPath;
#ifndef _WIN32
    if (!ComMapLookup(nPort, strPath))
        strPath.clear();
#else
    (void)nPort;
#endif
    return strPath;
}

namespace
{
std::string WordsText(const CDataWords& words)
{
    return Hex4(words.w1) + " " + Hex4(words.w2) + " " + Hex4(words.w3);
}
} // namespace

CUnitResult WriteUnit(const CWriteJob& job, int nPort, size_t nIndex, COutput& output, bool bQuiet)
{
    // On the installed clock, so that tests on a virtual one see the time of their polls.
    const uint64_t nStart = CClock::Ticks();
    auto elapsedMs = [nStart]
    {
        const uint64_t nNow = CClock::Ticks();
        return nNow > nStart ? static_cast<long long>(nNow - nStart) : 0LL;
    };
    const std::string strPort = ComName(nPort);
    auto message = [&](const std::string& strText)
    {
        if (!bQuiet)
            output.Message(strPort + ": " + strText);
    };

    CUnitResult result;
    result.nPort = nPort;
    result.strDevice = PortDevice(nPort);
    result.words =
        BuildDataWords(job.nCode, job.nRelease == 4, job.nScreens == 2, static_cast<WORD>(job.nDay),
                       static_cast<WORD>(job.nMonth), static_cast<WORD>(job.nYear));

    CDevice device;
    device.SetRepeat(job.nAttempts);
    unsigned short a = 0, b = 0;
    // Without a programmer the dialog's run ends at the first command, with "Error SetType!".
    auto run = [&]() -> std::string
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
                return "Error SetType!";
            }
        }
        if (!device.GetId_R(a, b, 0))
        {
            output.Message(strPort + ": no programmer answers");
            return "Error SetType!";
        }
        result.strProgrammerId = Hex4(a) + " " + Hex4(b);
        if (!device.SetType_R(static_cast<unsigned char>(job.nType)))
            return "Error SetType!";
        result.bWordsSent = true;
        if (!device.SetDataKQ_R(result.words.w1, result.words.w2, result.words.w3))
            return "Error SetDataKQ!";
        // The frames carry no checksum: what the programmer holds is read back before it starts.
        unsigned short r1 = 0, r2 = 0, r3 = 0;
        if (!device.GetDataKQ_R(r1, r2, r3))
            return "Error GetDataKQ!";
        if (r1 != result.words.w1 || r2 != result.words.w2 || r3 != result.words.w3)
        {
            output.Message(strPort + ": the programmer holds " + WordsText(CDataWords{r1, r2, r3}) +
                           ", not the " + WordsText(result.words) + " sent");
            return "Error data words differ!";
        }
        if (!device.Programm_R())
            return "Error ProgrammStart!";
        message("Start programming...");

        unsigned char status = 255;
        // Polls on a 100 ms grid: each pause is what is left of the period after the exchange
        // (and the last pause's overrun), so that a poll goes out every 100 ms, not every
        // 100 ms plus an exchange. A poll that took the whole period starts the grid anew.
        uint64_t nNextPoll = CClock::Ticks();
        for (;;)
        {
            if (!device.IsProg_R(status))
                return "Error ProgAnswer!";
            result.nStatus = status;
            const uint64_t nNow = CClock::Ticks();
            nNextPoll += WRITE_POLL_PAUSE_MS;
            if (nNextPoll <= nNow)
                nNextPoll = nNow + WRITE_POLL_PAUSE_MS;
            CClock::Sleep(static_cast<DWORD>(nNextPoll - nNow));
            char szProgress[64];
            std::snprintf(szProgress, sizeof szProgress, "%.1f s, %d polls", elapsedMs() / 1000.0,
                          result.nPolls + 1);
            output.Progress(nIndex, szProgress);
            // The poll after the limit is still sent, but its answer is not looked at.
            if (result.nPolls++ >= job.nPollLimit)
                return "Error Timeout!";
            if (IsBusyStatus(status))
                continue;
            const char* pszLine = ClosingLine(status);
            result.bProgrammed = status == 0;
            return pszLine ? pszLine : "no closing line";
        }
    };
    result.strOutcome = run();
    device.ClosePort();
    result.nRepeats = static_cast<int>(device.GetRepeats());
    result.nDurationMs = elapsedMs();
    output.Progress(nIndex, result.strOutcome);
    return result;
}
