// errno to Win32 error codes, and the texts that FormatMessageA gives for them.
#include "platform/linux/private/Errno.h"
#include "platform/WinComm.h"
#include "platform/linux/private/Holders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <vector>

using namespace kqplatform;

DWORD kqplatform::Win32ErrorFromErrno(int nErrno)
{
    switch (nErrno)
    {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case EBUSY:       // another program holds the device (TIOCEXCL)
    case EWOULDBLOCK: // another program holds its lock (flock); EAGAIN is the same value
        return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENOTTY:
    case EOPNOTSUPP:
        return ERROR_NOT_SUPPORTED;
    case ENAMETOOLONG:
    case ELOOP:
        return ERROR_BAD_PATHNAME;
    case ENXIO:
    case ENODEV:
        return ERROR_DEVICE_NOT_CONNECTED;
    case EIO:
    default:
        return ERROR_GEN_FAILURE;
    }
}

namespace
{
// The errno behind the last error this thread set from one, so that an access-denied text can
// tell a port in use from a missing right; 0 when the last error came from elsewhere.
thread_local int g_nCause = 0;
thread_local DWORD g_dwCauseError = ERROR_SUCCESS;
// The COM number of the last CreateFileA that failed because no device is mapped to it, as long
// as that failure is the last error; 0 otherwise.
thread_local int g_nUnmappedPort = 0;
} // namespace

BOOL kqplatform::FailWithErrno(int nErrno)
{
    g_nUnmappedPort = 0;
    g_dwCauseError = Win32ErrorFromErrno(nErrno);
    g_nCause = nErrno;
    SetLastError(g_dwCauseError);
    return FALSE;
}

BOOL kqplatform::FailWithError(DWORD dwError)
{
    g_nCause = 0;
    g_nUnmappedPort = 0;
    SetLastError(dwError);
    return FALSE;
}

namespace
{
// A code and its text. The texts are string literals, so the pointers stay valid for the whole
// run.
struct SMessage
{
    DWORD dwCode;
    const char* pszText;
};

// Each text fits the 99 characters that the serial port gives FormatMessageA; so does the
// access-denied text below with a group name of up to 24 characters.
const SMessage g_messages[] = {
    {ERROR_SUCCESS, "The operation completed successfully.\r\n"},
    {ERROR_INVALID_FUNCTION, "Incorrect function.\r\n"},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.\r\n"},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file.\r\n"},
    {ERROR_INVALID_HANDLE, "The handle is invalid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY,
     "Not enough memory resources are available to process this command.\r\n"},
    {ERROR_BAD_COMMAND, "The device does not recognize the command.\r\n"},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning.\r\n"},
    {ERROR_SHARING_VIOLATION,
     "The process cannot access the file because it is being used by another process.\r\n"},
    {ERROR_NOT_SUPPORTED, "The request is not supported.\r\n"},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found.\r\n"},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found.\r\n"},
    {ERROR_BAD_PATHNAME, "The specified path is invalid.\r\n"},
    {ERROR_DEVICE_NOT_CONNECTED, "The device is not connected.\r\n"},
    {ERROR_SEM_TIMEOUT, "The semaphore timeout period has expired.\r\n"},
};

// One path per thread, so a thread's message names its own device and no lock is needed. Empty
// means that none is noted.
thread_local char g_szDevicePath[256];

// The name of the group that owns the device last tried, its number when it has no name, or
// empty when the node cannot be read.
void DeviceGroup(char* pszGroup, size_t nSize)
{
    // Set first, so that the early return below leaves an empty string, which AccessDeniedText
    // takes as "no group known".
    pszGroup[0] = '\0';
    struct stat st;
    if (g_szDevicePath[0] == '\0' || stat(g_szDevicePath, &st) != 0)
        return;
    std::vector<char> buffer(4096);
    group entry;
    group* pEntry = nullptr;
    // ERANGE means that the entry does not fit the buffer. It doubles from 4096 up to 65536 bytes;
    // if that is still too small, pEntry stays null and the number is used.
    while (getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &pEntry) == ERANGE &&
           buffer.size() < 65536)
        buffer.resize(buffer.size() * 2);
    if (pEntry && pEntry->gr_name)
        std::snprintf(pszGroup, nSize, "%s", pEntry->gr_name);
    else
        std::snprintf(pszGroup, nSize, "%u", static_cast<unsigned>(st.st_gid));
}

