// Asking a COM port for a programmer, as ping does, for list and the doctor.
#include "cli/Ask.h"
#include "cli/Common.h"
#include "cli/Unit.h"

#include "device/Device.h"
#include "platform/Clock.h"
#include "platform/UserFolders.h"

using namespace kqplatform;

namespace
{
// The reply is in or never came: closing need not wait for the line to drain.
class CNoPauseClock : public CClock
{
public:
    void Pause(DWORD) override {}
};
} // namespace

CPortAnswer AskPort(int nPort)
{
    CPortAnswer answer;
    CDevice device;
    unsigned short a = 0, b = 0;
    if (!device.Reset(PORT_SERIAL, nPort, nullptr))
        answer.strReason = "does not open: " + StatusReason(device);
    else
    {
        answer.bOpened = true;
        if (device.GetId_R(a, b, 0))
        {
            answer.bAnswered = true;
            answer.strId = Hex4(a) + " " + Hex4(b);
        }
        else
            answer.strReason = "silent: no programmer answers";
    }
    CNoPauseClock clock;
    CClockScope scope(clock);
    device.ClosePort();
    return answer;
}

std::string ExcludeLine(int nPort)
{
    return "exclude = " + ComName(nPort);
}

std::string ExcludeFile()
{
    const std::string strFile = UserConfigFile("chipwright.conf");
    return strFile.empty() ? "chipwright.conf in the settings folder" : strFile;
}
