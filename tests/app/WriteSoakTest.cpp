// A thousand "Write" runs against a simulated programmer with faults, single and in pairs, drawn
// from a fixed seed; each run's outcome is worked out from the simulator's log alone and compared
// with the dialog's lines.
#include "app/ChipwrightDlg.h"
#include "tests/app/DialogProbe.h"
#include "tests/app/SimDialogTest.h"
#include "tests/app/SimRig.h"
#include "tests/sim/SimTestSupport.h"
#include "tests/support/VirtualClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>

namespace
{
const int RUNS = 1000;
const uint32_t SEED = 20110305;
// Runs whose programmer stays busy past the poll limit; the first ends its busy polls with 0.
const int LIMIT_RUN_A = 250;
const int LIMIT_RUN_B = 750;

const char g_szData[] = "vC4D2050307DB"; // row 0: 1234, 4.1.7, two monitors, 5 March 2011
const char g_szStart[] = "Start programming...";
const char g_szEndedEarly[] = "the run ended early";

// ---- the plan of a run ----

struct CPlan
{
    int nType = 1;
    BYTE nBusy = 1;
    int nBusyPolls = 0;
    BYTE nOutcome = 0;
    std::vector<std::string> faults;
};

// The mix: mostly faults that cost no read time-out (wrong-ack, lower-hex, twice, slow, a delay
// inside the read time-out); silence and truncation, which cost 500 ms per try, are rare.
CPlan DrawPlan(std::mt19937& rng, int nRun)
{
    auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    CPlan plan;
    plan.nType = 1 + below(5);
    plan.nBusy = static_cast<BYTE>(1 + below(223));
    int nDraw = below(100);
    plan.nBusyPolls = nDraw < 80 ? below(4) : 4 + below(14);
    if (nRun == LIMIT_RUN_A || nRun == LIMIT_RUN_B)
        plan.nBusyPolls = 1000;
    nDraw = below(100);
    if (nDraw < 60 || nRun == LIMIT_RUN_A)
        plan.nOutcome = 0;
    else if (nDraw < 88)
        plan.nOutcome = static_cast<BYTE>(224 + below(4));
    else
        plan.nOutcome = static_cast<BYTE>(228 + below(28));

    nDraw = below(100);
    const int nFaults = nDraw < 55 ? 0 : nDraw < 95 ? 1 : 2;
    // Pairs on one reply: a late, truncated reply (the next try reads the start of it), or a
    // stray byte before a doubled reply.
    nDraw = below(100);
    if (nDraw < 6)
    {
        static const char* const s_pszCommands = "tvpSSS";
        const char cCommand = s_pszCommands[below(6)];
        const std::string strWhere =
            std::string(",cmd=") + cCommand +
            ",after=" + std::to_string(cCommand == 'S' ? below(plan.nBusyPolls + 1) : 0) +
            ",count=1";
        if (nDraw < 2)
        {
            plan.faults.push_back("delay=600" + strWhere);
            plan.faults.push_back("truncate=" + std::to_string(1 + below(2)) + strWhere);
        }
        else
        {
            static const char* const s_pszStray[] = {".", "0", "E", "0x00"};
            plan.faults.push_back("twice" + strWhere);
            plan.faults.push_back(std::string("stray=") + s_pszStray[below(4)] + strWhere);
        }
        return plan;
    }
    bool bSlow = false;
    for (int i = 0; i < nFaults; ++i)
    {
        static const char* const s_pszCommands = "tvpSSSSSSS";
        const char cCommand = s_pszCommands[below(10)];
        std::string strKind;
        nDraw = below(100);
        if (nDraw < 32)
            strKind = "wrong-ack";
        else if (nDraw < 48)
            strKind = "lower-hex";
        else if (nDraw < 70)
            strKind = "twice";
        else if (nDraw < 82)
            strKind = "slow";
        else if (nDraw < 85)
            strKind = "stray=" + std::string(1, ".0Ex"[below(4)]);
        else if (nDraw < 94)
            strKind = "delay=60";
        else if (nDraw < 97 || cCommand != 'S')
            strKind = "silence";
        else
            strKind = "truncate=" + std::to_string(1 + below(2));
        const int nAfter = cCommand == 'S' ? below(plan.nBusyPolls + 2) : 0;
        nDraw = below(100);
        // Three in a row fail a command for good; polls fail more often through bytes left over.
        const int nCount = cCommand == 'S' ? (nDraw < 75   ? 1
                                              : nDraw < 85 ? 2
                                                           : 3)
                                           : (nDraw < 50   ? 1
                                              : nDraw < 70 ? 2
                                                           : 3);
        // Slow bytes of a reply whose try fails early trickle into the next try after its
        // purge, at a time the log cannot tell: a slow reply is the plan's only fault.
        if (strKind == "slow")
        {
            if (i > 0)
                continue;
            bSlow = true;
        }
        else if (bSlow)
            continue;
        plan.faults.push_back(strKind + ",cmd=" + cCommand + ",after=" + std::to_string(nAfter) +
                              ",count=" + std::to_string(nCount));
    }
    return plan;
}

// ---- the simulator's log, read as it grows ----

// One request with what the simulator did about it.
struct CExchange
{
    std::string strRx;
    std::string strFaults;
    std::string strTx; // every reply burst, in order
    int nBursts = 0;
    double dRxAt = 0; // seconds of the day, from the log's time stamps
    double dTxAt = 0; // the first reply burst
    // Sent after the serial port's 500 ms read time-out: it reaches the next try.
    bool Late() const { return nBursts > 0 && dTxAt - dRxAt > 0.5; }
};

class CLogFollower
{
public:
    explicit CLogFollower(const std::string& strPath) : m_strPath(strPath) {}

