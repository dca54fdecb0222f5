// CDevice on CSerial against the simulator over a real pseudo-terminal, through a COM map of the
// test.
#include "device/Device.h"
#include "port/Serial.h"
#include "sim/SimPty.h"
#include "tests/sim/SimTestSupport.h"
#include "tests/support/VirtualClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <sys/stat.h>

namespace
{
// Each test builds a simulator configuration, with its faults where it needs them, connects the
// device and calls its commands. It then compares the return values, the output arguments and, in
// most tests, the messages queued in the event list and the byte traffic in the simulator's log.
// The simulator runs on a thread of its own, while the fixture keeps the configuration directory,
// the log and the event list for both sides. Traffic is read last, because reading it stops the
// simulator.
const int COM = 7;

// Empties the list as it reads, so a later call returns only the messages queued since this one.
std::vector<std::string> Drain(CEventFosList& list)
{
    std::vector<std::string> out;
    CEventFos e;
    while (list.PopMessage(e))
        out.push_back(e.szMessage);
    return out;
}

// A text that does not parse marks the test as failed but does not stop it.
CSimFault Fault(const std::string& strText)
{
    CSimFault fault;
    std::string strError;
    EXPECT_TRUE(CSimFault::Parse(strText, fault, strError)) << strError;
    return fault;
}

// A simulator thread on a pty mapped as COM7 in a ports.conf of the test, and a device on it.
class EndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* psz = std::getenv("XDG_CONFIG_HOME");
        // Kept apart from the text because a variable set to an empty string must be restored as
        // empty, while one that was absent must be unset.
        m_bHadConfig = psz != nullptr;
        if (psz)
            m_strOldConfig = psz;
        setenv("XDG_CONFIG_HOME", m_dir.Path().c_str(), 1);
        // The directory has to exist before StartSim() writes ports.conf into it.
        mkdir(PathIn(m_dir, "chipwright").c_str(), 0755);
        ASSERT_TRUE(m_log.Open(PathIn(m_dir, "sim.log")));
    }
    void TearDown() override
    {
        m_device.ClosePort();
        StopSim();
        if (m_bHadConfig)
            setenv("XDG_CONFIG_HOME", m_strOldConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    void StartSim(CSimConfig config = CSimConfig())
    {
        m_pSim.reset(new CSimPty(config, m_log));
        std::string strError;
        ASSERT_TRUE(m_pSim->Open(strError)) << strError;
        // Written only after Open(), since the slave path goes into the map, and before the
        // device's Reset(), which finds COM7 through it.
        WriteText(PathIn(m_dir, "chipwright/ports.conf"), "# test map\nauto = off\nCOM" +
                                                              std::to_string(COM) + " = " +
                                                              m_pSim->SlavePath() + "\n");
        m_end = std::async(std::launch::async, [this] { return m_pSim->Run(); });
    }
    void StopSim()
    {
        // There is nothing to stop if the test started no simulator or has already released it.
        if (!m_pSim)
            return;
        m_pSim->Stop();
        // wait() leaves the future valid, unlike get(), so TearDown() can come here again after
        // SimTraffic() has stopped the simulator.
        m_end.wait();
    }
    // Starts the simulator and resets the device onto its COM port.
    void Connect(CSimConfig config = CSimConfig())
    {
        StartSim(config);
        ASSERT_EQ(m_device.Reset(PORT_SERIAL, COM, &m_events), 1)
            << m_device.GetStatus().GetLowPtr()->GetStateText();
    }
    std::vector<std::string> SimTraffic()
    {
        // The thread must have ended before the log is read, or the last entries could be missing.
        // No command can be answered after this.
        StopSim();
        return Traffic(ReadLog(PathIn(m_dir, "sim.log")));
    }
    unsigned PortState() { return m_device.GetStatus().GetLowPtr()->GetState(); }

    CTempDir m_dir;
    bool m_bHadConfig = false;
    std::string m_strOldConfig;
    CVirtualClock m_clock;
    kqplatform::CClockScope m_scope{m_clock};
    CSimLog m_log;
    std::unique_ptr<CSimPty> m_pSim;
    // Declared after the simulator: the future of std::async waits for its thread when destroyed,
    // so the thread ends before the object it runs on goes.
    std::future<CSimPty::ERunEnd> m_end;
    CEventFosList m_events;
    // Last, so that it is destroyed before the event list whose address Reset() was given.
    CDevice m_device;
};
} // namespace

