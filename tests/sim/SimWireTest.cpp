// The simulator's line out in virtual time: when each byte of the programmer's replies and later
// chunks is on the line, at a pty's pace and at a UART's.
#include "sim/SimWire.h"
#include "tests/sim/SimTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// Requests that arrive whole at a moment; '~' stands for the frame gap passing.
struct CStep
{
    uint64_t nAtUs;
    const char* pszRequests;
};

// Bytes as "WHO:TEXT@US": bytes of one moment and one owner together; WHO is rN for request
// N's own reply, "-" for other bytes of a reply's burst, "+" for a later chunk; "|" ends a chunk.
std::string Describe(const std::vector<CSimByte>& bytes)
{
    std::string s;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        const CSimByte& b = bytes[i];
        const std::string strWho =
            b.bExtra ? "+" : (b.nRequest >= 0 ? "r" + std::to_string(b.nRequest) : "-");
        const bool bJoin = i > 0 && !bytes[i - 1].bLast && bytes[i - 1].nAtUs == b.nAtUs &&
                           bytes[i - 1].nRequest == b.nRequest && bytes[i - 1].bExtra == b.bExtra;
        if (bJoin)
            s.insert(s.rfind('@'), 1, b.c);
        else
            s += (s.empty() ? "" : " ") + strWho + ":" + std::string(1, b.c) + "@" +
                 std::to_string(b.nAtUs);
        if (b.bLast)
            s += "|";
    }
    return s;
}

// Takes the bytes up to nUs the way a line in virtual time does: to each NextAt in turn, which
// must name the time of a byte that TakeUntil then gives.
void TakeStepwise(CSimWire& wire, uint64_t nUs, std::vector<CSimByte>& bytes)
{
    for (uint64_t nNext = wire.NextAt(); nNext <= nUs; nNext = wire.NextAt())
    {
        const size_t nBefore = bytes.size();
        wire.TakeUntil(nNext, bytes);
        ASSERT_GT(bytes.size(), nBefore) << "NextAt " << nNext << " named no byte";
        ASSERT_EQ(bytes[nBefore].nAtUs, nNext);
    }
}

// The programmer with these faults answering the steps on a wire of this pace.
std::string Answer(double dPaceUs, const std::vector<std::string>& faults,
                   const std::vector<CStep>& steps)
{
    CSimConfig config;
    for (const std::string& f : faults)
        config.m_faults.push_back(ParseFault(f));
    CSimProgrammer sim(config);
    CSimWire wire(dPaceUs);
    std::vector<CSimByte> bytes;
    for (const CStep& step : steps)
    {
        TakeStepwise(wire, step.nAtUs, bytes);
        std::vector<CSimAction> actions;
        for (const char* p = step.pszRequests; *p; ++p)
        {
            if (*p == '~')
                sim.OnGap(actions);
            else
                sim.Feed(static_cast<BYTE>(*p), actions);
        }
        for (const CSimAction& action : actions)
            wire.Answer(action, step.nAtUs);
    }
    TakeStepwise(wire, UINT64_MAX - 1, bytes);
    EXPECT_TRUE(wire.Empty());
    EXPECT_EQ(wire.NextAt(), UINT64_MAX);
    return Describe(bytes);
}
} // namespace