    // The exchanges logged since the last Consume, as far as the log has them; false while the
    // last one still waits for its replies (they are logged after the bytes went out).
    bool Peek(std::vector<CExchange>& out)
    {
        ReadMore();
        out = m_pending;
        return m_pending.empty() || Complete(m_pending.back());
    }
    void Consume() { m_pending.clear(); }
    std::vector<std::string> m_strange; // DROP lines and lines of no known form

private:
    static bool Complete(const CExchange& e)
    {
        if (e.strFaults.find("silence") != std::string::npos)
            return true;
        return e.nBursts >= 1;
    }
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
    void Line(const std::string& s)
    {
        CLogLine line;
        if (!ParseLogLine(s, line))
        {
            m_strange.push_back(s);
            return;
        }
        const std::string& strKind = line.strKind;
        const double dAt = static_cast<double>(line.nMicros % 86400000000LL) / 1e6;
        if (strKind == "RX")
        {
            m_pending.push_back(CExchange());
            m_pending.back().strRx = UnescapeLogText(line.strText);
            m_pending.back().dRxAt = dAt;
        }
        else if (strKind == "FAULT" && !m_pending.empty())
            m_pending.back().strFaults = line.strText;
        else if (strKind == "TX" && !m_pending.empty())
        {
            m_pending.back().strTx += UnescapeLogText(line.strText);
            if (m_pending.back().nBursts++ == 0)
            {
                m_pending.back().dTxAt = dAt;
                if (dAt < m_pending.back().dRxAt) // past midnight
                    m_pending.back().dTxAt += 86400;
            }
        }
        else if (strKind != "INFO")
            m_strange.push_back(s);
    }

