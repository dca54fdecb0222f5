// Identifies the programmer on a COM port through the installed device library, beside calls of
// its own named as Win32's.
#include "device/DeviceLib.h"

#include <cstdio>
#include <cstdlib>

// Types, constants and calls of the program's own with the names of Win32's, as a program with a
// Win32 layer of its own has them: the library's headers leave these names free (they bring only
// BYTE, WORD, DWORD and SYSTEMTIME of Win32's), and its stand-ins neither clash with the calls nor
// call them.
typedef int BOOL;
typedef void* HANDLE;
typedef void* LPVOID;
typedef DWORD* LPDWORD;
typedef const char* LPCSTR;
struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;
#define FALSE 0
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(-1L))

namespace
{
int g_nOwnCalls = 0;
}

HANDLE CreateFileA(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE)
{
    ++g_nOwnCalls;
    return INVALID_HANDLE_VALUE;
}

BOOL ReadFile(HANDLE, LPVOID, DWORD, LPDWORD pdwRead, LPOVERLAPPED)
{
    ++g_nOwnCalls;
    *pdwRead = 0;
    return FALSE;
}

int main(int argc, char** argv)
{
    const int nCom = argc > 1 ? std::atoi(argv[1]) : 3;
    DWORD dwRead = 0;
    char c = 0;
    if (CreateFileA("COM1", 0, 0, nullptr, 0, 0, nullptr) != INVALID_HANDLE_VALUE ||
        ReadFile(nullptr, &c, 1, &dwRead, nullptr) || g_nOwnCalls != 2)
    {
        std::printf("the program's own CreateFileA and ReadFile were not the ones called\n");
        return 2;
    }
    CEventFosList events;
    CDevice device;
    unsigned short a = 0, b = 0;
    if (device.Reset(PORT_SERIAL, nCom, &events) && device.SetDefaultParameters() &&
        device.GetId_R(a, b, 0))
    {
        // The library opened and read the port with its own calls, never the program's.
        if (g_nOwnCalls != 2)
        {
            std::printf("the library called the program's CreateFileA or ReadFile\n");
            return 2;
        }
        std::printf("COM%d %04X %04X\n", nCom, a, b);
        return 0;
    }
    // The reason: the device's state, then the port's, then the events.
    const CStatus& status = device.GetStatus();
    std::printf("COM%d failed: %s", nCom, status.GetStateText());
    if (const CStatus* pLow = status.GetLowPtr())
        std::printf(" / %s %s", pLow->GetObjectName(), pLow->GetStateText());
    std::printf("\n");
    CEventFos event;
    while (events.PopMessage(event))
        std::printf("event %s: %s\n", event.szSource, event.szMessage);
    return 1;
}
