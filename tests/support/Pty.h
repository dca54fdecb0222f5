// A pseudo-terminal for tests: the master end held here, the slave opened by path like a port.
#pragma once

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

class CPty
{
public:
    CPty()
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
    ~CPty() { CloseMaster(); }
    CPty(const CPty&) = delete;
    CPty& operator=(const CPty&) = delete;

    bool IsOpen() const { return m_nMaster >= 0; }
    const std::string& SlavePath() const { return m_strSlave; }
    int Master() const { return m_nMaster; }

    // Closing the master hangs the slave up.
    void CloseMaster()
    {
        if (m_nMaster >= 0)
            close(m_nMaster);
        m_nMaster = -1;
    }

    bool Send(const std::string& bytes)
    {
        size_t nDone = 0;
        while (nDone < bytes.size())
        {
            const ssize_t n = write(m_nMaster, bytes.data() + nDone, bytes.size() - nDone);
            if (n < 0 && errno != EINTR)
                return false;
            if (n > 0)
                nDone += static_cast<size_t>(n);
        }
        return true;
    }

    // What the slave side wrote: up to nMax bytes, waiting at most nWaitMs for each chunk.
    std::string Receive(size_t nMax, int nWaitMs = 1000)
    {
        std::string bytes;
        char chunk[4096];
        while (bytes.size() < nMax)
        {
            pollfd pfd{m_nMaster, POLLIN, 0};
            if (poll(&pfd, 1, nWaitMs) <= 0 || !(pfd.revents & POLLIN))
                break;
            const size_t nWant =
                nMax - bytes.size() < sizeof(chunk) ? nMax - bytes.size() : sizeof(chunk);
            const ssize_t n = read(m_nMaster, chunk, nWant);
            if (n <= 0)
                break;
            bytes.append(chunk, static_cast<size_t>(n));
        }
        return bytes;
    }

    // The slave's terminal settings, read and written through the master, so that the slave
    // need not be opened a second time while a port holds it.
    termios Settings() const
    {
        termios tio{};
        tcgetattr(m_nMaster, &tio);
        return tio;
    }
    bool SetSettings(const termios& tio) { return tcsetattr(m_nMaster, TCSANOW, &tio) == 0; }

private:
    int m_nMaster = -1;
    std::string m_strSlave;
};
