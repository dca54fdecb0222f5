// The station's sites: a worker thread and a device each, the serial rules and the record.
#include "station/Station.h"

#include "device/Device.h"
#include "platform/Clock.h"
#include "platform/ComMap.h"
#include "record/RunRecord.h"
#include "station/SerialLookup.h"

#include <thread>

using namespace kqplatform;

namespace
{
// The last look at a quiet line after a status 0, as chipwright-cli write takes it.
const DWORD LAST_LOOK_MS = 100;
// The repeat count of each command, as chipwright-cli write's default.
const int SITE_ATTEMPTS = 3;

// Cuts blanks and line ends from both sides, such as the line end a scanner may send. In "
// SN1\r\n" the first kept index is 1 and the last 3, so 3 - 1 + 1 = 3 characters stay. Text of
// nothing but blanks gives an empty string; past that check the second search always finds
// something.
std::string Trimmed(const std::string& str)
{
    const size_t nFirst = str.find_first_not_of(" \t\r\n");
    if (nFirst == std::string::npos)
        return std::string();
    return str.substr(nFirst, str.find_last_not_of(" \t\r\n") - nFirst + 1);
}

std::string ComName(int nPort)
{
    return "COM" + std::to_string(nPort);
}

// The ticks are unsigned, so a clock reading at or before nStart gives 0 here; a plain subtraction
// would wrap to a huge duration.
long long ElapsedMs(uint64_t nStart)
{
    const uint64_t nNow = CClock::Ticks();
    return nNow > nStart ? static_cast<long long>(nNow - nStart) : 0LL;
}
} // namespace

// The texts are literals, so the pointer stays valid and needs no freeing. A value that no case
// names gives an empty text.
const char* SiteStateText(ESiteState eState)
{
    switch (eState)
    {
    case SITE_NO_PROGRAMMER:
        return "no programmer";
    case SITE_READY:
        return "ready";
    case SITE_PROGRAMMING:
        return "programming";
    case SITE_PASSED:
        return "PASS";
    case SITE_FAILED:
        return "FAIL";
    case SITE_UNFINISHED:
        return "UNFINISHED";
    }
    return "";
}

// One site: what the window sees, the work asked of its worker, and what the worker alone uses.
// Callers set the request flags under the station's mutex and signal cvWork; the worker clears
// them. The station holds each site by pointer, so the references kept by the threads stay valid.
struct CStation::CSite
{
    CSiteView view; // under the station's mutex
    // The result of the last Look, under the mutex. It can be out of date, which is why a run
    // looks again before it programs.
    bool bPresent = false;
    bool bCheck = false; // work asked for, under the mutex
    bool bLookUp = false;
    bool bStartChecked = false; // started while its serial was checked: runs once it is taken
    // Set by StartLocked and cleared in the last step of Run, so it stays true for the whole run.
    // The other requests are cleared when the worker takes them up.
    bool bRun = false;
    bool bQuit = false;
    bool bBusy = false; // the worker is at its work
    std::condition_variable cvWork;
    // The worker's own, outside the mutex.
    CDevice device;
    // Whether device holds its port open. Only the worker touches it, so it needs no lock.
    bool bOpen = false;
    unsigned short wIds[2] = {0, 0};
    std::thread thread;
};

// Builds the sites first and starts their threads in a second loop. From then on m_sites itself
// never changes, so its size and each site's port number can be read without the mutex.
CStation::CStation(const std::vector<int>& ports, const CStationOptions& options,
                   PFNCHANGED pfnChanged, void* pContext)
    : m_options(options), m_pfnChanged(pfnChanged), m_pContext(pContext),
      m_pRecord(new CRunRecord(options.strRecordFolder.empty() ? CRunRecord::DefaultDirectory()
                                                               : options.strRecordFolder))
{
    // A reader holding the record's file costs a row its try, never a run.
    m_pRecord->SetLockWait(RUN_RECORD_LOCK_LIMIT_MS);
    for (const int nPort : ports)
    {
        // Ports beyond STATION_SITES_MAX are left out without a message.
        if (m_sites.size() >= STATION_SITES_MAX)
            break;
        std::unique_ptr<CSite> pSite(new CSite);
        pSite->view.nPort = nPort;
        pSite->device.SetRepeat(SITE_ATTEMPTS);
        m_sites.push_back(std::move(pSite));
    }
    for (std::unique_ptr<CSite>& pSite : m_sites)
    {
        CSite& site = *pSite;
        site.thread = std::thread([this, &site] { Work(site); });
    }
}

