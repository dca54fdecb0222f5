// A fake D2XX library: one in-memory device whose replies the tests script, built as libftd2xx.
#define FAKE_D2XX_BUILD
#include "tests/port/fake_d2xx/FakeD2xx.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

// The exports must have exactly the types that the port calls them through.
static_assert(std::is_same<decltype(&FT_ListDevices), PFT_LISTDEVICES>::value, "FT_ListDevices");
// An address looked up by name carries no type, so a wrong parameter list would otherwise only
// show when the call misbehaves; these checks stop the build instead.
static_assert(std::is_same<decltype(&FT_Open), PFT_OPEN>::value, "FT_Open");
static_assert(std::is_same<decltype(&FT_OpenEx), PFT_OPENEX>::value, "FT_OpenEx");
static_assert(std::is_same<decltype(&FT_Close), PFT_CLOSE>::value, "FT_Close");
static_assert(std::is_same<decltype(&FT_Read), PFT_READ>::value, "FT_Read");
static_assert(std::is_same<decltype(&FT_Write), PFT_WRITE>::value, "FT_Write");
static_assert(std::is_same<decltype(&FT_ResetDevice), PFT_RESETDEVICE>::value, "FT_ResetDevice");
static_assert(std::is_same<decltype(&FT_ResetPort), PFT_RESETPORT>::value, "FT_ResetPort");
static_assert(std::is_same<decltype(&FT_Purge), PFT_PURGE>::value, "FT_Purge");
static_assert(std::is_same<decltype(&FT_SetTimeouts), PFT_SETTIMEOUTS>::value, "FT_SetTimeouts");
static_assert(std::is_same<decltype(&FT_GetQueueStatus), PFT_GETQUEUESTATUS>::value,
              "FT_GetQueueStatus");
#ifndef FAKE_D2XX_NO_USB_PARAMETERS
static_assert(std::is_same<decltype(&FT_SetUSBParameters), PFT_SETUSBPARAMETERS>::value,
              "FT_SetUSBParameters");
#endif
static_assert(std::is_same<decltype(&FT_GetLatencyTimer), PFT_GETLATENCYTIMER>::value,
              "FT_GetLatencyTimer");
static_assert(std::is_same<decltype(&FT_SetBaudRate), PFT_SETBAUDRATE>::value, "FT_SetBaudRate");
static_assert(std::is_same<decltype(&FT_SetDataCharacteristics), PFT_SETDATACHARACTERISTICS>::value,
              "FT_SetDataCharacteristics");

namespace
{
// FT_ListDevices and FT_OpenEx flags that the fake understands.
const DWORD FT_LIST_NUMBER_ONLY = 0x80000000u;
// FT_OpenEx takes these two as whole values, not as bits: 3, both at once, is an invalid
// parameter.
const DWORD FT_OPEN_BY_SERIAL_NUMBER = 1;
const DWORD FT_OPEN_BY_DESCRIPTION = 2;
const char g_szSerialNumber[] = "FAKE0000";
const char g_szDescription[] = "Fake KQ programmer";

// The whole state of the fake. The controls script it and the FT_ functions use it up: a write
// moves one entry of replies into rx, a queue poll counts the delay down, a read empties rx. The
// defaults here are also what a reset restores.
struct SFakeDevice
{
    std::deque<char> rx;             // arrived bytes, oldest first
    std::deque<std::string> replies; // one arrives after each complete write
    std::string written;
    std::string calls;
    std::map<std::string, std::pair<FT_STATUS, DWORD>> failNext; // status, calls to let through
    // The delay given to each new arrival; dwDelayLeft is what remains of it for the bytes now in
    // rx.
    DWORD dwQueueDelay = 0;
    DWORD dwDelayLeft = 0;
    DWORD dwDevices = 1;
    BYTE nLatencyTimer = 16;
    bool bOpen = false;
};

SFakeDevice g_device;
// The value is not used. The address stays the same across resets, so whether a handle is accepted
// also depends on bOpen.
int g_nHandleToken; // its address is the one valid device handle

FT_HANDLE DeviceHandle()
{
    return &g_nHandleToken;
}

// Shared by fed bytes and scripted replies. New bytes restart the delay for everything in rx, so
// older bytes that could already be read are held back again when a delay is set.
void Arrive(const char* pBytes, size_t nCount)
{
    g_device.rx.insert(g_device.rx.end(), pBytes, pBytes + nCount);
    g_device.dwDelayLeft = g_device.dwQueueDelay;
}

// Flags are logged with eight hex digits, so 1 becomes 0x00000001 and a test compares against that
// exact text.
std::string Hex(DWORD dw)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "0x%08X", static_cast<unsigned>(dw));
    return sz;
}

