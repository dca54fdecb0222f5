// The simulator's protocol logic in-process: replies byte for byte, busy polls, 'v' framing,
// faults.
#include "sim/SimProgrammer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace
{
// Feeds bytes; '~' in the input stands for the frame gap passing in silence.
std::vector<CSimAction> Feed(CSimProgrammer& sim, const std::string& input)
{
    // One call may return several actions or none: an action appears when a frame is complete or
    // when bytes are given up. An unfinished frame stays in the simulator, so a later call can go
    // on with it.
    std::vector<CSimAction> out;
    for (char c : input)
    {
        if (c == '~')
            sim.OnGap(out);
        else
            sim.Feed(static_cast<BYTE>(c), out);
    }
    return out;
}

// Each action as text: "RX <frame> -> <reply>|<reply>" or "DROP <bytes>".
std::vector<std::string> Describe(const std::vector<CSimAction>& actions)
{
    // A request without a reply ends in "->", while a reply of zero length leaves a blank after
    // the arrow, so the two can be told apart in a comparison.
    std::vector<std::string> out;
    for (const CSimAction& a : actions)
    {
        if (a.m_eType == CSimAction::ACT_DROP)
        {
            out.push_back("DROP " + a.m_strRx);
            continue;
        }
        std::string s = "RX " + a.m_strRx + " ->";
        for (size_t i = 0; i < a.m_replies.size(); ++i)
            s += (i ? "|" : " ") + a.m_replies[i];
        out.push_back(s);
    }
    return out;
}

// Parses a fault that the test expects to be valid. EXPECT is used because ASSERT returns without
// a value and cannot stand in a function that returns one; after a failure the test goes on with
// whatever the fault then holds.
CSimFault Fault(const std::string& strText)
{
    CSimFault fault;
    std::string strError;
    EXPECT_TRUE(CSimFault::Parse(strText, fault, strError)) << strText << ": " << strError;
    return fault;
}
} // namespace

// Replies start with the '.' acknowledge, followed by fixed-width upper-case hexadecimal fields.
// The identify reply is 15 bytes: '.', the six letters KQPROG and two words of four digits. A set
// request is followed by its get request in the same input, so the stored value is checked as well
// as the acknowledge.
TEST(SimProgrammer, AnswersEveryCommandByteForByte)
{
    struct
    {
        const char* pszInput;
        std::vector<std::string> expected;
    } cases[] = {
        {"I", {"RX I -> .KQPROG01000001"}},
        {"T", {"RX T -> .00"}},
        {"t03T", {"RX t03 -> .", "RX T -> .03"}},
        {"tFFT", {"RX tFF -> .", "RX T -> .FF"}},
        {"v~", {"RX v -> .000000000000"}},
        {"v40010A0B0015v~", {"RX v40010A0B0015 -> .", "RX v -> .40010A0B0015"}},
        {"vFFFF00000001v~", {"RX vFFFF00000001 -> .", "RX v -> .FFFF00000001"}},
        {"p", {"RX p -> ."}},
        {"S", {"RX S -> .00"}},
    };
    for (const auto& c : cases)
    {
        // A new simulator for each row, so that a type or data words set by one row cannot show up
        // in the next.
        CSimProgrammer sim;
        EXPECT_EQ(Describe(Feed(sim, c.pszInput)), c.expected) << c.pszInput;
        // Nothing may be left waiting: each input ends with a complete frame or with the gap that
        // closes it.
        EXPECT_FALSE(sim.Pending()) << c.pszInput;
    }
}

// 0x0012 must come out as 0012: leading zeros are kept, since the client finds the fields by
// position.
TEST(SimProgrammer, IdentifyCarriesTheConfiguredWords)
{
    CSimConfig config;
    config.m_wIdA = 0x0012;
    config.m_wIdB = 0xABCD;
    CSimProgrammer sim(config);
    EXPECT_EQ(Describe(Feed(sim, "I")), std::vector<std::string>{"RX I -> .KQPROG0012ABCD"});
}