    std::string m_strPath;
    size_t m_nOffset = 0;
    std::string m_strPartial;
    std::vector<CExchange> m_pending;
};

// ---- what the dialog must have made of a run, from the log alone ----

// The bytes the dialog has received and not yet read. Every try first discards what is there; a
// late reply arrives after that, during the next try, right before that try's own reply. A try
// can read only replies to requests sent so far; with no byte there, its read times out. A reply
// with bytes behind it is not taken.
class CHostStream
{
public:
    // The purge before a try; returns how many bytes it discarded.
    size_t Purge()
    {
        const size_t n = m_strBytes.size();
        m_strBytes.clear();
        m_runs.clear();
        return n;
    }
    // Bytes of a reply, marked with the run whose request it answered.
    void Arrive(const std::string& bytes, int nRun)
    {
        m_strBytes += bytes;
        m_runs.insert(m_runs.end(), bytes.size(), nRun);
    }
    bool Ack()
    {
        char c;
        return Take(c) && c == '.';
    }
    // nRun: the run whose reply held the last digit.
    bool HexByte(int& nValue, int& nRun)
    {
        int nHi, nLo;
        if (!Digit(nHi) || (nRun = NextRun(), !Digit(nLo)))
            return false;
        nValue = nHi * 16 + nLo;
        return true;
    }
    size_t Left() const { return m_strBytes.size(); }
    int NextRun() const { return m_runs.empty() ? -1 : m_runs.front(); }
    int m_nTimeouts = 0;      // reads that found nothing and waited out the read time-out
    bool m_bOutOfStep = true; // as the device holds it; a new port starts out of step

private:
    bool Take(char& c)
    {
        if (m_strBytes.empty())
        {
            ++m_nTimeouts;
            return false;
        }
        c = m_strBytes[0];
        m_strBytes.erase(0, 1);
        m_runs.erase(m_runs.begin());
        return true;
    }
    bool Digit(int& n)
    {
        char c;
        if (!Take(c))
            return false;
        if (c >= '0' && c <= '9')
            n = c - '0';
        else if (c >= 'A' && c <= 'F')
            n = c - 'A' + 10;
        else
            return false;
        return true;
    }
    std::string m_strBytes;
    std::vector<int> m_runs;
};

struct CExpected
{
    std::vector<std::string> lines;
    int nAnswered = 0; // polls answered, each followed by a pause of 100 ms
    bool bReportedZero = false;
    bool bZeroOfAnEarlierRun = false; // that 0 answered a poll of a run before
    std::string strProblem;           // a request the rules do not allow, or a run that did not end
    size_t nPurged = 0;               // bytes the purges before tries discarded
    int nRefused = 0;                 // replies not taken for the bytes right behind them
    size_t nQuietLooks = 0;           // pauses of the quiet look after whole replies
};

CExpected Expect(const std::vector<CExchange>& exchanges, int nRun, int nType, CHostStream& stream)
{
    enum EStage
    {
        STAGE_TYPE,
        STAGE_DATA,
        STAGE_START,
        STAGE_POLL,
        STAGE_DONE
    };
    static const char* const s_pszFailed[] = {"Error SetType!", "Error SetDataKQ!",
                                              "Error ProgrammStart!", "Error ProgAnswer!"};
    const std::string strRequests[] = {"t0" + std::to_string(nType), g_szData, "p", "S"};
    static const char* const s_pszChip[] = {"Error power on!", "Error chip erase!",
                                            "Error chip write!", "Error chip type!"};
    CExpected expected;
    EStage eStage = STAGE_TYPE;
    int nFailedTries = 0;
    std::string strLate; // a late reply, on its way to the next try
    for (const CExchange& e : exchanges)
    {
        if (eStage == STAGE_DONE)
        {
            expected.strProblem = "request after the end: " + e.strRx;
            return expected;
        }
        if (e.strRx != strRequests[eStage])
        {
            expected.strProblem =
                "request " + e.strRx + " where " + strRequests[eStage] + " was due";
            return expected;
        }
        // Bytes waiting before a try put the line out of step, as does a failed try; a command
        // through at its first try with nothing waiting or left puts it back in step.
        const size_t nPurged = stream.Purge();
        expected.nPurged += nPurged;
        if (nPurged != 0)
            stream.m_bOutOfStep = true;
        stream.Arrive(strLate, nRun);
        strLate.clear();
        if (e.Late())
            strLate = e.strTx;
        else
            stream.Arrive(e.strTx, nRun);
        int nStatus = -1, nFrom = nRun;
        const bool bParsed =
            stream.Ack() && (eStage != STAGE_POLL || stream.HexByte(nStatus, nFrom));
        // A whole reply is followed by a look, which must find nothing; on a line out of step
        // it first waits out the quiet time.
        expected.nQuietLooks += bParsed && stream.m_bOutOfStep ? 1 : 0;
        const bool bOk = bParsed && stream.Left() == 0;
        if (bParsed && !bOk)
            ++expected.nRefused;
        if (bOk && nFailedTries == 0 && nPurged == 0)
            stream.m_bOutOfStep = false;
        if (!bOk)
        {
            stream.m_bOutOfStep = true;
            if (++nFailedTries == 3)
            {
                expected.lines.push_back(s_pszFailed[eStage]);
                eStage = STAGE_DONE;
            }
            continue;
        }
        nFailedTries = 0;
        if (eStage != STAGE_POLL)
        {
            eStage = static_cast<EStage>(eStage + 1);
            if (eStage == STAGE_POLL)
                expected.lines.push_back(g_szStart);
            continue;
        }
        if (++expected.nAnswered > 1000)
        {
            expected.lines.push_back("Error Timeout!");
            eStage = STAGE_DONE;
        }
        else if (nStatus == 0)
        {
            expected.bReportedZero = true;
            expected.bZeroOfAnEarlierRun = nFrom != nRun;
            expected.lines.push_back("***** OK! *****");
            eStage = STAGE_DONE;
        }
        else if (nStatus >= 224)
        {
            if (nStatus <= 227)
                expected.lines.push_back(s_pszChip[nStatus - 224]);
            eStage = STAGE_DONE;
        }
    }
    if (eStage != STAGE_DONE)
        expected.strProblem = g_szEndedEarly;
    return expected;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& line : lines)
        s += (s.empty() ? "" : " | ") + line;
    return s;
}

class WriteSoak : public CSimDialogTest
{
};
} // namespace

