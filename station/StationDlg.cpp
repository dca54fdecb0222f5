// The station window: the job's form, the site panels, the counters and the serial entry.
#include "station/StationDlg.h"

#include "platform/ComMap.h"
#include "platform/WinFile.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

using namespace kqplatform;

namespace
{
const UINT_PTR TIMER_PRESENCE = 1;
const COLORREF COLOR_PASS = RGB(0, 128, 0);
const COLORREF COLOR_FAIL = RGB(192, 0, 0);
const COLORREF COLOR_UNFINISHED = RGB(255, 192, 0);
const COLORREF COLOR_BUSY = RGB(0, 84, 166);
const UINT PRESENCE_MS = 2000;

const int g_nJobControls[] = {IDC_S_VERSION,  IDC_S_CONTROLLER,  IDC_S_CODE,         IDC_S_RELEASE3,
                              IDC_S_RELEASE4, IDC_S_ONE_MONITOR, IDC_S_TWO_MONITORS, IDC_S_DATE,
                              IDC_S_OPERATOR, IDC_S_LOT};

std::string PortName(int nPort)
{
    return "COM" + std::to_string(nPort);
}

std::string Counts(const char* pszSpan, const CStationCounts& counts)
{
    char szYield[32] = "none yet";
    if (counts.FirstPassYield() >= 0)
        std::snprintf(szYield, sizeof szYield, "%.1f %%", counts.FirstPassYield());
    return std::string(pszSpan) + ": " + std::to_string(counts.nPassed) + " passed, " +
           std::to_string(counts.nFailed) + " failed\nFirst-pass yield " + szYield;
}

// The big word of a panel: the state, and for a unit done its verdict.
const char* StateWord(ESiteState eState)
{
    switch (eState)
    {
    case SITE_NO_PROGRAMMER:
        return "no programmer";
    case SITE_READY:
        return "ready";
    case SITE_PROGRAMMING:
        return "programming";
    default:
        return SiteStateText(eState);
    }
}
} // namespace

BEGIN_MESSAGE_MAP(CStationDlg, CDialog)
ON_BN_CLICKED(IDC_S_START, &CStationDlg::OnBnClickedStart)
ON_BN_CLICKED(IDC_S_START_ALL, &CStationDlg::OnBnClickedStartAll)
ON_CBN_SELCHANGE(IDC_S_VERSION, &CStationDlg::OnCbnSelchangeVersion)
ON_CONTROL_RANGE(EN_SETFOCUS, IDC_S_SITE + IDC_S_SITE_SERIAL,
                 IDC_S_SITE + IDC_S_SITE_STEP * (STATION_SITES_MAX - 1) + IDC_S_SITE_SERIAL,
                 &CStationDlg::OnEnSetfocusSerial)
ON_WM_TIMER()
ON_MESSAGE(WM_STATION_CHANGED, &CStationDlg::OnStationChanged)
ON_MESSAGE(WM_CTLCOLORSTATIC, &CStationDlg::OnCtlColorStatic)
END_MESSAGE_MAP()

CStationDlg::CStationDlg(std::vector<int> ports, CStationOptions options, std::string strNote,
                         CWnd* pParent)
    : CDialog(IDD, pParent), m_ports(std::move(ports)), m_options(std::move(options)),
      m_strStartNote(std::move(strNote))
{
    if (m_ports.size() > STATION_SITES_MAX)
        m_ports.resize(STATION_SITES_MAX);
    m_hIcon = AfxGetApp()->LoadIcon(IDR_STATION);
    m_shown.assign(m_ports.size(), SITE_NO_PROGRAMMER);
    m_asked.assign(m_ports.size(), std::string());
    m_refusals.assign(m_ports.size(), std::string());
}

CStationDlg::~CStationDlg()
{
    m_hPost = nullptr;
    // Lets a unit still running finish: the window has gone, the record gets its row.
    m_pStation.reset();
    for (HGDIOBJ hObject :
         {static_cast<HGDIOBJ>(m_hStateFont), static_cast<HGDIOBJ>(m_hVerdictFont),
          static_cast<HGDIOBJ>(m_hPass), static_cast<HGDIOBJ>(m_hFail),
          static_cast<HGDIOBJ>(m_hUnfinished), static_cast<HGDIOBJ>(m_hBusy)})
        if (hObject != nullptr)
            ::DeleteObject(hObject);
}

