// A thousand "Write" runs of the dialog on the real clock against a simulated programmer at a
// UART's pace, with faults single and in pairs drawn from a fixed seed; each run's closing line
// must be one that the simulator's log allows.
#include "app/ChipwrightDlg.h"
#include "platform/Clock.h"
#include "port/Port.h"
#include "run/WriteRun.h"
#include "sim/SimLog.h"
#include "tests/app/DialogProbe.h"
#include "tests/app/SimRig.h"
#include "tests/sim/SimTestSupport.h"
#include "tests/support/DialogTest.h"
#include "tests/support/SimLogLine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>

using namespace kqplatform;

namespace
{
const int RUNS = 1000;
const uint32_t SEED = 20110305;
const double UART_PACE_US = 95.5; // 115200 8E1: 11 bits a character

const char g_szData[] = "vC4D2050307DB"; // row 0: 1234, 4.1.7, two monitors, 5 March 2011
const char g_szStart[] = "Start programming...";
const char g_szOk[] = "***** OK! *****";
const char g_szNoLine[] = "(no closing line)";
const char g_szSetType[] = "Error SetType!";
const char g_szSetData[] = "Error SetDataKQ!";
const char g_szStartFailed[] = "Error ProgrammStart!";
const char g_szProgAnswer[] = "Error ProgAnswer!";

// ---- the plan of a run ----

struct CPlan
{
    int nType = 1;
    BYTE nBusy = 1;
    int nBusyPolls = 0;
    BYTE nOutcome = 0;
    std::vector<std::string> faults;
};

// Replies as the programmer sends them whole: stale text is a start of one of these.
const char* const g_pszWellFormed[] = {".", ".00", ".01", ".E2", ".KQPROG01000001", g_szData + 1};

// Milliseconds with three decimals, as the simulator takes them.
std::string Millis(double dMs)
{
    char sz[32];
    std::snprintf(sz, sizeof sz, "%.3f", dMs);
    return sz;
}

// The mix: mostly faults that cost no read time-out; silence, truncation and replies later than
// the read time-out cost 500 ms a try and are rare. Each poll costs its 100 ms pause: most runs
// have 0 to 3 busy polls.
CPlan DrawPlan(std::mt19937& rng)
{
    auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto uniform = [&](double dFrom, double dTo)
    { return dFrom + (dTo - dFrom) * static_cast<double>(rng()) / 4294967296.0; };
    CPlan plan;
    plan.nType = 1 + below(5);
    plan.nBusy = static_cast<BYTE>(1 + below(223));
    int nDraw = below(100);
    plan.nBusyPolls = nDraw < 40   ? 0
                      : nDraw < 70 ? 1
                      : nDraw < 85 ? 2
                      : nDraw < 95 ? 3
                                   : 4 + below(3);
    nDraw = below(100);
    if (nDraw < 60)
        plan.nOutcome = 0;
    else if (nDraw < 88)
        plan.nOutcome = static_cast<BYTE>(224 + below(4));
    else
        plan.nOutcome = static_cast<BYTE>(228 + below(28));

    nDraw = below(1000);
    if (nDraw < 25)
    {
        // A stray ".00" 1 to 600 ms behind p's acknowledge or one poll's reply, and the next
        // poll's own answer lost or later than its pause: the ".00" begins outside that poll's
        // reply window but for the first few ms, where no host can tell it from the programmer's.
        const bool bAfterStart = below(3) == 0;
        const int nAfter = bAfterStart ? 0 : below(plan.nBusyPolls + 1);
        const double dMs = below(3) == 0 ? uniform(1.0, 8.0) : uniform(8.0, 600.0);
        plan.faults.push_back(
            "follow=" + Millis(dMs) +
            (bAfterStart ? std::string(",cmd=p") : ",cmd=S,after=" + std::to_string(nAfter)) +
            ",count=1");
        plan.faults.push_back(std::string(below(2) ? "silence" : "delay=600") + ",cmd=S,after=" +
                              std::to_string(bAfterStart ? 0 : nAfter + 1) + ",count=1");
        return plan;
    }
    const int nFaults = nDraw < 450 ? 0 : nDraw < 850 ? 1 : 2;
    std::string strWhere;
    for (int i = 0; i < nFaults; ++i)
    {
        static const char s_szCommands[] = "tvpSSSSSS";
        char cCommand = s_szCommands[below(9)];
        std::string strKind;
        nDraw = below(1000);
        if (nDraw < 110)
            strKind = below(2) ? "wrong-ack" : "wrong-ack=0";
        else if (nDraw < 180)
            strKind = "lower-hex";
        else if (nDraw < 280)
            strKind = "twice";
        else if (nDraw < 330)
        {
            static const char* const s_pszStray[] = {".", "0", "E", "0x00"};
            strKind = std::string("stray=") + s_pszStray[below(4)];
        }
        else if (nDraw < 480)
        {
            // As often as not a whole status reply, which a host can take for the answer; else
            // a start of any reply.
            if (below(2))
                strKind = std::string("stale=") + g_pszWellFormed[1 + below(3)];
            else
            {
                const std::string strReply = g_pszWellFormed[below(6)];
                const int nLength = 1 + below(static_cast<int>(strReply.size()));
                strKind = "stale=" + strReply.substr(0, static_cast<size_t>(nLength));
            }
        }
        else if (nDraw < 570)
            strKind = "previous";
        else if (nDraw < 850)
        {
            // Across the pause behind a poll: most near its end, where a late copy or stray
            // reply meets either the quiet look or the next poll.
            const double dMs = below(10) < 4 ? uniform(0.1, 120.0) : uniform(97.0, 103.0);
            strKind = std::string(nDraw < 710 ? "again=" : "follow=") + Millis(dMs);
        }
        else if (nDraw < 920)
            strKind = "gap=" + Millis(below(10) < 8 ? uniform(0.2, 30.0) : uniform(90.0, 130.0));
        else if (nDraw < 950)
            strKind = "slow";
        else if (nDraw < 975)
            strKind = "delay=60";
        else if (nDraw < 987)
            strKind = "silence";
        else if (nDraw < 995)
        {
            // A status reply cut short: a poll's reply is the one with bytes to spare.
            cCommand = 'S';
            strKind = "truncate=" + std::to_string(1 + below(2));
        }
        else if (nDraw < 998)
            strKind = "delay=600";
        else
            strKind = "gap=600";
        // A pair falls on one reply now and then.
        if (i == 0 || below(10) >= 3)
        {
            const int nAfter = cCommand == 'S' ? below(plan.nBusyPolls + 2) : 0;
            nDraw = below(100);
            // Three in a row fail a command for good.
            const int nCount = cCommand == 'S' ? (nDraw < 75   ? 1
                                                  : nDraw < 85 ? 2
                                                               : 3)
                                               : (nDraw < 50   ? 1
                                                  : nDraw < 70 ? 2
                                                               : 3);
            strWhere = std::string(",cmd=") + cCommand + ",after=" + std::to_string(nAfter) +
                       ",count=" + std::to_string(nCount);
        }
        plan.faults.push_back(strKind + strWhere);
    }
    return plan;
}

// A fault on the identify replies of a presence check between runs, or none. bMayLose: it may
// spoil all three tries, so that the check loses the programmer: three spoiled replies, or a gap
// longer than the quiet time, in which the settle before the next try can end, so that the rest
// of a reply lands in that try.
std::string DrawCheckFault(std::mt19937& rng, bool& bMayLose)
{
    auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    bMayLose = false;
    if (below(10) < 4)
        return std::string();
    static const char* const s_pszKinds[] = {"twice",    "stale=.00", "stale=.KQPROG01",
                                             "previous", "stray=.",   "wrong-ack",
                                             "gap=3.5",  "again",     "follow"};
    std::string strKind = s_pszKinds[below(9)];
    // Copies and stray replies within the look behind the reply or in the run after the check.
    if (strKind == "again" || strKind == "follow")
        strKind += "=" + Millis(below(2) ? 0.1 + 0.1 * below(15) : 1.0 + below(120));
    const int nDraw = below(10);
    const int nCount = nDraw < 5 ? 1 : nDraw < 8 ? 2 : 3;
    bMayLose = nCount == 3 || strKind.rfind("gap", 0) == 0;
    return strKind + ",cmd=I,count=" + std::to_string(nCount);
}

// ---- the simulator's log, read as it grows ----

long long NowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// One request with what the simulator did about it.
struct CExchange
{
    std::string strRx;
    std::string strFaults;
    std::string strTx; // the reply as it went out: lead, own bytes, copy
    bool bTx = false;
    long long nRxAt = 0;
    long long nTxAt = 0; // when its last byte was written
    bool Silenced() const { return strFaults.find("silence") != std::string::npos; }
};

// Bytes sent apart from any reply (again, follow).
struct CExtra
{
    long long nAt = 0;
    std::string bytes;
};

class CLogReader
{
public:
    explicit CLogReader(const std::string& strPath) : m_strPath(strPath) {}

