// Runs a benchmark's probe program in a folder and takes what it prints: for the start-up figures
// of the windowed programs.
#pragma once

#include <cstdint>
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
