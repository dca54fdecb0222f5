// The run record in the plant's PostgreSQL database: its schema, the forwarder's inserts, and the
// store that the report and the lookup read from it (Linux only).
#pragma once

#include "record/RecordStore.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The version of the tables; chipwright_schema holds it.
enum
{
    PG_RECORD_SCHEMA = 1,
};

// The connection text as a message may show it: the password of a URL (user:secret@, a
// password= parameter) or of libpq's key=value form masked as ***.
std::string MaskedDbUrl(const std::string& strUrl);

// The database's bigint of a content hash: the unsigned hash less 2^63, so that the server
// orders the copies as RecordCopyCounts does.
int64_t PgContentOrder(uint64_t nContentHash);

// One connection, on which the forwarder inserts rows in transactions.
class CPgRecordDb
{
public:
    CPgRecordDb();
    ~CPgRecordDb();
    CPgRecordDb(const CPgRecordDb&) = delete;
    CPgRecordDb& operator=(const CPgRecordDb&) = delete;

    // Connects with a postgresql:// URL or libpq's key=value text (empty: libpq's defaults);
    // libpq's own ways apply (PGSERVICE, PGPASSFILE, ~/.pgpass). Then checks the schema's
    // version, creating the tables when bCreate and they are absent. False with the reason, the
    // password masked.
    bool Open(const std::string& strUrl, bool bCreate, std::string& strError);
    void Close();
    bool IsOpen() const;

    bool Begin(std::string& strError);
    // Sends what Insert holds back, then commits.
    bool Commit(std::string& strError);
    void Rollback();
    // Adds the row in the transaction (sent in batches); a copy already there is left as it is.
    bool Insert(const CRecordRow& row, const std::string& strFolder, const std::string& strPath,
                std::string& strError);
    // Rows the transaction put in that were not there before.
    long long Inserted() const;
    // Rows Insert left out, since a field is no UTF-8 text (or holds a NUL) that the server takes.
    long long LeftOut() const;
    // Before Commit: the run ids (as their rows spell them) of runs the transaction added a copy
    // to whose copies of the kind that counts now differ.
    bool NewConflicts(std::vector<std::string>& runIds, std::string& strError);

private:
    friend class CPgRecordStore;
    struct SImpl;
    std::unique_ptr<SImpl> m_pImpl;
};

// The database as a store: the counted copy of each run and its conflicts come from the server's
// view chipwright_runs; a range is read through the index on time_utc.
class CPgRecordStore : public CRecordStore
{
public:
    explicit CPgRecordStore(std::string strUrl);
    ~CPgRecordStore() override;
    // Connects and checks the schema (never creates it).
    bool Open(std::string& strError);
    bool ReadRuns(const CRecordQuery& query, const FNRECORDRUN& fnRun,
                  const std::function<void()>& fnRestart, CRecordFacts& facts,
                  std::string& strError) override;
    bool ReadCopies(const std::set<std::string>& serials,
                    const std::set<std::pair<uint64_t, uint64_t>>& runIds,
                    const FNRECORDCOPY& fnCopy, CRecordFacts& facts,
                    std::string& strError) override;

private:
    std::string m_strUrl;
    CPgRecordDb m_db;
};