INT_PTR CStationDlg::DoModal()
{
    const INT_PTR nResult = CDialog::DoModal();
    m_hPost = nullptr;
    m_pStation.reset();
    return nResult;
}

HWND CStationDlg::SiteItem(size_t nSite, int nPart) const
{
    return ::GetDlgItem(m_hWnd, IDC_S_SITE + IDC_S_SITE_STEP * static_cast<int>(nSite) + nPart);
}

void CStationDlg::SetText(HWND hWnd, const std::string& strText)
{
    // Only what changed is set again: a panel repaints at each poll of its site, no more.
    const auto it = m_texts.find(hWnd);
    if (it != m_texts.end() && it->second == strText)
        return;
    m_texts[hWnd] = strText;
    ::SetWindowText(hWnd, strText.c_str());
}

void CStationDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_S_VERSION, m_cbVersion);
    DDX_Control(pDX, IDC_S_CONTROLLER, m_cbController);
    DDX_Control(pDX, IDC_S_DATE, m_calDate);
}

BOOL CStationDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    for (int i = 0; i < 5; ++i)
    {
        const int nItem = m_cbController.AddString(g_pszControllers[i]);
        if (nItem >= 0)
            m_cbController.SetItemData(nItem, static_cast<DWORD_PTR>(i + 1));
    }
    m_cbController.SetCurSel(0);
    const CStationJob defaults = StationJobDefaults();
    ::SetWindowText(::GetDlgItem(m_hWnd, IDC_S_OPERATOR), defaults.strOperator.c_str());
    ::SetWindowText(::GetDlgItem(m_hWnd, IDC_S_LOT), defaults.strLot.c_str());
    LoadVersions();
    if (!m_versions.empty())
    {
        m_cbVersion.SetCurSel(0);
        SelectVersion(0);
    }
    else
    {
        ::SendMessage(::GetDlgItem(m_hWnd, IDC_S_RELEASE4), BM_SETCHECK, BST_CHECKED, 0);
        ::SendMessage(::GetDlgItem(m_hWnd, IDC_S_TWO_MONITORS), BM_SETCHECK, BST_CHECKED, 0);
        ::SetWindowText(::GetDlgItem(m_hWnd, IDC_S_CODE), "0");
    }

    // The verdict in large letters, readable from a distance, its colour saying it again; the
    // other states smaller, so that their longer words fit.
    RECT rcVerdict = {0, 0, 4, 19};
    RECT rcState = {0, 0, 4, 11};
    ::MapDialogRect(m_hWnd, &rcVerdict);
    ::MapDialogRect(m_hWnd, &rcState);
    LOGFONT lf = {};
    lf.lfWeight = FW_BOLD;
    lf.lfHeight = -(rcVerdict.bottom - rcVerdict.top);
    m_hVerdictFont = ::CreateFontIndirect(&lf);
    lf.lfHeight = -(rcState.bottom - rcState.top);
    m_hStateFont = ::CreateFontIndirect(&lf);
    m_hPass = ::CreateSolidBrush(COLOR_PASS);
    m_hFail = ::CreateSolidBrush(COLOR_FAIL);
    m_hUnfinished = ::CreateSolidBrush(COLOR_UNFINISHED);
    m_hBusy = ::CreateSolidBrush(COLOR_BUSY);
    for (size_t i = 0; i < STATION_SITES_MAX; ++i)
    {
        if (i < m_ports.size())
        {
            SetText(SiteItem(i, IDC_S_SITE_FRAME),
                    "Site " + std::to_string(i + 1) + ": " + PortName(m_ports[i]));
            continue;
        }
        for (int nPart = IDC_S_SITE_FRAME; nPart <= IDC_S_SITE_SERIAL; ++nPart)
            ::ShowWindow(SiteItem(i, nPart), SW_HIDE);
    }
    if (m_ports.empty())
        ShowNote(m_strStartNote.empty()
                     ? "No programmer was found. Name the sites in chipwright.conf, e.g. "
                       "sites = COM3, COM4, and open the window again."
                     : m_strStartNote);
    else
        ShowNote(m_strStartNote);

    m_hPost = m_hWnd;
    m_pStation.reset(new CStation(m_ports, m_options, &CStationDlg::OnSiteChanged, this));
    m_pStation->CheckPresence();
    SetTimer(TIMER_PRESENCE, PRESENCE_MS, nullptr);
    Refresh();
    if (!m_ports.empty())
    {
        ::SetFocus(SiteItem(0, IDC_S_SITE_SERIAL));
        return FALSE;
    }
    return TRUE;
}