// A 'p' loads the count of busy polls; each 'S' answers the busy value and takes one off until the
// count is zero, then the outcome is answered. With busy 223 and one poll, "pSS" gives .DF and
// then .E0 for outcome 224. With zero polls the first 'S' already gives the outcome.
TEST(SimProgrammer, StatusIsBusyForTheConfiguredPollsThenTheOutcome)
{
    struct
    {
        BYTE nBusy;
        int nPolls;
        BYTE nOutcome;
        const char* pszInput;
        std::vector<std::string> expected;
    } cases[] = {
        // The status before any 'p' is the outcome.
        {1,
         2,
         0,
         "SpSSSS",
         {"RX S -> .00", "RX p -> .", "RX S -> .01", "RX S -> .01", "RX S -> .00", "RX S -> .00"}},
        {223, 1, 224, "pSS", {"RX p -> .", "RX S -> .DF", "RX S -> .E0"}},
        {7, 0, 227, "pS", {"RX p -> .", "RX S -> .E3"}},
        {1, 1, 228, "pSS", {"RX p -> .", "RX S -> .01", "RX S -> .E4"}},
        {1, 1, 255, "pSS", {"RX p -> .", "RX S -> .01", "RX S -> .FF"}},
        // A new 'p' starts the busy polls again.
        {2,
         2,
         225,
         "pSpSSS",
         {"RX p -> .", "RX S -> .02", "RX p -> .", "RX S -> .02", "RX S -> .02", "RX S -> .E1"}},
    };
    for (const auto& c : cases)
    {
        CSimConfig config;
        config.m_nBusy = c.nBusy;
        config.m_nBusyPolls = c.nPolls;
        config.m_nOutcome = c.nOutcome;
        CSimProgrammer sim(config);
        EXPECT_EQ(Describe(Feed(sim, c.pszInput)), c.expected) << c.pszInput;
    }
}

// The status values change at once; the count of busy polls is taken at the next 'p'.
TEST(SimProgrammer, NewScriptTakesEffectAtTheNextStart)
{
    CSimConfig config;
    config.m_nBusyPolls = 2;
    CSimProgrammer sim(config);
    EXPECT_EQ(Describe(Feed(sim, "pS")), (std::vector<std::string>{"RX p -> .", "RX S -> .01"}));
    // One of the two busy polls is still open here. The next 'S' uses it up but already answers
    // the new value AB, and the one after it gives E2, which is 226. Only the second 'p' loads the
    // new count of one.
    sim.SetScript(0xAB, 1, 226);
    EXPECT_EQ(Describe(Feed(sim, "SSpSS")),
              (std::vector<std::string>{"RX S -> .AB", "RX S -> .E2", "RX p -> .", "RX S -> .AB",
                                        "RX S -> .E2"}));
}

// Busy time is counted in polls and not in time, so a long operation can be simulated without any
// waiting.
TEST(SimProgrammer, ThousandBusyPollsCostNothingButPolls)
{
    CSimConfig config;
    config.m_nBusyPolls = 1000;
    config.m_nOutcome = 226;
    CSimProgrammer sim(config);
    Feed(sim, "p");
    std::string strPolls(1000, 'S');
    std::vector<CSimAction> busy = Feed(sim, strPolls);
    // Each 'S' is a complete frame by itself, so a thousand bytes must give a thousand actions.
    ASSERT_EQ(busy.size(), 1000u);
    for (const CSimAction& a : busy)
        ASSERT_EQ(a.m_replies, std::vector<std::string>{".01"});
    EXPECT_EQ(Describe(Feed(sim, "S")), std::vector<std::string>{"RX S -> .E2"});
}

// Frames have no terminator: 'v' is SetDataKQ with twelve upper-case hex digits, and GetDataKQ
// when silence or a byte that is no such digit follows.
TEST(SimProgrammer, TellsSetDataFromGetDataByWhatFollowsTheV)
{
    // The first byte after the 'v' decides. In "va~" the 'a' is no upper-case digit, so the 'v'
    // stands alone and is answered, and the 'a' is dropped at the gap. In "v1234abcd~" digits have
    // already come, so the 'a' breaks off the frame: v1234 is dropped, and abcd collects as stray
    // bytes until the gap. A complete SetDataKQ needs no gap, as its twelfth digit ends it.
    struct
    {
        const char* pszInput;
        std::vector<std::string> expected;
    } cases[] = {
        {"v", {}}, // still open: the gap has not passed
        {"v~", {"RX v -> .000000000000"}},
        {"vI", {"RX v -> .000000000000", "RX I -> .KQPROG01000001"}},
        {"vv~", {"RX v -> .000000000000", "RX v -> .000000000000"}},
        {"vS", {"RX v -> .000000000000", "RX S -> .00"}},
        {"v12340A0B07DB", {"RX v12340A0B07DB -> ."}},
        {"v12340A0B07DBv~", {"RX v12340A0B07DB -> .", "RX v -> .12340A0B07DB"}},
        // An unfinished SetDataKQ is dropped, not taken as GetDataKQ.
        {"v1234~", {"DROP v1234"}},
        {"v1234S", {"DROP v1234", "RX S -> .00"}},
        {"v12340A0B07D~v~", {"DROP v12340A0B07D", "RX v -> .000000000000"}},
        // Lower-case digits are no parameters.
        {"va~", {"RX v -> .000000000000", "DROP a"}},
        {"v1234abcd~", {"DROP v1234", "DROP abcd"}},
        // The same for 't'; bytes outside any frame are reported at the next frame or gap.
        {"t3~", {"DROP t3"}},
        {"t3I", {"DROP t3", "RX I -> .KQPROG01000001"}},
        {"xyzI", {"DROP xyz", "RX I -> .KQPROG01000001"}},
        {"\r\n~", {"DROP \r\n"}},
        {"V~", {"DROP V"}},
    };
    for (const auto& c : cases)
    {
        // The row {"v", {}} leaves a frame open, which a shared simulator would carry into the
        // next row.
        CSimProgrammer sim;
        EXPECT_EQ(Describe(Feed(sim, c.pszInput)), c.expected) << c.pszInput;
    }
}