// Logs the call; true when it ends here, with a forced status or one for a wrong handle.
bool Refused(const char* pszFunction, const std::string& args, FT_HANDLE hDevice, bool bNeedsHandle,
             FT_STATUS& status)
{
    // Logging comes before any check, so refused calls are in the log too. Without arguments a
    // line is just the name, as in FT_Close; with them it is like FT_Purge(3).
    g_device.calls += pszFunction;
    if (!args.empty())
        g_device.calls += "(" + args + ")";
    g_device.calls += "\n";

    auto it = g_device.failNext.find(pszFunction);
    // The count drops on each call that is let through. With a skip of 2 the calls find 2, 1 and
    // 0, and the third fails. The entry is then erased, so the fourth call works again.
    if (it != g_device.failNext.end() && it->second.second-- == 0)
    {
        status = it->second.first;
        g_device.failNext.erase(it);
        return true;
    }
    // A forced status wins over this check, so a test can make a call fail in its own way even
    // when the handle is wrong.
    if (bNeedsHandle && (!g_device.bOpen || hDevice != DeviceHandle()))
    {
        status = FT_INVALID_HANDLE;
        return true;
    }
    // The status is set on every path, so callers with nothing more to do can ignore the result
    // and return it.
    status = FT_OK;
    return false;
}

// Copies at most dwSize bytes and adds no terminating zero, since the text may hold zero bytes
// itself. The full length comes back even when less was copied, so a null buffer serves to ask for
// the size.
DWORD CopyOut(const std::string& text, char* pBuffer, DWORD dwSize)
{
    if (pBuffer && dwSize > 0)
        std::memcpy(pBuffer, text.data(), text.size() < dwSize ? text.size() : dwSize);
    return static_cast<DWORD>(text.size());
}
} // namespace

