// The FTDI port's part in the library's own types: the module, its entry points, the device.
#pragma once

#include "platform/WinModule.h"
#include "port/FTDI.h"
#include "port/private/D2xx.h"

// All null until Init finds them; the entry points in the order of the port operations.
struct CFTDI::CPrivate
{
    PFT_LISTDEVICES m_pfnListDevices = nullptr;
    PFT_OPEN m_pfnOpen = nullptr;
    PFT_OPENEX m_pfnOpenEx = nullptr;
    PFT_CLOSE m_pfnClose = nullptr;
    PFT_READ m_pfnRead = nullptr;
    PFT_WRITE m_pfnWrite = nullptr;
    PFT_RESETDEVICE m_pfnResetDevice = nullptr;
    PFT_RESETPORT m_pfnResetPort = nullptr;
    PFT_PURGE m_pfnPurge = nullptr;
    PFT_SETTIMEOUTS m_pfnSetTimeouts = nullptr;
    PFT_GETQUEUESTATUS m_pfnGetQueueStatus = nullptr;
    PFT_SETUSBPARAMETERS m_pfnSetUSBParameters = nullptr;
    PFT_SETBAUDRATE m_pfnSetBaudRate = nullptr;
    PFT_SETDATACHARACTERISTICS m_pfnSetDataCharacteristics = nullptr;
    PFT_GETLATENCYTIMER m_pfnGetLatencyTimer = nullptr;
    HMODULE m_hLibrary = nullptr;
    FT_HANDLE m_hPort = nullptr;
};
