// Test helpers for the simulator.
#include "tests/sim/SimTestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// Starts the simulator executable with its output on pipes, and reads and writes pty slave ends
// with time limits. CSimProcess keeps a child running beside the test, while RunSim takes one to
// its end and collects both outputs; both go through Spawn and Drain. The pipes deliver end of
// file only once each write end is closed, so the parent closes its own copies right after
// spawning. The log helpers turn a file into parsed lines and then into short strings a test can
// compare.
extern char** environ;

namespace
{
// The pointers refer into store, which the caller must keep alive and unchanged until the spawn.
// They are taken only after store is full, since growing it could move the strings. One argument
// gives three entries: program, argument, null.
std::vector<char*> Argv(const std::vector<std::string>& args, std::vector<std::string>& store)
{
    store.clear();
    store.push_back(CHIPWRIGHT_SIM);
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : store)
        argv.push_back(&s[0]);
    argv.push_back(nullptr);
    return argv;
}

// A negative nErr leaves the child with the parent's standard error. The dup2 copies lose
// close-on-exec, so the child keeps just those and the original pipe ends close at exec.
pid_t Spawn(const std::vector<std::string>& args, int nOut, int nErr)
{
    std::vector<std::string> store;
    std::vector<char*> argv = Argv(args, store);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, nOut, 1);
    if (nErr >= 0)
        posix_spawn_file_actions_adddup2(&fa, nErr, 2);
    pid_t nPid = -1;
    if (posix_spawn(&nPid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
        nPid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return nPid;
}

// Blocks until each write end is closed, so the child must be ending or about to.
std::string Drain(int fd)
{
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        s.append(buf, static_cast<size_t>(n));
    return s;
}
} // namespace

void PauseMs(int ms)
{
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    // nanosleep stores the time left in ts, so a signal only resumes the rest; 1500 ms starts as 1
    // s and 500000000 ns.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR)
    {
    }
}

CSimProcess::~CSimProcess()
{
    if (m_nPid > 0)
    {
        kill(m_nPid, SIGKILL);
        waitpid(m_nPid, nullptr, 0);
    }
    if (m_nOut >= 0)
        close(m_nOut);
}

// On failure a child that did start stays owned by the object, and the destructor kills it.
bool CSimProcess::Start(const std::vector<std::string>& args)
{
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0)
        return false;
    m_nPid = Spawn(args, p[1], -1);
    close(p[1]);
    m_nOut = p[0];
    if (m_nPid < 0)
        return false;
    for (;;)
    {
        size_t nEnd = m_strBuffer.find('\n');
        if (nEnd != std::string::npos)
        {
            m_strSlave = m_strBuffer.substr(0, nEnd);
            // A read may bring more than the first line; what follows the newline stays for
            // Output.
            m_strBuffer.erase(0, nEnd + 1);
            return true;
        }
        pollfd pfd{m_nOut, POLLIN, 0};
        // The 5000 ms start anew after each read that brings no full line.
        if (poll(&pfd, 1, 5000) <= 0)
            return false;
        char buf[256];
        ssize_t n = read(m_nOut, buf, sizeof buf);
        if (n <= 0)
            return false;
        m_strBuffer.append(buf, static_cast<size_t>(n));
    }
}

void CSimProcess::Signal(int nSignal)
{
    // The check matters: kill with -1 would signal every process the user may reach.
    if (m_nPid > 0)
        kill(m_nPid, nSignal);
}

int CSimProcess::Wait(int nTimeoutMs)
{
    if (m_nPid <= 0)
        return -1;
    int nStatus = 0;
    // One look every 5 ms, so 5000 ms gives up to 1001 looks, and a timeout of 0 still gives one.
    for (int i = 0; i <= nTimeoutMs / 5; ++i)
    {
        pid_t n = waitpid(m_nPid, &nStatus, WNOHANG);
        if (n == m_nPid)
        {
            // Once reaped, the number may go to another process, so it is forgotten before Signal
            // or the destructor could use it.
            m_nPid = -1;
            // Death by signal follows the shell's convention: SIGTERM, 15, gives 143.
            return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
        }
        PauseMs(5);
    }
    kill(m_nPid, SIGKILL);
    waitpid(m_nPid, nullptr, 0);
    m_nPid = -1;
    return -1;
}