extern "C"
{

    // This also closes the device: a handle from before is answered with FT_INVALID_HANDLE until
    // the next open.
    void D2XX_CALL FakeD2xx_Reset()
    {
        g_device = SFakeDevice();
    }

    // The log, the written bytes, the forced failures and the configured delay stay. Only the rest
    // of the running delay goes, since no bytes are left for it to hold.
    void D2XX_CALL FakeD2xx_Flush()
    {
        g_device.rx.clear();
        g_device.replies.clear();
        g_device.dwDelayLeft = 0;
    }

    void D2XX_CALL FakeD2xx_Feed(const char* pBytes, DWORD dwCount)
    {
        Arrive(pBytes, dwCount);
    }

    void D2XX_CALL FakeD2xx_Reply(const char* pBytes, DWORD dwCount)
    {
        g_device.replies.emplace_back(pBytes, dwCount);
    }

    DWORD D2XX_CALL FakeD2xx_Written(char* pBuffer, DWORD dwSize)
    {
        return CopyOut(g_device.written, pBuffer, dwSize);
    }

    DWORD D2XX_CALL FakeD2xx_Calls(char* pBuffer, DWORD dwSize)
    {
        return CopyOut(g_device.calls, pBuffer, dwSize);
    }

    // One failure is kept per function name; a second call for the same name replaces the first,
    // with its count.
    void D2XX_CALL FakeD2xx_FailNext(const char* pszFunction, FT_STATUS status, DWORD dwSkip)
    {
        g_device.failNext[pszFunction] = {status, dwSkip};
    }

    // Takes effect from the next arrival on; bytes already in rx keep the delay they came with.
    void D2XX_CALL FakeD2xx_SetQueueDelay(DWORD dwPolls)
    {
        g_device.dwQueueDelay = dwPolls;
    }

    void D2XX_CALL FakeD2xx_SetDeviceCount(DWORD dwCount)
    {
        g_device.dwDevices = dwCount;
    }

    void D2XX_CALL FakeD2xx_SetLatencyTimer(BYTE nTimer)
    {
        g_device.nLatencyTimer = nTimer;
    }

    FT_STATUS D2XX_CALL FT_GetLatencyTimer(FT_HANDLE hDevice, BYTE* pnTimer)
    {
        FT_STATUS status;
        if (Refused("FT_GetLatencyTimer", "", hDevice, true, status))
            return status;
        if (!pnTimer)
            return FT_INVALID_PARAMETER;
        *pnTimer = g_device.nLatencyTimer;
        return FT_OK;
    }

    FT_STATUS D2XX_CALL FT_ListDevices(void* pArg1, void* /*pArg2*/, DWORD dwFlags)
    {
        FT_STATUS status;
        if (Refused("FT_ListDevices", Hex(dwFlags), nullptr, false, status))
            return status;
        if (dwFlags != FT_LIST_NUMBER_ONLY)
            return FT_NOT_SUPPORTED;
        if (!pArg1)
            return FT_INVALID_PARAMETER;
        *static_cast<DWORD*>(pArg1) = g_device.dwDevices;
        return FT_OK;
    }

    FT_STATUS D2XX_CALL FT_Open(int nDevice, FT_HANDLE* pHandle)
    {
        FT_STATUS status;
        if (Refused("FT_Open", std::to_string(nDevice), nullptr, false, status))
            return status;
        if (!pHandle)
            return FT_INVALID_PARAMETER;
        // With a count of 2 the indexes 0 and 1 pass and 2 is not found. Each valid index leads to
        // the same device and handle.
        if (nDevice < 0 || static_cast<DWORD>(nDevice) >= g_device.dwDevices)
            return FT_DEVICE_NOT_FOUND;
        if (g_device.bOpen)
            return FT_DEVICE_NOT_OPENED; // one program at a time
        g_device.bOpen = true;
        *pHandle = DeviceHandle();
        return FT_OK;
    }

    FT_STATUS D2XX_CALL FT_OpenEx(void* pArg1, DWORD dwFlags, FT_HANDLE* pHandle)
    {
        const bool bByText =
            dwFlags == FT_OPEN_BY_SERIAL_NUMBER || dwFlags == FT_OPEN_BY_DESCRIPTION;
        // The argument is read as text only under the two text flags; with another flag it need
        // not point to a string. Such a call is logged with an empty name, as in
        // FT_OpenEx(,0x00000004).
        const char* pszText = bByText && pArg1 ? static_cast<const char*>(pArg1) : "";
        FT_STATUS status;
        if (Refused("FT_OpenEx", std::string(pszText) + "," + Hex(dwFlags), nullptr, false, status))
            return status;
        if (!pHandle || !bByText || !pArg1)
            return FT_INVALID_PARAMETER;
        const char* pszExpected =
            dwFlags == FT_OPEN_BY_SERIAL_NUMBER ? g_szSerialNumber : g_szDescription;
        // The text must match exactly, case included. The device count matters here only as zero
        // or not.
        if (g_device.dwDevices == 0 || std::strcmp(pszText, pszExpected) != 0)
            return FT_DEVICE_NOT_FOUND;
        if (g_device.bOpen)
            return FT_DEVICE_NOT_OPENED;
        g_device.bOpen = true;
        *pHandle = DeviceHandle();
        return FT_OK;
    }

    // A forced failure returns before bOpen is cleared, so the device then still counts as open
    // and another open is turned away.
    FT_STATUS D2XX_CALL FT_Close(FT_HANDLE hDevice)
    {
        FT_STATUS status;
        if (Refused("FT_Close", "", hDevice, true, status))
            return status;
        g_device.bOpen = false;
        return FT_OK;
    }

    FT_STATUS D2XX_CALL FT_Read(FT_HANDLE hDevice, void* pBuffer, DWORD dwBytesToRead,
                                DWORD* pdwBytesReturned)
    {
        FT_STATUS status;
        if (Refused("FT_Read", std::to_string(dwBytesToRead), hDevice, true, status))
            return status;
        if (!pBuffer || !pdwBytesReturned)
            return FT_INVALID_PARAMETER;
        // Bytes still held back by the queue delay have not arrived yet.
        DWORD dwRead = 0;
        char* p = static_cast<char*>(pBuffer);
        // The call never waits. Only FT_GetQueueStatus counts the delay down, so while one is
        // left, repeated reads without a poll keep returning 0 bytes.
        while (g_device.dwDelayLeft == 0 && dwRead < dwBytesToRead && !g_device.rx.empty())
        {
            p[dwRead++] = g_device.rx.front();
            g_device.rx.pop_front();
        }
        *pdwBytesReturned = dwRead; // fewer than asked is not an error: the read timed out
        return FT_OK;
    }

    FT_STATUS D2XX_CALL FT_Write(FT_HANDLE hDevice, void* pBuffer, DWORD dwBytesToWrite,
                                 DWORD* pdwBytesWritten)
    {
        FT_STATUS status;
        if (Refused("FT_Write", std::to_string(dwBytesToWrite), hDevice, true, status))
            return status;
        if (!pBuffer || !pdwBytesWritten)
            return FT_INVALID_PARAMETER;
        // A refused write does not get here: it records no bytes and leaves the queued reply for
        // the next write that succeeds.
        g_device.written.append(static_cast<const char*>(pBuffer), dwBytesToWrite);
        *pdwBytesWritten = dwBytesToWrite;
        if (!g_device.replies.empty())
        {
            // A copy, because pop_front destroys the entry before its bytes are handed on.
            const std::string reply = g_device.replies.front();
            g_device.replies.pop_front();
            Arrive(reply.data(), reply.size());
        }
        return FT_OK;
    }

    // Only logged and checked for the handle: arrived bytes and queued replies survive a device
    // reset.
    FT_STATUS D2XX_CALL FT_ResetDevice(FT_HANDLE hDevice)
    {
        FT_STATUS status;
        Refused("FT_ResetDevice", "", hDevice, true, status);
        return status;
    }

    FT_STATUS D2XX_CALL FT_ResetPort(FT_HANDLE hDevice)
    {
        FT_STATUS status;
        Refused("FT_ResetPort", "", hDevice, true, status);
        return status;
    }

    FT_STATUS D2XX_CALL FT_Purge(FT_HANDLE hDevice, DWORD dwMask)
    {
        FT_STATUS status;
        if (Refused("FT_Purge", std::to_string(dwMask), hDevice, true, status))
            return status;
        // The mask is tested by bit, so RX combined with other flags clears too. Queued replies
        // stay, so a purge before a write does not lose the answer scripted for that write.
        if (dwMask & FT_PURGE_RX)
            g_device.rx.clear();
        return FT_OK; // writes leave at once: there is never anything to purge on the way out
    }

    // The values go to the log only; a read does not use them.
    FT_STATUS D2XX_CALL FT_SetTimeouts(FT_HANDLE hDevice, DWORD dwReadTimeout, DWORD dwWriteTimeout)
    {
        FT_STATUS status;
        Refused("FT_SetTimeouts",
                std::to_string(dwReadTimeout) + "," + std::to_string(dwWriteTimeout), hDevice, true,
                status);
        return status;
    }

    FT_STATUS D2XX_CALL FT_GetQueueStatus(FT_HANDLE hDevice, DWORD* pdwRxBytes)
    {
        FT_STATUS status;
        if (Refused("FT_GetQueueStatus", "", hDevice, true, status))
            return status;
        if (!pdwRxBytes)
            return FT_INVALID_PARAMETER;
        // With a delay of 2 and 5 bytes arrived, the polls answer 0, 0 and then 5. An empty rx
        // uses up none of the delay.
        if (!g_device.rx.empty() && g_device.dwDelayLeft > 0)
        {
            --g_device.dwDelayLeft;
            *pdwRxBytes = 0;
            return FT_OK;
        }
        *pdwRxBytes = static_cast<DWORD>(g_device.rx.size());
        return FT_OK;
    }

#ifndef FAKE_D2XX_NO_USB_PARAMETERS
    // Left out of the build by the macro, together with its declaration, so a lookup by name finds
    // no such export.
    FT_STATUS D2XX_CALL FT_SetUSBParameters(FT_HANDLE hDevice, DWORD dwInTransferSize,
                                            DWORD dwOutTransferSize)
    {
        FT_STATUS status;
        Refused("FT_SetUSBParameters",
                std::to_string(dwInTransferSize) + "," + std::to_string(dwOutTransferSize), hDevice,
                true, status);
        return status;
    }
#endif

    FT_STATUS D2XX_CALL FT_SetBaudRate(FT_HANDLE hDevice, DWORD dwBaudRate)
    {
        FT_STATUS status;
        Refused("FT_SetBaudRate", std::to_string(dwBaudRate), hDevice, true, status);
        return status;
    }

    // std::to_string prints the BYTE arguments as numbers, not characters, so 8, 0, 0 is logged as
    // FT_SetDataCharacteristics(8,0,0).
    FT_STATUS D2XX_CALL FT_SetDataCharacteristics(FT_HANDLE hDevice, BYTE nWordLength,
                                                  BYTE nStopBits, BYTE nParity)
    {
        FT_STATUS status;
        Refused("FT_SetDataCharacteristics",
                std::to_string(nWordLength) + "," + std::to_string(nStopBits) + "," +
                    std::to_string(nParity),
                hDevice, true, status);
        return status;
    }

} // extern "C"
