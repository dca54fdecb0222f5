// Control identifiers of the framework tests' dialog.
#pragma once

// Identifiers by which the tests and CTestDlg::DoDataExchange find a dialog and its controls; a
// control's number must be unique within its dialog.
#define IDD_TEST 300
#define IDD_TEST_BROKEN 301
#define IDI_T_ICON 302
#define IDC_T_NUMBER 310
#define IDC_T_TEXT 311
#define IDC_T_READONLY 312
#define IDC_T_A1 320
#define IDC_T_A2 321
#define IDC_T_B1 322
#define IDC_T_B2 323
#define IDC_T_SORTED_COMBO 330
#define IDC_T_COMBO 331
#define IDC_T_SORTED_LIST 340
#define IDC_T_LIST 341
#define IDC_T_FREE_LIST 342
#define IDC_T_CALENDAR 350
#define IDC_T_PUSH 360
#define IDC_T_LABEL 370
#ifndef IDOK
// Win32's value, for builds where no earlier header defines it.
#define IDOK 1
#endif
