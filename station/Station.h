// CStation: the station's sites, each with its own device and worker thread, the job they all
// program, the serial rules, the counters and the record of every unit.
#pragma once

#include "station/StationJob.h"
#include "station/StationSettings.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CRunRecord;

enum ESiteState
{
    SITE_NO_PROGRAMMER,
    SITE_READY,
    SITE_PROGRAMMING,
    SITE_PASSED,
    SITE_FAILED,
    SITE_UNFINISHED, // the run ended without a closing line (status 228 to 255): state not known
};
// "no programmer", "ready", "programming", "PASS", "FAIL", "UNFINISHED".
const char* SiteStateText(ESiteState eState);

enum ESerialVerdict
{
    SERIAL_NONE,     // no serial given since the last run
    SERIAL_CHECKING, // the site's worker looks it up in the record
    SERIAL_TAKEN,
    SERIAL_EMPTY,
    SERIAL_SITE_BUSY,     // the site programs: its serial stays until the unit is done
    SERIAL_IN_OTHER_SITE, // another site holds it for its unit
    SERIAL_PASSED_BEFORE, // passed in the record: taken only as a confirmed retest
    SERIAL_UNCHECKED,     // the record cannot be read: whether it passed is not known
};

// What a site shows.
struct CSiteView
{
    int nPort = 0;
    ESiteState eState = SITE_NO_PROGRAMMER;
    std::string strIds;    // the identify words of the last answer, "0100 0001"; "" when none
    std::string strSerial; // the unit's serial number: the next one, or the last one run
    bool bArmed = false;   // strSerial waits for its run
    ESerialVerdict eSerial = SERIAL_NONE; // what became of the serial last given
    std::string strSerialWhy;             // why it was not taken
    bool bRetest = false; // the operator confirmed a retest of a serial that passed before
    int nPolls = 0;       // status polls answered in the run so far
    std::string strLine;  // the run's closing line, "" while none
    long long nDurationMs = 0;
};

// Passed and failed runs, and of each unit its first run in the span: the first-pass yield.
struct CStationCounts
{
    int nPassed = 0;
    int nFailed = 0;
    int nFirstRuns = 0;   // units run for the first time in the span, retests left out
    int nFirstPassed = 0; // ... that passed at that run
    // Percent, -1 while there is no first run.
    double FirstPassYield() const
    {
        return nFirstRuns == 0 ? -1.0 : 100.0 * nFirstPassed / nFirstRuns;
    }
};

struct CStationOptions
{
    std::string strRecordFolder; // "": the record's default folder
    std::string strStation;      // the station column of every row
    bool bScanStarts = false;    // a serial taken starts its site at once
};

class CStation
{
public:
    // Called on the thread that made the change (a site's worker, or the caller's) after every
    // change a window would show, with no lock held; it must not call back into the station.
    typedef void (*PFNCHANGED)(void* pContext);

    // One site per port, in their order, at most STATION_SITES_MAX.
    CStation(const std::vector<int>& ports, const CStationOptions& options,
             PFNCHANGED pfnChanged = nullptr, void* pContext = nullptr);
    // Lets running units finish, then ends the workers.
    ~CStation();
    CStation(const CStation&) = delete;
    CStation& operator=(const CStation&) = delete;

    size_t SiteCount() const { return m_sites.size(); }
    CSiteView Site(size_t nSite) const;

    // The job for the units to come; refused while any site programs, and when it is not one
    // that can be programmed. A job of another lot starts the lot's counters anew.
    bool SetJob(const CStationJob& job, std::string& strError);
    bool HasJob() const;
    CStationJob Job() const;
    bool AnyRunning() const;

    // Each site that does not program looks for its programmer (the window's timer asks).
    void CheckPresence();

    // A serial for the site's next unit, from the scanner or typed; trimmed of blanks. What can
    // be told at once is returned (refused, or SERIAL_CHECKING); the site's worker then looks it
    // up in the record, off the caller's thread, and the site's eSerial says what came of it.
    // With bRetest a serial that passed before is taken, and its row says so. With the
    // scan-start option a serial taken starts the site.
    ESerialVerdict OfferSerial(size_t nSite, const std::string& strSerial, bool bRetest,
                               std::string& strWhy);
    // Starts the site's unit: a job, a programmer, a serial not yet run; false with the reason.
    // A serial still being checked runs once it is taken (and not if it is refused).
    bool Start(size_t nSite, std::string& strWhy);
    // Starts every site that can start; how many did.
    size_t StartAllReady();

    CStationCounts LotCounts() const;
    CStationCounts SessionCounts() const;

    // Returns once no site has work queued or under way: for tests and the window's close.
    void Settle();

private:
    struct CSite;
    void Work(CSite& site);
    bool Look(CSite& site, bool bForRun);
    void LookUpSerial(CSite& site);
    void Run(CSite& site);
    void Changed();
    bool CanStartLocked(const CSite& site, std::string& strWhy) const;
    bool StartLocked(CSite& site, std::string& strWhy);
    // The site, other than nSite, that holds the serial for a unit; null when none.
    const CSite* HolderLocked(size_t nSite, const std::string& strSerial) const;
    void CountLocked(const std::string& strSerial, bool bRetest, bool bPassed);

    CStationOptions m_options;
    PFNCHANGED m_pfnChanged;
    void* m_pContext;
    std::unique_ptr<CRunRecord> m_pRecord;

    mutable std::mutex m_mutex;
    std::condition_variable m_cvIdle;
    std::vector<std::unique_ptr<CSite>> m_sites;
    CStationJob m_job;
    bool m_bJob = false;
    CStationCounts m_lot, m_session;
    std::set<std::string> m_lotSeen, m_sessionSeen; // serials run in each span
    std::set<std::string> m_passed;                 // serials passed while the station ran
};
