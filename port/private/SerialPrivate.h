// The serial port's part in the OS's own types: its handle and the settings saved at open.
#pragma once

#include "platform/WinComm.h"
#include "port/Serial.h"

struct CSerial::CPrivate
{
    HANDLE m_hPort = INVALID_HANDLE_VALUE;
    DCB m_SavedDcb{};
    COMMTIMEOUTS m_SavedTimeouts{};
};
