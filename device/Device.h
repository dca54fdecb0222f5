// The programmer-device object: its port, its command frames, its commands with retries.
#pragma once

#include "device/EventFos.h"
#include "device/StatusDevice.h"
#include "platform/BaseTypes.h"
#include "port/PortFactory.h"

class CDevice
{
public:
    enum ECommand : int
    {
        CMD_GET_ID = 'I',
        CMD_SET_TYPE = 't',
        CMD_GET_TYPE = 'T',
        CMD_DATA = 'v',
        CMD_PROGRAMM = 'p',
        CMD_IS_PROG = 'S',
    };

    enum
    {
        TX_BUFFER_SIZE = 100,
        RX_BYTE_WAIT = 500,
        DEFAULT_REPEAT = 3,
        // The longest a try waits for a line that keeps receiving to go quiet before its
        // request, in ms; then it discards what came and sends all the same.
        SETTLE_LIMIT_MS = 500,
    };

    CDevice();
    virtual ~CDevice();
    // No two device objects may own the same port.
    CDevice(const CDevice&) = delete;
    CDevice& operator=(const CDevice&) = delete;

    void SetRepeat(int n) { m_nRepeat = n; }
    // Repeat events since construction, counted with or without an event list; a run takes the
    // difference.
    unsigned GetRepeats() const { return m_nRepeats; }
    virtual CStatus& GetStatus();

    int Reset(EPortType eKind, int nPort, CEventFosList* pList);
    void ClosePort();
    // ClosePort without the serial port's pause for the line to drain, for a caller that has
    // just watched the line stay quiet for longer than that pause, with nothing sent.
    void ClosePortDrained();
    int SetDefaultParameters();

    int GetId_R(unsigned short& a, unsigned short& b, int nCount);
    int SetType_R(unsigned char type);
    int GetType_R(unsigned char& type);
    int SetDataKQ_R(unsigned short w1, unsigned short w2, unsigned short w3);
    int GetDataKQ_R(unsigned short& w1, unsigned short& w2, unsigned short& w3);
    int Programm_R();
    int IsProg_R(unsigned char& status);

    // 1 when nothing has arrived since the last reply was read. A status reply counts only once
    // the line has stayed quiet through the pause that follows it: a caller looks here at the
    // end of that pause. On 0 the next try first waits for the line to go quiet and discards
    // what came; nothing is recorded.
    int IsQuiet();
    // 1 when the first byte of the last reply came within the port's reply window after its
    // request was written: only then can it be the programmer's answer to that request, which
    // a programmer gives within a few characters' time. A status 0 counts only then; on 0 the
    // next try first waits for the line to go quiet, as after IsQuiet.
    int InReplyWindow();

protected:
    int SetState(EDeviceStates s);
    void AddEvent(const char* pszMessage);

    int GetId(unsigned short& a, unsigned short& b);
    int SetType(unsigned char type);
    int GetType(unsigned char& type);
    int SetDataKQ(unsigned short w1, unsigned short w2, unsigned short w3);
    int GetDataKQ(unsigned short& w1, unsigned short& w2, unsigned short& w3);
    int Programm();
    int IsProg(unsigned char& status);

    // Frame layer: one frame is built in m_TxBuf and written whole; replies are read byte by byte.
    int TxInit(ECommand cmd);
    int TxByte(BYTE b);
    int TxWord(WORD w);
    int TxDWord(DWORD d);
    int TxHexByte(BYTE b);
    int TxHexWord(WORD w);
    int TxHexDWord(DWORD d);
    int TxExecute();

    // Each waits up to dwWait polls of the port per byte; 0 means one look without a pause.
    int RxByte(BYTE& b, DWORD dwWait);
    int RxWord(WORD& w, DWORD dwWait);
    int RxDWord(DWORD& d, DWORD dwWait);
    int RxHexByte(BYTE& b, DWORD dwWait);
    int RxHexWord(WORD& w, DWORD dwWait);
    int RxHexDWord(DWORD& d, DWORD dwWait);
    int GetTetrade(BYTE& c);

    // Reads the acknowledge byte that begins every reply.
    int RxAck();
    // After the last byte of a reply: 1 when nothing follows it. With bLook the line must first
    // stay quiet for the port's quiet time (a status reply is looked at after its pause instead).
    int RxEnd(bool bLook = true);
    // Waits, up to SETTLE_LIMIT_MS, until the receive count stays at the same value for the
    // port's quiet time; dwCount is the count last seen.
    void WaitQuiet(DWORD dwCount);
    // How long the line must stay quiet behind a byte for nothing more to be on its way, in us.
    DWORD QuietTimeUs();
    // Runs a single try up to nTries times, with the repeat event before every try after the first.
    template <typename TTry> int Repeat(int nTries, TTry tryOnce, const char* pszRepeat);

    ECommand m_eCommand;
    BYTE m_TxBuf[TX_BUFFER_SIZE];
    int m_nTxLen;
    int m_nRepeat;
    unsigned m_nRepeats = 0;
    // The next try first waits for a quiet line: the port is new, a try failed, or bytes came
    // behind a status reply.
    bool m_bSettle = true;
    // When the last request was written and when the first byte of its reply was read, in us on
    // the installed clock.
    unsigned long long m_nSentUs = 0;
    unsigned long long m_nReplyUs = ~0ull; // none
    EPortType m_ePortType;
    CPort* m_pPort;
    CEventFosList* m_pEventList;
    CStatusDevice m_Status;
};
