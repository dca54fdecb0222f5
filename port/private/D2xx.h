// The D2XX types and function types that the FTDI port calls, after FTDI's published prototypes.
#pragma once

#include "platform/WinTypes.h"

// D2XX functions use the Win32 calling convention on Windows and the C one elsewhere.
#ifdef _WIN32
#define D2XX_CALL WINAPI
#else
#define D2XX_CALL
#endif

// D2XX's ULONG and DWORD are both 32-bit unsigned, on Windows and on 64-bit Linux alike,
// which is what DWORD is on every platform we build for.
typedef DWORD FT_STATUS;
typedef void* FT_HANDLE;

// FT_STATUS values that the port relies on by name.
enum
{
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INVALID_PARAMETER = 6,
    FT_INVALID_BAUD_RATE = 7,
    FT_NOT_SUPPORTED = 17,
};

// Purge mask bits.
enum
{
    FT_PURGE_RX = 1,
    FT_PURGE_TX = 2
};

// The fourteen entry points, in the order of the port operations that use them.
typedef FT_STATUS(D2XX_CALL* PFT_LISTDEVICES)(void* pArg1, void* pArg2, DWORD dwFlags);
typedef FT_STATUS(D2XX_CALL* PFT_OPEN)(int nDevice, FT_HANDLE* pHandle);
typedef FT_STATUS(D2XX_CALL* PFT_OPENEX)(void* pArg1, DWORD dwFlags, FT_HANDLE* pHandle);
typedef FT_STATUS(D2XX_CALL* PFT_CLOSE)(FT_HANDLE hDevice);
typedef FT_STATUS(D2XX_CALL* PFT_READ)(FT_HANDLE hDevice, void* pBuffer, DWORD dwBytesToRead,
                                       DWORD* pdwBytesReturned);
typedef FT_STATUS(D2XX_CALL* PFT_WRITE)(FT_HANDLE hDevice, void* pBuffer, DWORD dwBytesToWrite,
                                        DWORD* pdwBytesWritten);
typedef FT_STATUS(D2XX_CALL* PFT_RESETDEVICE)(FT_HANDLE hDevice);
typedef FT_STATUS(D2XX_CALL* PFT_RESETPORT)(FT_HANDLE hDevice);
typedef FT_STATUS(D2XX_CALL* PFT_PURGE)(FT_HANDLE hDevice, DWORD dwMask);
typedef FT_STATUS(D2XX_CALL* PFT_SETTIMEOUTS)(FT_HANDLE hDevice, DWORD dwReadTimeout,
                                              DWORD dwWriteTimeout);
typedef FT_STATUS(D2XX_CALL* PFT_GETQUEUESTATUS)(FT_HANDLE hDevice, DWORD* pdwRxBytes);
typedef FT_STATUS(D2XX_CALL* PFT_SETUSBPARAMETERS)(FT_HANDLE hDevice, DWORD dwInTransferSize,
                                                   DWORD dwOutTransferSize);
typedef FT_STATUS(D2XX_CALL* PFT_SETBAUDRATE)(FT_HANDLE hDevice, DWORD dwBaudRate);
typedef FT_STATUS(D2XX_CALL* PFT_SETDATACHARACTERISTICS)(FT_HANDLE hDevice, BYTE nWordLength,
                                                         BYTE nStopBits, BYTE nParity);
// Not one of the fourteen: the port does without it where a library lacks it.
typedef FT_STATUS(D2XX_CALL* PFT_GETLATENCYTIMER)(FT_HANDLE hDevice, BYTE* pnTimer);