TEST_F(EndToEnd, IdentifiesTheProgrammer)
{
    CSimConfig config;
    // The leading zeros show that each word travels as four digits: 0x0012 and 0xBEEF give
    // "0012BEEF".
    config.m_wIdA = 0x0012;
    config.m_wIdB = 0xBEEF;
    Connect(config);
    unsigned short a = 0, b = 0;
    EXPECT_EQ(m_device.GetId_R(a, b, 0), 1);
    EXPECT_EQ(a, 0x0012);
    EXPECT_EQ(b, 0xBEEF);
    EXPECT_EQ(Drain(m_events), std::vector<std::string>{});
    EXPECT_EQ(SimTraffic(), (std::vector<std::string>{"RX I", "TX .KQPROG0012BEEF"}));
}

TEST_F(EndToEnd, AProgrammingRunByteForByte)
{
    CSimConfig config;
    config.m_nBusy = 0x42;
    config.m_nBusyPolls = 2;
    config.m_nOutcome = 226;
    Connect(config);
    unsigned char type = 0, status = 0;
    unsigned short w1 = 0, w2 = 0, w3 = 0;
    EXPECT_EQ(m_device.SetType_R(3), 1);
    EXPECT_EQ(m_device.GetType_R(type), 1);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(m_device.SetDataKQ_R(0xC4D2, 0x0503, 0x07DB), 1);
    EXPECT_EQ(m_device.GetDataKQ_R(w1, w2, w3), 1);
    EXPECT_EQ(w1, 0xC4D2);
    EXPECT_EQ(w2, 0x0503);
    EXPECT_EQ(w3, 0x07DB);
    EXPECT_EQ(m_device.Programm_R(), 1);
    std::vector<unsigned> polls;
    // Two busy answers and the outcome make three polls. The limit keeps a fourth out of the
    // traffic compared below.
    for (int i = 0; i < 3 && m_device.IsProg_R(status); ++i)
        polls.push_back(status);
    EXPECT_EQ(polls, (std::vector<unsigned>{0x42, 0x42, 226}));
    EXPECT_EQ(Drain(m_events), std::vector<std::string>{});
    // Values travel as upper-case hexadecimal, so outcome 226 appears as "E2". The letter v with
    // twelve digits writes the three words, and alone it reads them back.
    EXPECT_EQ(SimTraffic(),
              (std::vector<std::string>{"RX t03", "TX .", "RX T", "TX .03", "RX vC4D2050307DB",
                                        "TX .", "RX v", "TX .C4D2050307DB", "RX p", "TX .", "RX S",
                                        "TX .42", "RX S", "TX .42", "RX S", "TX .E2"}));
}

// The one real-time case: three tries of 500 ms each.
TEST_F(EndToEnd, SilenceCostsThreeTriesAndTwoRepeatEvents)
{
    CSimConfig config;
    // Without a count the fault hits all three tries.
    config.m_faults.push_back(Fault("silence,cmd=I"));
    Connect(config);
    // Nonzero start values reveal whether a failed call writes to its arguments.
    unsigned short a = 0x1111, b = 0x2222;
    EXPECT_EQ(m_device.GetId_R(a, b, 0), 0);
    EXPECT_EQ(m_device.GetStatus().GetState(), static_cast<unsigned>(DV_ERR_CHANGE));
    EXPECT_EQ(PortState(), static_cast<unsigned>(SP_ANSWER_ERROR));
    EXPECT_EQ(a, 0x1111);
    // A message announces each repeat, not the first try, so three tries leave two.
    EXPECT_EQ(Drain(m_events), (std::vector<std::string>{"...repeat GetId", "...repeat GetId"}));
    EXPECT_EQ(SimTraffic(), (std::vector<std::string>{"RX I", "FAULT silence", "RX I",
                                                      "FAULT silence", "RX I", "FAULT silence"}));
}

