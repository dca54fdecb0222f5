// Resource and control identifiers of the station window.
#pragma once

#define IDD_STATION_DIALOG 202
#define IDR_STATION 128

// The job.
#define IDC_S_VERSION 2001
#define IDC_S_CONTROLLER 2002
#define IDC_S_CODE 2003
#define IDC_S_RELEASE3 2004
#define IDC_S_RELEASE4 2005
#define IDC_S_ONE_MONITOR 2006
#define IDC_S_TWO_MONITORS 2007
#define IDC_S_DATE 2008
#define IDC_S_OPERATOR 2009
#define IDC_S_LOT 2010
#define IDC_S_WORDS 2011
// The counters, the note and the buttons.
#define IDC_S_LOT_COUNTS 2020
#define IDC_S_SESSION_COUNTS 2021
#define IDC_S_NOTE 2022
#define IDC_S_START 2023
#define IDC_S_START_ALL 2024

// Site n (0 to 7) has the controls IDC_S_SITE + 10 * n + IDC_S_SITE_...
#define IDC_S_SITE 2100
#define IDC_S_SITE_FRAME 0
#define IDC_S_SITE_PROGRAMMER 1
#define IDC_S_SITE_STATE 2
#define IDC_S_SITE_LINE 3
#define IDC_S_SITE_UNIT 4
#define IDC_S_SITE_TIME 5
#define IDC_S_SITE_SERIAL_LABEL 6
#define IDC_S_SITE_SERIAL 7
#define IDC_S_SITE_STEP 10

#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