TEST_F(WriteSoak, ThousandRunsWithFaultsEndAsTheLogSays)
{
    CSimLine* pSim = m_rig.Add(3);
    ASSERT_NE(pSim, nullptr);
    CLogFollower log(pSim->LogPath());
    const auto start = std::chrono::steady_clock::now();
    std::map<std::string, int> closings;
    int nFaults = 0;
    int nLeftOver = 0;
    int nTimeouts = 0;
    int nStaleOk = 0;
    size_t nPurged = 0;
    int nRefused = 0;
    RunModal(
        m_dlg,
        [&]()
        {
            Tick(m_dlg);
            ASSERT_EQ(ComBox(m_dlg), "3");
            std::vector<CExchange> exchanges;
            ASSERT_TRUE(WaitFor([&] { return log.Peek(exchanges); }));
            log.Consume();

            std::mt19937 rng(SEED);
            CHostStream stream;
            stream.m_bOutOfStep = false; // the search's identify went through at its first try
            for (int nRun = 0; nRun < RUNS; ++nRun)
            {
                const CPlan plan = DrawPlan(rng, nRun);
                pSim->Pty().ClearFaults();
                pSim->Pty().SetScript(plan.nBusy, plan.nBusyPolls, plan.nOutcome);
                for (const std::string& strFault : plan.faults)
                {
                    CSimFault fault;
                    std::string strError;
                    ASSERT_TRUE(CSimFault::Parse(strFault, fault, strError)) << strError;
                    pSim->Pty().AddFault(fault);
                }
                nFaults += static_cast<int>(plan.faults.size());
                m_dlg.m_cbController.SetCurSel(plan.nType - 1);
                m_clock.Reset();

                PressWrite(m_dlg);

                const std::vector<std::string> lines = ListLines(m_dlg.m_lbStatus);
                // A try can end on bytes left from before, so the run may be over before the
                // programmer has logged its last request: read until the log tells a whole run.
                CExpected expected;
                CHostStream after;
                for (int nWait = 0; nWait < 5000; ++nWait)
                {
                    after = stream;
                    if (log.Peek(exchanges))
                    {
                        expected = Expect(exchanges, nRun, plan.nType, after);
                        if (expected.strProblem != g_szEndedEarly)
                            break;
                    }
                    PauseMs(1);
                }
                log.Consume();
                stream = after;
                const std::string strWhere = "run " + std::to_string(nRun) + ", faults " +
                                             Joined(plan.faults) + ", outcome " +
                                             std::to_string(plan.nOutcome);
                ASSERT_EQ(expected.strProblem, "") << strWhere;
                ASSERT_EQ(lines, expected.lines) << strWhere;
                // "***** OK! *****" exactly when the programmer's 0 was read in time.
                ASSERT_EQ(!lines.empty() && lines.back() == "***** OK! *****",
                          expected.bReportedZero)
                    << strWhere;
                ASSERT_EQ(m_clock.Count(100), static_cast<size_t>(expected.nAnswered)) << strWhere;
                ASSERT_EQ(m_clock.Count(DWORD{1}), expected.nQuietLooks) << strWhere;
                ASSERT_EQ(m_clock.Total(), m_clock.Count(100) + expected.nQuietLooks) << strWhere;
                nPurged += expected.nPurged;
                nRefused += expected.nRefused;
                ++closings[lines.size() > (lines[0] == g_szStart ? 1u : 0u) ? lines.back()
                                                                            : "(no closing line)"];

                if (expected.bZeroOfAnEarlierRun)
                    ++nStaleOk;

                // Bytes left on the line go with the next try's purge. Most runs that leave some
                // are followed by a reset too, as the search makes once the presence check has
                // lost the programmer; every fourth is not.
                if (stream.Left() > 0 && ++nLeftOver % 4 != 0)
                {
                    ASSERT_TRUE(m_dlg.m_device.Reset(PORT_SERIAL, 3, nullptr));
                    int nTimeouts = stream.m_nTimeouts;
                    stream = CHostStream();
                    stream.m_nTimeouts = nTimeouts;
                }
            }
            nTimeouts = stream.m_nTimeouts;
            // Nothing is sent after the last run.
            PauseMs(100);
            EXPECT_TRUE(log.Peek(exchanges));
            EXPECT_EQ(exchanges.size(), 0u);
            EXPECT_EQ(log.m_strange, std::vector<std::string>{});
        });
    const double dSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // The seed's mix reaches every way a run can end.
    for (const char* pszClosing :
         {"***** OK! *****", "Error power on!", "Error chip erase!", "Error chip write!",
          "Error chip type!", "(no closing line)", "Error Timeout!", "Error ProgAnswer!",
          "Error SetType!", "Error SetDataKQ!", "Error ProgrammStart!"})
        EXPECT_GT(closings[pszClosing], 0) << pszClosing;
    // Every OK run read the 0 that the programmer gave to a poll of that run.
    EXPECT_EQ(nStaleOk, 0);
    std::printf("%d runs, %d faults, %d read time-outs, %d runs left bytes on the line, %.1f s:\n",
                RUNS, nFaults, nTimeouts, nLeftOver, dSeconds);
    std::printf("  %zu bytes discarded before tries, %d replies not taken for bytes behind them\n",
                nPurged, nRefused);
    for (const auto& closing : closings)
        std::printf("  %5d  %s\n", closing.second, closing.first.c_str());
}
