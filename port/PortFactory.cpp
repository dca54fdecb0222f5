// Creation of the concrete ports, so that the layers above know only CPort.
#include "port/PortFactory.h"

#include "port/FTDI.h"
#include "port/Serial.h"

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
    return pPort ? PC_OK : PC_NO_MEMORY;
}
