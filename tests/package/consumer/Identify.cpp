// Identifies the programmer on a COM port through the installed device library.
#include "device/DeviceLib.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const int nCom = argc > 1 ? std::atoi(argv[1]) : 3;
    CEventFosList events;
    CDevice device;
    unsigned short a = 0, b = 0;
    if (device.Reset(PORT_SERIAL, nCom, &events) && device.SetDefaultParameters() &&
        device.GetId_R(a, b, 0))
    {
        std::printf("COM%d %04X %04X\n", nCom, a, b);
        return 0;
    }
    // The reason: the device's state, then the port's, then the events.
    const CStatus& status = device.GetStatus();
    std::printf("COM%d failed: %s", nCom, status.GetStateText());
    if (const CStatus* pLow = status.GetLowPtr())
        std::printf(" / %s %s", pLow->GetObjectName(), pLow->GetStateText());
    std::printf("\n");
    CEventFos event;
    while (events.PopMessage(event))
        std::printf("event %s: %s\n", event.szSource, event.szMessage);
    return 1;
}