    // Takes in what the log has gained; true when every request logged has had its reply out.
    bool Complete()
    {
        ReadMore();
        return m_nNoTx == m_exchanges.size();
    }

    std::vector<CExchange> m_exchanges;
    std::vector<CExtra> m_extras;
    std::vector<std::string> m_strange; // DROP lines and lines of no known form

private:
    void ReadMore()
    {
        std::ifstream in(m_strPath, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(m_nOffset));
        std::string strChunk((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
        m_nOffset += strChunk.size();
        m_strPartial += strChunk;
        size_t nEnd;
        while ((nEnd = m_strPartial.find('\n')) != std::string::npos)
        {
            Line(m_strPartial.substr(0, nEnd));
            m_strPartial.erase(0, nEnd + 1);
        }
    }
    // Replies go out in the order of their requests; a silenced one has no bytes and no TX.
    void SkipSilenced()
    {
        while (m_nNoTx < m_exchanges.size() && m_exchanges[m_nNoTx].Silenced())
            ++m_nNoTx;
    }
    void Line(const std::string& s)
    {
        CLogLine line;
        if (!ParseLogLine(s, line))
        {
            m_strange.push_back(s);
            return;
        }
        const std::string& strKind = line.strKind;
        const std::string strText = line.strText;
        const long long nAt = line.nMicros;
        if (strKind == "RX")
        {
            m_exchanges.push_back(CExchange());
            m_exchanges.back().strRx = UnescapeLogText(strText);
            m_exchanges.back().nRxAt = nAt;
        }
        else if (strKind == "FAULT" && !m_exchanges.empty())
        {
            m_exchanges.back().strFaults = strText;
            SkipSilenced();
        }
        else if (strKind == "TX" && m_nNoTx < m_exchanges.size())
        {
            CExchange& e = m_exchanges[m_nNoTx++];
            e.strTx = UnescapeLogText(strText);
            e.bTx = true;
            e.nTxAt = nAt;
            SkipSilenced();
        }
        else if (strKind == "EXTRA")
            m_extras.push_back(CExtra{nAt, UnescapeLogText(strText)});
        else if (strKind != "INFO")
            m_strange.push_back(s);
    }

    std::string m_strPath;
    size_t m_nOffset = 0;
    std::string m_strPartial;
    size_t m_nNoTx = 0; // the first exchange still waiting for its TX
};

// The log from exchange nFrom on, in ms from its request, for a failure's message.
// Whether, from exchange nFrom on, a reply's last byte went out after the next request came in.
bool ReplyRanIntoTheNextRequest(const CLogReader& log, size_t nFrom)
{
    for (size_t i = nFrom; i + 1 < log.m_exchanges.size(); ++i)
        if (log.m_exchanges[i].bTx && log.m_exchanges[i].nTxAt > log.m_exchanges[i + 1].nRxAt)
            return true;
    return false;
}

std::string Trace(const CLogReader& log, size_t nFrom)
{
    if (nFrom >= log.m_exchanges.size())
        return " (no requests)";
    const long long nStart = log.m_exchanges[nFrom].nRxAt;
    auto at = [nStart](long long nUs)
    { return Millis(static_cast<double>(nUs - nStart) / 1000.0); };
    std::string s;
    for (size_t i = nFrom; i < log.m_exchanges.size(); ++i)
    {
        const CExchange& e = log.m_exchanges[i];
        s += "\n  " + at(e.nRxAt) + " RX " + CSimLog::Escape(e.strRx);
        if (!e.strFaults.empty())
            s += " FAULT " + e.strFaults;
        if (e.bTx)
            s += ", TX " + CSimLog::Escape(e.strTx) + " at " + at(e.nTxAt);
    }
    for (const CExtra& extra : log.m_extras)
        if (extra.nAt >= nStart)
            s += "\n  " + at(extra.nAt) + " EXTRA " + CSimLog::Escape(extra.bytes);
    return s;
}

// ---- the closing lines a run may end with, from the log alone ----

const char* ProgrammersLine(BYTE nStatus)
{
    static const char* const s_pszChip[] = {"Error power on!", "Error chip erase!",
                                            "Error chip write!", "Error chip type!"};
    if (nStatus == 0)
        return g_szOk;
    if (nStatus >= 224 && nStatus <= 227)
        return s_pszChip[nStatus - 224];
    return g_szNoLine;
}

struct CVerdict
{
    std::set<std::string> allowed;
    std::string strProblem; // a request the sequence does not allow
    bool bStrayOk = false;  // an OK is allowed only as a stray ".00" that no host can tell
    int nRequests = 0;
    int nStage = 0; // the last command sent: 0 't', 1 'v', 2 'p', 3 'S'
    int nTries = 0; // its requests in a row
};

std::string Hex2(unsigned n)
{
    char sz[3];
    std::snprintf(sz, sizeof sz, "%02X", n);
    return sz;
}

// exchanges[nFirst..] are the run's; the one before (if any) is the last request before it.
CVerdict Judge(const std::vector<CExchange>& exchanges, size_t nFirst,
               const std::vector<CExtra>& extras, const CPlan& plan, long long nRunEnd)
{
    CVerdict v;
    const std::string strRequests[] = {"t0" + std::to_string(plan.nType), g_szData, "p", "S"};
    const char* const pszFailed[] = {g_szSetType, g_szSetData, g_szStartFailed};
    // The sequence: up to three tries of each command, then the polls.
    int nStage = 0, nTries = 0;
    bool bFaultedStage[3] = {false, false, false};
    const bool bFaultBefore = nFirst > 0 && !exchanges[nFirst - 1].strFaults.empty();
    const CExchange* pLastOfStage[3] = {nullptr, nullptr, nullptr};
    int nBusyLeft = 0;
    const CExchange* pLastPoll = nullptr;
    for (size_t i = nFirst; i < exchanges.size(); ++i)
    {
        const CExchange& e = exchanges[i];
        ++v.nRequests;
        if (nStage < 3 && e.strRx == strRequests[nStage + 1] && nTries > 0)
        {
            ++nStage;
            nTries = 0;
        }
        if (e.strRx != strRequests[nStage] || (nStage < 3 && nTries == 3))
        {
            v.strProblem = "request " + e.strRx + " where " + strRequests[nStage] + " was due";
            return v;
        }
        ++nTries;
        v.nStage = nStage;
        v.nTries = nTries;
        if (nStage < 3)
        {
            bFaultedStage[nStage] = bFaultedStage[nStage] || !e.strFaults.empty();
            pLastOfStage[nStage] = &e;
        }
        if (e.strRx == "p")
            nBusyLeft = plan.nBusyPolls;
        if (e.strRx != "S")
            continue;
        pLastPoll = &e;
        // The programmer's own answer, by its script, and whether it came whole in time.
        BYTE nStatus = plan.nOutcome;
        if (nBusyLeft > 0)
        {
            --nBusyLeft;
            nStatus = plan.nBusy;
        }
        if (e.bTx && e.nTxAt <= nRunEnd && !IsBusyStatus(nStatus) &&
            e.strTx.find("." + Hex2(nStatus)) != std::string::npos)
            v.allowed.insert(ProgrammersLine(nStatus));
    }
    if (plan.faults.empty())
    {
        // No fault in the run: the programmer's own word, whatever came before.
        v.allowed = {ProgrammersLine(plan.nOutcome)};
        return v;
    }
    // A command fails for good only on faults on its replies or on the reply before it.
    for (int n = 0; n < 3; ++n)
    {
        const bool bBefore =
            n == 0 ? bFaultBefore : pLastOfStage[n - 1] && !pLastOfStage[n - 1]->strFaults.empty();
        if (bFaultedStage[n] || bBefore)
            v.allowed.insert(pszFailed[n]);
    }
    if (pLastPoll)
    {
        v.allowed.insert(g_szProgAnswer);
        // A stray ".00" that began within the reply window of a poll whose own answer never
        // came in time: no host tells it from the programmer's. The log stamps a chunk when its
        // last byte is out, two characters after the first; the stamps may be 1 ms apart.
        const bool bOwnLost = !pLastPoll->bTx || pLastPoll->nTxAt > nRunEnd;
        const long long nWindowUs =
            CPort::ReplyWindowUs(115200, 11, 0) + CPort::CharsUs(2, 115200, 11) + 1000;
        for (const CExtra& extra : extras)
            if (bOwnLost && extra.bytes == ".00" && extra.nAt > pLastPoll->nRxAt &&
                extra.nAt - pLastPoll->nRxAt <= nWindowUs && extra.nAt <= nRunEnd &&
                !v.allowed.count(g_szOk))
            {
                v.allowed.insert(g_szOk);
                v.bStrayOk = true;
            }
    }
    return v;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& line : lines)
        s += (s.empty() ? "" : " | ") + line;
    return s;
}

// The dialog against a programmer at a UART's pace, on the real clock: every quiet look, settle
// and pause waits as long as it says.
class WriteSoak : public testing::Test
{
protected:
    WriteSoak() { m_dir.Write("data.txt", "Example 1234 4 2 5 3 2011\n"); }

