// The main dialog: start-up, data exchange, version rows, status lines and the window chores.
#include "app/ChipwrightDlg.h"

#include "run/WriteRun.h"

#include "platform/Clock.h"
#include "platform/ComMap.h"
#include "platform/UserFolders.h"
#include "platform/WinFile.h"
#include "table/RecordSettings.h"

#include <string>
#include <vector>

using namespace kqplatform;

namespace
{
// What the dialog shows of a run while it goes: the start line, and a progress line per poll.
class CDialogRunEvents : public CWriteEvents
{
public:
    explicit CDialogRunEvents(CChipwrightDlg& dlg) : m_dlg(dlg) {}

    void OnStarted() override { m_dlg.ShowMessage("Start programming..."); }

    // The progress line is on screen until the next line is painted in its place.
    void OnPolled(int nPoll, unsigned char) override
    {
        // Fifteen stars and the terminator fill the 16 bytes exactly, since the remainder is at
        // most 15. Poll 37 gives 37 % 16 = 5 stars, and poll 16 gives an empty line.
        char szProgress[16];
        const int nStars = nPoll % 16;
        for (int i = 0; i < nStars; ++i)
            szProgress[i] = '*';
        szProgress[nStars] = '\0';
        // ShowMessage paints before it returns, so the line is seen although it leaves the list
        // right after. A negative index means it was not added, and the cast below would turn that
        // into a huge one.
        const int nLine = m_dlg.ShowMessage(szProgress);
        if (nLine >= 0)
            m_dlg.m_lbStatus.DeleteString(static_cast<UINT>(nLine));
    }

private:
    CChipwrightDlg& m_dlg;
};
} // namespace

CChipwrightDlg::CChipwrightDlg(CWnd* pParent)
    : CDialog(IDD, pParent), m_nPort(0), m_bOneMonitor(FALSE), m_bTwoMonitors(TRUE),
      m_bRelease3(FALSE), m_bRelease4(TRUE), m_nCode(0)
{
    m_szFolder[0] = '\0';
    m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
    // The record's lock is waited for on the window's thread.
    m_record.SetLockWait(RUN_RECORD_LOCK_LIMIT_DIALOG_MS);
}

// Runs in both directions: UpdateData(TRUE) reads the form into the members, UpdateData(FALSE)
// writes the members over the form. The first pass also binds the control members to their
// windows.
void CChipwrightDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CONTROLLER, m_cbController);
    DDX_Check(pDX, IDC_ONE_MONITOR, m_bOneMonitor);
    DDX_Check(pDX, IDC_TWO_MONITORS, m_bTwoMonitors);
    DDX_Check(pDX, IDC_RELEASE3, m_bRelease3);
    DDX_Check(pDX, IDC_RELEASE4, m_bRelease4);
    DDX_Text(pDX, IDC_CODE, m_nCode);
    DDX_Control(pDX, IDC_DATE, m_calDate);
    DDX_Control(pDX, IDC_VERSION, m_cbVersion);
    DDX_Control(pDX, IDC_STATUS, m_lbStatus);
}

BEGIN_MESSAGE_MAP(CChipwrightDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDC_WRITE, &CChipwrightDlg::OnBnClickedWrite)
ON_WM_TIMER()
ON_CBN_SELCHANGE(IDC_VERSION, &CChipwrightDlg::OnCbnSelchangeVersion)
ON_BN_CLICKED(IDC_RELEASE3, &CChipwrightDlg::OnBnClickedRadio)
ON_BN_CLICKED(IDC_RELEASE4, &CChipwrightDlg::OnBnClickedRadio)
ON_BN_CLICKED(IDC_ONE_MONITOR, &CChipwrightDlg::OnBnClickedRadio)
ON_BN_CLICKED(IDC_TWO_MONITORS, &CChipwrightDlg::OnBnClickedRadio)
END_MESSAGE_MAP()

BOOL CChipwrightDlg::OnInitDialog()
{
    // Must come first: the exchange it runs attaches the combo boxes, the calendar and the list
    // used below.
    CDialog::OnInitDialog();

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    for (int i = 0; i < 5; ++i)
    {
        // The type number travels as item data because a sorting list may place the text at
        // another index than i. AT89S8252, at i = 3, carries 4.
        int nItem = m_cbController.AddString(g_pszControllers[i]);
        if (nItem >= 0)
            m_cbController.SetItemData(nItem, static_cast<DWORD_PTR>(i + 1));
    }
    m_cbController.SetCurSel(0);

    LoadVersions();
    m_cbVersion.SetCurSel(0);
    // SetCurSel sends no change notification, so the first row has to be applied by hand. With an
    // empty table this returns FALSE and changes nothing.
    SelectVersion(0);

    m_lbStatus.ResetContent();
    // The search for the programmer starts with the first tick, two seconds after this call, and
    // not while the dialog is being built.
    SetTimer(1, 2000, nullptr);
    return TRUE;
}

