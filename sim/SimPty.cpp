// The simulator's pseudo-terminal and its answer loop.
#include "sim/SimPty.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace
{
// How long a reply may wait for room in the line before its rest is dropped.
const int WRITE_STALL_MS = 200;
// Time for bytes written to the master to reach the slave's input.
const uint64_t SETTLE_US = 20000;
// How long a go-away waits for the client to read what was sent before the line closes.
const uint64_t CLOSE_WAIT_US = 200000;
// The pause after a read error, so that a broken line costs no spinning.
const uint64_t ERROR_PAUSE_US = 50000;
// Timer slack for the answer thread: paced bytes are about 100 us apart.
const unsigned long TIMER_SLACK_NS = 1000;

// Counts from a clock that setting the time of day does not move, so differences stay valid; 5 s
// and 2500 ns give 5000002.
uint64_t NowUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}
} // namespace

CSimPty::CSimPty(const CSimConfig& config, CSimLog& log)
    : m_log(log), m_programmer(config), m_dwFrameGap(config.m_dwFrameGap), m_wire(config.m_dPaceUs)
{
    // Non-blocking, so that Stop cannot hang in a signal handler when the pipe is full. A failure
    // leaves -1 in both ends, which Open reports.
    if (pipe2(m_nStopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        m_nStopPipe[0] = m_nStopPipe[1] = -1;
}

CSimPty::~CSimPty()
{
    Close();
    for (int& fd : m_nStopPipe)
        if (fd >= 0)
        {
            close(fd);
            fd = -1;
        }
}

// Each failure after the pipe check goes through Close, which resets both descriptors, so a failed
// Open leaves no half-open line.
int CSimPty::Open(std::string& strError)
{
    if (m_nStopPipe[0] < 0)
    {
        strError = "cannot create the stop pipe";
        return 0;
    }
    m_nMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_nMaster < 0 || grantpt(m_nMaster) != 0 || unlockpt(m_nMaster) != 0)
    {
        strError = "cannot create a pseudo-terminal";
        Close();
        return 0;
    }
    char szName[128];
    if (ptsname_r(m_nMaster, szName, sizeof szName) != 0)
    {
        strError = "cannot name the pseudo-terminal";
        Close();
        return 0;
    }
    m_strSlave = szName;
    m_nSlave = open(szName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (m_nSlave < 0 || tcgetattr(m_nSlave, &t) != 0)
    {
        strError = "cannot open " + m_strSlave;
        Close();
        return 0;
    }
    // Raw mode passes bytes through unchanged. With echo left on, the slave would send each reply
    // back to the master, where Run would read it as a request.
    cfmakeraw(&t);
    cfsetispeed(&t, B115200);
    cfsetospeed(&t, B115200);
    t.c_cflag |= CLOCAL | CREAD;
    if (tcsetattr(m_nSlave, TCSANOW, &t) != 0)
    {
        strError = "cannot make " + m_strSlave + " raw";
        Close();
        return 0;
    }
    // WriteAll relies on this: a full line gives EAGAIN instead of blocking the answer loop
    // without limit.
    fcntl(m_nMaster, F_SETFL, fcntl(m_nMaster, F_GETFL) | O_NONBLOCK);
    return 1;
}

// May be called repeatedly, as Run and the destructor both do. The stop pipe stays open until
// destruction, so a late Stop still has a valid descriptor.
void CSimPty::Close()
{
    if (m_nMaster >= 0)
        close(m_nMaster);
    if (m_nSlave >= 0)
        close(m_nSlave);
    m_nMaster = m_nSlave = -1;
}

// Only a write, which a signal handler may do; no lock and no flag. The byte is never read back,
// so the pipe stays readable and a Stop before Run, or during AwaitRead, is still noticed.
void CSimPty::Stop()
{
    if (m_nStopPipe[1] >= 0)
    {
        char c = 's';
        ssize_t n = write(m_nStopPipe[1], &c, 1);
        (void)n;
    }
}

// The lock covers the programmer only. Replies already handed to m_wire are copies and keep their
// shape.
void CSimPty::AddFault(const CSimFault& fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_programmer.AddFault(fault);
}

void CSimPty::ClearFaults()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_programmer.ClearFaults();
}

void CSimPty::SetRandomFaults(double dProbability, uint32_t nSeed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_programmer.SetRandomFaults(dProbability, nSeed);
}

void CSimPty::SetScript(BYTE nBusy, int nBusyPolls, BYTE nOutcome)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_programmer.SetScript(nBusy, nBusyPolls, nOutcome);
}

