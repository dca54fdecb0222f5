// The station's lines of chipwright.conf, and the device search for its sites.
#include "station/StationSettings.h"

#include "device/Device.h"
#include "platform/ComMap.h"
#include "platform/Settings.h"
#include "run/WriteRun.h"

#include <algorithm>
#include <cctype>

using namespace kqplatform;

CStationSettings ReadStationSettings()
{
    CStationSettings settings;
    int nLine = 0;
    const std::string strSites = ConfSetting("sites", &nLine);
    settings.bSitesLine = nLine != 0;
    std::vector<int> ports;
    if (settings.bSitesLine && !ComMapParseExcludeList(strSites, ports))
        settings.strSitesProblem = "line " + std::to_string(nLine) +
                                   " of chipwright.conf: sites takes COM names, e.g. COM3, COM4";
    for (const int nPort : ports)
        if (settings.sites.size() < STATION_SITES_MAX &&
            std::find(settings.sites.begin(), settings.sites.end(), nPort) == settings.sites.end())
            settings.sites.push_back(nPort);
    std::string strStart = ConfSetting("scan-start");
    for (char& c : strStart)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    settings.bScanStarts =
        strStart == "yes" || strStart == "on" || strStart == "true" || strStart == "1";
    return settings;
}

std::vector<int> SearchStationSites()
{
    std::vector<int> sites;
    const CComMapPass pass;
    for (int nPort = 1; nPort <= 255 && sites.size() < STATION_SITES_MAX; ++nPort)
    {
        CDevice device;
        unsigned short a = 0, b = 0;
        if (ConnectProgrammer(device, nPort, a, b))
            sites.push_back(nPort);
        device.ClosePort();
    }
    return sites;
}