// Tells every worker to quit before it joins the first, so that they finish side by side. A run
// already asked for is still completed, so closing can take as long as a run.
CStation::~CStation()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (std::unique_ptr<CSite>& pSite : m_sites)
        {
            pSite->bQuit = true;
            pSite->cvWork.notify_one();
        }
    }
    // Joined without the mutex, because a worker needs it to finish its work and leave its loop.
    for (std::unique_ptr<CSite>& pSite : m_sites)
        pSite->thread.join();
    std::string strError;
    // Comes after the joins: the workers append their last rows until then, and rows that could
    // not be written get one more try here.
    m_pRecord->Flush(strError);
}

// Returns a copy, so the caller can draw it while the worker goes on changing the original. An
// index out of range throws std::out_of_range.
CSiteView CStation::Site(size_t nSite) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sites.at(nSite)->view;
}

bool CStation::AnyRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::unique_ptr<CSite>& pSite : m_sites)
        if (pSite->bRun || pSite->view.eState == SITE_PROGRAMMING)
            return true;
    return false;
}

// Replaces the job for all sites, or refuses with a reason and leaves the old one in place. The
// search for running sites and the change share one hold of the mutex, so no run can start between
// them.
bool CStation::SetJob(const CStationJob& job, std::string& strError)
{
    if (!CheckStationJob(job, strError))
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::unique_ptr<CSite>& pSite : m_sites)
            if (pSite->bRun || pSite->view.eState == SITE_PROGRAMMING)
            {
                strError = "the job is locked while units are programmed";
                return false;
            }
        // A new lot starts its counts and its set of seen serials from nothing. Another change,
        // such as a new operator on the same lot, keeps them, and the session's counts run on in
        // either case.
        if (!m_bJob || job.strLot != m_job.strLot)
        {
            m_lot = CStationCounts();
            m_lotSeen.clear();
        }
        m_job = job;
        m_bJob = true;
    }
    Changed();
    return true;
}

bool CStation::HasJob() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bJob;
}

CStationJob CStation::Job() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_job;
}

// Only asks for the look; the worker does it, since opening a port can take time. Sites at work
// are passed over because their port is in use, and repeated calls before the worker wakes come to
// one look.
void CStation::CheckPresence()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (std::unique_ptr<CSite>& pSite : m_sites)
        if (!pSite->bRun && pSite->view.eState != SITE_PROGRAMMING)
        {
            pSite->bCheck = true;
            pSite->cvWork.notify_one();
        }
}

// Finds another site that still has a claim on the serial; the caller holds the mutex. A site
// whose unit is finished goes on showing its serial but no longer holds it, so a unit that failed
// at one site can be offered to another.
const CStation::CSite* CStation::HolderLocked(size_t nSite, const std::string& strSerial) const
{
    for (size_t i = 0; i < m_sites.size(); ++i)
    {
        const CSite& other = *m_sites[i];
        if (i != nSite && other.view.strSerial == strSerial &&
            (other.view.bArmed || other.view.eSerial == SERIAL_CHECKING || other.bRun ||
             other.view.eState == SITE_PROGRAMMING))
            return &other;
    }
    return nullptr;
}

ESerialVerdict CStation::OfferSerial(size_t nSite, const std::string& strGiven, bool bRetest,
                                     std::string& strWhy)
{
    // The checks that need no file are made at once. SERIAL_CHECKING means that the serial was
    // accepted for the record lookup, whose verdict appears later in the site's view. A refusal
    // leaves the view as it was.
    const std::string strSerial = Trimmed(strGiven);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        CSite& site = *m_sites.at(nSite);
        if (strSerial.empty())
        {
            strWhy = "no serial number";
            return SERIAL_EMPTY;
        }
        if (site.bRun || site.view.eState == SITE_PROGRAMMING)
        {
            strWhy = ComName(site.view.nPort) + " is programming its unit";
            return SERIAL_SITE_BUSY;
        }
        if (const CSite* pOther = HolderLocked(nSite, strSerial))
        {
            strWhy = "serial number " + strSerial + " is already given to " +
                     ComName(pOther->view.nPort);
            return SERIAL_IN_OTHER_SITE;
        }
        // Passed while the station ran, a row that could not be written too.
        if (m_passed.count(strSerial) != 0 && !bRetest)
        {
            strWhy = "serial number " + strSerial + " has passed before";
            return SERIAL_PASSED_BEFORE;
        }
        // The new serial replaces the one before it and wipes the last unit's result. The site
        // stays unarmed until LookUpSerial has taken the serial, so no run can start on an
        // unchecked one.
        CSiteView& view = site.view;
        view.strSerial = strSerial;
        view.bArmed = false;
        view.bRetest = bRetest;
        view.eSerial = SERIAL_CHECKING;
        view.strSerialWhy.clear();
        view.strLine.clear();
        view.nPolls = 0;
        view.nDurationMs = 0;
        view.eState = site.bPresent ? SITE_READY : SITE_NO_PROGRAMMER;
        // A start pressed for the serial before this one must not run the new unit.
        site.bStartChecked = false;
        site.bLookUp = true;
        site.cvWork.notify_one();
    }
    Changed();
    return SERIAL_CHECKING;
}

