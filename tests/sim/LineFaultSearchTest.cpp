// Every placement of one and of two faulty replies over a presence check and a "Write" run, on a
// line with virtual time: no run ends in "***** OK! *****" without the programmer's 0.
#include "platform/Clock.h"
#include "run/WriteRun.h"
#include "sim/SimProgrammer.h"
#include "sim/SimWire.h"
#include "tests/sim/SimTestSupport.h"
#include "tests/support/DeviceProbe.h"
#include "tests/support/FakePort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace
{
// Time that moves only when the device pauses; the line below reads it.
class CStepClock : public CClock
{
public:
    void Pause(DWORD ms) override { m_nNow += ms; }
    uint64_t m_nNow = 0;
};

// The simulator's programmer behind a port whose bytes arrive at virtual times, on the
// simulator's wire: the programmer answers one request after the other, so a late reply holds
// back the reply to the next request, which then follows it at once. Queue counts are the real
// ones, as on an FTDI port; the calls that move no bytes are the scripted port's.
class CTimedLine : public CFakePort
{
public:
    CTimedLine(CStepClock& clock, const CSimConfig& config) : m_clock(clock), m_sim(config) {}

    int Read(BYTE* pBuffer, DWORD dwCount, DWORD* pdwRead) override
    {
        Arrive();
        DWORD n = 0;
        while (n < dwCount && !m_arrived.empty())
        {
            pBuffer[n++] = static_cast<BYTE>(m_arrived.front());
            m_arrived.pop_front();
        }
        *pdwRead = n;
        return n == dwCount;
    }
    int Write(const BYTE* pBuffer, DWORD dwCount, DWORD* pdwWritten) override
    {
        std::vector<CSimAction> actions;
        const int nBusyLeft = m_sim.BusyLeft();
        m_sim.Feed(std::string(reinterpret_cast<const char*>(pBuffer), dwCount), actions);
        if (dwCount == 1 && pBuffer[0] == 'v')
            m_sim.OnGap(actions); // a lone 'v' is GetDataKQ once the line stays quiet
        for (const CSimAction& action : actions)
        {
            if (action.m_eType != CSimAction::ACT_FRAME)
                continue;
            if (action.m_cCommand == 'S')
                m_statuses.push_back(nBusyLeft > 0 ? m_sim.Config().m_nBusy
                                                   : m_sim.Config().m_nOutcome);
            if (!action.m_strFaults.empty())
                m_faulted.push_back(action.m_cCommand);
            m_wire.Answer(action, NowUs());
        }
        *pdwWritten = dwCount;
        return 1;
    }
    int Purge(DWORD dwFlags) override
    {
        if (dwFlags & PORT_PURGE_RX)
        {
            Arrive();
            m_arrived.clear();
        }
        return 1;
    }
    int GetReceived(DWORD* pdwCount) override { return GetQueueStatus(pdwCount); }
    int GetQueueStatus(DWORD* pdwCount) override
    {
        Arrive();
        *pdwCount = static_cast<DWORD>(m_arrived.size());
        return 1;
    }

    void AddFault(const CSimFault& fault) { m_sim.AddFault(fault); }
    void ClearFaults() { m_sim.ClearFaults(); }

    std::vector<BYTE> m_statuses; // the programmer's answer to every poll it received
    std::string m_faulted;        // the command letter of every request a fault changed

private:
    uint64_t NowUs() const { return m_clock.m_nNow * 1000; }
    // Bytes whose time has come join those that arrived.
    void Arrive()
    {
        std::vector<CSimByte> bytes;
        m_wire.TakeUntil(NowUs(), bytes);
        for (const CSimByte& b : bytes)
            m_arrived.push_back(b.c);
    }

    CStepClock& m_clock;
    CSimProgrammer m_sim;
    CSimWire m_wire; // at a pty's pace: each reply's bytes arrive together
    std::deque<char> m_arrived;
};

const char g_szOk[] = "***** OK! *****";
const char g_szNone[] = "(no closing line)";

// What a run's status byte means, g_szNone for 228..255.
std::string StatusLine(BYTE status)
{
    const char* pszLine = ClosingLine(status);
    return pszLine ? pszLine : g_szNone;
}

// The dialog's run: type 1 and the example row's words.
std::string WriteLine(CDevice& device)
{
    CWriteRequest request;
    request.nType = 1;
    request.words = CDataWords{0xC4D2, 0x0503, 0x07DB};
    CWriteEvents events;
    const char* pszLine = RunWrite(device, request, events).pszLine;
    return pszLine ? pszLine : g_szNone;
}

// One faulty reply: the simulator's faults that make it.
struct CFaultKind
{
    std::string strName;
    std::vector<std::string> faults;
};

std::vector<CFaultKind> FaultKinds()
{
    std::vector<CFaultKind> kinds = {
        {"silence", {"silence"}},
        {"doubled", {"twice"}},
        {"late", {"delay"}},
        {"truncated", {"truncate"}},
        {"truncated to 2", {"truncate=2"}},
        {"late and truncated", {"delay", "truncate"}},
        {"late and truncated to 2", {"delay", "truncate=2"}},
        {"lower-case hex", {"lower-hex"}},
        {"wrong first byte ?", {"wrong-ack=?"}},
    };
    for (const char* psz = "0123456789ABCDEF"; *psz; ++psz)
        kinds.push_back(
            {std::string("wrong first byte ") + *psz, {std::string("wrong-ack=") + *psz}});
    for (const char* psz : {".", "0", "E", "0x00"})
        kinds.push_back({std::string("stray ") + psz, {std::string("stray=") + psz}});
    return kinds;
}

struct CPlaced
{
    int nRequest; // which request of the scenario, counted from 0
    const CFaultKind* pKind;
};

struct CScenario
{
    BYTE nOutcome;
    std::vector<CPlaced> placed;
};

std::string Describe(const CScenario& s)
{
    std::string str = "outcome " + std::to_string(s.nOutcome);
    for (const CPlaced& p : s.placed)
        str += ", request " + std::to_string(p.nRequest) + ": " + p.pKind->strName;
    return str;
}

// The closing lines a run may end with, from what the programmer answered and where faults hit.
bool Allowed(const std::string& strLine, const CTimedLine& line, BYTE nOutcome)
{
    bool bAnsweredOutcome = false;
    for (BYTE n : line.m_statuses)
        bAnsweredOutcome = bAnsweredOutcome || n == nOutcome;
    if (strLine == "Error ProgAnswer!")
        return true;
    if (strLine == g_szOk || strLine == g_szNone || strLine.rfind("Error chip", 0) == 0 ||
        strLine == "Error power on!")
        return bAnsweredOutcome && strLine == StatusLine(nOutcome);
    // A command fails for good only when faults hit its replies (a late one of the command
    // before it can spill into its first try).
    static const std::map<std::string, std::string> s_commands = {
        {"Error SetType!", "It"}, {"Error SetDataKQ!", "tv"}, {"Error ProgrammStart!", "vp"}};
    const auto it = s_commands.find(strLine);
    if (it == s_commands.end())
        return false;
    return line.m_faulted.find_first_of(it->second) != std::string::npos;
}

struct CResult
{
    std::string strLine;
    bool bCheckPassed = false;
    std::string strProblem;
};

CResult RunScenario(const CScenario& scenario)
{
    CStepClock clock;
    CClockScope scope(clock);
    CSimConfig config;
    config.m_nBusyPolls = 1;
    config.m_nOutcome = scenario.nOutcome;
    CTimedLine* pLine = new CTimedLine(clock, config);
    for (const CPlaced& placed : scenario.placed)
        for (const std::string& strFault : placed.pKind->faults)
        {
            CSimFault fault = ParseFault(strFault);
            fault.m_nAfter = placed.nRequest;
            fault.m_nCount = 1;
            pLine->AddFault(fault);
        }
    CDeviceProbe device;
    device.Attach(pLine);

    CResult result;
    unsigned short a = 0, b = 0;
    result.bCheckPassed = CheckPresence(device, a, b) != 0;
    if (!result.bCheckPassed)
    {
        // The dialog drops the programmer and finds it again two seconds later, with a reset.
        if (pLine->m_faulted.find('I') == std::string::npos)
            result.strProblem = "presence check failed without a fault";
        clock.Pause(2000);
        pLine->Purge(PORT_PURGE_RX | PORT_PURGE_TX);
    }
    result.strLine = WriteLine(device);
    if (result.strProblem.empty() && !Allowed(result.strLine, *pLine, scenario.nOutcome))
        result.strProblem = "ends with \"" + result.strLine + "\"";
    if (result.strProblem.empty() && pLine->m_faulted.empty() &&
        result.strLine != StatusLine(scenario.nOutcome))
        result.strProblem = "no fault, yet \"" + result.strLine + "\"";
    return result;
}

// Requests a fault-free run makes (I, t, v, p, S, S), and room for the retries faults cause.
const int PLACES = 10;
const BYTE OUTCOMES[] = {0, 226};
} // namespace

