// The zoneinfo folder on Linux: TZDIR where set, else the tzdata package's.
#include "cli/TimeZone.h"

#include <cstdlib>

std::string TimeZoneFolder()
{
    const char* pszDir = std::getenv("TZDIR");
    return pszDir && *pszDir ? pszDir : "/usr/share/zoneinfo";
}
