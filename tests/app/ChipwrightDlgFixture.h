// The fixtures of the main dialog's tests: a ports map of their own, manual timers, trapped
// message boxes, a working directory, and for most a version table in it.
#pragma once

#include "app/ChipwrightDlg.h"
#include "tests/support/DialogTest.h"
#include "tests/support/TempPorts.h"

#include <gtest/gtest.h>

// Three rows whose names do not come in sorted order, a comment and a blank line.
inline const char g_szTable[] = "; name  code release screens day month year\n"
                                "Zeta 1 3 1 5 3 2011\n"
                                "\n"
                                "Alpha_Beta 12345678 4 2 31 12 1999\n"
                                "Mid 7 5 0 31 2 70000\n";

class ChipwrightDlg : public testing::Test
{
protected:
    ChipwrightDlg() { m_ports.Write("auto = off\n"); }
    // A tick scans the ports: only the empty map of the test, never a port of the machine.
    CTempPortsConf m_ports;
    CManualTimers m_manualTimers;
    CMessageBoxTrap m_boxes;
    CTempWorkDir m_dir;
};

class ChipwrightDlgWithTable : public ChipwrightDlg
{
protected:
    void SetUp() override { m_dir.Write("data.txt", g_szTable); }
    CChipwrightDlg m_dlg;
};
