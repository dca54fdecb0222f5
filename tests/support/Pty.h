// A pseudo-terminal for tests: the master end held here, the slave opened by path like a port.
#pragma once

#include <cstddef>
#include <string>

struct termios;

class CPty
{
public:
    CPty();
    ~CPty();
    CPty(const CPty&) = delete;
    CPty& operator=(const CPty&) = delete;

    bool IsOpen() const { return m_nMaster >= 0; }
    const std::string& SlavePath() const { return m_strSlave; }
    int Master() const { return m_nMaster; }

    // Closing the master hangs the slave up.
    void CloseMaster();
    bool Send(const std::string& bytes);
    // What the slave side wrote: up to nMax bytes, waiting at most nWaitMs for each chunk.
    std::string Receive(size_t nMax, int nWaitMs = 1000);

    // The slave's terminal settings, read and written through the master, so that the slave
    // need not be opened a second time while a port holds it.
    termios Settings() const;
    bool SetSettings(const termios& tio);

private:
    int m_nMaster = -1;
    std::string m_strSlave;
};
