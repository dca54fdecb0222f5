// Where report and trace read the run record: the plant's database, the index of the folders,
// or the folders.
#include "cli/Store.h"

#include "cli/DbStore.h"

#ifdef CHIPWRIGHT_RECORD_INDEX
#include "record/RecordIndex.h"
#endif

#include <cstdio>

// Picks the one store a command reads runs from, trying the sources in a fixed order: the database
// when --db is given, then an index over the folders, then the files themselves. The options
// declared here are the ones OpenRecordStore looks up by name in the parsed arguments, so the
// spellings must agree. Options that contradict each other end in a usage error before a store is
// made. A build without the index offers no options here.
std::vector<CCliOption> RecordStoreOptions()
{
#ifdef CHIPWRIGHT_RECORD_INDEX
    return {{"--index", 0, "FILE",
             "the index of the folders to use, built or brought up to date (default: one in the "
             "user's cache folder for these folders)",
             COMPLETE_FILE},
            {"--no-index", 0, nullptr, "read every file of the folders, with no index"}};
#else
    return {};
#endif
}

int OpenRecordStore(const CParsedArgs& parsed, const std::vector<std::string>& folders,
                    const char* pszCommand, CCliIo& io, std::unique_ptr<CRecordStore>& pStore)
{
    // Both outcomes return from this block, so a database that cannot be opened never falls
    // through to the folders.
    if (const std::string* pDb = parsed.Value("--db"))
    {
        if (!folders.empty())
            return UsageError(io, pszCommand, "give the record's folders or --db, not both");
        if (parsed.Value("--index") || parsed.Has("--no-index"))
            return UsageError(io, pszCommand, "--db reads the database, which needs no index");
        // Tested before the URL is used to open anything; the message names the option without
        // echoing its value.
        if (DbUrlHasPassword(*pDb))
            return UsageError(io, pszCommand,
                              "--db holds a password, which every user sees on the command line; "
                              "put it in ~/.pgpass or a service file");
        std::string strError;
        if (!OpenDbStore(*pDb, pStore, strError))
        {
            std::fprintf(io.pErr, "chipwright-cli: %s: %s\n", pszCommand, strError.c_str());
            return CLI_FAILED;
        }
        return CLI_DONE;
    }
#ifdef CHIPWRIGHT_RECORD_INDEX
    const std::string* pIndex = parsed.Value("--index");
    if (pIndex && parsed.Has("--no-index"))
        return UsageError(io, pszCommand, "--index and --no-index exclude each other");
    // An empty strIndex means "no default path" further down, so without this test --index ""
    // would quietly read the folders.
    if (pIndex && pIndex->empty())
        return UsageError(io, pszCommand, "--index names no file");
    const std::string strIndex = pIndex ? *pIndex : CIndexRecordStore::DefaultPath(folders);
    // Without a cache folder (no home folder known) the folders are read as they are.
    if (!parsed.Has("--no-index") && !strIndex.empty())
    {
        auto pIndexStore = std::make_unique<CIndexRecordStore>(strIndex, folders);
        // The handler stays with the store after this call returns, so it owns a copy of the
        // command's name; the stream must stay open as long as the store can send notes.
        const std::string strCommand = pszCommand;
        FILE* pErr = io.pErr;
        pIndexStore->SetNoteHandler(
            [strCommand, pErr](const std::string& strNote) {
                std::fprintf(pErr, "chipwright-cli: %s: %s\n", strCommand.c_str(), strNote.c_str());
            });
        // The default index is only a help: the files are read when it cannot be had.
        pIndexStore->SetFallBack(!pIndex);
        pStore = std::move(pIndexStore);
        return CLI_DONE;
    }
#else
    (void)parsed;
    (void)pszCommand;
    (void)io;
#endif
    pStore = std::make_unique<CCsvRecordStore>(folders);
    return CLI_DONE;
}