// A driver has to call OnGap only while Pending is true. The test feeds one byte at a time to see
// the moment when it changes.
TEST(SimProgrammer, PendingTellsTheDriverWhenToWatchTheGap)
{
    CSimProgrammer sim;
    std::vector<CSimAction> out;
    std::string strFrame = "v12340A0B07DB";
    for (size_t i = 0; i < strFrame.size(); ++i)
    {
        sim.Feed(static_cast<BYTE>(strFrame[i]), out);
        // The frame has 13 bytes: after each of the first twelve the simulator waits for more, and
        // the last digit completes the frame, so no gap is needed.
        EXPECT_EQ(sim.Pending(), i + 1 < strFrame.size()) << i;
    }
    EXPECT_EQ(Describe(out), std::vector<std::string>{"RX v12340A0B07DB -> ."});
    // The twelve digits are three words of four digits each, most significant digit first.
    const WORD expected[3] = {0x1234, 0x0A0B, 0x07DB};
    EXPECT_TRUE(std::equal(expected, expected + 3, sim.Words()));
    // The result is ignored here because a stray byte gives no action yet; the gap fed below
    // brings out the DROP.
    Feed(sim, "q");
    EXPECT_TRUE(sim.Pending()); // junk waits for the gap to be reported
    EXPECT_EQ(Describe(Feed(sim, "~")), std::vector<std::string>{"DROP q"});
    EXPECT_FALSE(sim.Pending());
}

// Each row puts one fault on one request and checks the reply together with the fields for pauses
// and for leaving. Rows without a value show the defaults: truncate cuts one byte, delay is 600,
// slow is 20, wrong-ack is '?' and stray is a zero byte. A truncate length beyond the reply, as in
// truncate=99, leaves it whole.
TEST(SimProgrammer, EachFaultChangesTheReplyAsNamed)
{
    struct
    {
        const char* pszFault;
        const char* pszInput;
        // An empty list means no reply at all, while a list with one empty string is a reply cut
        // to nothing, as truncate=0 gives. Replies with a zero byte are built with an explicit
        // length, because a plain literal would end there; "\0" stands apart from "00" because
        // "\000" would be read as a single octal escape.
        std::vector<std::string> replies;
        DWORD dwDelay;
        DWORD dwByteGap;
        bool bGoAway;
    } cases[] = {
        {"silence", "I", {}, 0, 0, false},
        {"wrong-ack", "I", {"?KQPROGABCD00EF"}, 0, 0, false},
        {"wrong-ack=!", "p", {"!"}, 0, 0, false},
        {"wrong-ack=0x2D", "T", {"-00"}, 0, 0, false},
        {"wrong-ack=0x00",
         "T",
         {std::string("\0"
                      "00",
                      3)},
         0,
         0,
         false},
        {"wrong-ack=0", "T", {"000"}, 0, 0, false}, // one character stands for itself
        // Only the hexadecimal fields go lower case, not KQPROG.
        {"lower-hex", "I", {".KQPROGabcd00ef"}, 0, 0, false},
        {"lower-hex", "S", {".e0"}, 0, 0, false},
        {"truncate", "I", {".KQPROGABCD00E"}, 0, 0, false},
        {"truncate=7", "I", {".KQPROG"}, 0, 0, false},
        {"truncate=1", "S", {"."}, 0, 0, false},
        {"truncate=0", "p", {""}, 0, 0, false},
        {"truncate=99", "S", {".E0"}, 0, 0, false},
        {"delay", "p", {"."}, 600, 0, false},
        {"delay=750", "S", {".E0"}, 750, 0, false},
        {"twice", "T", {".00.00"}, 0, 0, false},
        {"stray", "T", {std::string("\0.00", 4)}, 0, 0, false},
        {"stray=.", "p", {".."}, 0, 0, false},
        {"stray=0x45", "S", {"E.E0"}, 0, 0, false},
        {"slow", "I", {".KQPROGABCD00EF"}, 0, 20, false},
        {"slow=3", "S", {".E0"}, 0, 3, false},
        {"go-away", "I", {}, 0, 0, true},
    };
    for (const auto& c : cases)
    {
        CSimConfig config;
        // Identifiers and outcome are chosen for the letters in their hexadecimal form (ABCD,
        // 00EF, E0): with digits alone, lower-hex would change nothing and its rows would prove
        // nothing.
        config.m_wIdA = 0xABCD;
        config.m_wIdB = 0x00EF;
        config.m_nOutcome = 224;
        config.m_faults.push_back(Fault(c.pszFault));
        CSimProgrammer sim(config);
        std::vector<CSimAction> out = Feed(sim, c.pszInput);
        // Must stop the test on failure, as the checks below read out[0].
        ASSERT_EQ(out.size(), 1u) << c.pszFault;
        EXPECT_EQ(out[0].m_replies, c.replies) << c.pszFault;
        EXPECT_EQ(out[0].m_dwDelay, c.dwDelay) << c.pszFault;
        EXPECT_EQ(out[0].m_dwByteGap, c.dwByteGap) << c.pszFault;
        EXPECT_EQ(out[0].m_bGoAway, c.bGoAway) << c.pszFault;
        std::string strKind(c.pszFault);
        // The action lists a fault by its kind alone, so the expected name is the text before '='.
        // Without a '=' find gives npos and substr takes the whole text.
        EXPECT_EQ(out[0].m_strFaults, strKind.substr(0, strKind.find('='))) << c.pszFault;
    }
}

