// The simulator's pseudo-terminal and its answer loop.
#include "sim/SimPty.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace
{
// How long a reply may wait for room in the line before its rest is dropped.
const int WRITE_STALL_MS = 200;
// The pause after a read error, so that a broken line costs no spinning.
const DWORD ERROR_PAUSE_MS = 50;
} // namespace

CSimPty::CSimPty(const CSimConfig& config, CSimLog& log)
    : m_log(log), m_programmer(config), m_dwFrameGap(config.m_dwFrameGap)
{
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
    fcntl(m_nMaster, F_SETFL, fcntl(m_nMaster, F_GETFL) | O_NONBLOCK);
    return 1;
}

void CSimPty::Close()
{
    if (m_nMaster >= 0)
        close(m_nMaster);
    if (m_nSlave >= 0)
        close(m_nSlave);
    m_nMaster = m_nSlave = -1;
}

void CSimPty::Stop()
{
    if (m_nStopPipe[1] >= 0)
    {
        char c = 's';
        ssize_t n = write(m_nStopPipe[1], &c, 1);
        (void)n;
    }
}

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

bool CSimPty::Wait(DWORD ms)
{
    if (m_bStopped)
        return false;
    pollfd p{m_nStopPipe[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(ms)) > 0 && (p.revents & POLLIN))
        m_bStopped = true;
    return !m_bStopped;
}

CSimPty::ERunEnd CSimPty::Run()
{
    if (m_nMaster < 0)
        return RUN_FAILED;
    m_log.Write("INFO", "open " + m_strSlave);
    ERunEnd eEnd = RUN_STOPPED;
    std::vector<CSimAction> actions;
    while (!m_bStopped)
    {
        bool bPending;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            bPending = m_programmer.Pending();
        }
        pollfd p[2] = {{m_nMaster, POLLIN, 0}, {m_nStopPipe[0], POLLIN, 0}};
        int nReady = poll(p, 2, bPending ? static_cast<int>(m_dwFrameGap) : -1);
        if (nReady < 0)
        {
            if (errno == EINTR)
                continue;
            eEnd = RUN_FAILED;
            break;
        }
        if (p[1].revents & POLLIN)
        {
            m_bStopped = true;
            break;
        }
        actions.clear();
        if (nReady == 0)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_programmer.OnGap(actions);
        }
        else if (p[0].revents & (POLLIN | POLLHUP | POLLERR))
        {
            char buf[256];
            ssize_t n = read(m_nMaster, buf, sizeof buf);
            if (n > 0)
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_programmer.Feed(std::string(buf, static_cast<size_t>(n)), actions);
            }
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                Wait(ERROR_PAUSE_MS); // EIO while no side of the slave is open
        }
        bool bGone = false;
        for (size_t nAt = 0; nAt < actions.size(); ++nAt)
            if (!Perform(actions, nAt))
            {
                bGone = true;
                break;
            }
        if (bGone)
        {
            eEnd = m_bStopped ? RUN_STOPPED : RUN_GONE;
            break;
        }
    }
    if (eEnd == RUN_GONE)
        m_log.Write("INFO", "go-away");
    m_log.Write("INFO", "close " + m_strSlave);
    Close();
    return eEnd;
}

// Returns false when the line is to close. nAt: the action to perform; on return, the last one
// performed.
bool CSimPty::Perform(std::vector<CSimAction>& actions, size_t& nAt)
{
    const CSimAction action = actions[nAt];
    if (action.m_eType == CSimAction::ACT_DROP)
    {
        m_log.WriteBytes("DROP", action.m_strRx);
        return true;
    }
    m_log.WriteBytes("RX", action.m_strRx);
    if (!action.m_strFaults.empty())
        m_log.Write("FAULT", action.m_strFaults);
    if (action.m_bGoAway)
        return false;
    if (action.m_dwDelay > 0 && !Wait(action.m_dwDelay))
        return false;
    if (action.m_dwDelay == 0 || action.m_dwByteGap > 0)
    {
        for (const std::string& reply : action.m_replies)
        {
            Send(reply, action.m_dwByteGap);
            if (m_bStopped)
                return false;
        }
        return true;
    }
    // Requests that came in during the delay are answered right behind the late reply, in one
    // burst, as a programmer working through its input puts them on the line.
    FeedWaiting(actions);
    std::string strBurst;
    for (const std::string& reply : action.m_replies)
        strBurst += reply;
    size_t nLast = nAt;
    while (nLast + 1 < actions.size())
    {
        const CSimAction& next = actions[nLast + 1];
        if (next.m_eType != CSimAction::ACT_FRAME || next.m_bGoAway || next.m_dwDelay > 0 ||
            next.m_dwByteGap > 0)
            break;
        for (const std::string& reply : next.m_replies)
            strBurst += reply;
        ++nLast;
    }
    if (!strBurst.empty())
        WriteAll(strBurst.data(), strBurst.size());
    for (size_t n = nAt; n <= nLast; ++n)
    {
        if (n > nAt)
        {
            m_log.WriteBytes("RX", actions[n].m_strRx);
            if (!actions[n].m_strFaults.empty())
                m_log.Write("FAULT", actions[n].m_strFaults);
        }
        for (const std::string& reply : actions[n].m_replies)
            if (!reply.empty())
                m_log.WriteBytes("TX", reply);
    }
    nAt = nLast;
    return true;
}

void CSimPty::FeedWaiting(std::vector<CSimAction>& actions)
{
    for (;;)
    {
        pollfd p{m_nMaster, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN))
            return;
        char buf[256];
        const ssize_t n = read(m_nMaster, buf, sizeof buf);
        if (n <= 0)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_programmer.Feed(std::string(buf, static_cast<size_t>(n)), actions);
    }
}

void CSimPty::Send(const std::string& bytes, DWORD dwByteGap)
{
    if (bytes.empty())
        return;
    if (dwByteGap == 0)
        WriteAll(bytes.data(), bytes.size());
    else
        for (size_t i = 0; i < bytes.size(); ++i)
        {
            if (i > 0 && !Wait(dwByteGap))
                break;
            WriteAll(&bytes[i], 1);
        }
    m_log.WriteBytes("TX", bytes);
}

bool CSimPty::WriteAll(const char* p, size_t n)
{
    while (n > 0)
    {
        ssize_t nDone = write(m_nMaster, p, n);
        if (nDone > 0)
        {
            p += nDone;
            n -= static_cast<size_t>(nDone);
            continue;
        }
        if (nDone < 0 && errno == EINTR)
            continue;
        if (nDone < 0 && errno == EAGAIN)
        {
            pollfd pw{m_nMaster, POLLOUT, 0};
            if (poll(&pw, 1, WRITE_STALL_MS) > 0)
                continue;
        }
        m_log.Write("INFO", "write dropped " + std::to_string(n) + " bytes");
        return false;
    }
    return true;
}