// The access-denied text: for a port in use, who holds it; for a missing right, the group that
// owns the device; for a cause not known, both.
void AccessDeniedText(char* pszText, size_t nSize)
{
    const int nCause = g_dwCauseError == ERROR_ACCESS_DENIED ? g_nCause : 0;
    if (nCause == EBUSY || nCause == EWOULDBLOCK)
    {
        std::vector<SPortHolder> holders;
        if (g_szDevicePath[0] != '\0')
            holders = PortHolders("/proc", g_szDevicePath, false);
        if (holders.empty())
            std::snprintf(pszText, nSize, "The port is in use by another program.\r\n");
        else
        {
            // The name is the kernel's comm: at most 15 characters, so the text fits.
            std::snprintf(pszText, nSize, "The port is in use by %s%s.\r\n",
                          HolderText(holders[0]).c_str(), holders.size() > 1 ? " and others" : "");
        }
        return;
    }
    char szGroup[64];
    DeviceGroup(szGroup, sizeof(szGroup));
    // Joining root (or tty, which may write to every terminal) is no advice to give.
    if (std::strcmp(szGroup, "root") == 0 || std::strcmp(szGroup, "tty") == 0)
    {
        std::snprintf(pszText, nSize,
                      nCause != 0 ? "Access is denied: the port's group is %s, which no user is to "
                                    "join.\r\n"
                                  : "Access is denied: the port is in use, or its group is %s, "
                                    "which no user is to join.\r\n",
                      szGroup);
        return;
    }
    if (nCause != 0)
    {
        if (szGroup[0])
            std::snprintf(pszText, nSize,
                          "Access is denied: join the group that owns the port (%s).\r\n", szGroup);
        else
            std::snprintf(pszText, nSize,
                          "Access is denied: join the group that owns the port.\r\n");
        return;
    }
    if (szGroup[0])
        std::snprintf(pszText, nSize,
                      "Access is denied: the port is in use, or join the group that owns it "
                      "(%s).\r\n",
                      szGroup);
    else
        std::snprintf(pszText, nSize,
                      "Access is denied: the port is in use, or join the group that owns it.\r\n");
}
} // namespace

BOOL kqplatform::FailUnmappedPort(int nPort)
{
    FailWithError(ERROR_FILE_NOT_FOUND); // what Windows says of a COM port it does not have
    g_nUnmappedPort = nPort;
    return FALSE;
}

void kqplatform::NoteDevicePath(const char* pszPath)
{
    std::snprintf(g_szDevicePath, sizeof(g_szDevicePath), "%s", pszPath ? pszPath : "");
}

DWORD kqplatform::FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId,
                                 DWORD dwLanguageId, LPSTR lpBuffer, DWORD nSize, void* Arguments)
{
    (void)lpSource;
    (void)dwLanguageId; // one language: English
    (void)Arguments;    // no text has inserts
    if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) || !lpBuffer || nSize == 0)
    {
        FailWithError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    lpBuffer[0] = '\0';
    char szDenied[160];
    const char* pszText = nullptr;
    if (dwMessageId == ERROR_ACCESS_DENIED)
    {
        AccessDeniedText(szDenied, sizeof(szDenied));
        pszText = szDenied;
    }
    else if (dwMessageId == ERROR_FILE_NOT_FOUND && g_nUnmappedPort != 0 &&
             GetLastError() == ERROR_FILE_NOT_FOUND)
    {
        // On Linux a COM number is a device only through the COM map.
        std::snprintf(szDenied, sizeof(szDenied),
                      "COM%d is not mapped to a device: add a line COM%d = /dev/... to "
                      "ports.conf.\r\n",
                      g_nUnmappedPort, g_nUnmappedPort);
        pszText = szDenied;
    }
    for (const SMessage& message : g_messages)
        if (!pszText && message.dwCode == dwMessageId)
            pszText = message.pszText;
    if (pszText)
    {
        size_t nLength = std::strlen(pszText);
        if (nLength > nSize - 1)
            nLength = nSize - 1;
        std::memcpy(lpBuffer, pszText, nLength);
        lpBuffer[nLength] = '\0';
        return static_cast<DWORD>(nLength);
    }
    FailWithError(ERROR_MR_MID_NOT_FOUND);
    return 0;
}