// The kinds that add bytes around the reply: what the burst holds, which of its bytes are the
// reply's own, where the gap goes and what follows later. Faults apply to the last request.
TEST(SimProgrammer, NewFaultKindsLayOutTheBurstAndWhatFollows)
{
    // The rows show how the faults work on one another. Bytes added in front go before what is
    // already there, so stale=X and then stray=Y give "YX.". With previous twice on "pT", the '.'
    // answered to 'p' is put in front twice, so the burst is "...00" with a lead of 2. After a
    // doubled reply with a stray byte, previous repeats only the reply's own .00.
    struct
    {
        std::vector<std::string> faults;
        const char* pszInput;
        std::string burst; // "-" for no reply at all
        // nLead counts the bytes in front of the reply, nOwn the bytes of the reply itself without
        // a second copy, and nGapAt is an offset into the whole burst. For "AB.00" the lead is 2
        // and the reply 3 bytes long, so the gap falls before byte 2 + 3/2 = 3.
        size_t nLead, nOwn, nGapAt;
        // Several gaps add up at the same place: gap=1 and gap=2 make one pause of 3000
        // microseconds.
        uint32_t nGapUs;
        // Waiting time in microseconds and bytes of each later sending, in the order of the faults
        // and not of the times: follow=5 stands before again=1. The copy of again holds the
        // finished reply even where faults listed after it changed that reply, hence "!e0".
        std::vector<std::pair<uint32_t, std::string>> later;
        const char* pszNames;
    } cases[] = {
        {{"stale"}, "S", ".00.E0", 3, 3, 0, 0, {}, "stale"},
        {{"stale=.0"}, "S", ".0.E0", 2, 3, 0, 0, {}, "stale"},
        {{"stale=a b=c"}, "p", "a b=c.", 5, 1, 0, 0, {}, "stale"},
        {{"stale=X", "stray=Y"}, "p", "YX.", 2, 1, 0, 0, {}, "stale,stray"},
        // previous: the last reply sent before, its own bytes only; none before the first.
        {{"previous"}, "S", ".E0", 0, 3, 0, 0, {}, "previous"},
        {{"previous,cmd=S"}, "IS", ".KQPROGABCD00EF.E0", 15, 3, 0, 0, {}, "previous"},
        {{"truncate=2,cmd=T", "previous,cmd=S"}, "TS", ".0.E0", 2, 3, 0, 0, {}, "previous"},
        {{"silence,cmd=T", "previous,cmd=S"},
         "ITS",
         ".KQPROGABCD00EF.E0",
         15,
         3,
         0,
         0,
         {},
         "previous"},
        {{"stray=X,cmd=T", "twice,cmd=T", "previous,cmd=S"},
         "TS",
         ".00.E0",
         3,
         3,
         0,
         0,
         {},
         "previous"},
        {{"previous,cmd=T", "previous,cmd=T"}, "pT", "...00", 2, 3, 0, 0, {}, "previous,previous"},
        // again: the reply as it finally goes out, without what surrounds it.
        {{"again"}, "S", ".E0", 0, 3, 0, 0, {{100000, ".E0"}}, "again"},
        {{"again=0.1"}, "T", ".00", 0, 3, 0, 0, {{100, ".00"}}, "again"},
        {{"again=99.5"}, "p", ".", 0, 1, 0, 0, {{99500, "."}}, "again"},
        {{"again=1", "lower-hex", "wrong-ack=!"},
         "S",
         "!e0",
         0,
         3,
         0,
         0,
         {{1000, "!e0"}},
         "again,lower-hex,wrong-ack"},
        {{"stray=X", "twice", "again=2"},
         "T",
         "X.00X.00",
         1,
         3,
         0,
         0,
         {{2000, ".00"}},
         "stray,twice,again"},
        {{"follow"}, "I", ".KQPROGABCD00EF", 0, 15, 0, 0, {{99000, ".00"}}, "follow"},
        {{"follow=0.25"}, "p", ".", 0, 1, 0, 0, {{250, ".00"}}, "follow"},
        {{"follow=5", "again=1"},
         "T",
         ".00",
         0,
         3,
         0,
         0,
         {{5000, ".00"}, {1000, ".00"}},
         "follow,again"},
        // gap: before byte size/2 of the reply itself, past the lead.
        {{"gap"}, "I", ".KQPROGABCD00EF", 0, 15, 7, 5000, {}, "gap"},
        {{"gap=1.5"}, "S", ".E0", 0, 3, 1, 1500, {}, "gap"},
        {{"stale=AB", "gap=2"}, "T", "AB.00", 2, 3, 3, 2000, {}, "stale,gap"},
        {{"gap=1", "gap=2"}, "T", ".00", 0, 3, 1, 3000, {}, "gap,gap"},
        {{"gap", "truncate=5"}, "I", ".KQPR", 0, 5, 2, 5000, {}, "gap,truncate"},
        {{"gap"}, "p", ".", 0, 1, 0, 0, {}, "gap"}, // one byte has no middle
        // truncate cuts the burst as it stands: lead, own bytes, copy.
        {{"stale=ABCD", "truncate=2"}, "S", "AB", 2, 0, 0, 0, {}, "stale,truncate"},
        {{"stale=AB", "truncate=3"}, "S", "AB.", 2, 1, 0, 0, {}, "stale,truncate"},
        {{"twice", "truncate=5"}, "S", ".E0.E", 0, 3, 0, 0, {}, "twice,truncate"},
        // Faults that edit the reply edit its own bytes, not the lead.
        {{"stray=X", "wrong-ack=!"}, "T", "X!00", 1, 3, 0, 0, {}, "stray,wrong-ack"},
        {{"stale=.E", "lower-hex"}, "S", ".E.e0", 2, 3, 0, 0, {}, "stale,lower-hex"},
        // No reply: nothing before, in or after it.
        {{"again", "gap", "stale", "follow", "silence"},
         "I",
         "-",
         0,
         0,
         0,
         0,
         {},
         "again,gap,stale,follow,silence"},
        {{"silence", "previous", "again", "follow"},
         "S",
         "-",
         0,
         0,
         0,
         0,
         {},
         "silence,previous,again,follow"},
        {{"follow", "go-away"}, "S", "-", 0, 0, 0, 0, {}, "follow,go-away"},
        // An empty reply has no copy, but a stray reply still follows it.
        {{"again", "follow=1", "truncate=0"},
         "T",
         "",
         0,
         0,
         0,
         0,
         {{1000, ".00"}},
         "again,follow,truncate"},
    };
    for (const auto& c : cases)
    {
        CSimConfig config;
        config.m_wIdA = 0xABCD;
        config.m_wIdB = 0x00EF;
        config.m_nOutcome = 224;
        std::string strCase;
        for (const std::string& f : c.faults)
        {
            // The order of the list is kept, because faults are applied in the order in which they
            // are added.
            config.m_faults.push_back(Fault(f));
            strCase += f + " ";
        }
        strCase += c.pszInput;
        CSimProgrammer sim(config);
        std::vector<CSimAction> out = Feed(sim, c.pszInput);
        // The inputs use only one-byte requests, so there is one action for each character. Should
        // a row ever use 't' or 'v' with digits, this count would no longer hold.
        ASSERT_EQ(out.size(), std::string(c.pszInput).size()) << strCase;
        // Only the last request is checked; those before it just give previous something to
        // repeat.
        const CSimAction& a = out.back();
        // Silence needs its own mark because an empty burst is a valid result: truncate=0 still
        // counts as a reply, and in that row a follow comes after it.
        if (c.burst == "-")
            EXPECT_TRUE(a.m_replies.empty()) << strCase;
        else
            EXPECT_EQ(a.m_replies, std::vector<std::string>{c.burst}) << strCase;
        EXPECT_EQ(a.m_nLead, c.nLead) << strCase;
        EXPECT_EQ(a.m_nOwn, c.nOwn) << strCase;
        EXPECT_EQ(a.m_nGapAt, c.nGapAt) << strCase;
        EXPECT_EQ(a.m_nGapUs, c.nGapUs) << strCase;
        // Copied into pairs so that the whole list, with its order and length, is compared in one
        // step.
        std::vector<std::pair<uint32_t, std::string>> later;
        for (const CSimLater& l : a.m_later)
            later.push_back({l.nAfterUs, l.bytes});
        EXPECT_EQ(later, c.later) << strCase;
        EXPECT_EQ(a.m_strFaults, c.pszNames) << strCase;
        // These two fields belong to delay and slow. The pause of a gap fault is kept in m_nGapUs
        // and must not show up here.
        EXPECT_EQ(a.m_dwDelay, 0u) << strCase;
        EXPECT_EQ(a.m_dwByteGap, 0u) << strCase;
    }
}

