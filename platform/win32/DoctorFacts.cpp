// The doctor's facts on Windows: the COM ports the system knows; none of Linux's checks apply.
#include "platform/DoctorFacts.h"

namespace kqplatform
{

CDoctorSubject DoctorRunningSubject()
{
    return CDoctorSubject();
}

CDoctorFacts DoctorGatherFacts(const CDoctorSubject&)
{
    CDoctorFacts facts;
    facts.systemPorts = CDoctorSystemPorts{ComMapList()};
    for (const CComMapEntry& entry : facts.systemPorts->entries)
        facts.bFtdiAdapter = facts.bFtdiAdapter || entry.strVendorProduct.rfind("0403:", 0) == 0;
    return facts;
}
} // namespace kqplatform