int CSimPty::Commands()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_programmer.Commands();
}

// Each round writes what is due, works out the next moment anything can happen, sleeps until then
// or until input, and feeds what came to the programmer. The wire, the chunk being logged and the
// time stamps are used by this thread alone and need no lock.
CSimPty::ERunEnd CSimPty::Run()
{
    if (m_nMaster < 0)
        return RUN_FAILED;
    prctl(PR_SET_TIMERSLACK, TIMER_SLACK_NS, 0, 0, 0);
    m_log.Write("INFO", "open " + m_strSlave);
    ERunEnd eEnd = RUN_STOPPED;
    bool bGoing = false;      // a go-away came: what is on the wire goes out, then the line closes
    uint64_t nReadFromUs = 0; // reads rest after an error until then
    std::vector<CSimAction> actions;
    while (!m_bStopped)
    {
        uint64_t nNowUs = NowUs();
        // Comes before NextAt below, which would otherwise name a moment already past and make the
        // sleep zero.
        SendDue(nNowUs);
        if (bGoing && m_wire.Empty())
        {
            eEnd = AwaitRead() ? RUN_GONE : RUN_STOPPED;
            break;
        }
        bool bPending;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            bPending = m_programmer.Pending() && !bGoing;
        }
        // Widened to 64 bits before multiplying, so a long gap cannot wrap. Last byte at 1000000
        // with a gap of 20 ms: the frame ends at 1020000.
        const uint64_t nGapEndUs = m_nLastRxUs + 1000u * uint64_t{m_dwFrameGap};
        const bool bRead = !bGoing && nNowUs >= nReadFromUs;
        // The earliest of up to three moments: the next byte out, the end of the frame gap, the
        // end of the pause after an error. UINT64_MAX means none, and ppoll then waits without a
        // timeout.
        uint64_t nWakeUs = m_wire.NextAt();
        if (bPending)
            nWakeUs = std::min(nWakeUs, nGapEndUs);
        if (!bGoing && !bRead)
            nWakeUs = std::min(nWakeUs, nReadFromUs);
        timespec ts{};
        timespec* pTimeout = nullptr;
        if (nWakeUs != UINT64_MAX)
        {
            // The subtraction is unsigned, so a moment already past must give 0. A wait of 1500000
            // us becomes 1 s and 500000000 ns.
            const uint64_t nWaitUs = nWakeUs > nNowUs ? nWakeUs - nNowUs : 0;
            ts.tv_sec = static_cast<time_t>(nWaitUs / 1000000u);
            ts.tv_nsec = static_cast<long>(nWaitUs % 1000000u) * 1000;
            pTimeout = &ts;
        }
        // poll skips a negative descriptor and leaves its revents 0. After a go-away, or while
        // reads rest, waiting input therefore neither wakes the loop nor gets read.
        pollfd p[2] = {{m_nStopPipe[0], POLLIN, 0}, {bRead ? m_nMaster : -1, POLLIN, 0}};
        if (ppoll(p, 2, pTimeout, nullptr) < 0)
        {
            // A handler that called Stop has left its byte in the pipe, so the next round ends the
            // loop.
            if (errno == EINTR)
                continue;
            eEnd = RUN_FAILED;
            break;
        }
        if (p[0].revents & POLLIN)
        {
            m_bStopped = true;
            break;
        }
        // Taken again after the sleep: this is the arrival time from which the frame gap and the
        // reply's delay count.
        nNowUs = NowUs();
        actions.clear();
        if (p[1].revents & (POLLIN | POLLHUP | POLLERR))
        {
            // Also reached on a hang-up or error without data, so that read reports the cause and
            // the pause can start. Longer input is taken in later rounds.
            char buf[256];
            ssize_t n = read(m_nMaster, buf, sizeof buf);
            if (n > 0)
            {
                m_nLastRxUs = nNowUs;
                std::lock_guard<std::mutex> lock(m_mutex);
                m_programmer.Feed(std::string(buf, static_cast<size_t>(n)), actions);
            }
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                nReadFromUs = nNowUs + ERROR_PAUSE_US; // EIO while no side of the slave is open
        }
        else if (bPending && nNowUs >= nGapEndUs)
        {
            // Only in a round without input: bytes that arrive just as the gap runs out are fed
            // first and restart it.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_programmer.OnGap(actions);
        }
        for (const CSimAction& action : actions)
            if (!Perform(action, nNowUs))
            {
                // Later actions of the same batch are neither logged nor answered, while replies
                // queued before the go-away still go out.
                bGoing = true;
                break;
            }
    }
    // A stop can leave bytes unsent; they are discarded here.
    m_wire.Clear();
    m_strChunk.clear();
    if (eEnd == RUN_GONE)
        m_log.Write("INFO", "go-away");
    m_log.Write("INFO", "close " + m_strSlave);
    Close();
    return eEnd;
}

