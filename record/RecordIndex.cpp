// CIndexRecordStore: the rows of the record's files in SQLite, each file taken up to its last
// whole row and read on from there, the copy that counts of each run marked as rows come and go.
#include "record/RecordIndex.h"

#include "platform/UserFolders.h"
#include "record/RunRecord.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <unordered_map>

using namespace kqplatform;

namespace
{
// "KQRI" in the file's header: what tells the index from any other SQLite file.
const int g_nApplicationId = 0x4B515249;
// The files' bytes are hashed in blocks of this size, so a hash taken up to one point goes on
// from the last whole block before it.
const size_t g_nHashBlock = 64 * 1024;
const uint64_t g_nTopBit = 1ULL << 63;
// A file whose change time is older than this is taken to have settled.
const long long g_nSettledNs = 3000000000LL;

// A hash kept as unsigned, stored so that SQLite's signed order is its unsigned one.
long long Sortable(uint64_t n)
{
    return static_cast<long long>(n ^ g_nTopBit);
}
uint64_t Unsortable(long long n)
{
    return static_cast<uint64_t>(n) ^ g_nTopBit;
}

const char g_szSchema[] =
    "CREATE TABLE meta(name TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    "INSERT INTO meta VALUES('duplicates', 0), ('conflicts', 0), ('next_id', 1);"
    // A file by its identity: its path as first reached, what was seen of it, the bytes taken
    // (up to its last whole row) with their hash, and the rows left out of them by reason.
    "CREATE TABLE files(id INTEGER PRIMARY KEY, path BLOB NOT NULL, volume INTEGER NOT NULL,"
    " inode INTEGER NOT NULL, changed INTEGER NOT NULL, size INTEGER NOT NULL,"
    " taken INTEGER NOT NULL, fold INTEGER NOT NULL, part INTEGER NOT NULL,"
    " u0 INTEGER NOT NULL, u1 INTEGER NOT NULL, u2 INTEGER NOT NULL, u3 INTEGER NOT NULL,"
    " u4 INTEGER NOT NULL, u5 INTEGER NOT NULL, tail INTEGER NOT NULL,"
    " UNIQUE(volume, inode));"
    // Every text of a column with few values, by number.
    "CREATE TABLE texts(id INTEGER PRIMARY KEY, text BLOB NOT NULL UNIQUE);"
    // Serial numbers as the rows hold them, with the time of the first run that counts and was
    // not the equipment's failure.
    "CREATE TABLE serials(id INTEGER PRIMARY KEY, serial BLOB NOT NULL UNIQUE, first INTEGER);"
    // One row a row read, kept in the order of time, so that a range of time is read straight
    // off the disk. tail: past the bytes taken (a row without its line end), read again when the
    // file changes. counts: the copy that counts of its run, which carries the run's duplicates
    // and conflict.
    "CREATE TABLE rows(time INTEGER NOT NULL, id INTEGER NOT NULL, file INTEGER NOT NULL,"
    " tail INTEGER NOT NULL, key INTEGER NOT NULL, started INTEGER NOT NULL,"
    " content INTEGER NOT NULL, serial INTEGER, class INTEGER NOT NULL,"
    " counts INTEGER NOT NULL DEFAULT 0, dups INTEGER NOT NULL DEFAULT 0,"
    " conflict INTEGER NOT NULL DEFAULT 0, fields BLOB NOT NULL, PRIMARY KEY(time, id))"
    " WITHOUT ROWID;"
    "CREATE INDEX rows_key ON rows(key, started, content);"
    "CREATE INDEX rows_serial ON rows(serial, time);"
    "CREATE INDEX rows_file ON rows(file, tail);"
    "CREATE INDEX rows_conflict ON rows(conflict) WHERE counts = 1 AND conflict = 1;";

// One prepared statement, reset after each use.
class CStatement
{
public:
    CStatement() = default;
    ~CStatement() { sqlite3_finalize(m_p); }
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;

