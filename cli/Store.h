// Where report and trace read the run record: the plant's database, the index of the folders,
// or the folders.
#pragma once

#include "cli/Command.h"

#include "record/RecordStore.h"

#include <memory>
#include <string>
#include <vector>

// The options that choose it (--index FILE, --no-index), for the entries of the commands that
// read through OpenRecordStore; none where the build has no index.
std::vector<CCliOption> RecordStoreOptions();

// The store as the options choose it: the plant's database (--db URL, where the build has it;
// folders given too are a usage error), the index (--index FILE, by default one
// in the user's cache folder), or the folders themselves (--no-index; always where the build has
// no index). CLI_DONE with pStore set; else the exit status, the reason printed.
int OpenRecordStore(const CParsedArgs& parsed, const std::vector<std::string>& folders,
                    const char* pszCommand, CCliIo& io, std::unique_ptr<CRecordStore>& pStore);