// Frames are numbered in the order received; a reply without faults is all its own.
TEST(SimProgrammer, RequestsAreNumberedAndTheirRepliesAreTheirOwn)
{
    CSimConfig config;
    config.m_faults.push_back(Fault("silence,cmd=T"));
    CSimProgrammer sim(config);
    // Stray q and unfinished v1234 are drops: they have the number -1 and use none up. The
    // silenced 'T' still takes number 1, though it has no bytes of its own, so 'p' is 2 and the
    // final 'v' is 3. That last reply is 13 bytes, '.' and twelve digits.
    std::vector<CSimAction> out = Feed(sim, "Iq~Tv1234~pv~");
    std::vector<std::string> got;
    for (const CSimAction& a : out)
        got.push_back(a.m_strRx + ":" + std::to_string(a.m_nRequest) + ":" +
                      std::to_string(a.m_nLead) + ":" + std::to_string(a.m_nOwn));
    EXPECT_EQ(got, (std::vector<std::string>{"I:0:0:15", "q:-1:0:0", "T:1:0:0", "v1234:-1:0:0",
                                             "p:2:0:1", "v:3:0:13"}));
}

// The identify reply has no hexadecimal letters here, so lower-hex changes no byte but is still
// listed. The first byte becomes '#', the reply is doubled to 30 bytes, and the cut comes after
// the doubling, which leaves the three bytes "#KQ". The two delays add up to 15.
TEST(SimProgrammer, FaultsCombineInTheOrderGiven)
{
    CSimConfig config;
    config.m_faults = {Fault("lower-hex"),  Fault("wrong-ack=#"), Fault("twice"),
                       Fault("truncate=3"), Fault("delay=10"),    Fault("delay=5")};
    CSimProgrammer sim(config);
    std::vector<CSimAction> out = Feed(sim, "I");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].m_replies, (std::vector<std::string>{"#KQ"}));
    EXPECT_EQ(out[0].m_dwDelay, 15u);
    EXPECT_EQ(out[0].m_strFaults, "lower-hex,wrong-ack,twice,truncate,delay,delay");
}