    bool Prepare(sqlite3* pDb, const char* pszSql)
    {
        sqlite3_finalize(m_p);
        m_p = nullptr;
        return sqlite3_prepare_v3(pDb, pszSql, -1, SQLITE_PREPARE_PERSISTENT, &m_p, nullptr) ==
               SQLITE_OK;
    }
    CStatement& Bind(int n, long long nValue)
    {
        sqlite3_bind_int64(m_p, n, nValue);
        return *this;
    }
    CStatement& Bind(int n, const std::string& str)
    {
        sqlite3_bind_blob(m_p, n, str.empty() ? "" : str.data(), static_cast<int>(str.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    CStatement& BindNull(int n)
    {
        sqlite3_bind_null(m_p, n);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or the error.
    int Step() { return sqlite3_step(m_p); }
    void Reset()
    {
        sqlite3_reset(m_p);
        sqlite3_clear_bindings(m_p);
    }
    long long Int(int n) const { return sqlite3_column_int64(m_p, n); }
    bool IsNull(int n) const { return sqlite3_column_type(m_p, n) == SQLITE_NULL; }
    std::string Text(int n) const
    {
        const void* p = sqlite3_column_blob(m_p, n);
        return p ? std::string(static_cast<const char*>(p),
                               static_cast<size_t>(sqlite3_column_bytes(m_p, n)))
                 : std::string();
    }
    const unsigned char* Blob(int n, size_t& nSize) const
    {
        const void* p = sqlite3_column_blob(m_p, n);
        nSize = static_cast<size_t>(sqlite3_column_bytes(m_p, n));
        return static_cast<const unsigned char*>(p);
    }

private:
    sqlite3_stmt* m_p = nullptr;
};

// The columns kept as numbers of the texts table: those with few values.
bool IsCoded(int nColumn)
{
    switch (nColumn)
    {
    case COLUMN_TIME_UTC:
    case COLUMN_RUN_ID:
    case COLUMN_SERIAL: // many values: the serials table is for finding them
    case COLUMN_POLLS:
    case COLUMN_DURATION_MS:
    case COLUMN_REPEATS:
        return false;
    default:
        return true;
    }
}

void PutNumber(std::string& str, uint64_t n)
{
    while (n >= 0x80)
    {
        str += static_cast<char>((n & 0x7F) | 0x80);
        n >>= 7;
    }
    str += static_cast<char>(n);
}

bool GetNumber(const unsigned char*& p, const unsigned char* pEnd, uint64_t& n)
{
    n = 0;
    for (int nShift = 0; p < pEnd && nShift < 64; nShift += 7)
    {
        const unsigned char b = *p++;
        n |= static_cast<uint64_t>(b & 0x7F) << nShift;
        if (!(b & 0x80))
            return true;
    }
    return false;
}

// time_utc as the writer writes it, from its sortable number (the reader took it only so).
void TimeText(long long nTime, std::string& str)
{
    // "dddd-dd-ddTdd:dd:dd.dddZ", the digits from the last.
    static const char s_szForm[] = "0000-00-00T00:00:00.000Z";
    str.assign(s_szForm, sizeof s_szForm - 1);
    unsigned long long n = static_cast<unsigned long long>(nTime);
    for (size_t i = str.size() - 1; i-- > 0;)
        if (str[i] == '0')
        {
            str[i] = static_cast<char>('0' + n % 10);
            n /= 10;
        }
}

void RunIdText(uint64_t nHigh, uint64_t nLow, std::string& str)
{
    static const char s_szForm[] = "00000000-0000-0000-0000-000000000000";
    static const char s_szDigits[] = "0123456789abcdef";
    str.assign(s_szForm, sizeof s_szForm - 1);
    int nDigit = 31;
    for (size_t i = str.size(); i-- > 0;)
        if (str[i] == '0')
        {
            const uint64_t nPart = nDigit >= 16 ? nLow : nHigh;
            str[i] = s_szDigits[(nPart >> (4 * (nDigit % 16))) & 0xF];
            --nDigit;
        }
}

std::string RunIdText(uint64_t nHigh, uint64_t nLow)
{
    std::string str;
    RunIdText(nHigh, nLow, str);
    return str;
}

// The run key of a run id, as CRecordRow gives it.
uint64_t RunKeyOf(uint64_t nHigh, uint64_t nLow)
{
    const uint64_t parts[2] = {nHigh, nLow};
    return RecordHash(reinterpret_cast<const char*>(parts), sizeof parts);
}

// A hash of a file's first bytes, taken block by block from the start.
class CPrefixHash
{
public:
    void Start(uint64_t nFold, long long nFolded)
    {
        m_nFold = nFold;
        m_nFolded = nFolded;
        m_part.clear();
    }
    void Add(const char* p, size_t n)
    {
        while (n)
        {
            const size_t nTake = std::min(n, g_nHashBlock - m_part.size());
            m_part.append(p, nTake);
            p += nTake;
            n -= nTake;
            if (m_part.size() == g_nHashBlock)
            {
                m_nFold = RecordHash(m_part.data(), m_part.size(), m_nFold);
                m_nFolded += static_cast<long long>(g_nHashBlock);
                m_part.clear();
            }
        }
    }
    uint64_t Fold() const { return m_nFold; }
    uint64_t Part() const { return RecordHash(m_part.data(), m_part.size(), m_nFold); }

private:
    uint64_t m_nFold = 0;
    long long m_nFolded = 0;
    std::string m_part;
};

// Rows from what the index keeps of them.
class CRowMaker
{
public:
    explicit CRowMaker(const std::vector<std::string>& texts) : m_texts(texts) {}

    // The row of a statement's fields, time, key and content (columns nFirst on): whole, as
    // Assign makes it, or of the columns asked for. False for what no update wrote.
    bool Make(CStatement& statement, int nFirst, uint64_t nColumns, CRecordRow& row)
    {
        size_t nSize = 0;
        const unsigned char* p = statement.Blob(nFirst, nSize);
        CRecordRowParts parts;
        parts.nTime = statement.Int(nFirst + 1);
        parts.nKey = static_cast<uint64_t>(statement.Int(nFirst + 2));
        parts.nContent = Unsortable(statement.Int(nFirst + 3));
        if (!p || !Decode(p, nSize, nColumns, m_fields, parts))
            return false;
        if (nColumns != ~0ULL)
        {
            row.AssignKept(parts, m_fields, nColumns);
            return true;
        }
        ERecordUnreadable eReason = UNREADABLE_REASONS;
        return row.Assign(std::move(m_fields), eReason) && row.ContentHash() == parts.nContent;
    }

private:
    // The row's fields of the columns asked for, from what the index keeps, and the parts it
    // kept; false for what no update wrote.
    bool Decode(const unsigned char* p, size_t nSize, uint64_t nColumns,
                std::vector<std::string>& fields, CRecordRowParts& parts) const
    {
        const unsigned char* const pEnd = p + nSize;
        uint64_t nFields = 0, nResult = 0;
        if (!GetNumber(p, pEnd, nFields) ||
            (nFields != RUN_RECORD_COLUMNS && nFields != RUN_RECORD_COLUMNS_V1) ||
            !GetNumber(p, pEnd, nResult) || nResult > RESULT_STARTED)
            return false;
        parts.nSchema = nFields == RUN_RECORD_COLUMNS ? 2 : 1;
        parts.eResult = static_cast<ERecordResult>(nResult);
        parts.nIdHigh = parts.nIdLow = 0;
        if (parts.nSchema == 2 &&
            (!GetNumber(p, pEnd, parts.nIdHigh) || !GetNumber(p, pEnd, parts.nIdLow)))
            return false;
        fields.resize(nColumns == ~0ULL ? nFields : static_cast<uint64_t>(RUN_RECORD_COLUMNS));
        for (size_t i = nFields; i < fields.size(); ++i)
            fields[i].clear(); // of the row before
        for (size_t i = 0; i < nFields; ++i)
        {
            const bool bWanted = (nColumns >> i) & 1;
            std::string& strField = fields[i];
            if (i == COLUMN_TIME_UTC)
            {
                if (bWanted)
                    TimeText(parts.nTime, strField);
                continue;
            }
            uint64_t nTag = 0;
            if (!GetNumber(p, pEnd, nTag))
                return false;
            if (i == COLUMN_RUN_ID && nTag == 1)
            {
                if (bWanted)
                    RunIdText(parts.nIdHigh, parts.nIdLow, strField);
            }
            else if (nTag & 1)
            {
                const uint64_t nId = nTag >> 1;
                if (nId >= m_texts.size())
                    return false;
                if (bWanted)
                    strField = m_texts[nId];
            }
            else
            {
                const uint64_t nLength = nTag >> 1;
                if (nLength > static_cast<uint64_t>(pEnd - p))
                    return false;
                if (bWanted)
                    strField.assign(reinterpret_cast<const char*>(p), nLength);
                p += nLength;
            }
        }
        return p == pEnd;
    }

    const std::vector<std::string>& m_texts;
    std::vector<std::string> m_fields;
};

// A sortable time (YYYYMMDDhhmmssfff) as milliseconds since 1970, and back: to cut a range of
// time into even parts.
long long MsOf(long long nTime)
{
    const long long nMs = nTime % 1000, nSecond = nTime / 1000 % 100,
                    nMinute = nTime / 100000 % 100, nHour = nTime / 10000000 % 100,
                    nDay = nTime / 1000000000 % 100, nMonth = nTime / 100000000000LL % 100,
                    nYear = nTime / 10000000000000LL;
    return ((DaysFromCivil(nYear, nMonth, nDay) * 24 + nHour) * 60 + nMinute) * 60000 +
           nSecond * 1000 + nMs;
}

long long SortableOf(long long nMs)
{
    long long nDays = nMs / 86400000, nRest = nMs % 86400000;
    if (nRest < 0)
        nRest += 86400000, --nDays;
    long long y = 0, m = 0, d = 0;
    CivilFromDays(nDays, y, m, d);
    return ((((y * 100 + m) * 100 + d) * 100 + nRest / 3600000) * 100 + nRest / 60000 % 60) *
               100000 +
           nRest % 60000;
}

// The rows a reader of one part of the range hands the caller's thread at a time.
struct SBatch
{
    std::vector<std::pair<CRecordRow, unsigned>> rows;
    size_t nRows = 0;
};
const size_t g_nBatchRows = 1024;

// What the index holds of a file.
struct SFileRow
{
    long long nId = 0;
    std::string strPath;
    long long nChanged = 0, nSize = 0, nTaken = 0;
    uint64_t nFold = 0, nPart = 0;
    long long unreadable[UNREADABLE_REASONS] = {};
    int nTail = -1; // the reason the row past the bytes taken is unreadable, -1 none
    bool bSeen = false;
};
} // namespace

class CIndexRecordStore::CImpl
{
public:
    ~CImpl() { Close(); }

    sqlite3* m_pDb = nullptr;
    std::string m_strPath;
    std::function<void(const std::string&)> m_fnNote;
    std::string m_strError;
    CRecordFileIdentity m_identity; // of the file opened
    bool m_bBuilding = false;       // the index had no files: built with a rollback journal

    void Note(const std::string& str)
    {
        if (m_fnNote)
            m_fnNote(str);
    }

    void Close()
    {
        m_statements.clear();
        if (m_pDb)
            sqlite3_close(m_pDb);
        m_pDb = nullptr;
    }

    bool Fail(const std::string& strWhat)
    {
        m_strError = "index " + m_strPath + ": " + strWhat +
                     (m_pDb ? std::string(": ") + sqlite3_errmsg(m_pDb) : std::string());
        return false;
    }

    bool IsDamage() const
    {
        if (!m_pDb)
            return false;
        const int nCode = sqlite3_errcode(m_pDb) & 0xFF;
        return nCode == SQLITE_CORRUPT || nCode == SQLITE_NOTADB;
    }

    bool Exec(const char* pszSql)
    {
        char* pszError = nullptr;
        if (sqlite3_exec(m_pDb, pszSql, nullptr, nullptr, &pszError) == SQLITE_OK)
            return true;
        sqlite3_free(pszError);
        return false;
    }

    // Moves the file (and its journal) out of the way under another name, so that it is never
    // read again but stays for whoever wants to look at it.
    void SetAside(const std::string& strWhy)
    {
        Close();
        // Another use may have set it aside and built the new one in its place already.
        CRecordFileIdentity identity;
        if (!CRecordInput::IdentityOf(m_strPath, identity) || !(identity == m_identity))
            return;
        const std::string strAside = m_strPath + ".bad";
        std::error_code ec;
        namespace fs = std::filesystem;
        fs::rename(fs::u8path(m_strPath), fs::u8path(strAside), ec);
        fs::rename(fs::u8path(m_strPath + "-wal"), fs::u8path(strAside + "-wal"), ec);
        fs::rename(fs::u8path(m_strPath + "-journal"), fs::u8path(strAside + "-journal"), ec);
        fs::remove(fs::u8path(m_strPath + "-shm"), ec);
        Note("index " + m_strPath + ": " + strWhy + "; set aside as " + strAside +
             ", and built anew from the files");
    }

    // Opens the index, creating it, and sets aside what is no index of this version.
    bool Open()
    {
        if (m_pDb)
            return true;
        for (int nTry = 0; nTry < 2; ++nTry)
        {
            // One thread uses a connection: no mutex on every call.
            const int nOpened = sqlite3_open_v2(
                m_strPath.c_str(), &m_pDb,
                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
            if (nOpened != SQLITE_OK)
            {
                Fail("cannot be opened");
                Close();
                return false;
            }
            sqlite3_extended_result_codes(m_pDb, 1);
            CRecordInput::IdentityOf(m_strPath, m_identity);
            sqlite3_busy_timeout(m_pDb, RECORD_INDEX_BUSY_MS);
            const int nState = Check();
            if (nState == 0)
                return true;
            if (nState < 0)
            {
                Close();
                return false;
            }
            SetAside(nState == 1 ? "not an index of chipwright, or damaged"
                                 : "an index of another version");
        }
        return Fail("cannot be built");
    }

    // 0: the index, ready; 1: a damaged or foreign file; 2: another version; -1: an error.
    int Check()
    {
        // One statement, so that all three come from one state of the file.
        CStatement statement;
        if (!statement.Prepare(m_pDb, "SELECT (SELECT application_id FROM pragma_application_id), "
                                      "(SELECT user_version FROM pragma_user_version), "
                                      "(SELECT count(*) FROM sqlite_master)") ||
            statement.Step() != SQLITE_ROW)
            return IsDamage() ? 1 : (Fail("cannot be read"), -1);
        const long long nApplication = statement.Int(0), nVersion = statement.Int(1),
                        nTables = statement.Int(2);
        statement.Reset(); // a statement left open holds a reading transaction
        if (nApplication == 0 && nVersion == 0 && nTables == 0)
        {
            // A new file: whoever comes second finds it built behind the lock.
            if (!Exec("BEGIN IMMEDIATE"))
                return Fail("cannot be built"), -1;
            if (!statement.Prepare(m_pDb, "SELECT count(*) FROM sqlite_master") ||
                statement.Step() != SQLITE_ROW)
                return Exec("ROLLBACK"), Fail("cannot be built"), -1;
            const long long nNow = statement.Int(0);
            statement.Reset();
            if (nNow == 0)
            {
                const std::string strPragmas =
                    "PRAGMA application_id=" + std::to_string(g_nApplicationId) +
                    ";PRAGMA user_version=" + std::to_string(RECORD_INDEX_SCHEMA) + ";";
                if (!Exec(strPragmas.c_str()) || !Exec(g_szSchema))
                    return Exec("ROLLBACK"), Fail("cannot be built"), -1;
            }
            if (!Exec("COMMIT"))
                return Exec("ROLLBACK"), Fail("cannot be built"), -1;
            return Check();
        }
        if (nApplication != g_nApplicationId)
            return 1;
        if (nVersion != RECORD_INDEX_SCHEMA)
            return 2;
        // An index without files is built first, in one large transaction, which a rollback
        // journal writes once and WAL twice; WAL for the uses after it, so that the readings of a
        // use go on beside each other. Kept in the file once set; busy while another use sets
        // it, which then does.
        CStatement files;
        m_bBuilding = files.Prepare(m_pDb, "SELECT count(*) FROM files") &&
                      files.Step() == SQLITE_ROW && files.Int(0) == 0;
        files.Reset();
        Exec(m_bBuilding ? "PRAGMA journal_mode=DELETE" : "PRAGMA journal_mode=WAL");
        // The first build inserts into indexes in no order: a larger cache spares it reading
        // their pages again.
        Exec(m_bBuilding ? "PRAGMA cache_size=-262144" : "PRAGMA cache_size=-65536");
        Exec("PRAGMA synchronous=NORMAL");
        Exec("PRAGMA temp_store=MEMORY");
        return 0;
    }

    // Ends every statement's reading, which would otherwise hold the file past the commit.
    bool ResetAll()
    {
        for (auto& item : m_statements)
            item.second->Reset();
        return true;
    }

    CStatement& Statement(const char* pszSql)
    {
        auto it = m_statements.find(pszSql);
        if (it == m_statements.end())
        {
            it = m_statements.emplace(pszSql, std::make_unique<CStatement>()).first;
            if (!it->second->Prepare(m_pDb, pszSql))
                m_bBroken = true;
        }
        it->second->Reset();
        return *it->second;
    }

    // Brings the index up to date with the files of paths; within the transaction begun.
    bool Update(const std::vector<std::string>& paths, CRecordFacts& facts)
    {
        m_bBroken = false;
        std::vector<CRecordSource> sources;
        std::vector<CRecordSkipped> skipped;
        std::string strError;
        if (!FindRecordFiles(paths, sources, skipped, strError))
            return Error(strError);
        facts.sources = paths;
        facts.nSkipped = static_cast<long long>(skipped.size());
        if (skipped.size() > 1000)
            skipped.resize(1000);
        facts.skipped = std::move(skipped);

        if (!LoadFiles())
            return false;
        m_bAll = m_files.empty();
        if (!m_bAll && !(Exec("CREATE TEMP TABLE IF NOT EXISTS dirty(key INTEGER PRIMARY KEY)") &&
                         Exec("CREATE TEMP TABLE IF NOT EXISTS dirty_serials(id INTEGER PRIMARY "
                              "KEY)") &&
                         Exec("DELETE FROM temp.dirty") && Exec("DELETE FROM temp.dirty_serials")))
            return Fail("cannot be updated");
        m_nDuplicatesChange = m_nConflictsChange = 0;
        m_bChanged = false;
        m_bTextIds = false; // another use may have added texts since, or this one's rolled back
        CStatement& next = Statement("SELECT value FROM meta WHERE name = 'next_id'");
        if (next.Step() != SQLITE_ROW)
            return Fail("cannot be read");
        m_nNextId = next.Int(0);
        next.Reset();
        for (const CRecordSource& source : sources)
        {
            CRecordInput input;
            if (!input.Open(source.strPath, source.bNamed, strError))
                return Error(source.strPath + ": " + strError);
            auto it = m_files.find(input.Identity());
            if (it != m_files.end() && it->second.bSeen)
                continue; // reached before by another path
            if (!TakeFile(source.strPath, input, it))
                return false;
        }
        for (auto& item : m_files)
            if (!item.second.bSeen)
            {
                if (!DropRows(item.second, false) ||
                    Statement("DELETE FROM files WHERE id = ?").Bind(1, item.second.nId).Step() !=
                        SQLITE_DONE)
                    return Fail("cannot be updated");
                m_bChanged = true;
            }
        if (m_bChanged && !Settle())
            return false;
        for (const auto& item : m_files)
        {
            if (!item.second.bSeen)
                continue;
            ++facts.nFiles;
            for (int i = 0; i < UNREADABLE_REASONS; ++i)
                facts.unreadable[i] += item.second.unreadable[i];
            if (item.second.nTail >= 0)
                ++facts.unreadable[item.second.nTail];
        }
        for (long long n : facts.unreadable)
            facts.nUnreadable += n;
        CStatement& meta = Statement("SELECT name, value FROM meta");
        int nStep;
        while ((nStep = meta.Step()) == SQLITE_ROW)
            if (meta.Text(0) != "next_id")
                (meta.Text(0) == "duplicates" ? facts.nDuplicates : facts.nConflicts) = meta.Int(1);
        if (nStep != SQLITE_DONE || m_bBroken)
            return Fail("cannot be read");
        return true;
    }

    bool Error(const std::string& str)
    {
        m_strError = str;
        m_bFileError = true;
        return false;
    }

    bool m_bFileError = false; // the failure is a file's of the record, not the index's

    // The texts of the coded columns, by number, for the readings.
    bool LoadTexts()
    {
        m_texts.clear();
        CStatement& statement = Statement("SELECT id, text FROM texts");
        int nStep;
        while ((nStep = statement.Step()) == SQLITE_ROW)
        {
            const size_t nId = static_cast<size_t>(statement.Int(0));
            if (nId >= m_texts.size())
                m_texts.resize(nId + 1);
            m_texts[nId] = statement.Text(1);
        }
        return nStep == SQLITE_DONE || Fail("cannot be read");
    }

    // The row of a statement's fields, time, key and content (columns nFirst on).
    bool MakeRow(CStatement& statement, int nFirst, uint64_t nColumns, CRecordRow& row)
    {
        return m_maker.Make(statement, nFirst, nColumns, row) ||
               Fail("holds a row no update wrote");
    }

    // The lowest 1000 run ids whose copies differ, as the copy that counts spells them.
    bool ReadConflicts(CRecordFacts& facts)
    {
        CStatement& statement =
            Statement("SELECT fields, time, key, content FROM rows WHERE counts = 1 AND "
                      "conflict = 1");
        std::vector<std::string> conflicts;
        CRecordRow row;
        int nStep;
        while ((nStep = statement.Step()) == SQLITE_ROW)
        {
            if (!MakeRow(statement, 0, RecordColumnBit(COLUMN_RUN_ID), row))
                return false;
            conflicts.push_back(row[COLUMN_RUN_ID]);
        }
        if (nStep != SQLITE_DONE)
            return Fail("cannot be read");
        std::sort(conflicts.begin(), conflicts.end());
        conflicts.erase(std::unique(conflicts.begin(), conflicts.end()), conflicts.end());
        if (conflicts.size() > 1000)
            conflicts.resize(1000);
        facts.conflicts = std::move(conflicts);
        return true;
    }

    // The statement of the runs that count in [nFrom, nTo) (0: open), with the serials' first
    // times where the range has a start; by serial: of the serial ids in [?3, ?4) in their
    // order, or of the runs without a serial number (bNoSerial).
    static std::string RunsSql(const CRecordQuery& query, bool bBySerial, bool bNoSerial)
    {
        std::string strSql = "SELECT r.fields, r.time, r.key, r.content, r.conflict";
        strSql += query.nFrom > 0 ? ", s.first" : ", NULL";
        strSql += ", r.serial FROM rows r";
        if (bBySerial)
            strSql += " INDEXED BY rows_serial";
        if (query.nFrom > 0)
            strSql += " LEFT JOIN serials s ON s.id = r.serial";
        strSql += " WHERE r.counts = 1 AND r.time >= ?1 AND r.time < ?2";
        if (bBySerial)
            strSql += bNoSerial ? " AND r.serial IS NULL"
                                : " AND r.serial >= ?3 AND r.serial < ?4 ORDER BY r.serial";
        return strSql;
    }

    // The serial ids a reading by serial covers: [1, nEnd).
    static bool SerialEnd(sqlite3* pDb, long long& nEnd, std::string& strError)
    {
        CStatement statement;
        if (!statement.Prepare(pDb, "SELECT max(id) FROM serials") ||
            statement.Step() != SQLITE_ROW)
        {
            strError = sqlite3_errmsg(pDb);
            return false;
        }
        nEnd = statement.Int(0) + 1;
        return true;
    }

    // Which serial numbers a part reads when the runs go by serial: those of ids [nFrom, nTo),
    // and the runs without one where bNoSerial.
    struct SSerialPart
    {
        bool bBySerial = false;
        bool bNoSerial = false;
        long long nFrom = 0, nTo = 0;
    };

    // Reads the runs of [nFrom, nTo) of the query into batches; false with the reason. By
    // serial, a batch ends only where the serial number changes, so that each holds its units
    // whole.
    static bool ReadPart(sqlite3* pDb, const CRecordQuery& query, long long nFrom, long long nTo,
                         const SSerialPart& part, const std::vector<std::string>& texts,
                         const std::function<SBatch*()>& fnBatch,
                         const std::function<void(SBatch*)>& fnFull, std::string& strError)
    {
        if (part.bBySerial && part.bNoSerial && part.nFrom < part.nTo)
        {
            SSerialPart noSerial;
            noSerial.bBySerial = true;
            noSerial.bNoSerial = true;
            SSerialPart serials = part;
            serials.bNoSerial = false;
            return ReadPart(pDb, query, nFrom, nTo, noSerial, texts, fnBatch, fnFull, strError) &&
                   ReadPart(pDb, query, nFrom, nTo, serials, texts, fnBatch, fnFull, strError);
        }
        CStatement statement;
        if (!statement.Prepare(pDb, RunsSql(query, part.bBySerial, part.bNoSerial).c_str()))
        {
            strError = sqlite3_errmsg(pDb);
            return false;
        }
        statement.Bind(1, nFrom).Bind(2, nTo);
        if (part.bBySerial && !part.bNoSerial)
            statement.Bind(3, part.nFrom).Bind(4, part.nTo);
        const bool bWhole = part.bBySerial && !part.bNoSerial;
        CRowMaker maker(texts);
        SBatch* pBatch = nullptr;
        long long nLastSerial = -1;
        int nStep;
        while ((nStep = statement.Step()) == SQLITE_ROW)
        {
            if (bWhole)
            {
                const long long nSerial = statement.Int(6);
                if (pBatch && pBatch->nRows >= g_nBatchRows && nSerial != nLastSerial)
                {
                    fnFull(pBatch);
                    pBatch = nullptr;
                }
                nLastSerial = nSerial;
            }
            if (!pBatch && !(pBatch = fnBatch()))
                return true; // stopped
            if (pBatch->rows.size() <= pBatch->nRows)
                pBatch->rows.resize(pBatch->nRows + 1);
            auto& item = pBatch->rows[pBatch->nRows];
            if (!maker.Make(statement, 0, query.nColumns, item.first))
            {
                strError = "holds a row no update wrote";
                fnFull(pBatch);
                return false;
            }
            item.second = statement.Int(4) ? static_cast<unsigned>(RECORD_RUN_CONFLICT) : 0u;
            if (query.nFrom > 0 && !statement.IsNull(5) && statement.Int(5) < query.nFrom)
                item.second |= RECORD_RUN_UNIT_BEFORE;
            if (++pBatch->nRows == g_nBatchRows && !bWhole)
            {
                fnFull(pBatch);
                pBatch = nullptr;
            }
        }
        if (pBatch)
            fnFull(pBatch);
        if (nStep != SQLITE_DONE)
        {
            strError = sqlite3_errmsg(pDb);
            return false;
        }
        return true;
    }

    // The runs of the query, read by several threads, each its own connection to the index and
    // its own part of the range, and handed over on this one as they come. The update is
    // committed first, and the index held meanwhile, so that every part sees it.
    bool ReadRuns(const CRecordQuery& query, const FNRECORDRUN& fnRun,
                  const std::function<void()>& fnRestart, const std::vector<std::string>& paths,
                  CRecordFacts& facts)
    {
        // The parts are read on connections of their own, which see what was committed: the
        // update is committed, and the index taken again, until no other use came between.
        bool bSettled = false;
        for (int nTry = 0; nTry < 3 && !bSettled; ++nTry)
        {
            CStatement& version = Statement("PRAGMA data_version");
            if (!ResetAll() || !Exec("COMMIT") || version.Step() != SQLITE_ROW)
                return Fail("cannot be updated");
            const long long nVersion = version.Int(0);
            version.Reset();
            if (!Exec("BEGIN IMMEDIATE") || version.Step() != SQLITE_ROW)
                return Fail("cannot be read");
            bSettled = version.Int(0) == nVersion;
            version.Reset();
            if (!bSettled)
            {
                facts = CRecordFacts();
                if (!Update(paths, facts) || !LoadTexts() || !ReadConflicts(facts))
                    return false;
            }
        }
        long long nFrom = query.nFrom > 0 ? query.nFrom : 0;
        long long nTo = query.nTo > 0 ? query.nTo : 99991231235959999LL;
        // Apart, so that each is one look at an end of the table, not a scan of it.
        CStatement& bounds =
            Statement("SELECT (SELECT min(time) FROM rows), (SELECT max(time) FROM rows)");
        if (bounds.Step() != SQLITE_ROW)
            return Fail("cannot be read");
        if (bounds.IsNull(0))
            return true;
        const long long nAllFromMs = MsOf(bounds.Int(0)), nAllToMs = MsOf(bounds.Int(1)) + 1;
        nFrom = std::max(nFrom, bounds.Int(0));
        nTo = std::min(nTo, bounds.Int(1) + 1);
        bounds.Reset();
        if (nFrom >= nTo)
            return true;
        // A caller that lets go of whole units gets the runs by serial number where the range
        // holds most of the index, so that it never keeps every unit at once; a narrower range
        // is read in time order, straight off the disk.
        const long long nFromMs = MsOf(nFrom), nToMs = MsOf(nTo);
        SSerialPart whole;
        whole.bBySerial = query.fnSliceEnd && (nToMs - nFromMs) * 4 > (nAllToMs - nAllFromMs);
        whole.bNoSerial = true;
        whole.nFrom = 1;
        if (whole.bBySerial && !SerialEnd(m_pDb, whole.nTo, m_strError))
            return Fail("cannot be read");
        auto handOver = [&](const SBatch& batch)
        {
            for (size_t i = 0; i < batch.nRows; ++i)
                fnRun(batch.rows[i].first, batch.rows[i].second);
            if (whole.bBySerial)
                query.fnSliceEnd();
        };
        // On this connection, which holds the index and sees its own update.
        auto readHere = [&](std::string& strHereError)
        {
            SBatch batch;
            return ReadPart(
                m_pDb, query, nFrom, nTo, whole, m_texts,
                [&]() -> SBatch*
                {
                    batch.nRows = 0;
                    return &batch;
                },
                [&](SBatch* pBatch) { handOver(*pBatch); }, strHereError);
        };
        if (!bSettled)
        {
            std::string strHereError;
            return readHere(strHereError) || Fail(strHereError);
        }

        const unsigned nThreads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<SBatch> batches(3 * nThreads);
        std::vector<SBatch*> free;
        for (SBatch& batch : batches)
            free.push_back(&batch);
        std::deque<SBatch*> full;
        unsigned nDone = 0;
        bool bStop = false;
        std::string strError;
        std::vector<std::thread> threads;
        for (unsigned i = 0; i < nThreads; ++i)
        {
            // A part of the time, or by serial the whole range of a part of the serial ids.
            long long nPartFrom = nFrom, nPartTo = nTo;
            SSerialPart part = whole;
            if (whole.bBySerial)
            {
                const long long nIds = whole.nTo - whole.nFrom;
                part.bNoSerial = i == 0;
                part.nFrom = whole.nFrom + nIds * i / nThreads;
                part.nTo = whole.nFrom + nIds * (i + 1) / nThreads;
            }
            else
            {
                if (i > 0)
                    nPartFrom = SortableOf(nFromMs + (nToMs - nFromMs) * i / nThreads);
                if (i + 1 < nThreads)
                    nPartTo = SortableOf(nFromMs + (nToMs - nFromMs) * (i + 1) / nThreads);
            }
            threads.emplace_back(
                [&, nPartFrom, nPartTo, part]()
                {
                    std::string strPartError;
                    sqlite3* pDb = nullptr;
                    bool bRead = sqlite3_open_v2(m_strPath.c_str(), &pDb,
                                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                                 nullptr) == SQLITE_OK;
                    if (bRead)
                    {
                        sqlite3_busy_timeout(pDb, RECORD_INDEX_BUSY_MS);
                        sqlite3_exec(pDb, "PRAGMA cache_size=-16384", nullptr, nullptr, nullptr);
                        bRead =
                            sqlite3_exec(pDb, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
                            ReadPart(
                                pDb, query, nPartFrom, nPartTo, part, m_texts,
                                [&]() -> SBatch*
                                {
                                    std::unique_lock<std::mutex> lock(mutex);
                                    changed.wait(lock, [&]() { return bStop || !free.empty(); });
                                    if (bStop)
                                        return nullptr;
                                    SBatch* pBatch = free.back();
                                    free.pop_back();
                                    pBatch->nRows = 0;
                                    return pBatch;
                                },
                                [&](SBatch* pBatch)
                                {
                                    std::lock_guard<std::mutex> lock(mutex);
                                    full.push_back(pBatch);
                                    changed.notify_all();
                                },
                                strPartError);
                        sqlite3_exec(pDb, "COMMIT", nullptr, nullptr, nullptr);
                    }
                    if (!bRead && strPartError.empty())
                        strPartError = pDb ? sqlite3_errmsg(pDb) : "cannot be opened";
                    sqlite3_close(pDb);
                    std::lock_guard<std::mutex> lock(mutex);
                    if (!bRead && strError.empty())
                    {
                        strError = strPartError;
                        bStop = true;
                    }
                    ++nDone;
                    changed.notify_all();
                });
        }
        for (;;)
        {
            SBatch* pBatch = nullptr;
            bool bFailed = false;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&]() { return !full.empty() || nDone == nThreads; });
                if (full.empty())
                    break;
                pBatch = full.front();
                full.pop_front();
                bFailed = bStop;
            }
            if (!bFailed)
                handOver(*pBatch);
            std::lock_guard<std::mutex> lock(mutex);
            free.push_back(pBatch);
            changed.notify_all();
        }
        for (std::thread& thread : threads)
            thread.join();
        if (strError.empty())
            return true;
        // A part that could not be read is no reason to fail the reading: it is read again
        // here, the runs handed over anew.
        if (fnRestart)
            fnRestart();
        std::string strAgain;
        const bool bRead = readHere(strAgain);
        return bRead || Fail(strError + "; " + strAgain);
    }

    bool ReadCopies(const std::set<std::string>& serials,
                    const std::set<std::pair<uint64_t, uint64_t>>& runIds,
                    const FNRECORDCOPY& fnCopy)
    {
        // The runs that name a serial (as the rows hold it: as given, or with the formula
        // guard) or have a run id asked for.
        std::set<long long> keys;
        for (const std::string& strSerial : serials)
            for (const std::string& strHeld : {strSerial, "'" + strSerial})
            {
                CStatement& find = Statement("SELECT id FROM serials WHERE serial = ?");
                if (RecordUnguarded(strHeld) != strSerial ||
                    find.Bind(1, strHeld).Step() != SQLITE_ROW)
                    continue;
                const long long nSerial = find.Int(0);
                CStatement& rows = Statement("SELECT DISTINCT key FROM rows WHERE serial = ?");
                rows.Bind(1, nSerial);
                int nStep;
                while ((nStep = rows.Step()) == SQLITE_ROW)
                    keys.insert(rows.Int(0));
                if (nStep != SQLITE_DONE)
                    return Fail("cannot be read");
            }
        for (const auto& id : runIds)
            keys.insert(static_cast<long long>(RunKeyOf(id.first, id.second)));

        // Every copy of those runs, the first file by path first.
        struct SFound
        {
            CRecordRow row;
            std::string strPath;
        };
        std::vector<SFound> found;
        std::set<std::pair<uint64_t, uint64_t>> kept;
        for (long long nKey : keys)
        {
            CStatement& rows = Statement("SELECT r.fields, r.time, r.key, r.content, f.path FROM "
                                         "rows r JOIN files f ON f.id = r.file WHERE r.key = ?");
            rows.Bind(1, nKey);
            int nStep;
            while ((nStep = rows.Step()) == SQLITE_ROW)
            {
                SFound item;
                if (!MakeRow(rows, 0, ~0ULL, item.row))
                    return false;
                if (item.row.Schema() < 2)
                    continue;
                const std::pair<uint64_t, uint64_t> id(item.row.IdHigh(), item.row.IdLow());
                if (runIds.count(id) || serials.count(RecordUnguarded(item.row[COLUMN_SERIAL])))
                    kept.insert(id);
                item.strPath = rows.Text(4);
                found.push_back(std::move(item));
            }
            if (nStep != SQLITE_DONE)
                return Fail("cannot be read");
        }
        std::stable_sort(found.begin(), found.end(),
                         [](const SFound& a, const SFound& b) { return a.strPath < b.strPath; });
        std::set<std::tuple<uint64_t, uint64_t, bool, uint64_t>> handed;
        for (const SFound& item : found)
        {
            const CRecordRow& row = item.row;
            if (kept.count({row.IdHigh(), row.IdLow()}) &&
                handed.insert({row.IdHigh(), row.IdLow(), row.IsStartEntry(), row.ContentHash()})
                    .second)
                fnCopy(row, item.strPath);
        }
        return true;
    }

    std::vector<std::string> m_texts;
    CRowMaker m_maker{m_texts};

private:
    std::map<const char*, std::unique_ptr<CStatement>> m_statements;
    bool m_bBroken = false; // a statement could not be prepared
    std::map<CRecordFileIdentity, SFileRow> m_files;
    bool m_bAll = false;     // the index was empty: every run is settled at the end
    bool m_bChanged = false; // rows came or went
    long long m_nDuplicatesChange = 0, m_nConflictsChange = 0;
    long long m_nNextId = 1;
    std::unordered_map<std::string, long long> m_textIds;
    bool m_bTextIds = false;
    std::vector<char> m_buffer;

    bool LoadFiles()
    {
        m_files.clear();
        CStatement& statement =
            Statement("SELECT id, path, volume, inode, changed, size, taken, fold, part, u0, u1, "
                      "u2, u3, u4, u5, tail FROM files");
        int nStep;
        while ((nStep = statement.Step()) == SQLITE_ROW)
        {
            CRecordFileIdentity identity;
            identity.nVolume = static_cast<uint64_t>(statement.Int(2));
            identity.nFile = static_cast<uint64_t>(statement.Int(3));
            SFileRow& file = m_files[identity];
            file.nId = statement.Int(0);
            file.strPath = statement.Text(1);
            file.nChanged = statement.Int(4);
            file.nSize = statement.Int(5);
            file.nTaken = statement.Int(6);
            file.nFold = Unsortable(statement.Int(7));
            file.nPart = Unsortable(statement.Int(8));
            for (int i = 0; i < UNREADABLE_REASONS; ++i)
                file.unreadable[i] = statement.Int(9 + i);
            file.nTail = static_cast<int>(statement.Int(15));
        }
        return (nStep == SQLITE_DONE && !m_bBroken) || Fail("cannot be read");
    }

    bool ReadInput(CRecordInput& input, long long nOffset, long long nBytes,
                   const std::function<void(const char*, size_t)>& fnBytes)
    {
        std::string strError;
        if (!input.Seek(nOffset, strError))
            return Error(strError);
        m_buffer.resize(RECORD_BLOCK);
        while (nBytes > 0)
        {
            const long long n = input.Read(
                m_buffer.data(), static_cast<size_t>(std::min<long long>(nBytes, RECORD_BLOCK)),
                strError);
            if (n < 0)
                return Error(strError);
            if (n == 0)
                return Error("shorter than it was while it was read");
            fnBytes(m_buffer.data(), static_cast<size_t>(n));
            nBytes -= n;
        }
        return true;
    }

    // The file as it is now: unchanged, read on from the bytes taken, or read anew.
    bool TakeFile(const std::string& strPath, CRecordInput& input,
                  std::map<CRecordFileIdentity, SFileRow>::iterator it)
    {
        const long long nSize = input.Size();
        if (it == m_files.end())
        {
            CStatement& insert =
                Statement("INSERT INTO files(path, volume, inode, changed, size, taken, fold, "
                          "part, u0, u1, u2, u3, u4, u5, tail) "
                          "VALUES(?, ?, ?, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1)");
            insert.Bind(1, strPath)
                .Bind(2, static_cast<long long>(input.Identity().nVolume))
                .Bind(3, static_cast<long long>(input.Identity().nFile));
            if (insert.Step() != SQLITE_DONE)
                return Fail("cannot be updated");
            it = m_files.emplace(input.Identity(), SFileRow()).first;
            it->second.nId = sqlite3_last_insert_rowid(m_pDb);
            it->second.strPath = strPath;
            it->second.nSize = -1;
            it->second.nFold = it->second.nPart = 0;
        }
        SFileRow& file = it->second;
        file.bSeen = true;
        if (file.strPath != strPath)
        {
            // The first path that reaches it is the one a copy is shown with.
            if (Statement("UPDATE files SET path = ? WHERE id = ?")
                    .Bind(1, strPath)
                    .Bind(2, file.nId)
                    .Step() != SQLITE_DONE)
                return Fail("cannot be updated");
            file.strPath = strPath;
        }
        if (file.nChanged == input.ChangeTime() && file.nSize == nSize)
            return true;
        // Changed: read on where the bytes taken are still there as they were, else anew.
        CPrefixHash hash;
        bool bOn = file.nTaken > 0 && nSize >= file.nTaken;
        if (bOn)
        {
            if (!ReadInput(input, 0, file.nTaken, [&](const char* p, size_t n) { hash.Add(p, n); }))
                return false;
            bOn = hash.Fold() == file.nFold && hash.Part() == file.nPart;
        }
        if (!DropRows(file, bOn))
            return false;
        if (!bOn)
        {
            file.nTaken = 0;
            hash.Start(0, 0);
            std::fill(std::begin(file.unreadable), std::end(file.unreadable), 0);
        }
        file.nTail = -1;
        const long long nFrom = file.nTaken;

        // The end of the last whole row: the last line end outside quotes.
        bool bQuoted = false;
        long long nPos = nFrom, nTaken = nFrom;
        if (!ReadInput(input, nFrom, nSize - nFrom,
                       [&](const char* p, size_t n)
                       {
                           for (size_t i = 0; i < n; ++i)
                           {
                               if (p[i] == '"')
                                   bQuoted = !bQuoted;
                               else if (p[i] == '\n' && !bQuoted)
                                   nTaken = nPos + static_cast<long long>(i) + 1;
                           }
                           nPos += static_cast<long long>(n);
                       }))
            return false;
        if (nTaken > nFrom)
        {
            if (!ReadRows(input, file, nFrom, nTaken, false))
                return false;
            if (!ReadInput(input, nFrom, nTaken - nFrom,
                           [&](const char* p, size_t n) { hash.Add(p, n); }))
                return false;
        }
        if (nSize > nTaken && !ReadRows(input, file, nTaken, nSize, true))
            return false;
        file.nTaken = nTaken;
        file.nFold = hash.Fold();
        file.nPart = hash.Part();
        // A change in the same tick of the system's clock as the last (within the seconds a
        // share may be behind) would keep the change time: such a file is hashed again next time.
        const long long nNow =
            static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count());
        file.nChanged = nNow - input.ChangeTime() < g_nSettledNs ? -1 : input.ChangeTime();
        file.nSize = nSize;
        CStatement& update = Statement("UPDATE files SET changed = ?, size = ?, taken = ?, "
                                       "fold = ?, part = ?, u0 = ?, u1 = ?, u2 = ?, u3 = ?, "
                                       "u4 = ?, u5 = ?, tail = ? WHERE id = ?");
        update.Bind(1, file.nChanged)
            .Bind(2, file.nSize)
            .Bind(3, file.nTaken)
            .Bind(4, Sortable(file.nFold))
            .Bind(5, Sortable(file.nPart));
        for (int i = 0; i < UNREADABLE_REASONS; ++i)
            update.Bind(6 + i, file.unreadable[i]);
        update.Bind(12, file.nTail).Bind(13, file.nId);
        return update.Step() == SQLITE_DONE || Fail("cannot be updated");
    }

    // The rows of bytes nFrom to nTo: from the line end before nFrom, so that the reader takes
    // neither a byte order mark nor a header line there.
    bool ReadRows(CRecordInput& input, SFileRow& file, long long nFrom, long long nTo, bool bTail)
    {
        const long long nStart = nFrom > 0 ? nFrom - 1 : 0;
        std::string strError;
        if (!input.Seek(nStart, strError))
            return Error(strError);
        CRecordReader reader;
        bool bInserted = true;
        long long nRead = 0;
        if (!reader.Read(
                input, nTo - nStart,
                [&](const CRecordRow& row) { bInserted = bInserted && Insert(file, row, bTail); },
                nRead, strError))
            return Error(strError);
        if (!bInserted)
            return false;
        if (nRead != nTo - nStart)
            return Error("shorter than it was while it was read");
        for (int i = 0; i < UNREADABLE_REASONS; ++i)
        {
            const long long n = reader.Unreadable(static_cast<ERecordUnreadable>(i));
            if (bTail && n)
                file.nTail = i;
            else if (!bTail)
                file.unreadable[i] += n;
        }
        return true;
    }

    long long TextId(const std::string& strText)
    {
        if (!m_bTextIds)
        {
            m_bTextIds = true;
            m_textIds.clear();
            CStatement& statement = Statement("SELECT id, text FROM texts");
            while (statement.Step() == SQLITE_ROW)
                m_textIds.emplace(statement.Text(1), statement.Int(0));
        }
        auto it = m_textIds.find(strText);
        if (it != m_textIds.end())
            return it->second;
        if (Statement("INSERT INTO texts(text) VALUES(?)").Bind(1, strText).Step() != SQLITE_DONE)
            return -1;
        const long long nId = sqlite3_last_insert_rowid(m_pDb);
        m_textIds.emplace(strText, nId);
        return nId;
    }

    long long SerialId(const std::string& strSerial)
    {
        CStatement& find = Statement("SELECT id FROM serials WHERE serial = ?");
        find.Bind(1, strSerial);
        if (find.Step() == SQLITE_ROW)
            return find.Int(0);
        if (Statement("INSERT INTO serials(serial) VALUES(?)").Bind(1, strSerial).Step() !=
            SQLITE_DONE)
            return -1;
        return sqlite3_last_insert_rowid(m_pDb);
    }

    bool Insert(const SFileRow& file, const CRecordRow& row, bool bTail)
    {
        const int nFields = row.Schema() >= 2 ? RUN_RECORD_COLUMNS : RUN_RECORD_COLUMNS_V1;
        m_encoded.clear();
        PutNumber(m_encoded, static_cast<uint64_t>(nFields));
        PutNumber(m_encoded, static_cast<uint64_t>(row.Result()));
        if (nFields == RUN_RECORD_COLUMNS)
        {
            PutNumber(m_encoded, row.IdHigh());
            PutNumber(m_encoded, row.IdLow());
        }
        for (int i = 0; i < nFields; ++i)
        {
            const ERecordColumn eColumn = static_cast<ERecordColumn>(i);
            const std::string& strField = row[eColumn];
            if (i == COLUMN_TIME_UTC)
                continue;
            if (i == COLUMN_RUN_ID && strField == RunIdText(row.IdHigh(), row.IdLow()))
                PutNumber(m_encoded, 1); // as the ids spell it
            else if (IsCoded(i))
            {
                const long long nId = TextId(strField);
                if (nId < 0)
                    return Fail("cannot be updated");
                PutNumber(m_encoded, static_cast<uint64_t>(nId) * 2 + 1);
            }
            else
            {
                PutNumber(m_encoded, strField.size() * 2);
                m_encoded += strField;
            }
        }
        long long nSerial = 0;
        if (!row[COLUMN_SERIAL].empty() && (nSerial = SerialId(row[COLUMN_SERIAL])) < 0)
            return Fail("cannot be updated");
        CStatement& insert =
            Statement("INSERT INTO rows(file, tail, key, started, content, time, serial, class, "
                      "fields, id) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.Bind(10, m_nNextId++)
            .Bind(1, file.nId)
            .Bind(2, bTail ? 1 : 0)
            .Bind(3, static_cast<long long>(row.RunKey()))
            .Bind(4, row.IsStartEntry() ? 1 : 0)
            .Bind(5, Sortable(row.ContentHash()))
            .Bind(6, row.SortableTime());
        if (nSerial)
            insert.Bind(7, nSerial);
        else
            insert.BindNull(7);
        insert.Bind(8, static_cast<long long>(RecordRunClass(row))).Bind(9, m_encoded);
        if (insert.Step() != SQLITE_DONE)
            return Fail("cannot be updated");
        m_bChanged = true;
        if (m_bAll)
            return true;
        if (Statement("INSERT OR IGNORE INTO temp.dirty VALUES(?)")
                    .Bind(1, static_cast<long long>(row.RunKey()))
                    .Step() != SQLITE_DONE ||
            (nSerial && Statement("INSERT OR IGNORE INTO temp.dirty_serials VALUES(?)")
                                .Bind(1, nSerial)
                                .Step() != SQLITE_DONE))
            return Fail("cannot be updated");
        return true;
    }
    std::string m_encoded;

    // Takes out a file's rows (bTailOnly: those past the bytes taken), with what the runs
    // they counted for carried.
    bool DropRows(const SFileRow& file, bool bTailOnly)
    {
        const long long nTail = bTailOnly ? 1 : 0;
        CStatement& sum = Statement("SELECT coalesce(sum(dups), 0), coalesce(sum(conflict), 0), "
                                    "count(*) FROM rows WHERE file = ?1 AND tail >= ?2 AND "
                                    "counts = 1");
        sum.Bind(1, file.nId).Bind(2, nTail);
        if (sum.Step() != SQLITE_ROW)
            return Fail("cannot be updated");
        m_nDuplicatesChange -= sum.Int(0);
        m_nConflictsChange -= sum.Int(1);
        if (m_bAll)
        {
            // Nothing is settled yet: every run is at the end.
        }
        else if (Statement("INSERT OR IGNORE INTO temp.dirty SELECT key FROM rows WHERE file = ?1 "
                           "AND tail >= ?2")
                         .Bind(1, file.nId)
                         .Bind(2, nTail)
                         .Step() != SQLITE_DONE ||
                 Statement("INSERT OR IGNORE INTO temp.dirty_serials SELECT serial FROM rows "
                           "WHERE file = ?1 AND tail >= ?2 AND serial IS NOT NULL")
                         .Bind(1, file.nId)
                         .Bind(2, nTail)
                         .Step() != SQLITE_DONE)
            return Fail("cannot be updated");
        CStatement& erase = Statement("DELETE FROM rows WHERE file = ?1 AND tail >= ?2");
        if (erase.Bind(1, file.nId).Bind(2, nTail).Step() != SQLITE_DONE)
            return Fail("cannot be updated");
        if (sqlite3_changes(m_pDb) > 0)
            m_bChanged = true;
        return true;
    }

    // After a first build, the serial numbers numbered again in the order of their first rows
    // (they were numbered file by file), so that the rows of a slice of serial ids lie close
    // together in the table, which is kept in the order of time; later updates number new ones
    // as they come, about in that order too.
    bool NumberSerialsByTime()
    {
        // No statement of this connection may be running while an index is dropped.
        ResetAll();
        if (!Exec("CREATE TEMP TABLE serial_order(old INTEGER PRIMARY KEY, new INTEGER NOT "
                  "NULL)") ||
            !Exec("INSERT INTO temp.serial_order SELECT serial, ROW_NUMBER() OVER (ORDER BY "
                  "min(time), serial) FROM rows WHERE serial IS NOT NULL GROUP BY serial"))
            return false;
        long long nOrdered = 0;
        {
            CStatement count;
            if (!count.Prepare(m_pDb, "SELECT count(*) FROM temp.serial_order") ||
                count.Step() != SQLITE_ROW)
                return false;
            nOrdered = count.Int(0);
        }
        const std::string strRest =
            "INSERT INTO temp.serial_order SELECT id, " + std::to_string(nOrdered) +
            " + ROW_NUMBER() OVER (ORDER BY id) FROM serials WHERE id NOT IN (SELECT old FROM "
            "temp.serial_order)";
        return Exec(strRest.c_str()) && Exec("DROP INDEX rows_serial") &&
               Exec("UPDATE rows SET serial = (SELECT new FROM temp.serial_order WHERE old = "
                    "rows.serial) WHERE serial IS NOT NULL") &&
               Exec("CREATE INDEX rows_serial ON rows(serial, time)") &&
               Exec("CREATE TEMP TABLE serials_old AS SELECT * FROM serials") &&
               Exec("DELETE FROM serials") &&
               Exec("INSERT INTO serials(id, serial, first) SELECT o.new, s.serial, s.first FROM "
                    "temp.serials_old s JOIN temp.serial_order o ON o.old = s.id") &&
               Exec("DROP TABLE temp.serials_old") && Exec("DROP TABLE temp.serial_order");
    }

    // Marks again the copy that counts of each run whose rows changed, with its duplicates and
    // conflict, and the first time of each serial number touched.
    bool Settle()
    {
        CStatement& runs =
            m_bAll ? Statement("SELECT key, id, started, content, counts, dups, conflict, time "
                               "FROM rows ORDER BY key, started, content, id")
                   : Statement("SELECT r.key, r.id, r.started, r.content, r.counts, r.dups, "
                               "r.conflict, r.time FROM temp.dirty d CROSS JOIN rows r ON r.key = "
                               "d.key ORDER BY r.key, r.started, r.content, r.id");
        CStatement& clear = Statement(
            "UPDATE rows SET counts = 0, dups = 0, conflict = 0 WHERE time = ? AND id = ?");
        CStatement& mark = Statement(
            "UPDATE rows SET counts = 1, dups = ?, conflict = ? WHERE time = ? AND id = ?");
        struct SGroup
        {
            long long nKey = 0, nBestTime = 0, nBest = 0, nStarted = 0, nContent = 0;
            long long nFinishedRows = 0, nStartRows = 0;
            long long nOldTime = 0, nOld = 0, nOldDups = 0, nOldConflict = 0;
            bool bConflict = false;
        } group;
        bool bAny = false;
        struct SMark
        {
            long long nTime, nId;
            int nDups, nConflict; // the dups and conflict to mark; -1: the mark cleared
        };
        std::vector<SMark> marks;
        auto close = [&]()
        {
            const long long nDups = group.nFinishedRows - (group.nFinishedRows > 0) +
                                    group.nStartRows - (group.nStartRows > 0);
            const long long nConflict = group.bConflict ? 1 : 0;
            m_nDuplicatesChange += nDups - group.nOldDups;
            m_nConflictsChange += nConflict - group.nOldConflict;
            if (group.nOld == group.nBest && group.nOldTime == group.nBestTime &&
                group.nOldDups == nDups && group.nOldConflict == nConflict)
                return;
            if (group.nOld && (group.nOld != group.nBest || group.nOldTime != group.nBestTime))
                marks.push_back({group.nOldTime, group.nOld, -1, -1});
            marks.push_back({group.nBestTime, group.nBest, static_cast<int>(nDups),
                             static_cast<int>(nConflict)});
        };
        int nStep;
        while ((nStep = runs.Step()) == SQLITE_ROW)
        {
            const long long nKey = runs.Int(0);
            if (!bAny || nKey != group.nKey)
            {
                if (bAny)
                    close();
                bAny = true;
                group = SGroup();
                group.nKey = nKey;
                group.nBest = runs.Int(1);
                group.nBestTime = runs.Int(7);
                group.nStarted = runs.Int(2);
                group.nContent = runs.Int(3);
            }
            else if (runs.Int(2) == group.nStarted && runs.Int(3) != group.nContent)
                group.bConflict = true;
            ++(runs.Int(2) ? group.nStartRows : group.nFinishedRows);
            if (runs.Int(4))
            {
                group.nOld = runs.Int(1);
                group.nOldTime = runs.Int(7);
                group.nOldDups = runs.Int(5);
                group.nOldConflict = runs.Int(6);
            }
        }
        if (nStep != SQLITE_DONE)
            return Fail("cannot be updated");
        if (bAny)
            close();
        runs.Reset();
        // Written after the reading, which the writes would otherwise disturb.
        for (const SMark& item : marks)
        {
            CStatement& write = item.nDups < 0 ? clear : mark;
            if (item.nDups >= 0)
                write.Bind(1, item.nDups)
                    .Bind(2, item.nConflict)
                    .Bind(3, item.nTime)
                    .Bind(4, item.nId);
            else
                write.Bind(1, item.nTime).Bind(2, item.nId);
            if (write.Step() != SQLITE_DONE)
                return Fail("cannot be updated");
            write.Reset();
        }
        if (m_bAll && !NumberSerialsByTime())
            return Fail("cannot be updated");
        const char* pszFirst =
            m_bAll ? "UPDATE serials SET first = (SELECT min(time) FROM rows WHERE rows.serial = "
                     "serials.id AND counts = 1 AND class < 2)"
                   : "UPDATE serials SET first = (SELECT min(time) FROM rows WHERE rows.serial = "
                     "serials.id AND counts = 1 AND class < 2) WHERE id IN (SELECT id FROM "
                     "temp.dirty_serials)";
        static_assert(RUN_CLASS_EQUIPMENT == 2, "the classes below the equipment's");
        if (Statement(pszFirst).Step() != SQLITE_DONE)
            return Fail("cannot be updated");
        if (Statement("UPDATE meta SET value = ? WHERE name = 'next_id'")
                .Bind(1, m_nNextId)
                .Step() != SQLITE_DONE)
            return Fail("cannot be updated");
        if (Statement("UPDATE meta SET value = value + ? WHERE name = 'duplicates'")
                    .Bind(1, m_nDuplicatesChange)
                    .Step() != SQLITE_DONE ||
            Statement("UPDATE meta SET value = value + ? WHERE name = 'conflicts'")
                    .Bind(1, m_nConflictsChange)
                    .Step() != SQLITE_DONE)
            return Fail("cannot be updated");
        return true;
    }
};

CIndexRecordStore::CIndexRecordStore(std::string strIndexPath, std::vector<std::string> paths)
    : m_strIndexPath(std::move(strIndexPath)), m_paths(std::move(paths))
{
}

CIndexRecordStore::~CIndexRecordStore() = default;

std::string CIndexRecordStore::DefaultPath(const std::vector<std::string>& paths)
{
    const std::string strCache = UserCacheFolder();
    if (strCache.empty())
        return std::string();
    std::vector<std::string> absolute;
    for (const std::string& strPath : paths)
    {
        std::error_code ec;
        std::filesystem::path path =
            std::filesystem::absolute(std::filesystem::u8path(strPath), ec).lexically_normal();
        std::string str = ec ? strPath : path.u8string();
        while (str.size() > 1 && str.back() == FolderSeparator())
            str.pop_back();
        absolute.push_back(str);
    }
    std::sort(absolute.begin(), absolute.end());
    absolute.erase(std::unique(absolute.begin(), absolute.end()), absolute.end());
    std::string strKey;
    for (const std::string& str : absolute)
        strKey += str + '\0';
    char szName[32];
    std::snprintf(szName, sizeof szName, "%016llx.sqlite",
                  static_cast<unsigned long long>(RecordHash(strKey.data(), strKey.size())));
    return strCache + FolderSeparator() + "index" + FolderSeparator() + szName;
}

bool CIndexRecordStore::Use(const std::function<bool(CImpl&, CRecordFacts&)>& fn,
                            CRecordFacts& facts, std::string& strError)
{
    if (!m_pImpl)
        m_pImpl = std::make_unique<CImpl>();
    CImpl& impl = *m_pImpl;
    impl.m_strPath = m_strIndexPath;
    impl.m_fnNote = m_fnNote;
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::u8path(m_strIndexPath).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    // Once more from the start, when the file turns out damaged and is set aside.
    for (int nTry = 0; nTry < 2; ++nTry)
    {
        impl.m_bFileError = false;
        impl.m_strError.clear();
        if (!impl.Open())
            break;
        if (impl.Exec("BEGIN IMMEDIATE"))
        {
            facts = CRecordFacts();
            if (impl.Update(m_paths, facts) && impl.LoadTexts() && fn(impl, facts) &&
                impl.ResetAll() && impl.Exec("COMMIT"))
            {
                if (impl.m_bBuilding)
                    impl.m_bBuilding = !(impl.Exec("PRAGMA journal_mode=WAL") &&
                                         impl.Exec("PRAGMA cache_size=-65536"));
                return true;
            }
            if (impl.m_strError.empty())
                impl.Fail("cannot be used");
            const bool bDamage = !impl.m_bFileError && impl.IsDamage();
            impl.Exec("ROLLBACK");
            if (!bDamage)
                break;
        }
        else if (!impl.IsDamage())
        {
            impl.Fail("cannot be used");
            break;
        }
        impl.SetAside("damaged");
    }
    strError = impl.m_strError;
    return false;
}

bool CIndexRecordStore::FallBack(const std::string& strError)
{
    if (!m_bFallBack || !m_pImpl || m_pImpl->m_bFileError)
        return false;
    if (m_fnNote)
        m_fnNote(strError + "; the files are read without it");
    return true;
}

bool CIndexRecordStore::ReadRuns(const CRecordQuery& query, const FNRECORDRUN& fnRun,
                                 const std::function<void()>& fnRestart, CRecordFacts& facts,
                                 std::string& strError)
{
    bool bHanded = false;
    if (Use(
            [&](CImpl& impl, CRecordFacts& useFacts)
            {
                if (bHanded && fnRestart)
                    fnRestart();
                bHanded = true;
                return impl.ReadConflicts(useFacts) &&
                       impl.ReadRuns(query, fnRun, fnRestart, m_paths, useFacts);
            },
            facts, strError))
        return true;
    if (!FallBack(strError))
        return false;
    if (bHanded && fnRestart)
        fnRestart();
    return CCsvRecordStore(m_paths).ReadRuns(query, fnRun, fnRestart, facts, strError);
}

bool CIndexRecordStore::ReadCopies(const std::set<std::string>& serials,
                                   const std::set<std::pair<uint64_t, uint64_t>>& runIds,
                                   const FNRECORDCOPY& fnCopy, CRecordFacts& facts,
                                   std::string& strError)
{
    // Copies are handed over only once the reading is done, so none is handed twice.
    std::vector<std::pair<CRecordRow, std::string>> copies;
    if (Use(
            [&](CImpl& impl, CRecordFacts&)
            {
                copies.clear();
                return impl.ReadCopies(serials, runIds,
                                       [&](const CRecordRow& row, const std::string& strWhere)
                                       { copies.emplace_back(row, strWhere); });
            },
            facts, strError))
    {
        for (const auto& copy : copies)
            fnCopy(copy.first, copy.second);
        return true;
    }
    return FallBack(strError) &&
           CCsvRecordStore(m_paths).ReadCopies(serials, runIds, fnCopy, facts, strError);
}