// Closing the master hangs the slave up and loses what the client has not read yet. Bytes just
// written may not be countable yet: they are only taken for read once seen or after a moment.
bool CSimPty::AwaitRead()
{
    const uint64_t nEndUs = NowUs() + CLOSE_WAIT_US;
    const uint64_t nSettledUs = m_nLastTxUs + SETTLE_US;
    bool bSeen = false;
    for (;;)
    {
        int nUnread = 0;
        // Asks the slave side, whose input queue is the one the client reads from. If it cannot be
        // asked, waiting longer would tell nothing.
        if (ioctl(m_nSlave, FIONREAD, &nUnread) != 0)
            return true;
        bSeen = bSeen || nUnread > 0;
        const uint64_t nNowUs = NowUs();
        if ((nUnread == 0 && (bSeen || nNowUs >= nSettledUs)) || nNowUs >= nEndUs)
            return true;
        // Sleeps 1 ms between looks, on the stop pipe, so that Stop cuts the wait short.
        pollfd p{m_nStopPipe[0], POLLIN, 0};
        const timespec ts{0, 1000000};
        if (ppoll(&p, 1, &ts, nullptr) > 0 && (p.revents & POLLIN))
        {
            m_bStopped = true;
            return false;
        }
    }
}

bool CSimPty::Perform(const CSimAction& action, uint64_t nNowUs)
{
    if (action.m_eType == CSimAction::ACT_DROP)
    {
        m_log.WriteBytes("DROP", action.m_strRx);
        return true;
    }
    // Logged before the go-away test, so the request that closed the line still shows in the log.
    m_log.WriteBytes("RX", action.m_strRx);
    if (!action.m_strFaults.empty())
        m_log.Write("FAULT", action.m_strFaults);
    if (action.m_bGoAway)
        return false;
    m_wire.Answer(action, nNowUs);
    return true;
}

void CSimPty::SendDue(uint64_t nNowUs)
{
    std::vector<CSimByte> due;
    m_wire.TakeUntil(nNowUs, due);
    const bool bPaced = m_wire.Pace() > 0;
    for (size_t i = 0; i < due.size();)
    {
        size_t nEnd = i + 1;
        // Unpaced bytes with the same time go out in one write: three at 5000 and one at 5100 make
        // two writes. Chunks falling on the same moment share a write too.
        while (!bPaced && nEnd < due.size() && due[nEnd].nAtUs == due[i].nAtUs)
            ++nEnd;
        std::string bytes;
        for (size_t k = i; k < nEnd; ++k)
            bytes += due[k].c;
        WriteAll(bytes.data(), bytes.size());
        m_nLastTxUs = NowUs();
        // The log follows chunks, not writes. A chunk can spread over several calls, which is why
        // m_strChunk is a member.
        for (size_t k = i; k < nEnd; ++k)
        {
            m_strChunk += due[k].c;
            if (due[k].bLast)
            {
                m_log.WriteBytes(due[k].bExtra ? "EXTRA" : "TX", m_strChunk);
                m_strChunk.clear();
            }
        }
        i = nEnd;
    }
}

bool CSimPty::WriteAll(const char* p, size_t n)
{
    while (n > 0)
    {
        ssize_t nDone = write(m_nMaster, p, n);
        if (nDone > 0)
        {
            // A write may take only part of the bytes; the loop goes on with the rest.
            p += nDone;
            n -= static_cast<size_t>(nDone);
            continue;
        }
        if (nDone < 0 && errno == EINTR)
            continue;
        if (nDone < 0 && errno == EAGAIN)
        {
            // The line is full because the client is not reading. The limit applies to each wait,
            // so a slow reader that keeps making room loses nothing.
            pollfd pw{m_nMaster, POLLOUT, 0};
            if (poll(&pw, 1, WRITE_STALL_MS) > 0)
                continue;
        }
        m_log.Write("INFO", "write dropped " + std::to_string(n) + " bytes");
        return false;
    }
    return true;
}