// after and count look only at requests that match cmd. The 'I' requests stand at positions 0, 1,
// 3 and 6; with after=1 and count=2 the first is passed over and those at 1 and 3 are hit. Without
// cmd, after=3 passes over the first three requests of whatever kind.
TEST(SimProgrammer, FaultsKeepToTheirCommandAndOccurrences)
{
    // Each row: the fault, then which of the requests "IITISSI" it hits ('x') or not ('.').
    struct
    {
        const char* pszFault;
        const char* pszHits;
    } cases[] = {
        {"silence", "xxxxxxx"},
        {"silence,cmd=I", "xx.x..x"},
        {"silence,cmd=I,count=2", "xx....."},
        {"silence,cmd=I,after=1,count=2", ".x.x..."},
        {"silence,after=3", "...xxxx"},
        {"silence,after=2,count=1", "..x...."},
        {"silence,cmd=S,count=1", "....x.."},
        {"silence,cmd=v", "......."},
        {"twice,cmd=T", "..x...."},
        // go-away=N answers N matching requests and goes at the next one (and stays gone).
        {"go-away=2,cmd=I", "...x..x"},
        {"go-away=5", ".....xx"},
    };
    for (const auto& c : cases)
    {
        CSimConfig config;
        config.m_faults.push_back(Fault(c.pszFault));
        CSimProgrammer sim(config);
        std::string strHits;
        // A fault is listed only on requests it was applied to, so an empty list means that the
        // request was not hit. That also holds for go-away: with cmd=I, the 'S' requests after it
        // went off are not marked.
        for (CSimAction& a : Feed(sim, "IITISSI"))
            strHits += a.m_strFaults.empty() ? '.' : 'x';
        EXPECT_EQ(strHits, c.pszHits) << c.pszFault;
    }
}

