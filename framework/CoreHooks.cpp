// The core's test seam on its message boxes and timers, empty unless a test library installs one.
#include "framework/private/CoreHooks.h"

const CCoreHooks* g_pCoreHooks = nullptr;