CString CChipwrightDlg::ReadFolder()
{
    DWORD dwLen = GetCurrentDirectoryA(MAX_PATH, m_szFolder);
    if (dwLen == 0)
    {
        m_szFolder[0] = '\0';
        return CString();
    }
    // On success the length excludes the terminator; when the buffer is too small, the returned
    // size includes it. A path of 300 characters first returns 301, then 300 into a buffer of 301,
    // which ends the loop below.
    if (dwLen < MAX_PATH)
        return CString(m_szFolder);
    // Too long for the member: the call gave the size it needs, and a buffer of that size is
    // used instead (again if the directory changed in between).
    m_szFolder[0] = '\0';
    std::vector<char> buffer;
    while (dwLen >= buffer.size())
    {
        buffer.resize(dwLen);
        dwLen = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
        if (dwLen == 0)
            return CString();
    }
    return CString(buffer.data(), static_cast<int>(dwLen));
}

void CChipwrightDlg::LoadVersions()
{
    CString strFolder = ReadFolder();
    // "\data.txt" on Windows, "/data.txt" on Linux.
    const CString strName = (FolderSeparator() + std::string("data.txt")).c_str();
    if (!m_file.OpenConf(strFolder, strName))
    {
        AfxMessageBox("Error: Can't find file data.txt", MB_OK);
        return;
    }
    CVersion version;
    int nRow = 0;
    // The list is filled as one block: a large table is not drawn, nor announced, row by row.
    m_cbVersion.SetRedraw(FALSE);
    while (m_file.ReadVersion(version))
    {
        m_versions.Add(version);
        // At an explicit index the list keeps the file order despite its sort style.
        m_cbVersion.InsertString(nRow, version.name);
        ++nRow;
    }
    m_cbVersion.SetRedraw(TRUE);
    m_file.Close();
}

BOOL CChipwrightDlg::SelectVersion(int nIndex)
{
    // Also refuses the -1 that the combo box gives when nothing is selected.
    if (nIndex < 0 || nIndex >= m_versions.GetSize())
        return FALSE;
    const CVersion& version = m_versions[nIndex];
    m_nCode = version.code;
    // A release other than 3 or 4 clears both buttons, and the screens below work the same way.
    m_bRelease3 = version.release == 3 ? 1 : 0;
    m_bRelease4 = version.release == 4 ? 1 : 0;
    m_bOneMonitor = version.screens == 1 ? 1 : 0;
    m_bTwoMonitors = version.screens == 2 ? 1 : 0;

    SYSTEMTIME date;
    // Read first so that the fields not set below, such as the time of day, keep the calendar's
    // own values.
    m_calDate.GetCurSel(&date);
    date.wDay = static_cast<WORD>(version.day & 0xFFFF);
    date.wMonth = static_cast<WORD>(version.month & 0xFFFF);
    date.wYear = static_cast<WORD>(version.year & 0xFFFF);
    // A date the calendar refuses leaves its selection as it was.
    m_calDate.SetCurSel(&date);

    return UpdateData(FALSE);
}

void CChipwrightDlg::OnCbnSelchangeVersion()
{
    SelectVersion(m_cbVersion.GetCurSel());
}

int CChipwrightDlg::ShowMessage(LPCTSTR pszText, int nIndex)
{
    int nLine = m_lbStatus.InsertString(nIndex, pszText);
    // This writes the members over the form, so an edit not yet read by UpdateData(TRUE) is
    // replaced.
    UpdateData(FALSE);
    // Paints now instead of waiting for the message loop, which does not get control back while a
    // handler is still working.
    UpdateWindow();
    return nLine;
}

void CChipwrightDlg::OnBnClickedRadio()
{
    // Saves the click into the members at once; otherwise the next ShowMessage would put the old
    // choice back. A typed code is taken along.
    UpdateData(TRUE);
}

void CChipwrightDlg::OnBnClickedWrite()
{
    m_lbStatus.ResetContent();

    // No selection gives CB_ERR, which the signed comparison refuses.
    const int nType = static_cast<int>(m_cbController.GetItemData(m_cbController.GetCurSel()));
    if (nType < 1 || nType > 5)
    {
        ShowMessage("Illegal controller type!");
        return;
    }
    // The form values as they stand: a code typed since the last save is not taken.
    SYSTEMTIME date = {};
    m_calDate.GetCurSel(&date);
    CWriteRequest request;
    request.nType = static_cast<unsigned char>(nType);
    request.words =
        BuildDataWords(m_nCode, m_bRelease4, m_bTwoMonitors, date.wDay, date.wMonth, date.wYear);
    const unsigned short wWords[3] = {request.words.w1, request.words.w2, request.words.w3};
    CRunRecordRow row = BeginRun(nType, wWords);
    CDialogRunEvents events(*this);
    const CWriteResult result = RunWrite(m_device, request, events);

    CRunRecordEnd end;
    end.bWordsSent = result.bWordsSent; // the row holds the words only once they went out
    end.pszLine = result.pszLine;
    end.bProgrammed = result.bProgrammed;
    end.nStatus = result.nStatus;
    end.nPolls = result.nPolls;
    FinishRun(row, end);
}