// Later calls return the same text, as the pipe is drained and closed only once.
std::string CSimProcess::Output()
{
    if (m_nOut >= 0)
    {
        m_strBuffer += Drain(m_nOut);
        close(m_nOut);
        m_nOut = -1;
    }
    return m_strBuffer;
}

int RunSim(const std::vector<std::string>& args, std::string& strOut, std::string& strErr)
{
    int o[2], e[2];
    if (pipe2(o, O_CLOEXEC) != 0)
        return -1;
    if (pipe2(e, O_CLOEXEC) != 0)
    {
        close(o[0]);
        close(o[1]);
        return -1;
    }
    pid_t nPid = Spawn(args, o[1], e[1]);
    close(o[1]);
    close(e[1]);
    strOut = Drain(o[0]); // the child's texts are short: no deadlock between the two pipes
    strErr = Drain(e[0]);
    close(o[0]);
    close(e[0]);
    int nStatus = 0;
    // A failed spawn must not reach waitpid, where -1 means any child. Death by signal also gives
    // -1.
    if (nPid < 0 || waitpid(nPid, &nStatus, 0) != nPid || !WIFEXITED(nStatus))
        return -1;
    return WEXITSTATUS(nStatus);
}

int OpenRaw(const std::string& strPath)
{
    int fd = open(strPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios t{};
    if (tcgetattr(fd, &t) == 0)
    {
        // Raw mode turns off echo, line buffering and newline translation; otherwise replies
        // without a newline would not be delivered.
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}

std::string ReadQuiet(int fd, int nQuietMs)
{
    std::string s;
    for (;;)
    {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, nQuietMs) <= 0 || !(pfd.revents & POLLIN))
            return s;
        char buf[256];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return s;
        s.append(buf, static_cast<size_t>(n));
    }
}

// The timeout restarts with each read. The result may be short after silence, or longer than
// nExpect, since a read takes up to 256 bytes.
std::vector<CTimedRead> ReadTimed(int fd, size_t nExpect, int nTimeoutMs)
{
    std::vector<CTimedRead> reads;
    size_t nGot = 0;
    while (nGot < nExpect)
    {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, nTimeoutMs) <= 0 || !(pfd.revents & POLLIN))
            break;
        char buf[256];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        reads.push_back(
            {std::chrono::steady_clock::now(), std::string(buf, static_cast<size_t>(n))});
        nGot += static_cast<size_t>(n);
    }
    return reads;
}

std::string Joined(const std::vector<CTimedRead>& reads)
{
    std::string s;
    for (const CTimedRead& r : reads)
        s += r.bytes;
    return s;
}

std::string Exchange(int fd, const std::string& frame, size_t nExpect, int nTimeoutMs)
{
    // A short write returns a text that no expected reply matches, so the caller's comparison
    // fails visibly.
    if (write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
        return "<write failed>";
    return Joined(ReadTimed(fd, nExpect, nTimeoutMs));
}

std::vector<std::string> ReadLines(const std::string& strPath)
{
    std::vector<std::string> lines;
    std::ifstream in(strPath);
    std::string s;
    while (std::getline(in, s))
        lines.push_back(s);
    return lines;
}

void WriteText(const std::string& strPath, const std::string& strText)
{
    std::ofstream out(strPath, std::ios::trunc);
    out << strText;
}

// Each line of the file gives one entry, whatever ParseLogLine makes of it, so positions match the
// file; a file that cannot be opened gives none.
std::vector<CLogLine> ReadLog(const std::string& strPath)
{
    std::vector<CLogLine> out;
    for (const std::string& s : ReadLines(strPath))
    {
        CLogLine line;
        ParseLogLine(s, line);
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> Traffic(const std::vector<CLogLine>& lines)
{
    std::vector<std::string> out;
    for (const CLogLine& l : lines)
        if (l.strKind != "INFO")
            out.push_back(l.strKind + (l.strText.empty() ? "" : " " + l.strText));
    return out;
}
