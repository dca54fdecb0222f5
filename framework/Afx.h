// The dialog framework in one include: application, windows, dialogs, controls, data exchange.
#pragma once

#include "framework/Controls.h"
#include "framework/DataExchange.h"
#include "framework/Dialog.h"
#include "framework/Gdi.h"
#include "framework/WinApp.h"
#include "framework/WinUser.h"
