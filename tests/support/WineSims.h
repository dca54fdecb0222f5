// The simulators that scripts/test-windows.sh links in as COM ports under wine, seen through
// their logs.
#pragma once

#include "tests/support/FileText.h"
#include "tests/support/SimLogLine.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The log of the simulator behind COMn, from CHIPWRIGHT_SIM_LOG_<n>; empty when none is linked.
inline std::string SimLogPath(int nCom)
{
    const char* psz = std::getenv(("CHIPWRIGHT_SIM_LOG_" + std::to_string(nCom)).c_str());
    return psz ? psz : "";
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
