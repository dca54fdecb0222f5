// The serial lookup on the record reader: every file of the folder read whole.
#include "station/SerialLookup.h"

#include "record/RecordReader.h"
#include "record/RecordStore.h"

#include <set>
#include <vector>

bool SerialPassedInRecord(const std::string& strFolder, const std::string& strSerial, bool& bPassed,
                          std::string& strError)
{
    bPassed = false;
    if (CRecordInput::EntryKind(strFolder) == ENTRY_ABSENT)
        return true;
    std::vector<CRecordSource> sources;
    std::vector<CRecordSkipped> skipped;
    if (!FindRecordFiles({strFolder}, sources, skipped, strError))
        return false;
    std::set<CRecordFileIdentity> identities;
    CRecordReader reader;
    const CRecordReader::FNROW look = [&](const CRecordRow& row)
    {
        if (RecordRunClass(row) == RUN_CLASS_PASS &&
            RecordUnguarded(row[COLUMN_SERIAL]) == strSerial)
            bPassed = true;
    };
    for (const CRecordSource& source : sources)
    {
        CRecordInput input;
        if (!input.Open(source.strPath, source.bNamed, strError))
        {
            strError = source.strPath + ": " + strError;
            return false;
        }
        if (!identities.insert(input.Identity()).second)
            continue;
        long long nRead = 0;
        if (!reader.Read(input, -1, look, nRead, strError))
        {
            strError = source.strPath + ": " + strError;
            return false;
        }
        if (bPassed)
            return true;
    }
    return true;
}
