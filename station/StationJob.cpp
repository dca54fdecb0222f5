// The station's job: from a version row, checked, and its data words.
#include "station/StationJob.h"

#include "platform/UserFolders.h"
#include "table/RecordSettings.h"
#include "table/VersionTable.h"

using namespace kqplatform;

namespace
{
bool IsLeapYear(int nYear)
{
    return (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0;
}

bool IsJobDate(int nYear, int nMonth, int nDay)
{
    static const int s_nDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (nYear < 1 || nYear > 9999 || nMonth < 1 || nMonth > 12 || nDay < 1)
        return false;
    const int nLast = s_nDays[nMonth - 1] + (nMonth == 2 && IsLeapYear(nYear) ? 1 : 0);
    return nDay <= nLast;
}
} // namespace

CStationJob StationJobDefaults()
{
    const CRecordSettings settings = ReadRecordSettings();
    CStationJob job;
    job.strOperator = settings.strOperator;
    job.strLot = settings.strLot;
    return job;
}

CStationJob StationJobFromVersion(const CVersion& version, int nType)
{
    CStationJob job = StationJobDefaults();
    job.strVersion = static_cast<const char*>(version.name);
    job.nType = nType;
    job.nCode = version.code;
    job.nRelease = version.release;
    job.nScreens = version.screens;
    job.nYear = version.year;
    job.nMonth = version.month;
    job.nDay = version.day;
    return job;
}

bool CheckStationJob(const CStationJob& job, std::string& strError)
{
    if (job.nType < 1 || job.nType > 5)
        strError = "Illegal controller type!";
    else if (job.nCode < 0 || job.nCode > 16383)
        strError = "the code must be 0 to 16383 (bits 14 and 15 would override release and "
                   "screens)";
    else if (job.nRelease != 3 && job.nRelease != 4)
        strError = "the release must be 3.1.7 or 4.1.7";
    else if (job.nScreens != 1 && job.nScreens != 2)
        strError = "the screens must be 1 or 2";
    else if (!IsJobDate(job.nYear, job.nMonth, job.nDay))
        strError = "the date is not a date";
    else
        return true;
    return false;
}

CDataWords StationWords(const CStationJob& job)
{
    return BuildDataWords(job.nCode, job.nRelease == 4, job.nScreens == 2,
                          static_cast<WORD>(job.nDay), static_cast<WORD>(job.nMonth),
                          static_cast<WORD>(job.nYear));
}

bool LoadStationVersions(const std::string& strFolder, std::vector<CVersion>& versions,
                         std::string& strError)
{
    CConfFile file;
    const CString strName = (FolderSeparator() + std::string("data.txt")).c_str();
    if (!file.OpenConf(CString(strFolder.c_str()), strName))
    {
        strError = "Can't find file data.txt in " + strFolder + ": " + file.Problem();
        return false;
    }
    CVersion version;
    while (file.ReadVersion(version))
        versions.push_back(version);
    file.Close();
    return true;
}
