// The device library's exported interface: device, status objects, event queue and ports.
//
// Results: every operation of CDevice and of the ports returns 1 on success and 0 on failure;
// nothing throws. The reason for a 0 is a state in the status chain, never a return code.
//
// Status chain: CDevice::GetStatus() is the device's own status (EDeviceStates); GetLowPtr() on
// it reaches the status of the port that Reset created (CStatusSerial or CStatusFTDI, states in
// port/Port.h), null while there is no port. Each layer sets a state only for a reason of its
// own, so after a port failure the port's state holds the reason while the device's may still be
// DV_OK (a failed Reset) or name its own (DV_ERR_SEND, DV_ERR_CHANGE). The device clears the
// whole chain at Reset and before every try of a command: after a 0 the states are those of the
// last try. GetStateText() gives a state's text, never null.
//
// Events: a CEventFosList given to Reset receives short text events, source "CDevice": one for
// the failing step of Reset or SetDefaultParameters, and "...repeat <command>" before every try
// of a command after the first. Another thread may pop them while the device runs; the device
// never owns the list. Without a list, no events are kept.
#pragma once

#include "device/Device.h"
#include "device/EventFos.h"
#include "device/StatusDevice.h"
#include "port/FTDI.h"
#include "port/Port.h"
#include "port/PortFactory.h"
#include "port/Serial.h"
#include "status/Status.h"
