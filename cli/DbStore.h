// The plant's database for chipwright-cli: the store report and trace read with --db, and the
// forwarder that fills it (both on Linux only; on Windows OpenDbStore says so).
#pragma once

#include "cli/Common.h"
#include "record/RecordStore.h"

#include <memory>
#include <string>

// Connects to the database of strUrl (a postgresql:// URL or libpq's key=value text, libpq's own
// files and variables applying) as a record store. False with the reason, the password masked.
bool OpenDbStore(const std::string& strUrl, std::unique_ptr<CRecordStore>& store,
                 std::string& strError);

// Whether the text carries a password, which a command line shows to every user of the machine.
bool DbUrlHasPassword(const std::string& strUrl);

// forward, for the command table; null where there is none (Windows).
typedef int (*PFNCLICOMMAND)(const CParsedArgs& parsed, CCliIo& io);
PFNCLICOMMAND CliForwardCommand();
