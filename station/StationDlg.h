// CStationDlg: the station window: the job, a panel per site, the counters; it shows what the
// sites' workers do and never waits for them.
#pragma once

#include "framework/Afx.h"
#include "res/station_resource.h"
#include "station/Station.h"
#include "table/Version.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Posted by the station's workers when a site changed; one at a time is queued.
#define WM_STATION_CHANGED (WM_APP + 1)

class CStationDlg : public CDialog
{
public:
    CStationDlg(std::vector<int> ports, CStationOptions options, std::string strNote,
                CWnd* pParent = nullptr);
    ~CStationDlg() override;

    enum
    {
        IDD = IDD_STATION_DIALOG
    };

    // The model behind the window while it is open; it ends with the window, letting a unit
    // still running finish first.
    CStation* Station() { return m_pStation.get(); }
    INT_PTR DoModal() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Enter: the serial typed or scanned into the focused site's box.
    void OnOK() override;
    // Escape, Exit and the caption's close: while units run, asks, then lets them finish.
    void OnCancel() override;

    afx_msg void OnBnClickedStart();
    afx_msg void OnBnClickedStartAll();
    afx_msg void OnCbnSelchangeVersion();
    afx_msg void OnEnSetfocusSerial(UINT nID);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg LRESULT OnStationChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCtlColorStatic(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    static void OnSiteChanged(void* pContext);
    HWND SiteItem(size_t nSite, int nPart) const;
    void SetText(HWND hWnd, const std::string& strText);
    void LoadVersions();
    void SelectVersion(int nIndex);
    // The form as it stands; false with the reason when it is no job.
    bool ReadJob(CStationJob& job, std::string& strError);
    // The form's job for the station, unless units run (the job is locked then).
    bool ApplyJob();
    // Whether the serial went on to its lookup.
    bool Offer(size_t nSite, const std::string& strSerial, bool bRetest);
    void StartSite(size_t nSite);
    void Refresh();
    void AskRetests();
    void ShowNote(const std::string& strNote);

    std::vector<int> m_ports;
    CStationOptions m_options;
    std::string m_strStartNote;
    std::unique_ptr<CStation> m_pStation;
    std::atomic<HWND> m_hPost{nullptr};
    std::atomic<bool> m_bPosted{false};
    HICON m_hIcon = nullptr;
    HFONT m_hStateFont = nullptr, m_hVerdictFont = nullptr;
    HBRUSH m_hPass = nullptr, m_hFail = nullptr, m_hUnfinished = nullptr, m_hBusy = nullptr;
    std::vector<CVersion> m_versions;
    CComboBox m_cbVersion;
    CComboBox m_cbController;
    CMonthCalCtrl m_calDate;
    size_t m_nFocusSite = 0;
    bool m_bClosing = false;
    bool m_bAsking = false;
    int m_nLocked = -1; // whether the job's controls are disabled; -1 before the first look
    std::vector<ESiteState> m_shown;     // the state each panel shows
    std::vector<std::string> m_asked;    // the serial each site asked a retest for
    std::vector<std::string> m_refusals; // what the site's last serial met at once
    std::map<HWND, std::string> m_texts; // what each control shows
};
