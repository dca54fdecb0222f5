// The serial calls' fault hook, empty unless a test installs one.
#include "platform/linux/private/CommFaultHook.h"

std::atomic<kqplatform::PCOMMFAULTHOOK> kqplatform::g_pfnCommFaultHook{nullptr};