TEST(SimWire, BytesFallWhereTheProgrammerPutsThem)
{
    const double PTY = 0, UART = 95.5;
    struct
    {
        const char* pszWhat;
        double dPace;
        std::vector<std::string> faults;
        std::vector<CStep> steps;
        std::string expected;
    } cases[] = {
        {"a reply", PTY, {}, {{1000, "T"}}, "r0:.00@1000|"},
        // Byte k of a chunk from S is there at S + (k+1) * pace; halves round up.
        {"a paced reply", UART, {}, {{1000, "T"}}, "r0:.@1096 r0:0@1191 r0:0@1287|"},
        {"requests in one read", PTY, {}, {{0, "pT"}}, "r0:.@0| r1:.00@0|"},
        {"paced requests in one read",
         UART,
         {},
         {{0, "pT"}},
         "r0:.@96| r1:.@191 r1:0@287 r1:0@382|"},
        // Requests that come during a delay are answered right behind the late reply.
        {"replies after a delay",
         PTY,
         {"delay=2,cmd=p"},
         {{0, "p"}, {500, "T"}, {700, "T"}},
         "r0:.@2000| r1:.00@2000| r2:.00@2000|"},
        {"paced replies after a delay",
         UART,
         {"delay=2,cmd=p"},
         {{0, "p"}, {500, "T"}, {700, "T"}},
         "r0:.@2096| r1:.@2191 r1:0@2287 r1:0@2382| r2:.@2478 r2:0@2573 r2:0@2669|"},
        // A delay counts from when the programmer is done with the request before.
        {"delays one after the other",
         PTY,
         {"delay=2,cmd=p", "delay=1,cmd=T"},
         {{0, "p"}, {500, "T"}, {5000, "T"}},
         "r0:.@2000| r1:.00@3000| r2:.00@6000|"},
        {"a silent late request holds the next reply",
         PTY,
         {"silence,cmd=p", "delay=1,cmd=p"},
         {{0, "p"}, {100, "T"}},
         "r1:.00@1000|"},
        // A later chunk due while a reply is on the line waits for its end.
        {"a copy waits for a reply on the line",
         UART,
         {"again=0.1,cmd=T"},
         {{0, "T"}, {300, "S"}},
         "r0:.@96 r0:0@191 r0:0@287| r1:.@396 r1:0@491 r1:0@587| +:.@682 +:0@778 +:0@873|"},
        // Laid out lazily: a reply due before a waiting copy goes first...
        {"a reply due first overtakes a waiting copy",
         UART,
         {"again=1,cmd=T"},
         {{0, "T"}, {1200, "S"}},
         "r0:.@96 r0:0@191 r0:0@287| r1:.@1296 r1:0@1391 r1:0@1487| +:.@1582 +:0@1678 "
         "+:0@1773|"},
        // ...but once the copy's first bit is on the line, the reply waits for its end.
        {"a copy on the line holds back a reply",
         UART,
         {"again=1,cmd=T"},
         {{0, "T"}, {1290, "S"}},
         "r0:.@96 r0:0@191 r0:0@287| +:.@1382 +:0@1478 +:0@1573| r1:.@1669 r1:0@1764 "
         "r1:0@1860|"},
        {"a copy due with a request goes first, having been scheduled first",
         PTY,
         {"again=1,cmd=T"},
         {{0, "T"}, {500, "S"}, {1000, "I"}},
         "r0:.00@0| r1:.00@500| +:.00@1000| r2:.KQPROG01000001@1000|"},
        {"later chunks in order of due time",
         PTY,
         {"again=2,cmd=I", "follow=1,cmd=I"},
         {{0, "I"}},
         "r0:.KQPROG01000001@0| +:.00@1000| +:.KQPROG01000001@2000|"},
        {"later chunks due together in the order given",
         UART,
         {"follow=0,cmd=p", "again=0,cmd=p"},
         {{0, "p"}},
         "r0:.@96| +:.@191 +:0@287 +:0@382| +:.@478|"},
        {"a copy after a late reply counts from its end",
         PTY,
         {"delay=3,cmd=T", "again=0.5,cmd=T"},
         {{100, "T"}},
         "r0:.00@3100| +:.00@3600|"},
        {"a stray reply follows an empty one",
         PTY,
         {"truncate=0,cmd=p", "follow=0.2,cmd=p", "delay=1,cmd=p"},
         {{0, "p"}},
         "+:.00@1200|"},
        // Lead and copy go in the reply's chunk but are not its own.
        {"lead and copy", PTY, {"stale=XY", "twice"}, {{10, "T"}}, "-:XY@10 r0:.00@10 -:XY.00@10|"},
        {"the previous reply ahead",
         UART,
         {"previous,cmd=T"},
         {{0, "p"}, {200, "T"}},
         "r0:.@96| -:.@296 r1:.@391 r1:0@487 r1:0@582|"},
        // gap before byte size/2 of the reply, slow before every byte but the first.
        {"a gap", PTY, {"gap=1,cmd=I"}, {{0, "I"}}, "r0:.KQPROG@0 r0:01000001@1000|"},
        {"a paced gap", UART, {"gap=0.5"}, {{0, "T"}}, "r0:.@96 r0:0@691 r0:0@787|"},
        {"slow bytes", PTY, {"slow=1"}, {{0, "S"}}, "r0:.@0 r0:0@1000 r0:0@2000|"},
        {"paced slow bytes", UART, {"slow=1"}, {{0, "S"}}, "r0:.@96 r0:0@1191 r0:0@2287|"},
        {"slow bytes and a gap",
         PTY,
         {"slow=1", "gap=0.5"},
         {{0, "S"}},
         "r0:.@0 r0:0@1500 r0:0@2500|"},
        // Nothing goes on the line for bytes that made no request, nor for a go-away.
        {"drops and go-away", PTY, {"go-away,cmd=I"}, {{0, "xv12~I"}}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Answer(c.dPace, c.faults, c.steps), c.expected) << c.pszWhat;
}

TEST(SimWire, EmptyOnlyWhileNoByteIsToCome)
{
    CSimConfig config;
    config.m_faults = {ParseFault("silence,cmd=p"), ParseFault("delay=5,cmd=p"),
                       ParseFault("again=1,cmd=T")};
    CSimProgrammer sim(config);
    CSimWire wire(95.5);
    std::vector<CSimAction> actions;
    sim.Feed("p", actions);
    wire.Answer(actions.back(), 0);
    // A silent reply only holds the programmer: no byte to wait for.
    EXPECT_TRUE(wire.Empty());
    EXPECT_EQ(wire.NextAt(), UINT64_MAX);
    sim.Feed("T", actions);
    wire.Answer(actions.back(), 100);
    EXPECT_FALSE(wire.Empty());
    EXPECT_EQ(wire.NextAt(), 5096u);
    std::vector<CSimByte> bytes;
    wire.TakeUntil(5287, bytes);
    EXPECT_EQ(Describe(bytes), "r1:.@5096 r1:0@5191 r1:0@5287|");
    // The copy still waits.
    EXPECT_FALSE(wire.Empty());
    EXPECT_EQ(wire.NextAt(), 6382u);
}

// The line closes: what waited is gone, and the programmer is free at once.
TEST(SimWire, ClearDropsEverythingScheduled)
{
    CSimConfig config;
    config.m_faults = {ParseFault("delay=50,cmd=I"), ParseFault("again=1,cmd=T,count=1")};
    CSimProgrammer sim(config);
    CSimWire wire;
    std::vector<CSimAction> actions;
    sim.Feed("TI", actions);
    for (const CSimAction& action : actions)
        wire.Answer(action, 0);
    std::vector<CSimByte> bytes;
    wire.TakeUntil(0, bytes);
    EXPECT_EQ(Describe(bytes), "r0:.00@0|");
    wire.Clear();
    EXPECT_TRUE(wire.Empty());
    EXPECT_EQ(wire.NextAt(), UINT64_MAX);
    sim.Feed("T", actions);
    wire.Answer(actions.back(), 100);
    bytes.clear();
    wire.TakeUntil(UINT64_MAX - 1, bytes);
    EXPECT_EQ(Describe(bytes), "r2:.00@100|");
}

TEST(SimWire, PaceOfBaud)
{
    EXPECT_NEAR(CSimWire::PaceOfBaud(115200), 95.486, 0.001); // 8E1: 11 bits
    EXPECT_NEAR(CSimWire::PaceOfBaud(9600, 10), 1041.667, 0.001);
    EXPECT_EQ(CSimWire::PaceOfBaud(0), 0.0);
}