    kqplatform::CClockScope m_real{CClock::Real()};
    CSimRig m_rig;
    CManualTimers m_timers;
    CMessageBoxTrap m_boxes;
    CTempWorkDir m_dir;
    CChipwrightDlg m_dlg;
};
} // namespace

TEST_F(WriteSoak, ThousandRunsAtTheLinesPaceEndAsTheLogAllows)
{
    CSimConfig config;
    config.m_dPaceUs = UART_PACE_US;
    CSimLine* pSim = m_rig.Add(3, config);
    ASSERT_NE(pSim, nullptr);
    CLogReader log(pSim->LogPath());
    const auto start = std::chrono::steady_clock::now();
    std::map<std::string, int> closings;
    int nFaults = 0, nRequests = 0, nStrayOk = 0, nFalseOk = 0, nFailedRuns = 0;
    int nChecks = 0, nLost = 0, nResets = 0;
    RunModal(m_dlg,
             [&]()
             {
                 Tick(m_dlg);
                 ASSERT_EQ(ComBox(m_dlg), "3");
                 ASSERT_TRUE(WaitFor([&] { return log.Complete(); }));

                 std::mt19937 rng(SEED);
                 for (int nRun = 0; nRun < RUNS; ++nRun)
                 {
                     const CPlan plan = DrawPlan(rng);
                     pSim->Pty().ClearFaults();
                     pSim->Pty().SetScript(plan.nBusy, plan.nBusyPolls, plan.nOutcome);
                     for (const std::string& strFault : plan.faults)
                         pSim->Pty().AddFault(ParseFault(strFault));
                     nFaults += static_cast<int>(plan.faults.size());
                     m_dlg.m_cbController.SetCurSel(plan.nType - 1);
                     const size_t nFirst = log.m_exchanges.size();

                     PressWrite(m_dlg);
                     const long long nRunEnd = NowMicros();

                     const std::vector<std::string> lines = ListLines(m_dlg.m_lbStatus);
                     // A reply later than the read time-out may still be on its way.
                     ASSERT_TRUE(WaitFor([&] { return log.Complete(); })) << "run " << nRun;
                     const CVerdict verdict =
                         Judge(log.m_exchanges, nFirst, log.m_extras, plan, nRunEnd);
                     nRequests += verdict.nRequests;
                     const bool bStarted = !lines.empty() && lines[0] == g_szStart;
                     const std::string strClosing =
                         lines.size() > (bStarted ? 1u : 0u) ? lines.back() : g_szNoLine;
                     ++closings[strClosing];
                     const std::string strWhere =
                         "run " + std::to_string(nRun) + ", faults " + Joined(plan.faults) +
                         ", busy polls " + std::to_string(plan.nBusyPolls) + ", outcome " +
                         std::to_string(plan.nOutcome) + ", lines " + Joined(lines);
                     ASSERT_EQ(verdict.strProblem, "") << strWhere << Trace(log, nFirst);
                     // A failed command was tried three times and ended the run; a started run
                     // polled.
                     const char* const pszFailed[] = {g_szSetType, g_szSetData, g_szStartFailed};
                     for (int n = 0; n < 3; ++n)
                     {
                         if (strClosing == pszFailed[n])
                         {
                             EXPECT_TRUE(verdict.nStage == n && verdict.nTries == 3) << strWhere;
                         }
                     }
                     if (bStarted)
                     {
                         EXPECT_EQ(verdict.nStage, 3) << strWhere;
                     }
                     else
                     {
                         EXPECT_TRUE(strClosing == g_szSetType || strClosing == g_szSetData ||
                                     strClosing == g_szStartFailed)
                             << strWhere;
                     }
                     if (strClosing == g_szProgAnswer)
                     {
                         EXPECT_GE(verdict.nTries, 3) << strWhere;
                     }
                     // Only a run that got its start shows that line, and only a start line comes
                     // before the closing one.
                     EXPECT_LE(lines.size(), bStarted ? 2u : 1u) << strWhere;
                     const bool bAllowed = verdict.allowed.count(strClosing) != 0;
                     if (strClosing == g_szOk && !bAllowed)
                         ++nFalseOk;
                     if (bAllowed && strClosing == g_szOk && verdict.bStrayOk)
                         ++nStrayOk;
                     if (!bAllowed && ++nFailedRuns <= 10)
                     {
                         std::string strAllowed;
                         for (const std::string& s : verdict.allowed)
                             strAllowed += (strAllowed.empty() ? "" : " | ") + s;
                         ADD_FAILURE() << strWhere << ": allowed " << strAllowed
                                       << Trace(log, nFirst > 0 ? nFirst - 1 : 0);
                     }

                     // Now and then the dialog's timer checks for the programmer between runs, or
                     // the port is opened anew, as the search does once it has lost the programmer.
                     const int nDraw = static_cast<int>(rng() % 100u);
                     if (nDraw < 8)
                     {
                         ++nChecks;
                         bool bMayLose = false;
                         const std::string strFault = DrawCheckFault(rng, bMayLose);
                         pSim->Pty().ClearFaults();
                         if (!strFault.empty())
                             pSim->Pty().AddFault(ParseFault(strFault));
                         WaitFor([&] { return log.Complete(); });
                         const size_t nCheckFirst = log.m_exchanges.size();
                         Tick(m_dlg);
                         WaitFor([&] { return log.Complete(); });
                         // A reply still going out when the next try's request came in: the
                         // simulator was held up mid-reply (a busy machine) past the quiet time,
                         // as a gap fault holds it, and the rest of the reply fell into that try.
                         bMayLose = bMayLose || ReplyRanIntoTheNextRequest(log, nCheckFirst);
                         // A check that lost the programmer leaves the search to find it again.
                         if (bMayLose && ComBox(m_dlg) == "0")
                         {
                             ++nLost;
                             Tick(m_dlg);
                         }
                         WaitFor([&] { return log.Complete(); });
                         ASSERT_EQ(ComBox(m_dlg), "3")
                             << strWhere << ", then " << strFault << Trace(log, nFirst);
                     }
                     else if (nDraw < 11)
                     {
                         ++nResets;
                         ASSERT_TRUE(m_dlg.m_device.Reset(PORT_SERIAL, 3, nullptr));
                     }
                 }
                 // Nothing is sent after the last run.
                 const size_t nSent = log.m_exchanges.size();
                 PauseMs(200);
                 EXPECT_TRUE(log.Complete());
                 EXPECT_EQ(log.m_exchanges.size(), nSent);
                 EXPECT_EQ(log.m_strange, std::vector<std::string>{});
             });
    const double dSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ(nFalseOk, 0);
    EXPECT_EQ(nFailedRuns, 0);
    // The seed's mix reaches every way a run can end (the poll limit is WriteTest's and the run
    // tests': 1000 polls take 100 s at real speed).
    for (const char* pszClosing :
         {g_szOk, "Error power on!", "Error chip erase!", "Error chip write!", "Error chip type!",
          g_szNoLine, g_szProgAnswer, g_szSetType, g_szSetData, g_szStartFailed})
        EXPECT_GT(closings[pszClosing], 0) << pszClosing;
    std::printf("%d runs, %d faults, %d requests, %.1f s; between runs %d presence checks (%d lost "
                "the programmer to spoiled identifies) and %d new ports:\n",
                RUNS, nFaults, nRequests, dSeconds, nChecks, nLost, nResets);
    std::printf("  %d OKs read from a stray .00 within the reply window of a poll whose own "
                "answer never came\n",
                nStrayOk);
    for (const auto& closing : closings)
        std::printf("  %5d  %s\n", closing.second, closing.first.c_str());
}