void CStationDlg::OnSiteChanged(void* pContext)
{
    // On a site's worker: one message queued at a time, however many changes come meanwhile.
    CStationDlg* pDlg = static_cast<CStationDlg*>(pContext);
    const HWND hWnd = pDlg->m_hPost.load();
    if (hWnd != nullptr && !pDlg->m_bPosted.exchange(true))
        ::PostMessage(hWnd, WM_STATION_CHANGED, 0, 0);
}

LRESULT CStationDlg::OnStationChanged(WPARAM, LPARAM)
{
    m_bPosted = false;
    Refresh();
    return 0;
}

void CStationDlg::LoadVersions()
{
    char szFolder[MAX_PATH] = "";
    std::string strFolder = GetCurrentDirectoryA(MAX_PATH, szFolder) ? szFolder : ".";
    std::string strError;
    if (!LoadStationVersions(strFolder, m_versions, strError))
    {
        m_strStartNote += (m_strStartNote.empty() ? "" : "\n") + std::string("No data.txt: ") +
                          "give the form's values by hand.";
        return;
    }
    m_cbVersion.SetRedraw(FALSE);
    for (size_t i = 0; i < m_versions.size(); ++i)
        m_cbVersion.InsertString(static_cast<int>(i), m_versions[i].name);
    m_cbVersion.SetRedraw(TRUE);
}

void CStationDlg::SelectVersion(int nIndex)
{
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_versions.size())
        return;
    const CVersion& version = m_versions[static_cast<size_t>(nIndex)];
    ::SetWindowText(::GetDlgItem(m_hWnd, IDC_S_CODE), std::to_string(version.code).c_str());
    auto check = [this](int nID, bool bOn) {
        ::SendMessage(::GetDlgItem(m_hWnd, nID), BM_SETCHECK, bOn ? BST_CHECKED : BST_UNCHECKED, 0);
    };
    check(IDC_S_RELEASE3, version.release == 3);
    check(IDC_S_RELEASE4, version.release == 4);
    check(IDC_S_ONE_MONITOR, version.screens == 1);
    check(IDC_S_TWO_MONITORS, version.screens == 2);
    SYSTEMTIME date = {};
    m_calDate.GetCurSel(&date);
    date.wDay = static_cast<WORD>(version.day & 0xFFFF);
    date.wMonth = static_cast<WORD>(version.month & 0xFFFF);
    date.wYear = static_cast<WORD>(version.year & 0xFFFF);
    // A date the calendar refuses leaves its selection as it was.
    m_calDate.SetCurSel(&date);
    Refresh();
}

void CStationDlg::OnCbnSelchangeVersion()
{
    SelectVersion(m_cbVersion.GetCurSel());
}

