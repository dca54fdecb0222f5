// The start-up figures of the windowed programs: a probe program prints when its window was up
// and its own peak memory; the benchmark runs it in a folder and reads them back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

struct CProbeRun
{
    std::string strOut;       // what the probe printed on its standard output
    long long nSpawnedNs = 0; // CLOCK_MONOTONIC when it was spawned
};

// Spawns pszProbe in strDir and waits for it; false unless it ran and exited.
inline bool RunProbe(const char* pszProbe, const std::string& strDir, CProbeRun& run)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, strDir.c_str());
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::string strProbe = pszProbe;
    char* argv[] = {&strProbe[0], nullptr};
    pid_t nPid = -1;
    timespec spawned{};
    clock_gettime(CLOCK_MONOTONIC, &spawned);
    run.nSpawnedNs = static_cast<long long>(spawned.tv_sec) * 1000000000LL + spawned.tv_nsec;
    const int nSpawn = posix_spawn(&nPid, pszProbe, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    run.strOut.clear();
    char szChunk[256];
    for (ssize_t n; (n = read(fds[0], szChunk, sizeof szChunk)) > 0;)
        run.strOut.append(szChunk, static_cast<size_t>(n));
    close(fds[0]);
    int nStatus = 0;
    return nSpawn == 0 && waitpid(nPid, &nStatus, 0) == nPid && WIFEXITED(nStatus);
}

// The probe's side: when the window is up, on the clock the benchmark spawned by.
inline void ProbeSayUp()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("Up: %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
}
// The probe's side, at its end: the peak of its own memory. The count that wait4 gives a parent
// also holds the parent's size at the time of the spawn.
inline void ProbeSayPeak()
{
    if (FILE* pStatus = std::fopen("/proc/self/status", "r"))
    {
        char szLine[256];
        while (std::fgets(szLine, sizeof szLine, pStatus))
            if (std::strncmp(szLine, "VmHWM:", 6) == 0)
                std::fputs(szLine, stdout);
        std::fclose(pStatus);
    }
}

// The benchmark's side: the probe's peak in KiB and the ms from the spawn to its window up;
// false when it printed either not.
inline bool ProbeFigures(const CProbeRun& run, long& nPeakKiB, double& dUpMs)
{
    const size_t nAt = run.strOut.find("VmHWM:");
    const size_t nUp = run.strOut.find("Up:");
    if (nAt == std::string::npos || nUp == std::string::npos)
        return false;
    nPeakKiB = std::strtol(run.strOut.c_str() + nAt + 6, nullptr, 10);
    dUpMs = static_cast<double>(std::strtoll(run.strOut.c_str() + nUp + 3, nullptr, 10) -
                                run.nSpawnedNs) /
            1e6;
    return true;
}
