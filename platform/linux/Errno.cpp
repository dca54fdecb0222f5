// errno to Win32 error codes, and the texts that FormatMessageA gives for them.
#include "platform/linux/private/Errno.h"
#include "platform/WinComm.h"

#include <cerrno>
#include <cstring>

DWORD Win32ErrorFromErrno(int nErrno)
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

BOOL FailWithErrno(int nErrno)
{
    SetLastError(Win32ErrorFromErrno(nErrno));
    return FALSE;
}

BOOL FailWithError(DWORD dwError)
{
    SetLastError(dwError);
    return FALSE;
}

namespace
{
struct SMessage
{
    DWORD dwCode;
    const char* pszText;
};

// Each text fits the 99 characters that the serial port gives FormatMessageA.
const SMessage g_messages[] = {
    {ERROR_SUCCESS, "The operation completed successfully.\r\n"},
    {ERROR_INVALID_FUNCTION, "Incorrect function.\r\n"},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.\r\n"},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file.\r\n"},
    {ERROR_ACCESS_DENIED,
     "Access is denied: the port is in use, or join the group that owns it (dialout).\r\n"},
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
};
} // namespace

DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                     LPSTR lpBuffer, DWORD nSize, void* Arguments)
{
    (void)lpSource;
    (void)dwLanguageId; // one language: English
    (void)Arguments;    // no text has inserts
    if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) || !lpBuffer || nSize == 0)
        return FailWithError(ERROR_INVALID_PARAMETER);
    lpBuffer[0] = '\0';
    for (const SMessage& message : g_messages)
    {
        if (message.dwCode != dwMessageId)
            continue;
        size_t nLength = std::strlen(message.pszText);
        if (nLength > nSize - 1)
            nLength = nSize - 1;
        std::memcpy(lpBuffer, message.pszText, nLength);
        lpBuffer[nLength] = '\0';
        return static_cast<DWORD>(nLength);
    }
    return FailWithError(ERROR_MR_MID_NOT_FOUND);
}
