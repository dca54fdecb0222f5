// CCsvRecordStore::ReadCopies: not here yet; the lookup still reads the folders itself.
#include "record/RecordStore.h"

bool CCsvRecordStore::ReadCopies(const std::set<std::string>& /*serials*/,
                                 const std::set<std::pair<uint64_t, uint64_t>>& /*runIds*/,
                                 const FNRECORDCOPY& /*fnCopy*/, CRecordFacts& /*facts*/,
                                 std::string& strError)
{
    strError = "the lookup of copies is not available from the CSV folders";
    return false;
}
