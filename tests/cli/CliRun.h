// Runs chipwright-cli's commands in the test's process: its two streams caught, its COM map
// made of simulators on ptys and of responders the test writes (on Windows, the COM ports that
// the test script links to simulators).
#pragma once

#include "cli/Cli.h"
#include "tests/support/TempDir.h"
#ifndef _WIN32
#include "tests/app/SimRig.h"
#include "tests/support/Pty.h"
#include "tests/support/TempPorts.h"
#endif

#include <map>
#include <memory>
#include <string>
#include <vector>

// One run of a command: its exit status and what it wrote to each stream.
struct CCliRun
{
    int nExit = -1;
    std::string strOut;
    std::string strErr;
    // stdout's lines.
    std::vector<std::string> Lines() const;
};

CCliRun RunCli(const std::vector<std::string>& args, bool bErrTerminal = false);

// "write --port strPorts" with a unit of its own words (AT89S52, code 1234, release 4, two
// screens, 2011-03-05), then extra.
std::vector<std::string> WriteArgs(const std::string& strPorts,
                                   std::vector<std::string> extra = {});

// Points an environment variable somewhere else for the life of the object.
class CScopedEnv
{
public:
    CScopedEnv(const char* pszName, const std::string& strValue);
    ~CScopedEnv();
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    std::string m_strName;
    bool m_bHad = false;
    std::string m_strOld;
};

// The run record of a test: its folder, and the rows it holds (header left out).
class CTempRecord
{
public:
#ifdef _WIN32
    CTempRecord() : m_env("LOCALAPPDATA", m_dir.Path()) {}
#else
    CTempRecord() : m_env("XDG_STATE_HOME", m_dir.Path()) {}
#endif
    // The rows of the month files; with "started-", the start entries.
    std::vector<std::string> Rows(const char* pszPrefix = "runs-") const;
    const std::string& Folder() const
    {
        return m_dir.Path();
    }

private:
    CTempDir m_dir;
    CScopedEnv m_env;
};

// The text with each run of blanks and line ends as one blank, as it reads: help and manual
// texts compared whatever their wrapping.
std::string Flat(const std::string& strText);

// A line of the form "key":value out of a JSON line, as the text after the colon up to the
// next field ("\"COM3\"", "0", "null").
std::string JsonField(const std::string& strLine, const std::string& strKey);
