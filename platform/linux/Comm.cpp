// Linux stand-ins for the Win32 serial calls, over termios.
#include "platform/Clock.h"
#include "platform/ComMap.h"
#include "platform/WinComm.h"
#include "platform/linux/private/CommFaultHook.h"
#include "platform/linux/private/Errno.h"
#include "platform/linux/private/Sysfs.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/serial.h>
#include <new>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

using namespace kqplatform;

namespace
{
const uint32_t COMM_MAGIC = 0x4b51434du;

// Marks, in a reserved member, line settings read while the terminal was as found: written
// back, they bring back the whole terminal (local modes too), not only what a DCB holds.
const DWORD AS_FOUND_MARK = 0x15a5u;

// What a HANDLE of these calls points to.
struct SCommHandle
{
    uint32_t dwMagic;
    int nFd;
    bool bPty; // a pseudo-terminal: it keeps no character size and no parity
    COMMTIMEOUTS timeouts;
    DCB shadow;          // the members that termios does not hold, as last set
    termios original;    // the terminal as it was found
    DCB originalDcb;     // the same as line settings
    bool bChanged;       // SetCommState has changed the terminal since it was found
    bool bLowLatencySet; // we switched low latency on, so close switches it off again
};

SCommHandle* ToComm(HANDLE hFile)
{
    if (!hFile || hFile == INVALID_HANDLE_VALUE)
        return nullptr;
    SCommHandle* pComm = static_cast<SCommHandle*>(hFile);
    return pComm->dwMagic == COMM_MAGIC ? pComm : nullptr;
}

struct SSpeed
{
    DWORD dwRate;
    speed_t speed;
};

const SSpeed g_speeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool SpeedOfRate(DWORD dwRate, speed_t& speed)
{
    for (const SSpeed& entry : g_speeds)
        if (entry.dwRate == dwRate)
        {
            speed = entry.speed;
            return true;
        }
    return false;
}

DWORD RateOfSpeed(speed_t speed)
{
    for (const SSpeed& entry : g_speeds)
        if (entry.speed == speed)
            return entry.dwRate;
    return 0;
}

// The termios bits that the DCB decides; SetCommState checks them after writing.
const tcflag_t DCB_CFLAGS = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
const tcflag_t DCB_IFLAGS = INPCK | IXON | IXOFF;

// Raw mode with the DCB's line settings on top; false (errno EINVAL) for what Linux cannot do.
bool DcbToTermios(const DCB& dcb, termios& tio)
{
    speed_t speed;
    if (!SpeedOfRate(dcb.BaudRate, speed) || dcb.ByteSize < 5 || dcb.ByteSize > 8 ||
        dcb.Parity > SPACEPARITY || dcb.StopBits > TWOSTOPBITS)
        return errno = EINVAL, false;
    // 1.5 stop bits exist only with 5 data bits, 2 only with more.
    if ((dcb.StopBits == ONE5STOPBITS) != (dcb.ByteSize == 5 && dcb.StopBits != ONESTOPBIT))
        return errno = EINVAL, false;
    if (dcb.fOutxDsrFlow || dcb.fDsrSensitivity || dcb.fDtrControl == DTR_CONTROL_HANDSHAKE ||
        dcb.fRtsControl == RTS_CONTROL_TOGGLE)
        return errno = EINVAL, false;
    if ((dcb.fOutX || dcb.fInX) && dcb.XonChar == dcb.XoffChar)
        return errno = EINVAL, false;

    tio.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC |
                     IXANY | IMAXBEL | DCB_IFLAGS);
    if (dcb.fParity)
        tio.c_iflag |= INPCK;
    if (dcb.fOutX)
        tio.c_iflag |= IXON;
    if (dcb.fInX)
        tio.c_iflag |= IXOFF;
    tio.c_oflag &= ~tcflag_t{OPOST};
    tio.c_lflag &= ~tcflag_t{ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN};

    tio.c_cflag &= ~DCB_CFLAGS;
    tio.c_cflag |= CREAD | CLOCAL;
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag |= sizes[dcb.ByteSize - 5];
    if (dcb.Parity != NOPARITY)
        tio.c_cflag |= PARENB;
    if (dcb.Parity == ODDPARITY || dcb.Parity == MARKPARITY)
        tio.c_cflag |= PARODD;
    if (dcb.Parity == MARKPARITY || dcb.Parity == SPACEPARITY)
        tio.c_cflag |= CMSPAR;
    if (dcb.StopBits != ONESTOPBIT)
        tio.c_cflag |= CSTOPB;
    if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE)
        tio.c_cflag |= CRTSCTS;

    tio.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    tio.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
    // ReadFile waits with poll; a read after poll returns what has arrived.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    return true;
}