TEST_F(EndToEnd, AWrongFirstByteFailsTheTryAtOnce)
{
    CSimConfig config;
    // The count spoils the first two replies, and the third try gets its '.'.
    config.m_faults.push_back(Fault("wrong-ack=!,cmd=t,count=2"));
    Connect(config);
    EXPECT_EQ(m_device.SetType_R(5), 1);
    EXPECT_EQ(Drain(m_events),
              (std::vector<std::string>{"...repeat SetType", "...repeat SetType"}));
    // Two tries in all, not two repeats: the traffic ends with two "RX p".
    m_device.SetRepeat(2);
    m_pSim->AddFault(Fault("wrong-ack=!,cmd=p"));
    EXPECT_EQ(m_device.Programm_R(), 0);
    // Unlike silence, a wrong first byte leaves both states at OK, so only the return value of 0
    // tells of the failure.
    EXPECT_EQ(m_device.GetStatus().GetState(), static_cast<unsigned>(DV_OK));
    EXPECT_EQ(PortState(), static_cast<unsigned>(SP_OK));
    EXPECT_EQ(SimTraffic(), (std::vector<std::string>{"RX t05", "FAULT wrong-ack", "TX !", "RX t05",
                                                      "FAULT wrong-ack", "TX !", "RX t05", "TX .",
                                                      "RX p", "FAULT wrong-ack", "TX !", "RX p",
                                                      "FAULT wrong-ack", "TX !"}));
}

TEST_F(EndToEnd, LowerCaseHexadecimalIsRefused)
{
    CSimConfig config;
    // The word needs a letter among its digits, as the fault changes nothing in "0001".
    config.m_wIdA = 0x00AB;
    config.m_wIdB = 0x0001;
    config.m_faults.push_back(Fault("lower-hex,cmd=I"));
    Connect(config);
    unsigned short a = 0x7777, b = 0x7777;
    // One try: the reply stops being read at the first lower-case digit.
    EXPECT_EQ(m_device.GetId_R(a, b, 1), 0);
    EXPECT_EQ(m_device.GetStatus().GetState(), static_cast<unsigned>(DV_ERR_CHANGE));
    EXPECT_EQ(a, 0x7777);
    EXPECT_EQ(b, 0x7777);
    EXPECT_EQ(SimTraffic(),
              (std::vector<std::string>{"RX I", "FAULT lower-hex", "TX .KQPROG00ab0001"}));
}

TEST_F(EndToEnd, ATruncatedReplyTimesOutAndTheRetryAnswers)
{
    CSimConfig config;
    config.m_faults.push_back(Fault("truncate,cmd=S,count=1"));
    config.m_nOutcome = 0xE1;
    Connect(config);
    unsigned char status = 0;
    EXPECT_EQ(m_device.IsProg_R(status), 1);
    EXPECT_EQ(status, 0xE1);
    EXPECT_EQ(Drain(m_events), std::vector<std::string>{"...repeat IsProg"});
    EXPECT_EQ(SimTraffic(),
              (std::vector<std::string>{"RX S", "FAULT truncate", "TX .E", "RX S", "TX .E1"}));
}

TEST_F(EndToEnd, TheProgrammerGoingAwayInTheMiddleOfARun)
{
    CSimConfig config;
    // More busy answers than the loop below can poll, so only the fault can end it early.
    config.m_nBusyPolls = 100;
    config.m_faults.push_back(Fault("go-away=3,cmd=S"));
    Connect(config);
    EXPECT_EQ(m_device.SetType_R(1), 1);
    EXPECT_EQ(m_device.Programm_R(), 1);
    unsigned char status = 0;
    int nPolls = 0;
    while (nPolls < 10 && m_device.IsProg_R(status))
        ++nPolls;
    EXPECT_EQ(nPolls, 3);
    // A bounded wait turns a simulator that does not end into a failure, where get() alone would
    // block.
    ASSERT_EQ(m_end.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(m_end.get(), CSimPty::RUN_GONE);
    // get() has used up the future, so the simulator is released to make StopSim() return before
    // it waits on it.
    m_pSim.reset();
    // The port that it was on is gone: the next search fails to open it.
    EXPECT_EQ(m_device.Reset(PORT_SERIAL, COM, nullptr), 0);
    EXPECT_EQ(PortState(), static_cast<unsigned>(SP_SYSTEM_ERROR));
}

// The dialog's search resets onto the port every two seconds: each time a new open and close.
TEST_F(EndToEnd, TheLineSurvivesTheSearchOpeningAndClosingIt)
{
    StartSim();
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_EQ(m_device.Reset(PORT_SERIAL, COM, nullptr), 1) << i;
        unsigned short a = 0, b = 0;
        // The last argument allows one try, so a repeat cannot hide a reply lost after reopening.
        EXPECT_EQ(m_device.GetId_R(a, b, 1), 1) << i;
        m_device.ClosePort();
    }
    EXPECT_EQ(m_device.Reset(PORT_SERIAL, COM + 1, nullptr), 0); // not in the map
}