// The three requests sent before AddFault do not use up count=1: the first 'I' after it is
// silenced and the second is answered again.
TEST(SimProgrammer, FaultsAddedLaterCountFromThen)
{
    CSimProgrammer sim;
    Feed(sim, "III");
    sim.AddFault(Fault("silence,cmd=I,count=1"));
    EXPECT_EQ(Describe(Feed(sim, "II")),
              (std::vector<std::string>{"RX I ->", "RX I -> .KQPROG01000001"}));
    // Added and cleared at once, so the following 'p' must get its single '.' and not two.
    sim.AddFault(Fault("twice"));
    sim.ClearFaults();
    EXPECT_EQ(Describe(Feed(sim, "p")), std::vector<std::string>{"RX p -> ."});
}

// A fault changes the reply, not what the programmer took in.
TEST(SimProgrammer, RequestsTakeEffectUnderFaults)
{
    // The type request and the first poll get no reply and the data request an empty one, so the
    // checks read the simulator's state directly.
    CSimConfig config;
    config.m_nBusyPolls = 2;
    config.m_faults = {Fault("silence,cmd=t"), Fault("truncate=0,cmd=v"),
                       Fault("silence,cmd=S,count=1")};
    CSimProgrammer sim(config);
    // The data frame is cut after eleven digits and completed by the 3 at the start of the next
    // call; the simulator keeps the open frame between the two.
    Feed(sim, "t05v11112222333");
    Feed(sim, "3pS");
    EXPECT_EQ(sim.Type(), 5);
    EXPECT_EQ(sim.Words()[2], 0x3333);
    // The 'p' loaded two busy polls and the silenced 'S' took one of them, although its answer was
    // not sent. One more busy answer is therefore due before the outcome.
    EXPECT_EQ(sim.BusyLeft(), 1);
    EXPECT_EQ(Describe(Feed(sim, "SS")), (std::vector<std::string>{"RX S -> .01", "RX S -> .00"}));
}

// Refused are unknown kinds and options, values missing or given where none is taken, numbers out
// of range, and times that are not plain decimals with at most three places. The text of stale
// must be printable: a tab or a byte 7F is refused, while the next test accepts a blank and '~'. A
// comma ends a value, so in "gap=1,5" the 5 stands as an option of its own and is unknown.
TEST(SimProgrammer, FaultTextsThatDoNotParse)
{
    const char* cases[] = {"",
                           "bogus",
                           "silence=",
                           "delay=x",
                           "delay=-5",
                           "delay=99999999999",
                           "wrong-ack=256",
                           "wrong-ack=ab",
                           "silence,cmd=X",
                           "silence,cmd=II",
                           "silence,cmd=",
                           "silence,count=-1",
                           "silence,after=",
                           "silence,foo=1",
                           "silence,",
                           "stale=",
                           "stale=\x01",
                           "stale=a\tb",
                           "stale=\x7F",
                           "previous=1",
                           "previous=",
                           "again=",
                           "again=x",
                           "again=-1",
                           "again=1.",
                           "again=.5",
                           "again=1.2345",
                           "again=0x10",
                           "again=1e3",
                           "again= 1",
                           "follow=3600000.001",
                           "gap=99999999999",
                           "gap=1,5"};
    for (const char* psz : cases)
    {
        CSimFault fault;
        // None of the texts names this kind, so a Parse that wrote to the fault before finding the
        // error would be noticed below.
        fault.m_eKind = FAULT_TWICE;
        std::string strError;
        EXPECT_FALSE(CSimFault::Parse(psz, fault, strError)) << psz;
        EXPECT_FALSE(strError.empty()) << psz;
        EXPECT_EQ(fault.m_eKind, FAULT_TWICE) << psz; // untouched
    }
}

