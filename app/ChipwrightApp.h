// The application object: starts the framework, runs the main dialog, ends when it closes.
#pragma once

#include "framework/Afx.h"

class CChipwrightApp : public CWinApp
{
public:
    CChipwrightApp();

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern CChipwrightApp theApp;
