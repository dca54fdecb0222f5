// How the serial stand-ins ask whether a test planted a failure for this call.
#pragma once

#include "platform/CommFault.h"

// True when this call of eCall is to fail; the last error is then set to the planted code.
bool CommFaultHit(ECommCall eCall);
