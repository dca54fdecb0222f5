// The station's lines of chipwright.conf: its sites, and whether a scan starts its site.
#pragma once

#include <string>
#include <vector>

enum
{
    STATION_SITES_MAX = 8,
};

struct CStationSettings
{
    // sites = COM3, COM4, ...: the sites in their order; empty when the line is not there (the
    // device search then finds them). Ports past STATION_SITES_MAX and repeats are left out.
    std::vector<int> sites;
    bool bSitesLine = false;
    std::string strSitesProblem; // why the line was not taken, when it was not
    bool bScanStarts = false;    // scan-start = yes: a serial taken starts its site at once
};

// Read anew on every call.
CStationSettings ReadStationSettings();

// The ports whose programmer answers, COM1 upward, at most STATION_SITES_MAX; each port is
// closed again.
std::vector<int> SearchStationSites();
