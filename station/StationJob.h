// CStationJob: what every unit of the station is given, as the dialog's form holds it, and who
// programs which lot.
#pragma once

#include "run/WriteRun.h"

#include <string>
#include <vector>

class CVersion;

struct CStationJob
{
    std::string strVersion; // the row of data.txt it came from, "" when none
    int nType = 1;          // 1 to 5, g_pszControllers
    int nCode = 0;
    int nRelease = 4; // 3 or 4
    int nScreens = 2; // 1 or 2
    int nYear = 0, nMonth = 0, nDay = 0;
    std::string strOperator, strLot;
};

// The job a version row gives, as the dialog's form takes it; operator and lot from
// chipwright.conf.
CStationJob StationJobFromVersion(const CVersion& version, int nType);
// A job of no row (today's date is the caller's): the defaults of chipwright.conf only.
CStationJob StationJobDefaults();

// Whether a job can be programmed; false with the reason. The code is held to 0..16383, since
// its bits 14 and 15 would override release and screens.
bool CheckStationJob(const CStationJob& job, std::string& strError);

// The data words the dialog sends for the same form.
CDataWords StationWords(const CStationJob& job);

// The rows of strFolder's data.txt, as the dialog reads them; false with the reason.
bool LoadStationVersions(const std::string& strFolder, std::vector<CVersion>& versions,
                         std::string& strError);
