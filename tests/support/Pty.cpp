// The test pseudo-terminal.
#include "tests/support/Pty.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// Opens a pseudo-terminal and moves bytes through its master end. If a step of the set-up fails,
// the master is closed again and the slave path stays empty, so IsOpen() tells whether
// construction worked. Send and Receive both loop, since one call may move only part of the bytes.
CPty::CPty()
{
    m_nMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char szName[PATH_MAX] = {};
    if (m_nMaster < 0 || grantpt(m_nMaster) != 0 || unlockpt(m_nMaster) != 0 ||
        ptsname_r(m_nMaster, szName, sizeof(szName)) != 0)
    {
        CloseMaster();
        return;
    }
    m_strSlave = szName;
    // The master side passes bytes through unchanged.
    termios tio;
    if (tcgetattr(m_nMaster, &tio) == 0)
    {
        cfmakeraw(&tio);
        tcsetattr(m_nMaster, TCSANOW, &tio);
    }
}

CPty::~CPty()
{
    CloseMaster();
}

void CPty::CloseMaster()
{
    if (m_nMaster >= 0)
        close(m_nMaster);
    // Lets the destructor follow an explicit close without closing a descriptor number since
    // reused.
    m_nMaster = -1;
}

bool CPty::Send(const std::string& bytes)
{
    size_t nDone = 0;
    while (nDone < bytes.size())
    {
        const ssize_t n = write(m_nMaster, bytes.data() + nDone, bytes.size() - nDone);
        // An interrupted write is tried again from the same byte.
        if (n < 0 && errno != EINTR)
            return false;
        if (n > 0)
            nDone += static_cast<size_t>(n);
    }
    return true;
}

std::string CPty::Receive(size_t nMax, int nWaitMs)
{
    std::string bytes;
    char chunk[4096];
    while (bytes.size() < nMax)
    {
        pollfd pfd{m_nMaster, POLLIN, 0};
        // The wait starts anew for each chunk, so the whole call can outlast nWaitMs.
        if (poll(&pfd, 1, nWaitMs) <= 0 || !(pfd.revents & POLLIN))
            break;
        // With nMax 5000, a full first read of 4096 leaves 904 to ask for.
        const size_t nWant =
            nMax - bytes.size() < sizeof(chunk) ? nMax - bytes.size() : sizeof(chunk);
        const ssize_t n = read(m_nMaster, chunk, nWant);
        if (n <= 0)
            break;
        bytes.append(chunk, static_cast<size_t>(n));
    }
    return bytes;
}

termios CPty::Settings() const
{
    termios tio{};
    tcgetattr(m_nMaster, &tio);
    return tio;
}

bool CPty::SetSettings(const termios& tio)
{
    return tcsetattr(m_nMaster, TCSANOW, &tio) == 0;
}
