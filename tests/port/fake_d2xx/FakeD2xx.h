// The fake D2XX library's exports: the fourteen D2XX functions and the controls a test scripts it
// with.
#pragma once

#include "port/private/D2xx.h"

#if defined(_WIN32)
#define FAKE_D2XX_EXPORT __declspec(dllexport)
#else
#define FAKE_D2XX_EXPORT __attribute__((visibility("default")))
#endif

// Controls, reached by the tests with GetProcAddress on the same library. Byte strings are
// handed over as pointer and count; the readers return the full length and copy what fits.
typedef void(D2XX_CALL* PFAKE_RESET)();
typedef void(D2XX_CALL* PFAKE_FLUSH)();
typedef void(D2XX_CALL* PFAKE_FEED)(const char* pBytes, DWORD dwCount);
typedef void(D2XX_CALL* PFAKE_REPLY)(const char* pBytes, DWORD dwCount);
typedef DWORD(D2XX_CALL* PFAKE_WRITTEN)(char* pBuffer, DWORD dwSize);
typedef DWORD(D2XX_CALL* PFAKE_CALLS)(char* pBuffer, DWORD dwSize);
typedef void(D2XX_CALL* PFAKE_FAILNEXT)(const char* pszFunction, FT_STATUS status, DWORD dwSkip);
typedef void(D2XX_CALL* PFAKE_SETQUEUEDELAY)(DWORD dwPolls);
typedef void(D2XX_CALL* PFAKE_SETDEVICECOUNT)(DWORD dwCount);
typedef void(D2XX_CALL* PFAKE_SETLATENCYTIMER)(BYTE nTimer);

#ifdef FAKE_D2XX_BUILD
extern "C"
{
    // Forgets everything: buffers, replies, the call log, failures; one device, no delay.
    FAKE_D2XX_EXPORT void D2XX_CALL FakeD2xx_Reset();
    // Drops the arrived bytes and the queued replies; the device stays open.
    FAKE_D2XX_EXPORT void D2XX_CALL FakeD2xx_Flush();
    // Bytes that are waiting to be read at once.
    FAKE_D2XX_EXPORT void D2XX_CALL FakeD2xx_Feed(const char* pBytes, DWORD dwCount);
    // A reply, queued: each complete FT_Write makes the next one arrive.
    FAKE_D2XX_EXPORT void D2XX_CALL FakeD2xx_Reply(const char* pBytes, DWORD dwCount);
    // Every byte that FT_Write took.
    FAKE_D2XX_EXPORT DWORD D2XX_CALL FakeD2xx_Written(char* pBuffer, DWORD dwSize);
    // The call log, one line per D2XX call with its arguments, e.g. "FT_Purge(3)\n".
    FAKE_D2XX_EXPORT DWORD D2XX_CALL FakeD2xx_Calls(char* pBuffer, DWORD dwSize);
    // The call of the named function after the next dwSkip ones returns status and does nothing
    // else.
    FAKE_D2XX_EXPORT void D2XX_CALL FakeD2xx_FailNext(const char* pszFunction, FT_STATUS status,
                                                      DWORD dwSkip);
    // Arrived bytes show in FT_GetQueueStatus only after this many answers of 0.
    FAKE_D2XX_EXPORT void D2XX_CALL FakeD2xx_SetQueueDelay(DWORD dwPolls);
    // How many devices FT_Open and FT_ListDevices find.
    FAKE_D2XX_EXPORT void D2XX_CALL FakeD2xx_SetDeviceCount(DWORD dwCount);
    // What FT_GetLatencyTimer answers, in ms (16 after a reset, as a chip starts).
    FAKE_D2XX_EXPORT void D2XX_CALL FakeD2xx_SetLatencyTimer(BYTE nTimer);

    FAKE_D2XX_EXPORT FT_STATUS D2XX_CALL FT_ListDevices(void* pArg1, void* pArg2, DWORD dwFlags);
    FAKE_D2XX_EXPORT FT_STATUS D2XX_CALL FT_Open(int nDevice, FT_HANDLE* pHandle);
    FAKE_D2XX_EXPORT FT_STATUS D2XX_CALL FT_OpenEx(void* pArg1, DWORD dwFlags, FT_HANDLE* pHandle);
    FAKE_D2XX_EXPORT FT_STATUS D2XX_CALL FT_Close(FT_HANDLE hDevice);
    FAKE_D2XX_EXPORT FT_STATUS D2XX_CALL FT_Read(FT_HANDLE hDevice, void* pBuffer,
                                                 DWORD dwBytesToRead, DWORD* pdwBytesReturned);
    FAKE_D2XX_EXPORT FT_STATUS D2XX_CALL FT_Write(FT_HANDLE hDevice, void* pBuffer,
                                                  DWORD dwBytesToWrite, DWORD* pdwBytesWritten);
    FAKE_D2XX_EXPORT FT_STATUS D2XX_CALL FT_ResetDevice(FT_HANDLE hDevice);
    FAKE_D2XX_EXPORT FT_STATUS D2XX_CALL FT_ResetPort(FT_HANDLE hDevice);
    FAKE_D2XX_EXPORT FT_STATUS D2XX_CALL FT_Purge(FT_HANDLE hDevice, DWORD dwMask);
    FAKE_D2XX_EXPORT FT_STATUS D2XX_CALL FT_SetTimeouts(FT_HANDLE hDevice, DWORD dwReadTimeout,
                                                        DWORD dwWriteTimeout);
    FAKE_D2XX_EXPORT FT_STATUS D2XX_CALL FT_GetLatencyTimer(FT_HANDLE hDevice, BYTE* pnTimer);
    FAKE_D2XX_EXPORT FT_STATUS D2XX_CALL FT_GetQueueStatus(FT_HANDLE hDevice, DWORD* pdwRxBytes);
#ifndef FAKE_D2XX_NO_USB_PARAMETERS
    FAKE_D2XX_EXPORT FT_STATUS D2XX_CALL FT_SetUSBParameters(FT_HANDLE hDevice,
                                                             DWORD dwInTransferSize,
                                                             DWORD dwOutTransferSize);
#endif
    FAKE_D2XX_EXPORT FT_STATUS D2XX_CALL FT_SetBaudRate(FT_HANDLE hDevice, DWORD dwBaudRate);
    FAKE_D2XX_EXPORT FT_STATUS D2XX_CALL FT_SetDataCharacteristics(FT_HANDLE hDevice,
                                                                   BYTE nWordLength, BYTE nStopBits,
                                                                   BYTE nParity);
}
#endif
