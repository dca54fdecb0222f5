// The abstract byte-stream port; its operations follow the D2XX function set.
#pragma once

#include "platform/BaseTypes.h"
#include "status/Status.h"

// Every operation but GetStatus returns 1 on success and 0 on failure; the reason is the state
// of the port's status object (GetStatus). Nothing throws.
//   CSerial (port/Serial.h): sets a state only when it fails and never sets it back to 0:
//     SP_PORT_NO_OPENED 1, SP_ANSWER_ERROR 2, SP_INVALID_PARAMETER 3, SP_SYSTEM_ERROR 4 (its
//     text is the system's message for the failed call).
//   CFTDI (port/FTDI.h): every call that reaches the D2XX library leaves the library's FT_STATUS
//     as the state (0 on success); FTDI_LIBRARY_ERROR 20 when the library or the operation's
//     function is missing, the library then not called.
// Below, "serial:" and "FTDI:" give what each port does beyond that; "open" and "closed" say
// whether the port is open afterwards.

// Purge flags.
enum
{
    PORT_PURGE_RX = 1,
    PORT_PURGE_TX = 2
};

class CPort
{
public:
    // Does not close the port: the owner calls Close first.
    virtual ~CPort() {}

    // Makes this kind of port usable, once before Open.
    //   serial: always 1.  FTDI: loads the library and binds its functions; 20 when it cannot.
    virtual int Init() = 0;
    // 1 when Init made the port usable.  serial: always 1.  FTDI: 1 once the library is loaded.
    virtual int IsInit() = 0;
    // Lists the devices of this kind, with FT_ListDevices' arguments.
    //   serial: always 0, state 3.  FTDI: FT_ListDevices.
    virtual int ListDevices(void* pArg1, void* pArg2, DWORD dwFlags) = 0;
    // Opens the port with this number.
    //   serial: COM number; 0 or less: state 3, closed; the system refuses the device or its
    //   settings: state 4, closed (settings written back).  FTDI: D2XX device index.
    virtual int Open(int nNumber) = 0;
    // Opens by an argument whose meaning the flags choose.
    //   serial: Open with the pointer's value as the number.  FTDI: FT_OpenEx.
    virtual int OpenEx(void* pArg, DWORD dwFlags) = 0;
    // Closes the port.  serial: writes the saved settings back, pauses 100 ms; 1 also when it was
    // not open.  FTDI: FT_Close.
    virtual int Close() = 0;
    // Reads up to dwCount bytes; the number read goes to *pdwRead.
    //   serial: closed: state 1; the system fails: state 4; fewer bytes than asked (the read
    //   time-out ran out): state 2; the port stays as it was.  FTDI: fewer bytes is still 1.
    virtual int Read(BYTE* pBuffer, DWORD dwCount, DWORD* pdwRead) = 0;
    // Writes dwCount bytes; the number written goes to *pdwWritten, and a short write is 1: the
    // caller compares.  serial: closed: state 1; the system fails: state 4, still open.
    virtual int Write(const BYTE* pBuffer, DWORD dwCount, DWORD* pdwWritten) = 0;
    // Resets the device behind the port.  serial: always 1.
    virtual int ResetDevice() = 0;
    // Resets the port itself.  serial: always 1.
    virtual int ResetPort() = 0;
    // Discards buffered data by the purge flags; other bits are ignored.
    //   serial: closed: state 1; otherwise 1.
    virtual int Purge(DWORD dwFlags) = 0;
    // Sets the read and write time-outs, in ms.  serial: the read time-out only; closed: state 1;
    //   refused: state 4, and the port is closed without writing its settings back.
    virtual int SetTimeouts(DWORD dwReadTimeout, DWORD dwWriteTimeout) = 0;
    // Stores the number of received bytes waiting.  serial: always stores 1 (Read waits by
    //   itself), open or not; a null pointer: state 3.
    virtual int GetQueueStatus(DWORD* pdwCount) = 0;
    // Sets the USB transfer sizes, in bytes.  serial: always 1.
    virtual int SetUSBParameters(DWORD dwInSize, DWORD dwOutSize) = 0;
    // Sets the rate by index: 9600, 19200, 38400, 57600, 115200, 250000, 500000, 750000, 1500000.
    //   serial: closed: state 1; index outside 0..4: state 3, rate kept; refused: state 4,
    //   closed.  FTDI: index outside 0..8: FT_INVALID_BAUD_RATE, the library not called.
    virtual int SetBaudRate(int nIndex) = 0;
    // Sets the character format: stop bits 0 one, 1 two, else one; parity 0 none, 1 odd,
    //   2 even, else none.  serial: closed: state 1; refused: state 4, closed.
    virtual int SetDataCharacteristics(BYTE nDataBits, int nStopBits, int nParity) = 0;
    // The port's status object, never null, the same one for the port object's whole life.
    virtual CStatus* GetStatus() = 0;

