// Every placement of one and of two faulty replies over a presence check and a "Write" run, every
// byte at its own arrival time under each arrival model: no run ends in "***** OK! *****"
// without the programmer's 0, unless no host could tell the line from one that gave it.
#include "run/WriteRun.h"
#include "tests/sim/PacedProgrammer.h"
#include "tests/sim/SimTestSupport.h"
#include "tests/support/DeviceProbe.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

using namespace kqplatform;

void PrintTo(const CArrival& arrival, std::ostream* pOut)
{
    *pOut << arrival.Name();
}

namespace
{
const char g_szOk[] = "***** OK! *****";
const char g_szNone[] = "(no closing line)";

// An arrival model and the kind of port the host reads it through.
struct CModel
{
    CArrival arrival;
    CVirtualLine::EStyle eStyle;
    bool bReadBack; // the words read back before the start, as chipwright-cli does

    std::string Name() const
    {
        return arrival.Name() + (eStyle == CVirtualLine::STYLE_SERIAL ? ", serial" : ", FTDI") +
               (bReadBack ? ", read-back" : "");
    }
};

void PrintTo(const CModel& model, std::ostream* pOut)
{
    *pOut << model.Name();
}

CArrival Arrival(CArrival::EKind eKind, unsigned nBaud = 115200, DWORD dwLatencyMs = 16)
{
    CArrival arrival;
    arrival.eKind = eKind;
    arrival.nBaud = nBaud;
    arrival.dwLatencyMs = dwLatencyMs;
    return arrival;
}

// One faulty reply: the simulator's faults that make it.
struct CFaultKind
{
    std::string strName;
    std::vector<std::string> faults;
};

// Today's kinds, and those of a line whose bytes keep their own times: stale bytes ahead of a
// reply, a copy of the reply before, a copy of this one and a stray status reply some time
// later (across the 100 ms pause after a poll), a gap inside the reply.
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
        {"previous reply ahead", {"previous"}},
    };
    for (const char* psz = "0123456789ABCDEF"; *psz; ++psz)
        kinds.push_back(
            {std::string("wrong first byte ") + *psz, {std::string("wrong-ack=") + *psz}});
    for (const char* psz : {".", "0", "E", "0x00"})
        kinds.push_back({std::string("stray ") + psz, {std::string("stray=") + psz}});
    for (const char* psz : {".", ".0", ".00", ".01", ".E2", ".KQ"})
        kinds.push_back({std::string("stale ") + psz, {std::string("stale=") + psz}});
    for (const char* psz :
         {"0.1", "0.5", "1", "2", "5", "17", "50", "99", "99.9", "100.5", "101", "120"})
    {
        kinds.push_back({std::string("copy ") + psz + " ms later", {std::string("again=") + psz}});
        kinds.push_back(
            {std::string("stray .00 ") + psz + " ms later", {std::string("follow=") + psz}});
    }
    // Strays later than a poll's reply window, up to past a lost answer's read time-out.
    for (const char* psz : {"150", "300", "490", "600"})
        kinds.push_back(
            {std::string("stray .00 ") + psz + " ms later", {std::string("follow=") + psz}});
    // Gaps on both sides of the quiet time at 115200 (0.19 ms) and far past it.
    for (const char* psz : {"0.15", "0.5", "5", "20", "600"})
        kinds.push_back({std::string("gap of ") + psz + " ms", {std::string("gap=") + psz}});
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
    int nBusyPolls = 1;
};

std::string Describe(const CScenario& s)
{
    std::string str = "outcome " + std::to_string(s.nOutcome);
    for (const CPlaced& p : s.placed)
        str += ", request " + std::to_string(p.nRequest) + ": " + p.pKind->strName;
    return str;
}

std::string LineOf(const CWriteResult& result)
{
    return result.pszLine ? result.pszLine : g_szNone;
}

std::string StatusLine(BYTE nStatus)
{
    const char* pszLine = ClosingLine(nStatus);
    return pszLine ? pszLine : g_szNone;
}