// The record is read on the site's worker: a large one never holds the window's thread, where
// a scanner's next characters would wait.
void CStation::LookUpSerial(CSite& site)
{
    // Both values are copied under the mutex and the files are read without it, so the other sites
    // and the window go on during a long read.
    std::string strSerial;
    bool bRetest = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        strSerial = site.view.strSerial;
        bRetest = site.view.bRetest;
    }
    bool bPassed = false;
    std::string strError;
    const bool bRead = SerialPassedInRecord(m_pRecord->Directory(), strSerial, bPassed, strError);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        CSiteView& view = site.view;
        // A serial given again meanwhile is looked up on its own.
        if (site.bLookUp || view.eSerial != SERIAL_CHECKING || view.strSerial != strSerial)
            return;
        // A start follows at once if scans start runs by option or if Start was pressed during the
        // check. The press is used up here whatever the verdict, so it cannot start a later
        // serial.
        const bool bStart = m_options.bScanStarts || site.bStartChecked;
        site.bStartChecked = false;
        // A pass whose row did not reach the record is known only from m_passed; with it, a retest
        // of such a unit is still marked as one.
        bPassed = bPassed || m_passed.count(strSerial) != 0;
        // An unreadable record is not taken as "never passed": bArmed stays false, so the unit
        // cannot start until a serial is offered again and checked.
        if (!bRead)
        {
            view.eSerial = SERIAL_UNCHECKED;
            view.strSerialWhy = "the run record cannot be read to check serial number " +
                                strSerial + ": " + strError;
        }
        else if (bPassed && !bRetest)
        {
            view.eSerial = SERIAL_PASSED_BEFORE;
            view.strSerialWhy = "serial number " + strSerial + " has passed before";
        }
        else
        {
            view.eSerial = SERIAL_TAKEN;
            view.bArmed = true;
            // From here the flag says what is true, not what was asked: a retest requested for a
            // serial that never passed becomes false, so its run is recorded and counted as an
            // ordinary one.
            view.bRetest = bPassed;
            std::string strNot;
            // The reason is dropped. If the site cannot start now, for example without a
            // programmer, the serial stays armed and a later Start can use it.
            if (bStart && CanStartLocked(site, strNot))
                StartLocked(site, strNot);
        }
    }
    Changed();
}

// The caller holds the mutex. The order of the tests decides which reason is shown when several
// apply: a missing job is named before a missing programmer. strWhy is left alone when the site
// can start.
bool CStation::CanStartLocked(const CSite& site, std::string& strWhy) const
{
    const std::string strPort = ComName(site.view.nPort);
    if (site.bRun || site.view.eState == SITE_PROGRAMMING)
        strWhy = strPort + " is programming its unit";
    else if (!m_bJob)
        strWhy = "no job is set";
    else if (!site.bPresent)
        strWhy = strPort + ": no programmer";
    else if (site.view.eSerial == SERIAL_CHECKING)
        strWhy = strPort + ": the serial number is being checked";
    else if (!site.view.bArmed)
        strWhy = strPort + ": scan the unit's serial number first";
    else
        return true;
    return false;
}

// The caller holds the mutex. The state changes here and not when the worker wakes, so a second
// start, a new job or a new serial is refused from this moment on.
bool CStation::StartLocked(CSite& site, std::string& strWhy)
{
    if (!CanStartLocked(site, strWhy))
        return false;
    site.bRun = true;
    site.view.eState = SITE_PROGRAMMING;
    site.view.nPolls = 0;
    site.view.nDurationMs = 0;
    site.view.strLine.clear();
    site.cvWork.notify_one();
    return true;
}