void TermiosToDcb(const termios& tio, const DCB& shadow, DCB& dcb)
{
    dcb = shadow;
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = RateOfSpeed(cfgetospeed(&tio));
    dcb.fBinary = 1;
    dcb.fParity = (tio.c_iflag & INPCK) ? 1 : 0;
    switch (tio.c_cflag & CSIZE)
    {
    case CS5:
        dcb.ByteSize = 5;
        break;
    case CS6:
        dcb.ByteSize = 6;
        break;
    case CS7:
        dcb.ByteSize = 7;
        break;
    default:
        dcb.ByteSize = 8;
        break;
    }
    const bool bOdd = (tio.c_cflag & PARODD) != 0;
    if (!(tio.c_cflag & PARENB))
        dcb.Parity = NOPARITY;
    else if (tio.c_cflag & CMSPAR)
        dcb.Parity = bOdd ? MARKPARITY : SPACEPARITY;
    else
        dcb.Parity = bOdd ? ODDPARITY : EVENPARITY;
    if (!(tio.c_cflag & CSTOPB))
        dcb.StopBits = ONESTOPBIT;
    else
        dcb.StopBits = dcb.ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS;
    const bool bCts = (tio.c_cflag & CRTSCTS) != 0;
    dcb.fOutxCtsFlow = bCts ? 1 : 0;
    if (bCts)
        dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    else if (dcb.fRtsControl == RTS_CONTROL_HANDSHAKE)
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutX = (tio.c_iflag & IXON) ? 1 : 0;
    dcb.fInX = (tio.c_iflag & IXOFF) ? 1 : 0;
    dcb.XonChar = static_cast<char>(tio.c_cc[VSTART]);
    dcb.XoffChar = static_cast<char>(tio.c_cc[VSTOP]);
}

