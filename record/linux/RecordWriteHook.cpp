// The record's write and sync hooks, empty unless a test installs them.
#include "record/linux/private/RecordWriteHook.h"

std::atomic<PRECORDWRITEHOOK> g_pfnRecordWriteHook{nullptr};
std::atomic<PRECORDSYNCHOOK> g_pfnRecordSyncHook{nullptr};
