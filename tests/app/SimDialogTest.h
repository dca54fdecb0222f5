// A fixture for dialog tests against simulated programmers: a virtual clock, a COM map of its own,
// held timers, trapped message boxes and a working directory with a data.txt.
#pragma once

#include "app/ChipwrightDlg.h"
#include "tests/app/SimRig.h"
#include "tests/support/DialogTest.h"
#include "tests/support/VirtualClock.h"

#include <gtest/gtest.h>

class CSimDialogTest : public testing::Test
{
protected:
    explicit CSimDialogTest(const char* pszTable = "Example 1234 4 2 5 3 2011\n")
    {
        m_dir.Write("data.txt", pszTable);
    }

    CVirtualClock m_clock;
    kqplatform::CClockScope m_scope{m_clock};
    CSimRig m_rig;
    CManualTimers m_timers;
    CMessageBoxTrap m_boxes;
    CTempWorkDir m_dir;
    CChipwrightDlg m_dlg;
};
