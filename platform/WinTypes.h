// Win32 base types, time, pauses, last error and critical sections: the system's on Windows, ours
// elsewhere. The library's own files include it; the installed headers include only the few
// types of platform/BaseTypes.h.
//
// Our stand-in calls are declared in namespace kqplatform, never at global scope, so that a program
// that links the library can still have a ReadFile or CreateFileA of its own. The library's own
// files that call them say `using namespace kqplatform;`, which on Windows, where the calls are
// the system's, brings in only the few helpers of ours.
#pragma once

#include "platform/BaseTypes.h"

#ifndef _WIN32

#include <cstdint>

typedef int32_t LONG;
typedef int BOOL;
typedef unsigned int UINT;
typedef char CHAR;
typedef void* HANDLE;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef DWORD* LPDWORD;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef const char* LPCTSTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define MAXDWORD 0xffffffffu
#define MAX_PATH 260
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

typedef SYSTEMTIME* LPSYSTEMTIME;

// At global scope as on Windows, for the library's own files.
using kqplatform::CRITICAL_SECTION;
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

namespace kqplatform
{

void InitializeCriticalSection(LPCRITICAL_SECTION cs);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);

// Current time in UTC, with milliseconds.
void GetSystemTime(LPSYSTEMTIME st);

// A real pause in milliseconds; the system's pauses go through CClock instead.
void Sleep(DWORD ms);

// Win32 error codes, kept per thread.
DWORD GetLastError();
void SetLastError(DWORD code);

} // namespace kqplatform

#define ERROR_SUCCESS 0u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_BAD_COMMAND 22u
#define ERROR_GEN_FAILURE 31u
#define ERROR_SHARING_VIOLATION 32u
#define ERROR_NOT_SUPPORTED 50u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_MOD_NOT_FOUND 126u
#define ERROR_PROC_NOT_FOUND 127u
#define ERROR_BAD_PATHNAME 161u
#define ERROR_DEVICE_NOT_CONNECTED 1167u

#endif

namespace kqplatform
{
}
