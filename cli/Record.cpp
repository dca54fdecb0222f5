// The run record of chipwright-cli: one row a unit.
#include "cli/Unit.h"

// RUN RECORD CALL SITE: the record library (record/RunRecord.h) is not merged yet; until it is,
// no row is written.
bool RecordUnit(const CWriteJob& job, const CUnitResult& result, std::string& strError)
{
    (void)job;
    (void)result;
    strError.clear();
    return true;
}
