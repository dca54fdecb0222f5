// How a run ended, as the report's figures count it.
#include "record/RecordStore.h"

ERecordRunClass RecordRunClass(const CRecordRow& row)
{
    switch (row.Result())
    {
    case RESULT_PASS:
        return RUN_CLASS_PASS;
    case RESULT_INTERRUPTED:
        return RUN_CLASS_INTERRUPTED;
    case RESULT_STARTED:
        return RUN_CLASS_UNFINISHED;
    case RESULT_FAIL:
    case RESULT_NONE:
        break;
    }
    const std::string& strLine = row[COLUMN_OUTCOME];
    // A row of version 1 has no result: its closing line tells.
    if (row.Result() == RESULT_NONE)
    {
        if (strLine == "***** OK! *****")
            return RUN_CLASS_PASS;
        if (strLine == "interrupted")
            return RUN_CLASS_INTERRUPTED;
    }
    static const char* const s_pszEquipment[] = {
        "Error SetType!",    "Error SetDataKQ!", "Error GetDataKQ!",         "Error ProgrammStart!",
        "Error ProgAnswer!", "Error Timeout!",   "Error data words differ!", "no closing line",
    };
    for (const char* pszLine : s_pszEquipment)
        if (strLine == pszLine)
            return RUN_CLASS_EQUIPMENT;
    return RUN_CLASS_UNIT;
}
