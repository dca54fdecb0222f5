// The simulators that the wine tests' fixture (WineSims.sh) links in as COM ports, seen through
// their logs.
#pragma once

#include "tests/support/FileText.h"
#include "tests/support/SimLogLine.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The log of the simulator behind COMn, CHIPWRIGHT_SIM_RUN/sim-com<n>.log; empty when none is
// linked. Not "com<n>.log": Windows takes COM1 to COM9 with any extension for the device.
inline std::string SimLogPath(int nCom)
{
    const char* pszRun = std::getenv("CHIPWRIGHT_SIM_RUN");
    if (!pszRun)
        return "";
    const std::string strPath = std::string(pszRun) + "/sim-com" + std::to_string(nCom) + ".log";
    return std::ifstream(strPath).good() ? strPath : "";
}

// Where a simulator's log ends now, so that a test reads only its own requests.
inline size_t SimLogEnd(int nCom)
{
    return ReadWholeFile(SimLogPath(nCom)).size();
}

// The requests that the simulator logged after nOffset, as logged (bytes escaped).
inline std::vector<std::string> RequestsSince(const std::string& strPath, size_t nOffset)
{
    std::vector<std::string> requests;
    std::istringstream lines(ReadWholeFile(strPath).substr(nOffset));
    std::string strLine;
    CLogLine line;
    while (std::getline(lines, strLine))
        if (ParseLogLine(strLine, line) && line.strKind == "RX")
            requests.push_back(line.strText);
    return requests;
}
