// chipwright-cli ping: one identify on one port, as the device search makes it.
#include "cli/Command.h"
#include "cli/Json.h"
#include "cli/Unit.h"

#include "device/Device.h"
#include "platform/Clock.h"
#include "platform/ComMap.h"
#include "port/PortTrace.h"

using namespace kqplatform;

namespace
{
// Closing skips the serial port's pause for the line to drain: the reply is in, nothing is on
// its way, and a ping from a script should not cost 100 ms more than its exchange.
class CNoPauseClock : public CClock
{
public:
    void Pause(DWORD) override {}
};
} // namespace

int CliPing(const CParsedArgs& parsed, CCliIo& io)
{
    std::string strError;
    if (parsed.positional.size() != 1)
        return UsageError(io, "ping", "give one port, as COMn or a device path");
    const int nPort = ResolvePort(parsed.positional[0], strError);
    if (!nPort)
        return UsageError(io, "ping", strError);
    CPortTraceScope trace(parsed.Has("--trace") ? io.pErr : nullptr);

    CDevice device;
    unsigned short a = 0, b = 0;
    std::string strReason;
    bool bAnswered = false;
    if (!device.Reset(PORT_SERIAL, nPort, nullptr))
        strReason = "cannot open " + ComName(nPort) + ": " + StatusReason(device);
    else if (!device.GetId_R(a, b, 0))
        strReason = "no programmer answers on " + ComName(nPort);
    else
        bAnswered = true;
    {
        CNoPauseClock clock;
        CClockScope scope(clock);
        device.ClosePort();
    }

    const std::string strId = bAnswered ? Hex4(a) + " " + Hex4(b) : std::string();
    if (parsed.Has("--json"))
    {
        CJsonLine line;
        line.Add("port", ComName(nPort))
            .Add("device", ComMapPath(nPort))
            .Add("answered", bAnswered);
        if (bAnswered)
            line.Add("programmer_id", strId);
        else
            line.Add("error", strReason);
        std::fprintf(io.pOut, "%s\n", line.Text().c_str());
    }
    else if (bAnswered)
        std::fprintf(io.pOut, "%s %s\n", ComName(nPort).c_str(), strId.c_str());
    if (!bAnswered)
        std::fprintf(io.pErr, "chipwright-cli: ping: %s\n", strReason.c_str());
    return bAnswered ? CLI_DONE : CLI_FAILED;
}