    // Stores the number of received bytes not yet read, at once and without waiting. The serial
    // port's GetQueueStatus always says 1 (its Read waits by itself), so it answers this apart.
    virtual int GetReceived(DWORD* pdwCount) { return GetQueueStatus(pdwCount); }

    // How long, in us, the line must stay quiet behind a received byte for nothing more of the
    // same burst to be on its way: two character times at the port's rate, and on a USB adapter
    // its latency timer too, for which it may hold received bytes back. Never 0; sets no state.
    //   serial: from the line settings and the system's latency of the device (16 ms on Windows).
    //   FTDI: from the rate set (9600 baud before any) and FT_GetLatencyTimer (16 ms without).
    //   Any other port: as for a USB adapter at 115200 8E1 with the usual 16 ms timer.
    virtual DWORD GetQuietTimeUs() { return QuietTimeUs(115200, 11, 16); }
    // How long after a request has been written, in us, the first byte of its reply can come at
    // the latest from a programmer that answers it: see ReplyWindowUs. Never 0; sets no state.
    virtual DWORD GetReplyWindowUs() { return ReplyWindowUs(115200, 11, 16); }

    // Closes the port as Close does, but without its pause for the line to drain: for a caller
    // that has just seen the line stay quiet, with nothing written, for longer than that pause.
    //   serial: Close without the 100 ms.  Any other port: Close.
    virtual int CloseDrained() { return Close(); }

    // Microseconds of dwChars characters of dwCharBits at dwBaudRate (9600 for a rate of 0),
    // rounded up.
    static DWORD CharsUs(DWORD dwChars, DWORD dwBaudRate, DWORD dwCharBits)
    {
        if (dwBaudRate == 0)
            dwBaudRate = 9600;
        return static_cast<DWORD>((1000000ull * dwChars * dwCharBits + dwBaudRate - 1) /
                                  dwBaudRate);
    }
    // Two characters, and the latency timer of dwLatencyMs.
    static DWORD QuietTimeUs(DWORD dwBaudRate, DWORD dwCharBits, DWORD dwLatencyMs)
    {
        return CharsUs(2, dwBaudRate, dwCharBits) + dwLatencyMs * 1000u;
    }
    // The poll's own character and the status reply's four (a programmer answers as its request
    // has come in); twice the latency timer: the adapter holds the reply's first byte up to one
    // timer, and what the USB frames both ways and the host's driver add is not told, so another
    // timer stands for it; and REPLY_MARGIN_US for the programmer's own reaction and the host's
    // (a thread woken late, an FTDI port's 1 ms polls of its queue).
    static DWORD ReplyWindowUs(DWORD dwBaudRate, DWORD dwCharBits, DWORD dwLatencyMs)
    {
        return CharsUs(5, dwBaudRate, dwCharBits) + 2u * dwLatencyMs * 1000u + REPLY_MARGIN_US;
    }
    enum : DWORD
    {
        REPLY_MARGIN_US = 5000
    };
};
