// CStationApp: the station program's application object: its sites, then the window.
#pragma once

#include "framework/WinApp.h"

class CStationApp : public CWinApp
{
public:
    CStationApp();
    BOOL InitInstance() override;
};
