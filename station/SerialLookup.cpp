// The serial lookup through the record's store: the copies of the serial's runs, each run judged
// by the copy that counts, as the report and the lookup judge it.
#include "station/SerialLookup.h"

#include "record/RecordReader.h"
#include "record/RecordStore.h"

#include <map>
#include <set>

bool SerialPassedInRecord(const std::string& strFolder, const std::string& strSerial, bool& bPassed,
                          std::string& strError)
{
    bPassed = false;
    if (CRecordInput::EntryKind(strFolder) == ENTRY_ABSENT)
        return true;
    CCsvRecordStore store({strFolder});
    // By run key: a row of version 1 has no run id, its whole text is its key.
    std::map<uint64_t, CRecordRow> counted;
    CRecordFacts facts;
    if (!store.ReadCopies(
            {strSerial}, {},
            [&](const CRecordRow& row, const std::string&)
            {
                const uint64_t id = row.RunKey();
                auto it = counted.find(id);
                if (it == counted.end())
                    counted.emplace(id, row);
                else if (RecordCopyCounts(row, it->second))
                    it->second = row;
            },
            facts, strError))
        return false;
    for (const auto& run : counted)
        if (RecordRunClass(run.second) == RUN_CLASS_PASS &&
            RecordUnguarded(run.second[COLUMN_SERIAL]) == strSerial)
            bPassed = true;
    return true;
}