bool CStationDlg::ReadJob(CStationJob& job, std::string& strError)
{
    auto text = [this](int nID)
    {
        char sz[256] = "";
        ::GetWindowText(::GetDlgItem(m_hWnd, nID), sz, sizeof sz);
        return std::string(sz);
    };
    auto checked = [this](int nID)
    { return ::SendMessage(::GetDlgItem(m_hWnd, nID), BM_GETCHECK, 0, 0) == BST_CHECKED; };
    job = CStationJob();
    const int nVersion = m_cbVersion.GetCurSel();
    if (nVersion >= 0 && static_cast<size_t>(nVersion) < m_versions.size())
        job.strVersion = static_cast<LPCTSTR>(m_versions[static_cast<size_t>(nVersion)].name);
    // No selection gives CB_ERR, which the check refuses.
    job.nType = static_cast<int>(m_cbController.GetItemData(m_cbController.GetCurSel()));
    const std::string strCode = text(IDC_S_CODE);
    if (strCode.empty() || strCode.size() > 5)
    {
        strError = strCode.empty() ? "the code is missing" : "the code must be 0 to 16383";
        return false;
    }
    job.nCode = std::atoi(strCode.c_str());
    job.nRelease = checked(IDC_S_RELEASE4) ? 4 : checked(IDC_S_RELEASE3) ? 3 : 0;
    job.nScreens = checked(IDC_S_TWO_MONITORS) ? 2 : checked(IDC_S_ONE_MONITOR) ? 1 : 0;
    SYSTEMTIME date = {};
    m_calDate.GetCurSel(&date);
    job.nYear = date.wYear;
    job.nMonth = date.wMonth;
    job.nDay = date.wDay;
    job.strOperator = text(IDC_S_OPERATOR);
    job.strLot = text(IDC_S_LOT);
    return CheckStationJob(job, strError);
}

bool CStationDlg::ApplyJob()
{
    if (m_pStation->AnyRunning())
        return m_pStation->HasJob();
    CStationJob job;
    std::string strError;
    if (!ReadJob(job, strError) || !m_pStation->SetJob(job, strError))
    {
        ShowNote("The job is not set: " + strError);
        ::MessageBeep(MB_ICONWARNING);
        return false;
    }
    return true;
}

void CStationDlg::ShowNote(const std::string& strNote)
{
    SetText(::GetDlgItem(m_hWnd, IDC_S_NOTE), strNote);
}

void CStationDlg::OnEnSetfocusSerial(UINT nID)
{
    const size_t nSite =
        static_cast<size_t>((static_cast<int>(nID) - IDC_S_SITE) / IDC_S_SITE_STEP);
    if (nSite < m_ports.size())
        m_nFocusSite = nSite;
}

void CStationDlg::OnOK()
{
    // Only a site's serial box takes Enter; elsewhere it does nothing, and never closes.
    const HWND hFocus = ::GetFocus();
    for (size_t i = 0; i < m_ports.size(); ++i)
    {
        const HWND hBox = SiteItem(i, IDC_S_SITE_SERIAL);
        if (hBox != hFocus)
            continue;
        char sz[256] = "";
        ::GetWindowText(hBox, sz, sizeof sz);
        ::SetWindowText(hBox, "");
        // The scanner's next unit goes to the next site; a serial refused at once leaves the
        // focus here, for the unit's right one.
        if (Offer(i, sz, false))
            ::SetFocus(SiteItem((i + 1) % m_ports.size(), IDC_S_SITE_SERIAL));
        return;
    }
}

bool CStationDlg::Offer(size_t nSite, const std::string& strSerial, bool bRetest)
{
    if (m_bClosing)
        return false;
    // A scan that starts its site programs the form's job.
    if (m_options.bScanStarts && !ApplyJob())
        return false;
    std::string strWhy;
    const ESerialVerdict eVerdict = m_pStation->OfferSerial(nSite, strSerial, bRetest, strWhy);
    m_refusals[nSite].clear();
    m_asked[nSite].clear();
    if (eVerdict == SERIAL_PASSED_BEFORE && !m_bAsking)
    {
        m_bAsking = true;
        const std::string strAsk = "Serial number " + strSerial + " has passed before.\n\n" +
                                   "Program the unit again as a retest?";
        const int nAnswer = MessageBox(strAsk.c_str(), "KQ station", MB_YESNO | MB_ICONQUESTION);
        m_bAsking = false;
        if (nAnswer == IDYES)
            return Offer(nSite, strSerial, true);
    }
    if (eVerdict != SERIAL_CHECKING)
    {
        m_refusals[nSite] = strWhy;
        ::MessageBeep(MB_ICONWARNING);
    }
    Refresh();
    return eVerdict == SERIAL_CHECKING;
}