// Times of the new kinds are milliseconds with up to three decimals, kept in microseconds.
TEST(SimProgrammer, NewKindsTakeTheirValues)
{
    // The first '=' separates kind and value, so "stale=x=y" has the text "x=y". A command of 0
    // means that the fault is not tied to one command.
    struct
    {
        const char* pszText;
        ESimFault eKind;
        // 3600000 ms are 3600000000 us. That is more than a signed 32-bit number can hold, so the
        // row relies on a 64-bit long; it still fits the uint32_t used for the times in an action.
        long nValue;          // in effect
        const char* pszText2; // stale's text in effect
        char cCommand;
    } cases[] = {
        {"again", FAULT_AGAIN, 100000, ".00", 0},
        {"again=0.1", FAULT_AGAIN, 100, ".00", 0},
        {"again=99.5", FAULT_AGAIN, 99500, ".00", 0},
        {"again=0.001", FAULT_AGAIN, 1, ".00", 0},
        {"again=0", FAULT_AGAIN, 0, ".00", 0},
        {"follow", FAULT_FOLLOW, 99000, ".00", 0},
        {"follow=12.340,cmd=S", FAULT_FOLLOW, 12340, ".00", 'S'},
        {"gap", FAULT_GAP, 5000, ".00", 0},
        {"gap=3600000", FAULT_GAP, 3600000000L, ".00", 0},
        {"stale", FAULT_STALE, 0, ".00", 0},
        {"stale=x=y", FAULT_STALE, 0, "x=y", 0},
        {"stale= ~", FAULT_STALE, 0, " ~", 0},
        {"stale=.0,cmd=S,count=1", FAULT_STALE, 0, ".0", 'S'},
        {"previous,cmd=T", FAULT_PREVIOUS, 0, ".00", 'T'},
    };
    for (const auto& c : cases)
    {
        CSimFault f = Fault(c.pszText);
        EXPECT_EQ(f.m_eKind, c.eKind) << c.pszText;
        EXPECT_EQ(f.Value(), c.nValue) << c.pszText;
        EXPECT_EQ(f.Text(), c.pszText2) << c.pszText;
        EXPECT_EQ(f.m_cCommand, c.cCommand) << c.pszText;
    }
}

TEST(SimProgrammer, RandomFaultsFollowTheSeed)
{
    // Each call starts with a new simulator and a newly seeded generator, so its list depends on
    // the probability and the seed alone.
    auto Names = [](double dP, uint32_t nSeed)
    {
        CSimProgrammer sim;
        sim.SetRandomFaults(dP, nSeed);
        std::vector<std::string> names;
        for (CSimAction& a : Feed(sim, std::string(2000, 'I')))
            names.push_back(a.m_strFaults);
        return names;
    };
    std::vector<std::string> first = Names(0.25, 42);
    EXPECT_EQ(first, Names(0.25, 42));
    EXPECT_NE(first, Names(0.25, 43));

    size_t nFaulted = 0;
    std::set<std::string> kinds;
    for (const std::string& s : first)
        if (!s.empty())
        {
            ++nFaulted;
            kinds.insert(s);
        }
    // At 0.25, about 500 of the 2000 requests are expected to be hit, with a standard deviation
    // near 19, so the limits leave ample room. As the seed is fixed, the number is the same in
    // each run.
    EXPECT_GT(nFaulted, 400u);
    EXPECT_LT(nFaulted, 600u);
    // The set holds complete fault lists, so it also proves that a random draw puts at most one
    // fault on a request: two together would appear as a name with a comma. Seven kinds are drawn;
    // go-away, stray and the later ones are not.
    EXPECT_EQ(kinds, (std::set<std::string>{"silence", "wrong-ack", "lower-hex", "truncate",
                                            "delay", "twice", "slow"}));

    // The draws are those of the kinds before stray, as ever: seeded runs stay the same.
    std::vector<std::string> head;
    // Position and kind of the first six hits pin the sequence down. A change in the number or
    // order of draws per request would move them, and a seed noted from an earlier run would then
    // give other faults.
    for (size_t i = 0; i < first.size() && head.size() < 6; ++i)
        if (!first[i].empty())
            head.push_back(std::to_string(i) + " " + first[i]);
    EXPECT_EQ(head, (std::vector<std::string>{"3 delay", "7 silence", "8 twice", "9 delay",
                                              "13 lower-hex", "15 silence"}));

    // The ends of the range are exact: probability 0 hits no request and probability 1 hits each
    // of them.
    for (const std::string& s : Names(0.0, 42))
        ASSERT_TRUE(s.empty());
    for (const std::string& s : Names(1.0, 7))
        ASSERT_FALSE(s.empty());
}