// The host took a status reply of 0 that the programmer did not give: a stray or stale ".00"
// that began within the reply window after the poll, whose own answer was lost or came after
// the pause. A programmer that answered that poll with ".00" at that time puts the same bytes on
// the line at the same times, so no host can tell the two apart.
bool NoHostCouldTell(const CVirtualLine& line)
{
    const std::vector<CLineByte>& read = line.m_read;
    if (read.size() < 3 || line.m_writes.empty())
        return false;
    const uint64_t nPollUs = line.m_writes.back();
    std::string strReply;
    for (size_t n = read.size() - 3; n < read.size(); ++n)
    {
        if (read[n].nTag != -1 || read[n].nArriveUs < nPollUs)
            return false;
        strReply += read[n].c;
    }
    return strReply == ".00" &&
           read[read.size() - 3].nArriveUs - nPollUs <= line.Arrival().ReplyWindowUs();
}

// The closing lines a run may end with, from what the programmer answered and where faults hit.
bool Allowed(const std::string& strLine, const CPacedProgrammer& line, BYTE nOutcome)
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
    static const std::map<std::string, std::string> s_commands = {{"Error SetType!", "It"},
                                                                  {"Error SetDataKQ!", "tv"},
                                                                  {"Error GetDataKQ!", "v"},
                                                                  {"Error data words differ!", "v"},
                                                                  {"Error ProgrammStart!", "vp"}};
    const auto it = s_commands.find(strLine);
    if (it == s_commands.end())
        return false;
    // A far end that idles longer than the quiet time inside its replies lets a late or doubled
    // reply be taken in parts, over the tries of more than one command: it fails them, never
    // passes one.
    if (line.Arrival().eKind == CArrival::ARRIVE_UART_GAPS)
        return !line.m_faulted.empty();
    return line.m_faulted.find_first_of(it->second) != std::string::npos;
}

struct CResult
{
    std::string strLine;
    bool bCheckPassed = false;
    bool bNoHostCouldTell = false; // an OK on a 0 the programmer did not give, of that kind
    std::string strProblem;
};

CResult RunScenario(const CModel& model, const CScenario& scenario)
{
    CLineClock clock;
    CClockScope scope(clock);
    CSimConfig config;
    config.m_nBusyPolls = scenario.nBusyPolls;
    config.m_nOutcome = scenario.nOutcome;
    CPacedProgrammer* pLine = new CPacedProgrammer(clock, model.arrival, model.eStyle, config);
    for (const CPlaced& placed : scenario.placed)
        for (const std::string& strFault : placed.pKind->faults)
        {
            CSimFault fault = ParseFault(strFault);
            fault.m_nAfter = placed.nRequest;
            fault.m_nCount = 1;
            pLine->Sim().AddFault(fault);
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
        device.m_bSettle = true;
    }
    CWriteRequest request;
    request.nType = 1;
    request.words = CDataWords{0xC4D2, 0x0503, 0x07DB};
    request.bReadBack = model.bReadBack;
    // The read-back is chipwright-cli's, and so is the last look before its port closes.
    request.dwLastLookMs = model.bReadBack ? 100 : 0;
    CWriteEvents events;
    result.strLine = LineOf(RunWrite(device, request, events));
    if (result.strProblem.empty() && !Allowed(result.strLine, *pLine, scenario.nOutcome))
    {
        if (result.strLine == g_szOk && NoHostCouldTell(*pLine))
            result.bNoHostCouldTell = true;
        else
            result.strProblem = "ends with \"" + result.strLine + "\"";
    }
    if (result.strProblem.empty() && pLine->m_faulted.empty() &&
        result.strLine != StatusLine(scenario.nOutcome))
        result.strProblem = "no fault, yet \"" + result.strLine + "\"";
    return result;
}

// Requests a fault-free run makes (I, t, v, p, S, S; with the read-back one 'v' more), and room
// for the retries faults cause.
const int PLACES = 10;
const BYTE OUTCOMES[] = {0, 226};

class LineFaultSearch : public testing::TestWithParam<CModel>
{
};

// Without faults the line model runs as the programmer says.
TEST_P(LineFaultSearch, LineModelRunsAsTheProgrammerSays)
{
    for (BYTE nOutcome : OUTCOMES)
        for (int nBusyPolls : {0, 1, 5})
        {
            CScenario scenario{nOutcome, {}, nBusyPolls};
            CResult result = RunScenario(GetParam(), scenario);
            EXPECT_TRUE(result.bCheckPassed);
            EXPECT_EQ(result.strLine, StatusLine(nOutcome));
        }
}