void CStationDlg::StartSite(size_t nSite)
{
    std::string strWhy;
    if (nSite < m_ports.size() && !m_pStation->Start(nSite, strWhy))
    {
        m_refusals[nSite] = strWhy;
        ::MessageBeep(MB_ICONWARNING);
    }
}

void CStationDlg::OnBnClickedStart()
{
    if (m_bClosing || m_ports.empty() || !ApplyJob())
        return;
    StartSite(m_nFocusSite);
    Refresh();
    ::SetFocus(SiteItem(m_nFocusSite, IDC_S_SITE_SERIAL));
}

void CStationDlg::OnBnClickedStartAll()
{
    if (m_bClosing || m_ports.empty() || !ApplyJob())
        return;
    if (m_pStation->StartAllReady() == 0)
    {
        ShowNote("No site is ready: each needs its programmer and a serial number.");
        ::MessageBeep(MB_ICONWARNING);
    }
    Refresh();
}

void CStationDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == TIMER_PRESENCE && m_pStation)
        m_pStation->CheckPresence();
}

void CStationDlg::OnCancel()
{
    if (m_bClosing)
        return;
    if (m_pStation && m_pStation->AnyRunning())
    {
        const int nAnswer =
            MessageBox("Units are being programmed.\n\nClose the window once they have finished?",
                       "KQ station", MB_YESNO | MB_ICONQUESTION);
        if (nAnswer != IDYES || !m_pStation->AnyRunning())
        {
            if (nAnswer == IDYES)
                EndDialog(IDCANCEL);
            return;
        }
        m_bClosing = true;
        ShowNote("Closing once the running units have finished...");
        for (int nID : {IDC_S_START, IDC_S_START_ALL})
            ::EnableWindow(::GetDlgItem(m_hWnd, nID), FALSE);
        Refresh();
        return;
    }
    EndDialog(IDCANCEL);
}

void CStationDlg::Refresh()
{
    if (!m_pStation)
        return;
    const bool bRunning = m_pStation->AnyRunning();
    const int nLocked = bRunning || m_bClosing ? 1 : 0;
    if (nLocked != m_nLocked)
    {
        m_nLocked = nLocked;
        // The job is locked while any site programs.
        for (const int nID : g_nJobControls)
            ::EnableWindow(::GetDlgItem(m_hWnd, nID), nLocked == 0);
    }
    CStationJob job;
    std::string strError;
    if (bRunning)
        job = m_pStation->Job();
    const bool bJob = bRunning || ReadJob(job, strError);
    if (bJob)
    {
        const CDataWords words = StationWords(job);
        char szWords[64];
        std::snprintf(szWords, sizeof szWords, "Words %04X %04X %04X", words.w1, words.w2,
                      words.w3);
        SetText(::GetDlgItem(m_hWnd, IDC_S_WORDS),
                std::string(szWords) + (bRunning ? "\n(locked while sites run)" : ""));
    }
    else
        SetText(::GetDlgItem(m_hWnd, IDC_S_WORDS), "No job: " + strError);

    for (size_t i = 0; i < m_ports.size(); ++i)
    {
        const CSiteView view = m_pStation->Site(i);
        const HWND hState = SiteItem(i, IDC_S_SITE_STATE);
        if (m_shown[i] != view.eState || m_texts.count(hState) == 0)
        {
            m_shown[i] = view.eState;
            m_texts.erase(hState); // the colour changes with the word
            const bool bVerdict = view.eState == SITE_PASSED || view.eState == SITE_FAILED ||
                                  view.eState == SITE_UNFINISHED;
            ::SendMessage(hState, WM_SETFONT,
                          reinterpret_cast<WPARAM>(bVerdict ? m_hVerdictFont : m_hStateFont), TRUE);
        }
        SetText(SiteItem(i, IDC_S_SITE_PROGRAMMER),
                view.strIds.empty() ? "no programmer answers" : "Programmer " + view.strIds);
        SetText(hState, StateWord(view.eState));
        std::string strLine;
        if (view.eState == SITE_PROGRAMMING)
            strLine = std::to_string(view.nPolls) + (view.nPolls == 1 ? " poll" : " polls");
        else if (!m_refusals[i].empty())
            strLine = "Refused: " + m_refusals[i];
        else if (view.eSerial == SERIAL_CHECKING)
            strLine = "Checking the serial number...";
        else if (view.eSerial == SERIAL_PASSED_BEFORE || view.eSerial == SERIAL_UNCHECKED)
            strLine = "Refused: " + view.strSerialWhy;
        else if (!view.strLine.empty() && !view.bArmed)
            strLine = view.strLine;
        else if (view.bArmed)
            strLine = view.strIds.empty() ? "Serial taken; no programmer" : "Unit ready to start";
        SetText(SiteItem(i, IDC_S_SITE_LINE), strLine);
        SetText(SiteItem(i, IDC_S_SITE_UNIT),
                view.strSerial.empty()
                    ? std::string("No serial number")
                    : "Serial " + view.strSerial + (view.bRetest ? " (retest)" : ""));
        char szTime[32] = "";
        if (view.nDurationMs > 0 || view.eState == SITE_PROGRAMMING)
            std::snprintf(szTime, sizeof szTime, "%.1f s",
                          static_cast<double>(view.nDurationMs) / 1000.0);
        SetText(SiteItem(i, IDC_S_SITE_TIME), szTime);
    }
    // Before the first start the lot to come is the form's.
    const std::string strLot =
        m_pStation->HasJob() || !bJob ? m_pStation->Job().strLot : job.strLot;
    SetText(::GetDlgItem(m_hWnd, IDC_S_LOT_COUNTS),
            Counts(("Lot " + (strLot.empty() ? std::string("(none)") : strLot)).c_str(),
                   m_pStation->LotCounts()));
    SetText(::GetDlgItem(m_hWnd, IDC_S_SESSION_COUNTS),
            Counts("Since the window opened", m_pStation->SessionCounts()));
    AskRetests();
    if (m_bClosing && !m_pStation->AnyRunning())
        EndDialog(IDCANCEL);
}