// True means that the unit runs or will run as soon as its serial is taken; the second case can
// still end without a run if the lookup turns the serial down.
bool CStation::Start(size_t nSite, std::string& strWhy)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        CSite& site = *m_sites.at(nSite);
        // Start pressed while the record is still looked through for the serial (a scan, then
        // the key at once): the unit runs as soon as its serial is taken.
        if (!StartLocked(site, strWhy))
        {
            // Only the pending check may be what holds the start back. With any other obstacle the
            // start is refused with the reason that StartLocked gave.
            if (site.view.eSerial != SERIAL_CHECKING || site.bRun ||
                site.view.eState == SITE_PROGRAMMING || !m_bJob || !site.bPresent)
                return false;
            site.bStartChecked = true;
            strWhy.clear();
        }
    }
    Changed();
    return true;
}

// Each site is started under its own hold of the mutex. The count includes sites whose start waits
// for the serial check; the reasons of the others are dropped.
size_t CStation::StartAllReady()
{
    size_t nStarted = 0;
    for (size_t i = 0; i < m_sites.size(); ++i)
    {
        std::string strWhy;
        if (Start(i, strWhy))
            ++nStarted;
    }
    return nStarted;
}

CStationCounts CStation::LotCounts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lot;
}

CStationCounts CStation::SessionCounts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_session;
}

// Waits until no worker has work asked for or in hand. The flags alone would not do: bLookUp and
// bCheck are cleared before their work begins, and bBusy covers that stretch. A change callback on
// a worker must not call this, as that worker's own bBusy would never clear.
void CStation::Settle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cvIdle.wait(lock,
                  [this]
                  {
                      for (const std::unique_ptr<CSite>& pSite : m_sites)
                          if (pSite->bBusy || pSite->bCheck || pSite->bLookUp || pSite->bRun)
                              return false;
                      return true;
                  });
}

// Called without the mutex, since the callback may well ask for Site or the counts, which lock it,
// and std::mutex cannot be locked twice by one thread. It runs on the thread that made the change,
// often a worker.
void CStation::Changed()
{
    if (m_pfnChanged)
        m_pfnChanged(m_pContext);
}

// The worker's loop. It holds the mutex while it chooses and lets go of it while it works. A run
// comes before a lookup, a lookup before quitting and quitting before a presence check, so closing
// drops just the pending checks.
void CStation::Work(CSite& site)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;)
    {
        // The predicate is tested before the first sleep, so a request made before the thread got
        // here is not lost, and a wake without a request goes back to sleep.
        site.cvWork.wait(lock, [&site]
                         { return site.bQuit || site.bCheck || site.bLookUp || site.bRun; });
        // A unit asked for runs also when the station closes: it runs to its end.
        if (site.bRun)
        {
            site.bBusy = true;
            // A check asked for as well is dropped, because Run begins with a look of its own.
            site.bCheck = false;
            lock.unlock();
            Run(site);
            lock.lock();
        }
        else if (site.bLookUp)
        {
            site.bBusy = true;
            // Cleared before the lookup, so that a serial offered meanwhile sets it again:
            // LookUpSerial then discards its old result, and the loop comes back for the new
            // serial.
            site.bLookUp = false;
            lock.unlock();
            LookUpSerial(site);
            lock.lock();
        }
        else if (site.bQuit)
        {
            break;
        }
        else if (site.bCheck)
        {
            site.bBusy = true;
            site.bCheck = false;
            lock.unlock();
            Look(site, false);
            lock.lock();
        }
        // Cleared under the mutex before the signal, so that Settle sees a consistent state when
        // it wakes.
        site.bBusy = false;
        m_cvIdle.notify_all();
    }
    lock.unlock();
    if (site.bOpen)
        site.device.ClosePort();
}

