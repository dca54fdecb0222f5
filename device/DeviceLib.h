// The device library's exported interface: device, status objects, event queue and ports.
#pragma once

#include "device/Device.h"
#include "device/EventFos.h"
#include "device/Status.h"
#include "port/FTDI.h"
#include "port/Port.h"
#include "port/Serial.h"
