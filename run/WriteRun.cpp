// The programming run: the data words, the Write sequence with its polls, the presence check.
#include "run/WriteRun.h"

#include "device/Device.h"
#include "platform/Clock.h"

#include <cstdint>

using namespace kqplatform;

CDataWords BuildDataWords(int nCode, BOOL bRelease4, BOOL bTwoMonitors, WORD wDay, WORD wMonth,
                          WORD wYear)
{
    unsigned nSettings = static_cast<unsigned>(nCode);
    if (bRelease4)
        nSettings |= 0x4000;
    if (bTwoMonitors)
        nSettings |= 0x8000;
    return CDataWords{static_cast<WORD>(nSettings & 0xFFFF),
                      static_cast<WORD>((wDay << 8) | wMonth), wYear};
}

bool IsBusyStatus(BYTE status)
{
    return status >= 1 && status <= 223;
}

const char* ClosingLine(BYTE status)
{
    static const char* const s_lines[] = {"Error power on!", "Error chip erase!",
                                          "Error chip write!", "Error chip type!"};
    if (status == 0)
        return "***** OK! *****";
    if (status >= 224 && status <= 227)
        return s_lines[status - 224];
    return nullptr;
}

namespace
{
// The pause behind an answered poll. On the grid it is what is left of the period after the
// exchange (and the last pause's overrun), so that a poll goes out every 100 ms, not every
// 100 ms plus an exchange; a poll that took the whole period starts the grid anew.
void PollPause(bool bGrid, uint64_t& nNextPoll)
{
    if (!bGrid)
    {
        CClock::Sleep(WRITE_POLL_PAUSE_MS);
        return;
    }
    const uint64_t nNow = CClock::Ticks();
    nNextPoll += WRITE_POLL_PAUSE_MS;
    if (nNextPoll <= nNow)
        nNextPoll = nNow + WRITE_POLL_PAUSE_MS;
    CClock::Sleep(static_cast<DWORD>(nNextPoll - nNow));
}

bool SameWords(const CDataWords& a, const CDataWords& b)
{
    return a.w1 == b.w1 && a.w2 == b.w2 && a.w3 == b.w3;
}
} // namespace

CWriteResult RunWrite(CDevice& device, const CWriteRequest& request, CWriteEvents& events)
{
    CWriteResult result;
    auto done = [&](char cCommand, int nResult)
    {
        events.OnCommand(cCommand, nResult);
        return nResult != 0;
    };
    auto end = [&](const char* pszLine)
    {
        result.pszLine = pszLine;
        return result;
    };
    auto stopped = [&]()
    {
        if (!request.pStop || request.pStop->load() == 0)
            return false;
        result.bInterrupted = true;
        return true;
    };

    if (stopped())
        return end(nullptr);
    if (!done('t', device.SetType_R(request.nType)))
        return end("Error SetType!");
    result.bWordsSent = true;
    const CDataWords& words = request.words;
    if (stopped())
        return end(nullptr);
    if (!done('v', device.SetDataKQ_R(words.w1, words.w2, words.w3)))
        return end("Error SetDataKQ!");
    if (request.bReadBack)
    {
        // The frames carry no checksum: what the programmer holds is read back before it starts.
        CDataWords& held = result.readBack;
        if (stopped())
            return end(nullptr);
        if (!done('V', device.GetDataKQ_R(held.w1, held.w2, held.w3)))
            return end("Error GetDataKQ!");
        if (!SameWords(held, words))
        {
            result.bReadBackDiffers = true;
            return end("Error data words differ!");
        }
    }
    if (stopped())
        return end(nullptr);
    if (!done('p', device.Programm_R()))
        return end("Error ProgrammStart!");
    result.bStarted = true;
    events.OnStarted();

    unsigned char status = 255;
    uint64_t nNextPoll = request.bPollGrid ? CClock::Ticks() : 0;
    for (;;)
    {
        if (stopped())
            return end(nullptr);
        if (!done('S', device.IsProg_R(status)))
            return end("Error ProgAnswer!");
        result.nStatus = status;
        PollPause(request.bPollGrid, nNextPoll);
        events.OnPolled(result.nPolls, status);
        // The poll after the limit is still sent, but its answer is not looked at.
        if (result.nPolls++ >= request.nPollLimit)
            return end("Error Timeout!");
        // Bytes that came during the pause mean the reply was out of step with its request (a
        // late reply, or one sent twice): it may not be this poll's answer, so it decides nothing
        // and the run polls again; that poll counts toward the limit.
        if (!device.IsQuiet())
            continue;
        if (IsBusyStatus(status))
            continue;
        // A 0 ends the run only as this poll's own answer. One whose reply began later than the
        // programmer answers is out of step like bytes in the pause (a stray reply, with the
        // poll's own answer lost or late): the run polls again, and that poll counts too. A late
        // failure still ends the run: it cannot make an OK.
        if (status == 0 && !device.InReplyWindow())
            continue;
        if (status == 0 && request.dwLastLookMs != 0)
        {
            CClock::Sleep(request.dwLastLookMs);
            if (!device.IsQuiet())
                continue;
        }
        result.bProgrammed = status == 0;
        return end(ClosingLine(status));
    }
}

int CheckPresence(CDevice& device, unsigned short& a, unsigned short& b)
{
    return device.GetId_R(a, b, 0);
}

int ConnectProgrammer(CDevice& device, int nPort, unsigned short& a, unsigned short& b)
{
    if (!device.Reset(PORT_SERIAL, nPort, nullptr))
        return 0;
    return CheckPresence(device, a, b);
}