void CStationDlg::AskRetests()
{
    if (m_bAsking || m_bClosing)
        return;
    for (size_t i = 0; i < m_ports.size(); ++i)
    {
        const CSiteView view = m_pStation->Site(i);
        if (view.eSerial != SERIAL_PASSED_BEFORE || m_asked[i] == view.strSerial)
            continue;
        m_asked[i] = view.strSerial;
        m_bAsking = true;
        const std::string strAsk = PortName(m_ports[i]) + ": serial number " + view.strSerial +
                                   " has passed before.\n\nProgram the unit again as a retest?";
        const int nAnswer = MessageBox(strAsk.c_str(), "KQ station", MB_YESNO | MB_ICONQUESTION);
        m_bAsking = false;
        if (nAnswer == IDYES)
            Offer(i, view.strSerial, true);
    }
}

LRESULT CStationDlg::OnCtlColorStatic(WPARAM wParam, LPARAM lParam)
{
    const HWND hWnd = reinterpret_cast<HWND>(lParam);
    for (size_t i = 0; i < m_ports.size(); ++i)
    {
        if (hWnd != SiteItem(i, IDC_S_SITE_STATE))
            continue;
        HBRUSH hBrush = nullptr;
        COLORREF crBack = 0;
        COLORREF crText = RGB(255, 255, 255);
        switch (m_shown[i])
        {
        case SITE_PASSED:
            hBrush = m_hPass;
            crBack = COLOR_PASS;
            break;
        case SITE_FAILED:
            hBrush = m_hFail;
            crBack = COLOR_FAIL;
            break;
        case SITE_UNFINISHED:
            hBrush = m_hUnfinished;
            crBack = COLOR_UNFINISHED;
            crText = RGB(0, 0, 0);
            break;
        case SITE_PROGRAMMING:
            hBrush = m_hBusy;
            crBack = COLOR_BUSY;
            break;
        default:
            return 0;
        }
        // The text's own background is the brush's colour: no box shows behind the word.
        const HDC hDC = reinterpret_cast<HDC>(wParam);
        ::SetTextColor(hDC, crText);
        ::SetBkColor(hDC, crBack);
        return reinterpret_cast<LRESULT>(hBrush);
    }
    return 0;
}