// The presence check on the port held, else the port opened anew; a site whose programmer is
// gone closes its port, so that the next look opens whatever is plugged in then.
bool CStation::Look(CSite& site, bool bForRun)
{
    unsigned short a = 0, b = 0;
    // The :: picks the free function; the station's own method of the same name would hide it.
    // With no open port the call is skipped and the look goes straight to opening one.
    bool bFound = site.bOpen && ::CheckPresence(site.device, a, b);
    if (!bFound)
    {
        {
            // The serial port keeps the text of a system failure in one buffer for the whole
            // process: one thread opens at a time.
            static std::mutex s_openMutex;
            std::lock_guard<std::mutex> open(s_openMutex);
            site.bOpen = site.device.Reset(PORT_SERIAL, site.view.nPort, nullptr) != 0;
        }
        bFound = site.bOpen && ::CheckPresence(site.device, a, b);
        if (!bFound && site.bOpen)
        {
            site.device.ClosePort();
            site.bOpen = false;
        }
    }
    site.wIds[0] = a;
    site.wIds[1] = b;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        site.bPresent = bFound;
        site.view.strIds = bFound ? CRunRecord::HexWords(site.wIds, 2) : std::string();
        // PASS, FAIL and UNFINISHED stay on show when the programmer comes or goes, until the next
        // serial is offered. A start that came during the look keeps its programming state for the
        // same reason.
        if (!bForRun && (site.view.eState == SITE_NO_PROGRAMMER || site.view.eState == SITE_READY))
            site.view.eState = bFound ? SITE_READY : SITE_NO_PROGRAMMER;
    }
    Changed();
    return bFound;
}

namespace
{
// What a site shows of its run while it goes: the polls so far and the time.
class CSiteEvents : public CWriteEvents
{
public:
    typedef void (*PFNPOLLED)(void* pContext, int nPolls, long long nMs);
    CSiteEvents(PFNPOLLED pfnPolled, void* pContext, uint64_t nStart)
        : m_pfnPolled(pfnPolled), m_pContext(pContext), m_nStart(nStart)
    {
    }
    void OnPolled(int nPoll, unsigned char) override
    {
        // The poll's index is turned into a count: index 0 shows as 1 poll.
        m_pfnPolled(m_pContext, nPoll + 1, ElapsedMs(m_nStart));
    }

private:
    PFNPOLLED m_pfnPolled;
    void* m_pContext;
    uint64_t m_nStart;
};

// Carries what the poll callback needs through its void pointer, since a function pointer admits
// no lambda with captures. It lies on Run's stack and must outlive the RunWrite call.
struct SPollTarget
{
    std::mutex* pMutex;
    CSiteView* pView;
    void (*pfnChanged)(void*);
    void* pContext;
};
} // namespace