// Without faults the line model runs as the programmer says.
TEST(LineFaultSearch, LineModelRunsAsTheProgrammerSays)
{
    for (BYTE nOutcome : OUTCOMES)
    {
        CResult result = RunScenario({nOutcome, {}});
        EXPECT_TRUE(result.bCheckPassed);
        EXPECT_EQ(result.strLine, StatusLine(nOutcome));
    }
}

// The constructed case: the first try of a poll times out; the second reads '.' and '0' of the
// late, truncated busy reply and then the '0' that begins the garbled next reply. That status is
// not taken, since "E2" follows at once: the programmer's 226 is what the run shows.
TEST(LineFaultSearch, LateTruncatedBusyReplyAndAGarbledOneDoNotMakeOk)
{
    static const CFaultKind s_late = {"late and truncated to 2", {"delay", "truncate=2"}};
    static const CFaultKind s_zero = {"wrong first byte 0", {"wrong-ack=0"}};
    // Requests: I, t, v, p, then the polls: the first poll is request 4.
    CResult result = RunScenario({226, {{4, &s_late}, {5, &s_zero}}});
    EXPECT_EQ(result.strProblem, "");
    EXPECT_EQ(result.strLine, "Error chip write!");
}

TEST(LineFaultSearch, NoOneOrTwoFaultyRepliesMakeAWrongClosingLine)
{
    const std::vector<CFaultKind> kinds = FaultKinds();
    std::map<std::string, int> closings;
    int nRuns = 0;
    std::vector<std::string> problems;
    auto run = [&](const CScenario& scenario)
    {
        const CResult result = RunScenario(scenario);
        ++nRuns;
        ++closings[result.strLine];
        if (!result.strProblem.empty() && problems.size() < 20)
            problems.push_back(Describe(scenario) + ": " + result.strProblem);
    };
    for (BYTE nOutcome : OUTCOMES)
        for (int i = 0; i < PLACES; ++i)
            for (const CFaultKind& first : kinds)
            {
                run({nOutcome, {{i, &first}}});
                for (int j = i + 1; j < PLACES; ++j)
                    for (const CFaultKind& second : kinds)
                        run({nOutcome, {{i, &first}, {j, &second}}});
            }
    EXPECT_EQ(problems, std::vector<std::string>{});
    std::printf("%d runs:\n", nRuns);
    for (const auto& closing : closings)
        std::printf("  %6d  %s\n", closing.second, closing.first.c_str());
}
