// The doctor's facts on Windows: the COM ports the system knows; none of Linux's checks apply.
#include "platform/DoctorFacts.h"

CDoctorSubject DoctorRunningSubject()
{
    return CDoctorSubject();
}

CDoctorFacts DoctorGatherFacts(const CDoctorSubject&)
{
    CDoctorFacts facts;
    facts.systemPorts = CDoctorSystemPorts{ComMapList()};
    return facts;
}