// Programs one unit on the worker's thread: copies the job and serial, looks for the programmer,
// records the start, writes, records the end, then publishes the result and the counts. bRun stays
// set throughout, which keeps SetJob and OfferSerial away from the data in use.
void CStation::Run(CSite& site)
{
    const uint64_t nStart = CClock::Ticks();
    CStationJob job;
    std::string strSerial;
    bool bRetest = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        job = m_job;
        strSerial = site.view.strSerial;
        bRetest = site.view.bRetest;
        site.view.bArmed = false; // the serial is this run's now
    }
    // The row gets the difference from this count: 5 before and 7 after the write make 2 repeats
    // for this run.
    const unsigned nRepeatsBefore = site.device.GetRepeats();
    // Worked out once and used for both the row and the write request, so the record holds the
    // words that were asked of the programmer.
    const CDataWords words = StationWords(job);

    // The programmer answers again just before its unit: the row's identify words are its own.
    const bool bPresent = Look(site, true);

    CRunRecordStart start;
    start.pszTool = bRetest ? "station-retest" : "station";
    start.nPort = site.view.nPort;
    const CComMapDevice device = ComMapDeviceOf(site.view.nPort);
    start.strDevice = device.strPath;
    start.strAdapterSerial = device.strSerial;
    // Types count from 1, so type 1 names element 0 of the table; a type of 0 would read before
    // its start.
    start.strController = g_pszControllers[job.nType - 1];
    start.strVersion = job.strVersion;
    start.nCode = job.nCode;
    start.nRelease = job.nRelease;
    start.nScreens = job.nScreens;
    start.nYear = job.nYear;
    start.nMonth = job.nMonth;
    start.nDay = job.nDay;
    start.wWords[0] = words.w1;
    start.wWords[1] = words.w2;
    start.wWords[2] = words.w3;
    start.strStation = m_options.strStation;
    start.strOperator = job.strOperator;
    start.strLot = job.strLot;
    start.strSerial = strSerial;

    CRunRecordEnd end;
    std::string strError;
    CWriteResult result;
    if (bPresent)
    {
        start.strProgrammerId = CRunRecord::HexWords(site.wIds, 2);
        CRunRecordRow row = CRunRecord::StartRow(start);
        // A start entry that cannot be written is kept and goes in before the finished row.
        m_pRecord->AppendStart(row, strError);

        CWriteRequest request;
        request.nType = static_cast<unsigned char>(job.nType);
        request.words = words;
        request.bPollGrid = true;
        request.dwLastLookMs = LAST_LOOK_MS;
        SPollTarget target{&m_mutex, &site.view, m_pfnChanged, m_pContext};
        CSiteEvents events(
            [](void* pContext, int nPolls, long long nMs)
            {
                // The figures change under the mutex and the callback runs after it is released,
                // the same rule that Changed follows.
                SPollTarget& t = *static_cast<SPollTarget*>(pContext);
                {
                    std::lock_guard<std::mutex> lock(*t.pMutex);
                    t.pView->nPolls = nPolls;
                    t.pView->nDurationMs = nMs;
                }
                if (t.pfnChanged)
                    t.pfnChanged(t.pContext);
            },
            &target, nStart);
        // Blocks until the write has ended. The mutex must be free here, because each poll locks
        // it from this same thread.
        result = RunWrite(site.device, request, events);
        end.bWordsSent = result.bWordsSent;
        end.pszLine = result.pszLine;
        end.bProgrammed = result.bProgrammed;
        end.nStatus = result.nStatus;
        end.nPolls = result.nPolls;
        end.nDurationMs = ElapsedMs(nStart);
        end.nRepeats = static_cast<int>(site.device.GetRepeats() - nRepeatsBefore);
        CRunRecord::EndRow(row, end);
        m_pRecord->Append(row, strError);
        // After a failure the next look opens the port anew, with nothing of this run left on it.
        if (!result.bProgrammed)
        {
            site.device.ClosePort();
            site.bOpen = false;
        }
    }
    else
    {
        // Without a programmer the dialog's run ends at its first command.
        result.pszLine = "Error SetType!";
        // No start entry is written in this case; the finished row alone records the attempt,
        // without a programmer id.
        CRunRecordRow row = CRunRecord::StartRow(start);
        end.pszLine = result.pszLine;
        end.nDurationMs = ElapsedMs(nStart);
        CRunRecord::EndRow(row, end);
        m_pRecord->Append(row, strError);
    }

    {
        // Result, counts and bRun change in one hold of the mutex, so nobody sees a finished state
        // on a site that still refuses a new serial.
        std::lock_guard<std::mutex> lock(m_mutex);
        CSiteView& view = site.view;
        view.nPolls = result.nPolls;
        view.nDurationMs = ElapsedMs(nStart);
        if (result.bInterrupted)
            view.strLine = "interrupted";
        else
            view.strLine = result.pszLine ? result.pszLine : "no closing line";
        // Success is tested first. Without it, an interrupted run or one with no closing line is
        // UNFINISHED, and one that ended with an error line is a FAIL.
        view.eState = result.bProgrammed                       ? SITE_PASSED
                      : result.bInterrupted || !result.pszLine ? SITE_UNFINISHED
                                                               : SITE_FAILED;
        // Remembered apart from the record, so that a passed serial is refused even if its row
        // could not be written.
        if (result.bProgrammed)
            m_passed.insert(strSerial);
        // An unfinished run goes in as not passed, so it adds to the failed count.
        CountLocked(strSerial, bRetest, result.bProgrammed);
        site.bRun = false;
    }
    Changed();
}

// The caller holds the mutex. A serial that fails and then passes in the same lot adds one failed
// and one passed run, but one first run and no first pass: the yield keeps the first try.
void CStation::CountLocked(const std::string& strSerial, bool bRetest, bool bPassed)
{
    auto count = [&](CStationCounts& counts, std::set<std::string>& seen)
    {
        (bPassed ? counts.nPassed : counts.nFailed)++;
        // A unit's first run in the span counts toward the yield; a retest was tried before.
        if (seen.insert(strSerial).second && !bRetest)
        {
            // The insert in the condition happens for a retest too, so a later ordinary run of
            // that serial in the same span is not taken for its first.
            ++counts.nFirstRuns;
            counts.nFirstPassed += bPassed ? 1 : 0;
        }
    };
    // The two spans have separate sets: a serial already seen in the session can still be a first
    // run in a new lot.
    count(m_lot, m_lotSeen);
    count(m_session, m_sessionSeen);
}