CRunRecordRow CChipwrightDlg::BeginRun(int nType, const unsigned short* pWords)
{
    m_nRunStart = CClock::Ticks();
    m_nRunRepeats = m_device.GetRepeats();
    CRunRecordStart start;
    start.pszTool = "dialog";
    start.nPort = m_nPort;
    if (m_nPort != 0)
    {
        start.strDevice = ComMapPath(m_nPort);
        start.strProgrammerId = CRunRecord::HexWords(m_wIds, 2);
    }
    start.strController = g_pszControllers[nType - 1];
    const int nVersion = m_cbVersion.GetCurSel();
    if (nVersion >= 0 && nVersion < m_versions.GetSize())
        start.strVersion = static_cast<LPCTSTR>(m_versions[nVersion].name);
    start.nCode = m_nCode;
    start.nRelease = m_bRelease4 ? 4 : m_bRelease3 ? 3 : 0;
    start.nScreens = m_bTwoMonitors ? 2 : m_bOneMonitor ? 1 : 0;
    SYSTEMTIME date = {};
    m_calDate.GetCurSel(&date);
    start.nYear = date.wYear;
    start.nMonth = date.wMonth;
    start.nDay = date.wDay;
    for (int i = 0; i < 3; ++i)
        start.wWords[i] = pWords[i];
    // What chipwright.conf says of the record and the line, read at each press.
    const CRecordSettings settings = ReadRecordSettings();
    m_record.SetDirectory(settings.strFolder.empty() ? CRunRecord::DefaultDirectory()
                                                     : settings.strFolder);
    start.strStation = settings.strStation;
    start.strOperator = settings.strOperator;
    start.strLot = settings.strLot;
    start.strSerial = settings.strSerial;
    if (m_nPort != 0)
        start.strAdapterSerial = CRunRecord::AdapterSerial(m_nPort);
    CRunRecordRow row = CRunRecord::StartRow(start);
    // A start entry that cannot be written is kept and goes in before the finished row; the
    // finished row's try says so if it cannot either.
    std::string strError;
    m_record.AppendStart(row, strError);
    return row;
}

void CChipwrightDlg::FinishRun(CRunRecordRow& row, CRunRecordEnd& end)
{
    const char* pszLine = end.pszLine;
    const uint64_t nEnd = CClock::Ticks();
    end.nDurationMs = nEnd > m_nRunStart ? static_cast<long long>(nEnd - m_nRunStart) : 0;
    end.nRepeats = static_cast<int>(m_device.GetRepeats() - m_nRunRepeats);
    CRunRecord::EndRow(row, end);
    std::string strError;
    const bool bRecorded = m_record.Append(row, strError);
    if (pszLine)
        ShowMessage(pszLine);
    if (!bRecorded && !m_bRecordWarned)
    {
        m_bRecordWarned = true;
        const std::string strText =
            "The run record cannot be written.\n\nFile: " +
            (m_record.LastPath().empty() ? m_record.Directory() : m_record.LastPath()) +
            "\nReason: " + strError;
        AfxMessageBox(strText.c_str(), MB_OK | MB_ICONWARNING);
    }
}

void CChipwrightDlg::OnTimer(UINT_PTR nIDEvent)
{
    (void)nIDEvent; // timer 1 is the only one
    bool bFound = false;
    unsigned short a = 0, b = 0;
    if (m_nPort != 0)
    {
        // Presence check on the port the search left open.
        bFound = CheckPresence(m_device, a, b) != 0;
    }
    else
    {
        ShowMessage("Searching device...");
        // The map as it is now for the whole scan: ports.conf is looked at once a tick.
        const CComMapPass pass;
        for (int n = 255; n >= 1; --n)
        {
            if (!ConnectProgrammer(m_device, n, a, b))
                continue;
            m_lbStatus.ResetContent();
            ShowMessage("Device ready!");
            m_nPort = n;
            bFound = true;
            break;
        }
    }
    if (!bFound)
    {
        // Port 0 does not exist: the reset only closes the port held.
        m_device.Reset(PORT_SERIAL, 0, nullptr);
        m_nPort = 0;
    }
    else
    {
        m_wIds[0] = a;
        m_wIds[1] = b;
    }
    CString strPort;
    strPort.Format("%d", m_nPort);
    if (CWnd* pBox = GetDlgItem(IDC_COM_PORT))
        pBox->SetWindowText(strPort);
}

void CChipwrightDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    CDialog::OnSysCommand(nID, lParam);
}

void CChipwrightDlg::OnPaint()
{
    if (IsIconic())
    {
        // Needed even for the icon alone: its construction and destruction mark the window as
        // painted, without which WM_PAINT would keep coming.
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
        int cxIcon = GetSystemMetrics(SM_CXICON);
        int cyIcon = GetSystemMetrics(SM_CYICON);
        CRect rect;
        GetClientRect(&rect);
        // Centres the icon, with an odd remainder rounded up: a client width of 37 and an icon of
        // 32 give x = 3.
        int x = (rect.Width() - cxIcon + 1) / 2;
        int y = (rect.Height() - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    }
    else
    {
        CDialog::OnPaint();
    }
}

HCURSOR CChipwrightDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}
