// The plant's database on Windows: none; a Windows station writes its record to a share that a
// Linux forwarder reads.
#include "cli/DbStore.h"

bool OpenDbStore(const std::string&, std::unique_ptr<CRecordStore>&, std::string& strError)
{
    strError = "no database on Windows: read the folders, or run report on Linux";
    return false;
}

bool DbUrlHasPassword(const std::string&)
{
    return false;
}

PFNCLICOMMAND CliForwardCommand()
{
    return nullptr;
}
