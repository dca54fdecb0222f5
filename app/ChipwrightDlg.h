// The main dialog: the form, the version table, the status list and the programmer device.
#pragma once

#include "device/Device.h"
#include "framework/Afx.h"
#include "framework/Array.h"
#include "framework/String.h"
#include "record/RunRecord.h"
#include "res/resource.h"
#include "table/Version.h"
#include "table/VersionTable.h"

#include <cstdint>

class CChipwrightDlg : public CDialog
{
public:
    explicit CChipwrightDlg(CWnd* pParent = nullptr);

    enum
    {
        IDD = IDD_CHIPWRIGHT_DIALOG
    };

    // Adds a status line (-1: at the end), shows the form values again and repaints at once;
    // returns the line's index, negative if the list cannot take it.
    int ShowMessage(LPCTSTR pszText, int nIndex = -1);
    // Applies row nIndex of the version table to the form and the calendar.
    BOOL SelectVersion(int nIndex);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnBnClickedWrite();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnCbnSelchangeVersion();
    afx_msg void OnBnClickedRadio();

    DECLARE_MESSAGE_MAP()

    // The working directory, also when it is longer than m_szFolder holds.
    CString ReadFolder();
    // Reads data.txt of the working directory into the table and the version list.
    void LoadVersions();

public:
    HICON m_hIcon;
    CDevice m_device;
    int m_nPort;
    CConfFile m_file;
    char m_szFolder[MAX_PATH];
    CArray<CVersion, CVersion&> m_versions;
    CComboBox m_cbVersion;
    CComboBox m_cbController;
    BOOL m_bOneMonitor;
    BOOL m_bTwoMonitors;
    BOOL m_bRelease3;
    BOOL m_bRelease4;
    int m_nCode;
    CMonthCalCtrl m_calDate;
    CListBox m_lbStatus;

    // Beside the dialog: the run record, and what a row needs that the form does not hold.
    CRunRecord m_record;
    bool m_bRecordWarned = false;      // the record's failure was shown this session
    unsigned short m_wIds[2] = {0, 0}; // the identify words of the last answer of the search
    uint64_t m_nRunStart = 0;          // clock time of the press
    unsigned m_nRunRepeats = 0;        // the device's repeat count at the press

protected:
    // The row of a run that is about to send: port, programmer, version, form, date and the
    // words; its start entry goes into the record before the first command.
    CRunRecordRow BeginRun(int nType, const unsigned short* pWords);
    // Records the run, then shows its closing line (null: none); says once if it cannot record.
    void FinishRun(CRunRecordRow& row, CRunRecordEnd& end);
};