TEST_P(LineFaultSearch, NoOneOrTwoFaultyRepliesMakeAWrongClosingLine)
{
    const std::vector<CFaultKind> kinds = FaultKinds();
    std::map<std::string, int> closings;
    std::map<std::string, int> untellable; // by the kinds placed
    int nRuns = 0;
    std::vector<std::string> problems;
    auto run = [&](const CScenario& scenario)
    {
        const CResult result = RunScenario(GetParam(), scenario);
        ++nRuns;
        ++closings[result.strLine];
        if (result.bNoHostCouldTell)
        {
            std::string strKinds;
            for (const CPlaced& placed : scenario.placed)
                strKinds += (strKinds.empty() ? "" : " + ") + placed.pKind->strName;
            ++untellable[strKinds];
        }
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
    // What no host can tell apart needs a stray status reply of its own and the loss of the
    // poll's answer: never one faulty reply alone.
    for (const auto& entry : untellable)
        EXPECT_NE(entry.first.find(" + "), std::string::npos) << entry.first;
    std::printf("%s: %d runs:\n", GetParam().Name().c_str(), nRuns);
    for (const auto& closing : closings)
        std::printf("  %7d  %s\n", closing.second, closing.first.c_str());
    for (const auto& entry : untellable)
        std::printf("  %7d  OK that no host can tell from the programmer's: %s\n", entry.second,
                    entry.first.c_str());
}

const CModel g_models[] = {
    {Arrival(CArrival::ARRIVE_BURST), CVirtualLine::STYLE_FTDI, false},
    {Arrival(CArrival::ARRIVE_BURST), CVirtualLine::STYLE_SERIAL, false},
    {Arrival(CArrival::ARRIVE_UART), CVirtualLine::STYLE_SERIAL, false},
    {Arrival(CArrival::ARRIVE_UART), CVirtualLine::STYLE_FTDI, false},
    {Arrival(CArrival::ARRIVE_UART_GAPS), CVirtualLine::STYLE_SERIAL, false},
    {Arrival(CArrival::ARRIVE_UART, 9600), CVirtualLine::STYLE_SERIAL, false},
    {Arrival(CArrival::ARRIVE_USB), CVirtualLine::STYLE_SERIAL, false},
    {Arrival(CArrival::ARRIVE_USB), CVirtualLine::STYLE_FTDI, false},
    {Arrival(CArrival::ARRIVE_UART), CVirtualLine::STYLE_SERIAL, true},
    {Arrival(CArrival::ARRIVE_USB), CVirtualLine::STYLE_SERIAL, true},
};

// A test's name from its parameter's Name(), in the letters and digits gtest takes.
template <typename TParam> std::string ParamName(const testing::TestParamInfo<TParam>& info)
{
    std::string str;
    for (char c : info.param.Name())
        str += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return str;
}

INSTANTIATE_TEST_SUITE_P(Models, LineFaultSearch, testing::ValuesIn(g_models), ParamName<CModel>);

// ---- the faults that were seen to turn into a false OK, each a fixed case ----

struct CFixedCase
{
    const char* pszName;
    std::vector<std::string> faults; // with their own cmd=, after= and count=
    bool bReadBack;
    int nBusyPolls;
};

const CFixedCase g_fixed[] = {
    // The first try of a poll times out; the second reads '.' and '0' of the late, truncated
    // busy reply and then the '0' that begins the garbled next reply.
    {"a late, truncated busy reply and a garbled one",
     {"delay,cmd=S,count=1", "truncate=2,cmd=S,count=1", "wrong-ack=0,cmd=S,after=1,count=1"},
     false,
     1},
    {"a stray . before the acknowledge of p, the first status reply begins with 0",
     {"stray=.,cmd=p,count=1", "wrong-ack=0,cmd=S,count=1"},
     false,
     1},
    {"stale .00 right ahead of a poll's answer", {"stale=.00,cmd=S,after=1,count=1"}, false, 3},
    {"a copy of the read-back reply right ahead of a poll's answer",
     {"stale=.C4D2050307DB,cmd=S,after=1,count=1"},
     true,
     3},
    {"the read-back reply doubled about 100 ms later",
     {"again=100,cmd=v,after=1,count=1"},
     true,
     3},
    {"a stray .00 99 ms after a poll's reply", {"follow=99,cmd=S,after=1,count=1"}, false, 3},
    {"the read-back reply sent twice", {"twice,cmd=v,after=1,count=1"}, true, 3},
    // Later than any port's reply window after the poll, however the acknowledge came.
    {"a stray .00 120 ms after p's acknowledge, the first poll's answer lost",
     {"follow=120,cmd=p,count=1", "silence,cmd=S,count=1"},
     false,
     1},
    {"a stray .00 120 ms after the read-back, the first poll's answer 600 ms late",
     {"follow=120,cmd=v,after=1,count=1", "delay,cmd=S,count=1"},
     true,
     1},
    {"a stray .00 300 ms after a poll's reply, the next poll's answer lost",
     {"follow=300,cmd=S,count=1", "silence,cmd=S,after=1,count=1"},
     false,
     3},
};

class LineFaultCase : public testing::TestWithParam<CArrival>
{
};

// Each ends in the programmer's own answer, under every arrival model and through both ports.
TEST_P(LineFaultCase, SeenFaultsEndInTheProgrammersAnswer)
{
    for (const CFixedCase& c : g_fixed)
        for (CVirtualLine::EStyle eStyle : {CVirtualLine::STYLE_SERIAL, CVirtualLine::STYLE_FTDI})
        {
            SCOPED_TRACE(std::string(c.pszName) +
                         (eStyle == CVirtualLine::STYLE_SERIAL ? ", serial" : ", FTDI"));
            CLineClock clock;
            CClockScope scope(clock);
            CSimConfig config;
            config.m_nBusyPolls = c.nBusyPolls;
            config.m_nOutcome = 226;
            CPacedProgrammer* pLine = new CPacedProgrammer(clock, GetParam(), eStyle, config);
            for (const std::string& strFault : c.faults)
                pLine->Sim().AddFault(ParseFault(strFault));
            CDeviceProbe device;
            device.Attach(pLine);
            unsigned short a = 0, b = 0;
            ASSERT_EQ(1, CheckPresence(device, a, b));
            CWriteRequest request;
            request.words = CDataWords{0xC4D2, 0x0503, 0x07DB};
            request.bReadBack = c.bReadBack;
            request.dwLastLookMs = c.bReadBack ? 100 : 0;
            CWriteEvents events;
            EXPECT_EQ(LineOf(RunWrite(device, request, events)), "Error chip write!");
        }
}

// The dialog's case: two runs on one port, the second with stale bytes ahead of a poll.
TEST_P(LineFaultCase, SecondRunWithStaleBytesAheadOfAPollEndsInTheProgrammersAnswer)
{
    CLineClock clock;
    CClockScope scope(clock);
    CSimConfig config;
    config.m_nBusyPolls = 2;
    config.m_nOutcome = 226;
    CPacedProgrammer* pLine =
        new CPacedProgrammer(clock, GetParam(), CVirtualLine::STYLE_SERIAL, config);
    // Polls 0 to 2 are the first run's.
    pLine->Sim().AddFault(ParseFault("stale=.00,cmd=S,after=4,count=1"));
    CDeviceProbe device;
    device.Attach(pLine);
    CWriteRequest request;
    request.words = CDataWords{0xC4D2, 0x0503, 0x07DB};
    CWriteEvents events;
    for (int nRun = 0; nRun < 2; ++nRun)
    {
        SCOPED_TRACE(nRun);
        EXPECT_EQ(LineOf(RunWrite(device, request, events)), "Error chip write!");
        clock.Pause(2000);
        unsigned short a = 0, b = 0;
        EXPECT_EQ(1, CheckPresence(device, a, b));
    }
}

const CArrival g_caseArrivals[] = {
    Arrival(CArrival::ARRIVE_BURST),          Arrival(CArrival::ARRIVE_UART),
    Arrival(CArrival::ARRIVE_UART, 9600),     Arrival(CArrival::ARRIVE_USB),
    Arrival(CArrival::ARRIVE_USB, 115200, 1),
};

INSTANTIATE_TEST_SUITE_P(Arrivals, LineFaultCase, testing::ValuesIn(g_caseArrivals),
                         ParamName<CArrival>);
} // namespace