// Pseudo-terminal slaves (Unix 98 and legacy) have no line: their driver forces CS8 without parity.
bool IsPty(int nFd)
{
    struct stat st;
    if (fstat(nFd, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned int nMajor = major(st.st_rdev);
    return (nMajor >= 136 && nMajor <= 143) || nMajor == 3;
}

bool SameLine(const DCB& a, const DCB& b)
{
    return a.BaudRate == b.BaudRate && a.ByteSize == b.ByteSize && a.Parity == b.Parity &&
           a.StopBits == b.StopBits && a.fParity == b.fParity && a.fOutxCtsFlow == b.fOutxCtsFlow &&
           a.fOutxDsrFlow == b.fOutxDsrFlow && a.fDsrSensitivity == b.fDsrSensitivity &&
           a.fDtrControl == b.fDtrControl && a.fRtsControl == b.fRtsControl && a.fOutX == b.fOutX &&
           a.fInX == b.fInX && a.XonChar == b.XonChar && a.XoffChar == b.XoffChar;
}

// A device without modem lines (a pseudo-terminal) refuses their ioctls with these.
bool NoModemLines(int nErrno)
{
    return nErrno == ENOTTY || nErrno == EINVAL;
}

bool SetModemLine(int nFd, int nLine, bool bActive)
{
    int nBits = nLine;
    if (ioctl(nFd, bActive ? TIOCMBIS : TIOCMBIC, &nBits) == 0)
        return true;
    return NoModemLines(errno);
}

// DTR and RTS as the device has them, into the shadow; unchanged where it has none.
void ReadModemLines(int nFd, DCB& shadow)
{
    int nBits = 0;
    if (ioctl(nFd, TIOCMGET, &nBits) != 0)
        return;
    shadow.fDtrControl = (nBits & TIOCM_DTR) ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    if (shadow.fRtsControl != RTS_CONTROL_HANDSHAKE)
        shadow.fRtsControl = (nBits & TIOCM_RTS) ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
}

// Low latency where the driver has it, so a USB adapter hands each byte over at once.
bool SetLowLatency(int nFd, bool bOn)
{
    serial_struct serial;
    std::memset(&serial, 0, sizeof(serial));
    if (ioctl(nFd, TIOCGSERIAL, &serial) != 0)
        return false;
    // The flags are an int, the kernel's flag an unsigned.
    const int nLowLatency = static_cast<int>(ASYNC_LOW_LATENCY);
    const bool bIsOn = (serial.flags & nLowLatency) != 0;
    if (bIsOn == bOn)
        return false;
    if (bOn)
        serial.flags |= nLowLatency;
    else
        serial.flags &= ~nLowLatency;
    return ioctl(nFd, TIOCSSERIAL, &serial) == 0;
}

int64_t NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

const int WAIT_HOOK_SLICE_MS = 100;

// Waits until fd has input, up to nWaitMs (negative: no limit): 1 input (or a hang-up for read
// to report), 0 time-out, -1 failure with errno.
int WaitReadable(int nFd, int64_t nWaitMs)
{
    const int64_t nDeadline = nWaitMs < 0 ? 0 : NowMs() + nWaitMs;
    int64_t nLeft = nWaitMs;
    for (;;)
    {
        pollfd pfd{nFd, POLLIN, 0};
        int nTimeout = nLeft < 0 ? -1 : static_cast<int>(nLeft > INT_MAX ? INT_MAX : nLeft);
        // With a wait hook, long waits go in slices, and the hook runs between them.
        const bool bSlice =
            CClock::HasWaitHook() && (nTimeout < 0 || nTimeout > WAIT_HOOK_SLICE_MS);
        if (bSlice)
            nTimeout = WAIT_HOOK_SLICE_MS;
        const int nReady = poll(&pfd, 1, nTimeout);
        if (nReady < 0)
        {
            if (errno != EINTR)
                return -1;
        }
        else if (nReady > 0)
        {
            if (pfd.revents & POLLIN)
                return 1;
            errno = (pfd.revents & POLLNVAL) ? EBADF : EIO; // hung up or failed
            return -1;
        }
        else if (bSlice)
            CClock::Waiting();
        else if (nLeft >= 0 && nLeft <= INT_MAX)
            return 0;
        if (nWaitMs >= 0)
        {
            nLeft = nDeadline - NowMs();
            if (nLeft < 0)
                nLeft = 0;
        }
    }
}

void Store(LPDWORD lpCount, DWORD dwCount)
{
    if (lpCount)
        *lpCount = dwCount;
}
} // namespace

HANDLE kqplatform::CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                               LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                               DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                               HANDLE hTemplateFile)
{
    (void)dwDesiredAccess; // always read and write
    (void)dwShareMode;     // always exclusive
    (void)lpSecurityAttributes;
    (void)dwCreationDisposition; // devices exist or not: nothing is created
    (void)dwFlagsAndAttributes;  // synchronous only
    (void)hTemplateFile;
    if (!lpFileName)
        return FailWithError(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;

    std::string strPath;
    if (const int nPort = ComMapParseName(lpFileName))
    {
        strPath = ComMapPath(nPort);
        if (strPath.empty())
            return FailUnmappedPort(nPort), INVALID_HANDLE_VALUE;
    }
    else if (lpFileName[0] == '/')
        strPath = lpFileName;
    else
        return FailWithError(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE;
    // The access-denied text names the group that owns this device.
    NoteDevicePath(strPath.c_str());
    if (CommFaultHit(COMM_CREATE_FILE))
        return INVALID_HANDLE_VALUE;

    // Non-blocking, so that opening never waits for a carrier.
    const int nFd = open(strPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (nFd < 0)
        return FailWithErrno(errno), INVALID_HANDLE_VALUE;
    auto fail = [nFd](int nErrno)
    {
        close(nFd);
        FailWithErrno(nErrno);
        return INVALID_HANDLE_VALUE;
    };
    if (!isatty(nFd))
        return fail(ENOTTY);
    // Exclusive before any setting is touched: flock also holds against root, TIOCEXCL
    // against programs that do not lock.
    if (flock(nFd, LOCK_EX | LOCK_NB) != 0)
        return fail(errno);
    if (ioctl(nFd, TIOCEXCL) != 0)
        return fail(errno);
    // The descriptor stays non-blocking: ReadFile and WriteFile wait in poll() with their limits,
    // and a read never blocks when another program took the bytes that poll() announced.

    SCommHandle* pComm = new (std::nothrow) SCommHandle;
    if (!pComm)
    {
        ioctl(nFd, TIOCNXCL);
        return fail(ENOMEM);
    }
    pComm->dwMagic = COMM_MAGIC;
    pComm->nFd = nFd;
    pComm->bPty = IsPty(nFd);
    pComm->timeouts = COMMTIMEOUTS{};
    if (tcgetattr(nFd, &pComm->original) != 0)
    {
        const int nErrno = errno;
        delete pComm;
        ioctl(nFd, TIOCNXCL);
        return fail(nErrno);
    }
    DCB blank;
    std::memset(&blank, 0, sizeof(blank));
    ReadModemLines(nFd, blank);
    TermiosToDcb(pComm->original, blank, pComm->shadow);
    pComm->originalDcb = pComm->shadow;
    pComm->bChanged = false;
    pComm->bLowLatencySet = SetLowLatency(nFd, true);
    return pComm;
}

BOOL kqplatform::CloseHandle(HANDLE hObject)
{
    SCommHandle* pComm = ToComm(hObject);
    if (!pComm)
        return FailWithError(ERROR_INVALID_HANDLE);
    if (pComm->bLowLatencySet)
        SetLowLatency(pComm->nFd, false);
    // A pseudo-terminal outlives this descriptor while its master is open: free it for others.
    ioctl(pComm->nFd, TIOCNXCL);
    close(pComm->nFd);
    pComm->dwMagic = 0;
    delete pComm;
    return TRUE;
}

BOOL kqplatform::GetCommState(HANDLE hFile, LPDCB lpDCB)
{
    SCommHandle* pComm = ToComm(hFile);
    if (!pComm)
        return FailWithError(ERROR_INVALID_HANDLE);
    if (!lpDCB)
        return FailWithError(ERROR_INVALID_PARAMETER);
    if (CommFaultHit(COMM_GET_STATE))
        return FALSE;
    termios tio;
    if (tcgetattr(pComm->nFd, &tio) != 0)
        return FailWithErrno(errno);
    ReadModemLines(pComm->nFd, pComm->shadow);
    TermiosToDcb(tio, pComm->shadow, *lpDCB);
    if (pComm->bPty)
    {
        lpDCB->ByteSize = pComm->shadow.ByteSize;
        lpDCB->Parity = pComm->shadow.Parity;
        if (lpDCB->StopBits != ONESTOPBIT)
            lpDCB->StopBits = lpDCB->ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS;
    }
    lpDCB->fDummy2 = pComm->bChanged ? 0 : AS_FOUND_MARK;
    return TRUE;
}

BOOL kqplatform::SetCommState(HANDLE hFile, LPDCB lpDCB)
{
    SCommHandle* pComm = ToComm(hFile);
    if (!pComm)
        return FailWithError(ERROR_INVALID_HANDLE);
    if (!lpDCB)
        return FailWithError(ERROR_INVALID_PARAMETER);
    if (CommFaultHit(COMM_SET_STATE))
        return FALSE;
    termios tio;
    if (tcgetattr(pComm->nFd, &tio) != 0)
        return FailWithErrno(errno);
    const bool bRestore = lpDCB->fDummy2 == AS_FOUND_MARK && SameLine(*lpDCB, pComm->originalDcb);
    if (bRestore)
        tio = pComm->original;
    else if (!DcbToTermios(*lpDCB, tio))
        return FailWithErrno(errno);
    // What a pty keeps anyway; asked for more, glibc may report EINVAL.
    if (pComm->bPty)
        tio.c_cflag = (tio.c_cflag & ~tcflag_t{CSIZE | PARENB}) | CS8;
    if (tcsetattr(pComm->nFd, TCSANOW, &tio) != 0)
        return FailWithErrno(errno);
    // tcsetattr succeeds when any part was taken: check that all of it was.
    termios taken;
    if (tcgetattr(pComm->nFd, &taken) != 0)
        return FailWithErrno(errno);
    if ((taken.c_cflag & DCB_CFLAGS) != (tio.c_cflag & DCB_CFLAGS) ||
        (taken.c_iflag & DCB_IFLAGS) != (tio.c_iflag & DCB_IFLAGS) ||
        cfgetospeed(&taken) != cfgetospeed(&tio) || cfgetispeed(&taken) != cfgetispeed(&tio))
        return FailWithErrno(EINVAL);
    if (!SetModemLine(pComm->nFd, TIOCM_DTR, lpDCB->fDtrControl == DTR_CONTROL_ENABLE))
        return FailWithErrno(errno);
    if (lpDCB->fRtsControl != RTS_CONTROL_HANDSHAKE &&
        !SetModemLine(pComm->nFd, TIOCM_RTS, lpDCB->fRtsControl == RTS_CONTROL_ENABLE))
        return FailWithErrno(errno);
    pComm->shadow = *lpDCB;
    pComm->shadow.fDummy2 = 0;
    pComm->bChanged = !bRestore;
    return TRUE;
}

BOOL kqplatform::GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts)
{
    SCommHandle* pComm = ToComm(hFile);
    if (!pComm)
        return FailWithError(ERROR_INVALID_HANDLE);
    if (!lpCommTimeouts)
        return FailWithError(ERROR_INVALID_PARAMETER);
    if (CommFaultHit(COMM_GET_TIMEOUTS))
        return FALSE;
    *lpCommTimeouts = pComm->timeouts;
    return TRUE;
}

BOOL kqplatform::SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts)
{
    SCommHandle* pComm = ToComm(hFile);
    if (!pComm)
        return FailWithError(ERROR_INVALID_HANDLE);
    if (!lpCommTimeouts)
        return FailWithError(ERROR_INVALID_PARAMETER);
    if (CommFaultHit(COMM_SET_TIMEOUTS))
        return FALSE;
    // All three read values at MAXDWORD mean nothing sensible, and Windows refuses them too.
    if (lpCommTimeouts->ReadIntervalTimeout == MAXDWORD &&
        lpCommTimeouts->ReadTotalTimeoutMultiplier == MAXDWORD &&
        lpCommTimeouts->ReadTotalTimeoutConstant == MAXDWORD)
        return FailWithError(ERROR_INVALID_PARAMETER);
    pComm->timeouts = *lpCommTimeouts;
    return TRUE;
}

BOOL kqplatform::PurgeComm(HANDLE hFile, DWORD dwFlags)
{
    SCommHandle* pComm = ToComm(hFile);
    if (!pComm)
        return FailWithError(ERROR_INVALID_HANDLE);
    if (CommFaultHit(COMM_PURGE))
        return FALSE;
    // Nothing is ever pending: the abort flags have nothing to abort.
    const bool bRx = (dwFlags & PURGE_RXCLEAR) != 0;
    const bool bTx = (dwFlags & PURGE_TXCLEAR) != 0;
    if ((bRx || bTx) && tcflush(pComm->nFd, bRx && bTx ? TCIOFLUSH : bRx ? TCIFLUSH : TCOFLUSH))
        return FailWithErrno(errno);
    return TRUE;
}

BOOL kqplatform::ClearCommError(HANDLE hFile, LPDWORD lpErrors, LPCOMSTAT lpStat)
{
    SCommHandle* pComm = ToComm(hFile);
    if (!pComm)
        return FailWithError(ERROR_INVALID_HANDLE);
    Store(lpErrors, 0);
    if (!lpStat)
        return TRUE;
    COMSTAT stat = {};
    int nIn = 0, nOut = 0;
    if (ioctl(pComm->nFd, FIONREAD, &nIn) != 0)
        return FailWithErrno(errno);
    if (ioctl(pComm->nFd, TIOCOUTQ, &nOut) != 0)
        nOut = 0; // not every driver counts its output
    stat.cbInQue = static_cast<DWORD>(nIn);
    stat.cbOutQue = static_cast<DWORD>(nOut);
    *lpStat = stat;
    return TRUE;
}

BOOL kqplatform::ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                          LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped)
{
    Store(lpNumberOfBytesRead, 0);
    SCommHandle* pComm = ToComm(hFile);
    if (!pComm)
        return FailWithError(ERROR_INVALID_HANDLE);
    if (lpOverlapped || (!lpBuffer && nNumberOfBytesToRead))
        return FailWithError(ERROR_INVALID_PARAMETER);
    if (CommFaultHit(COMM_READ))
        return FALSE;

    // The Windows rules: interval MAXDWORD with no totals returns at once with what is there;
    // interval and multiplier MAXDWORD with a constant returns as soon as anything is there, or
    // empty after the constant; otherwise a total limit (multiplier per byte plus constant, none
    // when both are 0) and a limit between two bytes (none when 0).
    const COMMTIMEOUTS& t = pComm->timeouts;
    const bool bAtOnce = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
                         t.ReadTotalTimeoutConstant == 0;
    const bool bFirstByte = t.ReadIntervalTimeout == MAXDWORD &&
                            t.ReadTotalTimeoutMultiplier == MAXDWORD &&
                            t.ReadTotalTimeoutConstant != 0;
    int64_t nTotalMs = -1;
    if (bAtOnce)
        nTotalMs = 0;
    else if (bFirstByte)
        nTotalMs = t.ReadTotalTimeoutConstant;
    else if (t.ReadTotalTimeoutMultiplier || t.ReadTotalTimeoutConstant)
        nTotalMs = static_cast<int64_t>(t.ReadTotalTimeoutMultiplier) * nNumberOfBytesToRead +
                   t.ReadTotalTimeoutConstant;
    const int64_t nIntervalMs =
        (bAtOnce || bFirstByte || t.ReadIntervalTimeout == 0) ? -1 : int64_t{t.ReadIntervalTimeout};
    const int64_t nDeadline = NowMs() + (nTotalMs < 0 ? 0 : nTotalMs);

    BYTE* pBytes = static_cast<BYTE*>(lpBuffer);
    DWORD dwRead = 0;
    while (dwRead < nNumberOfBytesToRead)
    {
        int64_t nWaitMs = -1;
        if (nTotalMs >= 0)
        {
            nWaitMs = nDeadline - NowMs();
            if (nWaitMs < 0)
                nWaitMs = 0;
        }
        if (dwRead > 0 && nIntervalMs >= 0 && (nWaitMs < 0 || nIntervalMs < nWaitMs))
            nWaitMs = nIntervalMs;
        const int nReady = WaitReadable(pComm->nFd, nWaitMs);
        if (nReady < 0)
        {
            if (dwRead > 0)
                break; // hand over what came; the next read reports the failure
            return FailWithErrno(errno);
        }
        if (nReady == 0)
            break;
        // Non-blocking: when another reader took the bytes, back to poll() with the time left.
        const ssize_t nGot = read(pComm->nFd, pBytes + dwRead, nNumberOfBytesToRead - dwRead);
        if (nGot < 0)
        {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            if (dwRead > 0)
                break;
            return FailWithErrno(errno);
        }
        if (nGot == 0) // end of file: the line hung up
        {
            if (dwRead > 0)
                break;
            return FailWithErrno(EIO);
        }
        dwRead += static_cast<DWORD>(nGot);
        if (bAtOnce || bFirstByte)
            break;
    }
    Store(lpNumberOfBytesRead, dwRead);
    return TRUE;
}

