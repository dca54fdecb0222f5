// Resource and control identifiers of the application.
#pragma once

// Numbers the application's dialog resources and controls; the standard button and static-text
// identifiers at the end are defined only if no header included earlier has done so.
#define IDS_ABOUTBOX 101
#define IDD_CHIPWRIGHT_DIALOG 102
#define IDR_MAINFRAME 128

#define IDC_CODE 1000
#define IDC_ONE_MONITOR 1001
#define IDC_TWO_MONITORS 1002
#define IDC_RELEASE3 1003
#define IDC_CONTROLLER 1004
#define IDC_RELEASE4 1005
#define IDC_WRITE 1006
#define IDC_VERSION 1007
#define IDC_DATE 1008
#define IDC_STATUS 1011
#define IDC_COM_PORT 1012

#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
