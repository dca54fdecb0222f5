// Creation of the concrete ports, so that the layers above know only CPort.
#include "port/PortFactory.h"

#include "port/FTDI.h"
#include "port/PortTrace.h"
#include "port/Serial.h"
#include "port/TracePort.h"

#include <new>

EPortCreate CreatePort(EPortType eKind, CPort*& pPort)
{
    pPort = nullptr;
    switch (eKind)
    {
    case PORT_FTDI:
        pPort = new (std::nothrow) CFTDI;
        break;
    case PORT_SERIAL:
        pPort = new (std::nothrow) CSerial;
        break;
    default:
        return PC_INVALID_KIND;
    }
    // With the trace on, the caller gets a CTracePort that owns the real port. If the wrapper
    // cannot be allocated, the real port is deleted and the null pointer becomes PC_NO_MEMORY
    // below, not an untraced port.
    if (pPort && PortTrace())
    {
        CPort* pTraced = new (std::nothrow) CTracePort(pPort, eKind == PORT_FTDI ? "FTDI" : "COM");
        if (!pTraced)
            delete pPort;
        pPort = pTraced;
    }
    return pPort ? PC_OK : PC_NO_MEMORY;
}