BOOL kqplatform::WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                           LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped)
{
    Store(lpNumberOfBytesWritten, 0);
    SCommHandle* pComm = ToComm(hFile);
    if (!pComm)
        return FailWithError(ERROR_INVALID_HANDLE);
    if (lpOverlapped || (!lpBuffer && nNumberOfBytesToWrite))
        return FailWithError(ERROR_INVALID_PARAMETER);
    if (CommFaultHit(COMM_WRITE))
        return FALSE;
    const BYTE* pBytes = static_cast<const BYTE*>(lpBuffer);
    DWORD dwWritten = 0;
    const int64_t nDeadline = NowMs() + WRITE_LIMIT_MS +
                              static_cast<int64_t>(WRITE_LIMIT_MS_PER_BYTE) * nNumberOfBytesToWrite;
    while (dwWritten < nNumberOfBytesToWrite)
    {
        const ssize_t nPut =
            write(pComm->nFd, pBytes + dwWritten, nNumberOfBytesToWrite - dwWritten);
        if (nPut >= 0)
        {
            dwWritten += static_cast<DWORD>(nPut);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
        {
            const int nErrno = errno;
            Store(lpNumberOfBytesWritten, dwWritten);
            return FailWithErrno(nErrno);
        }
        // The output buffer is full: wait for room, up to the limit.
        const int64_t nLeft = nDeadline - NowMs();
        if (nLeft <= 0)
        {
            Store(lpNumberOfBytesWritten, dwWritten);
            return FailWithError(ERROR_SEM_TIMEOUT);
        }
        pollfd pfd{pComm->nFd, POLLOUT, 0};
        if (poll(&pfd, 1, static_cast<int>(nLeft)) < 0 && errno != EINTR)
        {
            const int nErrno = errno;
            Store(lpNumberOfBytesWritten, dwWritten);
            return FailWithErrno(nErrno);
        }
    }
    Store(lpNumberOfBytesWritten, dwWritten);
    return TRUE;
}

DWORD kqplatform::GetCommLatencyTimer(HANDLE hFile)
{
    SCommHandle* pComm = ToComm(hFile);
    struct stat st;
    if (!pComm || fstat(pComm->nFd, &st) != 0 || !S_ISCHR(st.st_mode))
        return 0;
    return ComMapLatencyTimer(major(st.st_rdev), minor(st.st_rdev));
}
