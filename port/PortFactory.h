// The port kinds and the creation of a port object by its kind.
#pragma once

class CPort;

enum EPortType : int
{
    PORT_FTDI = 0,   // a CFTDI, over the D2XX library
    PORT_SERIAL = 1, // a CSerial, over a COM port
};

// Why CreatePort gave no port.
enum EPortCreate : int
{
    PC_OK = 0,
    PC_INVALID_KIND = 1, // neither PORT_FTDI nor PORT_SERIAL
    PC_NO_MEMORY = 2,
};

// Creates a port of kind eKind into pPort, neither initialised nor open; null on failure. The
// caller owns it: it calls Close and then deletes it.
EPortCreate CreatePort(EPortType eKind, CPort*& pPort);
