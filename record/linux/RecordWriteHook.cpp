// The record's write hook, empty unless a test installs one.
#include "record/linux/private/RecordWriteHook.h"

std::atomic<PRECORDWRITEHOOK> g_pfnRecordWriteHook{nullptr};
