// The run record in PostgreSQL through libpq: the tables, the forwarder's inserts, the store.
#include "record/PgRecord.h"

#include "platform/Utf8.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstring>
#include <map>

using namespace kqplatform;

namespace
{
// The tables, created in one transaction under an advisory lock, so that two forwarders starting
// together do not race. Every column of the record by its header name, as text; the hashes as
// bigints (the content hash shifted by 2^63, see PgContentOrder).
const char g_szLockKey[] = "7294017730560281601";

std::string Quoted(const char* pszName)
{
    return std::string("\"") + pszName + "\"";
}

std::string ColumnList(const char* pszPrefix)
{
    std::string str;
    for (int i = 0; i < RUN_RECORD_COLUMNS; ++i)
    {
        if (i)
            str += ", ";
        str += pszPrefix;
        str += Quoted(RecordColumnName(static_cast<ERecordColumn>(i)));
    }
    return str;
}

std::string SchemaSql()
{
    std::string strColumns;
    for (int i = 0; i < RUN_RECORD_COLUMNS; ++i)
    {
        strColumns += "    " + Quoted(RecordColumnName(static_cast<ERecordColumn>(i))) + " text";
        // The writer's time stamps sort as the times do, byte by byte.
        if (i == COLUMN_TIME_UTC)
            strColumns += " COLLATE \"C\"";
        strColumns += " NOT NULL,\n";
    }
    return "CREATE TABLE IF NOT EXISTS chipwright_rows (\n"
           "    run_key bigint NOT NULL,\n"
           "    content_hash bigint NOT NULL,\n"
           "    start_entry boolean NOT NULL,\n"
           "    fields smallint NOT NULL,\n" +
           strColumns +
           "    source_folder text NOT NULL,\n"
           "    source_path text NOT NULL,\n"
           "    received_utc timestamptz NOT NULL DEFAULT now(),\n"
           "    PRIMARY KEY (run_key, content_hash)\n"
           ");\n"
           "CREATE INDEX IF NOT EXISTS chipwright_rows_time ON chipwright_rows (time_utc);\n"
           "CREATE INDEX IF NOT EXISTS chipwright_rows_serial ON chipwright_rows (serial);\n"
           "CREATE TABLE IF NOT EXISTS chipwright_files (\n"
           "    source_path text PRIMARY KEY,\n"
           "    source_folder text NOT NULL,\n"
           "    forwarded_utc timestamptz NOT NULL DEFAULT now()\n"
           ");\n"
           // The copy that counts of each run: a finished row over a start entry, then the
           // lowest content hash; conflict when copies of that kind differ.
           "CREATE OR REPLACE VIEW chipwright_runs AS\n"
           "SELECT * FROM (\n"
           "    SELECT r.*,\n"
           "        count(*) OVER (PARTITION BY r.run_key, r.start_entry) - 1 AS other_copies,\n"
           "        row_number() OVER (PARTITION BY r.run_key\n"
           "                           ORDER BY r.start_entry, r.content_hash) AS copy_rank\n"
           "    FROM chipwright_rows r) c\n"
           "WHERE copy_rank = 1;\n"
           "CREATE OR REPLACE VIEW chipwright_conflicts AS\n"
           "SELECT run_key, run_id, time_utc, station, serial, other_copies, source_path\n"
           "FROM chipwright_runs WHERE other_copies > 0;\n"
           "INSERT INTO chipwright_schema (version) VALUES (1) ON CONFLICT DO NOTHING;\n";
}

const int g_nInsertColumns = 4 + RUN_RECORD_COLUMNS + 2;
// Rows a statement inserts: few round trips, and far below the 65535 parameters of a statement.
const size_t g_nBatchRows = 200;

std::string ResultError(PGconn* pConn, PGresult* pResult)
{
    const char* psz = pResult ? PQresultErrorMessage(pResult) : nullptr;
    std::string str = psz && *psz ? psz : PQerrorMessage(pConn);
    while (!str.empty() && (str.back() == '\n' || str.back() == ' '))
        str.pop_back();
    return str.empty() ? "the server did not answer" : str;
}

// The field as a message names it: the first line of the server's words.
std::string FirstLine(const std::string& str)
{
    return str.substr(0, str.find('\n'));
}

struct CResult
{
    PGresult* p = nullptr;
    explicit CResult(PGresult* pResult) : p(pResult) {}
    ~CResult() { PQclear(p); }
    CResult(const CResult&) = delete;
    CResult& operator=(const CResult&) = delete;
    bool Is(ExecStatusType e) const { return p && PQresultStatus(p) == e; }
};

bool Exec(PGconn* pConn, const std::string& strSql, std::string& strError)
{
    CResult result(PQexec(pConn, strSql.c_str()));
    if (result.Is(PGRES_COMMAND_OK) || result.Is(PGRES_TUPLES_OK))
        return true;
    strError = FirstLine(ResultError(pConn, result.p));
    return false;
}

std::string Int64Text(int64_t n)
{
    return std::to_string(n);
}

int64_t KeyOf(uint64_t nKey)
{
    return static_cast<int64_t>(nKey);
}

// "{1,2,3}": a bigint array parameter.
std::string ArrayOf(const std::vector<int64_t>& values)
{
    std::string str = "{";
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (i)
            str += ',';
        str += Int64Text(values[i]);
    }
    return str + "}";
}

// A text array parameter, each element quoted with its quotes and backslashes escaped.
std::string TextArrayOf(const std::vector<std::string>& values)
{
    std::string str = "{";
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (i)
            str += ',';
        str += '"';
        for (char c : values[i])
        {
            if (c == '"' || c == '\\')
                str += '\\';
            str += c;
        }
        str += '"';
    }
    return str + "}";
}

// The key a run id gives a run, as CRecordRow::RunKey has it.
uint64_t RunKeyOfId(uint64_t nHigh, uint64_t nLow)
{
    const uint64_t parts[2] = {nHigh, nLow};
    return RecordHash(reinterpret_cast<const char*>(parts), sizeof parts);
}

// Streams a query's rows one at a time (libpq's single-row mode), so that a year of rows is never
// held whole. fnRow gets each row; false with the reason.
bool StreamQuery(PGconn* pConn, const std::string& strSql, const std::vector<std::string>& params,
                 const std::function<void(PGresult*)>& fnRow, std::string& strError)
{
    std::vector<const char*> values;
    for (const std::string& str : params)
        values.push_back(str.c_str());
    if (!PQsendQueryParams(pConn, strSql.c_str(), static_cast<int>(values.size()), nullptr,
                           values.data(), nullptr, nullptr, 0) ||
        !PQsetSingleRowMode(pConn))
    {
        strError = FirstLine(ResultError(pConn, nullptr));
        return false;
    }
    bool bOk = true;
    while (PGresult* pResult = PQgetResult(pConn))
    {
        CResult result(pResult);
        if (result.Is(PGRES_SINGLE_TUPLE))
        {
            if (bOk)
                fnRow(pResult);
        }
        else if (!result.Is(PGRES_TUPLES_OK) && bOk)
        {
            strError = FirstLine(ResultError(pConn, pResult));
            bOk = false;
        }
    }
    return bOk;
}

// A row of the record out of a result's columns from nFirst on: its fields as stored.
bool RowOf(PGresult* pResult, int nFirst, int nFields, CRecordRow& row)
{
    std::vector<std::string> fields;
    fields.reserve(static_cast<size_t>(nFields));
    for (int i = 0; i < nFields; ++i)
        fields.emplace_back(PQgetvalue(pResult, 0, nFirst + i),
                            static_cast<size_t>(PQgetlength(pResult, 0, nFirst + i)));
    ERecordUnreadable eReason = UNREADABLE_REASONS;
    return row.Assign(std::move(fields), eReason);
}
} // namespace

std::string MaskedDbUrl(const std::string& strUrl)
{
    std::string str = strUrl;
    // URL: scheme://user:secret@host...
    const size_t nScheme = str.find("://");
    if (nScheme != std::string::npos)
    {
        const size_t nStart = nScheme + 3;
        const size_t nAt = str.find('@', nStart);
        const size_t nSlash = str.find('/', nStart);
        if (nAt != std::string::npos && (nSlash == std::string::npos || nAt < nSlash))
        {
            const size_t nColon = str.find(':', nStart);
            if (nColon != std::string::npos && nColon < nAt)
                str.replace(nColon + 1, nAt - nColon - 1, "***");
        }
    }
    // password=secret, as a URL's parameter or a key of libpq's form, quoted or not.
    for (size_t nAt = 0; (nAt = str.find("password", nAt)) != std::string::npos;)
    {
        size_t n = nAt + 8;
        const bool bKey = nAt == 0 || str[nAt - 1] == ' ' || str[nAt - 1] == '?' ||
                          str[nAt - 1] == '&' || str[nAt - 1] == '\t';
        while (n < str.size() && str[n] == ' ')
            ++n;
        if (!bKey || n >= str.size() || str[n] != '=')
        {
            nAt += 8;
            continue;
        }
        ++n;
        while (n < str.size() && str[n] == ' ')
            ++n;
        size_t nEnd = n;
        if (nEnd < str.size() && str[nEnd] == '\'')
        {
            for (++nEnd; nEnd < str.size() && str[nEnd] != '\''; ++nEnd)
                if (str[nEnd] == '\\')
                    ++nEnd;
            nEnd = std::min(nEnd + 1, str.size());
        }
        else
            while (nEnd < str.size() && str[nEnd] != ' ' && str[nEnd] != '&' && str[nEnd] != '\t')
                ++nEnd;
        str.replace(n, nEnd - n, "***");
        nAt = n + 3;
    }
    return str;
}

int64_t PgContentOrder(uint64_t nContentHash)
{
    return static_cast<int64_t>(nContentHash ^ 0x8000000000000000ULL);
}

struct CPgRecordDb::SImpl
{
    PGconn* pConn = nullptr;
    std::string strUrl;
    std::vector<std::string> params;          // the rows held back, g_nInsertColumns each
    std::map<std::string, std::string> files; // the files the transaction sent rows of
    std::vector<int64_t> newKeys;
    long long nInserted = 0;
    long long nLeftOut = 0;

    bool SendBatch(std::string& strError);
};

CPgRecordDb::CPgRecordDb() : m_pImpl(new SImpl) {}

CPgRecordDb::~CPgRecordDb()
{
    Close();
}

void CPgRecordDb::Close()
{
    if (m_pImpl->pConn)
        PQfinish(m_pImpl->pConn);
    m_pImpl->pConn = nullptr;
    m_pImpl->params.clear();
    m_pImpl->files.clear();
    m_pImpl->newKeys.clear();
}

bool CPgRecordDb::IsOpen() const
{
    return m_pImpl->pConn && PQstatus(m_pImpl->pConn) == CONNECTION_OK;
}

bool CPgRecordDb::Open(const std::string& strUrl, bool bCreate, std::string& strError)
{
    Close();
    m_pImpl->strUrl = strUrl;
    // A server that vanishes from the network must not hold the forwarder for TCP's quarter of
    // an hour: bounded waits, which the URL may set otherwise. The text is always UTF-8.
    const char* const keys[] = {"connect_timeout",  "keepalives_idle",  "keepalives_interval",
                                "keepalives_count", "tcp_user_timeout", "application_name",
                                "dbname",           "client_encoding",  nullptr};
    const char* const values[] = {"10",         "30",           "10",   "3",    "60000",
                                  "chipwright", strUrl.c_str(), "UTF8", nullptr};
    // expand_dbname: dbname may be a whole URL or key=value text, over the values before it.
    m_pImpl->pConn = PQconnectdbParams(keys, values, 1);
    if (!m_pImpl->pConn || PQstatus(m_pImpl->pConn) != CONNECTION_OK)
    {
        strError = MaskedDbUrl(FirstLine(ResultError(m_pImpl->pConn, nullptr)));
        Close();
        return false;
    }
    PGconn* pConn = m_pImpl->pConn;
    std::string strFailed;
    // The schema's version, and the tables when they are absent.
    // A role that may only insert into tables made for it never runs a CREATE, which needs the
    // right to create even where the table is there.
    if (bCreate && !(Exec(pConn, "BEGIN", strFailed) &&
                     Exec(pConn, std::string("SELECT pg_advisory_xact_lock(") + g_szLockKey + ")",
                          strFailed) &&
                     Exec(pConn,
                          "DO $$ BEGIN IF to_regclass('chipwright_schema') IS NULL THEN CREATE "
                          "TABLE chipwright_schema (version integer PRIMARY KEY, created_utc "
                          "timestamptz NOT NULL DEFAULT now()); END IF; END $$",
                          strFailed)))
    {
        strError = "cannot create the tables: " + strFailed;
        Close();
        return false;
    }
    CResult version(PQexec(pConn, "SELECT max(version) FROM chipwright_schema"));
    if (!version.Is(PGRES_TUPLES_OK))
    {
        strError =
            bCreate ? "cannot read chipwright_schema: " + FirstLine(ResultError(pConn, version.p))
                    : "the database holds no run record (no table chipwright_schema; "
                      "chipwright-cli forward creates it)";
        Close();
        return false;
    }
    const bool bNone = PQgetisnull(version.p, 0, 0);
    const long nVersion = bNone ? 0 : std::strtol(PQgetvalue(version.p, 0, 0), nullptr, 10);
    if (nVersion > PG_RECORD_SCHEMA)
    {
        strError = "the database's tables are of version " + std::to_string(nVersion) +
                   ", newer than this program's " + std::to_string(PG_RECORD_SCHEMA);
        Close();
        return false;
    }
    if (bCreate)
    {
        // Tables that are there are left as they are: the forwarder's role needs to own them
        // only to make them.
        if (!((!bNone || Exec(pConn, SchemaSql(), strFailed)) && Exec(pConn, "COMMIT", strFailed)))
        {
            strError = "cannot create the tables: " + strFailed;
            Close();
            return false;
        }
    }
    else if (bNone)
    {
        strError = "the database holds no run record yet (chipwright_schema is empty)";
        Close();
        return false;
    }
    return true;
}

bool CPgRecordDb::Begin(std::string& strError)
{
    m_pImpl->params.clear();
    m_pImpl->files.clear();
    m_pImpl->newKeys.clear();
    m_pImpl->nInserted = m_pImpl->nLeftOut = 0;
    return Exec(m_pImpl->pConn, "BEGIN", strError);
}

void CPgRecordDb::Rollback()
{
    std::string strIgnored;
    if (m_pImpl->pConn)
        Exec(m_pImpl->pConn, "ROLLBACK", strIgnored);
    m_pImpl->params.clear();
    m_pImpl->files.clear();
}

bool CPgRecordDb::SImpl::SendBatch(std::string& strError)
{
    const size_t nRows = params.size() / g_nInsertColumns;
    if (nRows == 0)
        return true;
    std::string strSql = "INSERT INTO chipwright_rows (run_key, content_hash, start_entry, "
                         "fields, " +
                         ColumnList("") + ", source_folder, source_path) VALUES ";
    int nParam = 0;
    for (size_t i = 0; i < nRows; ++i)
    {
        strSql += i ? ",(" : "(";
        for (int j = 0; j < g_nInsertColumns; ++j)
            strSql += (j ? ",$" : "$") + std::to_string(++nParam);
        strSql += ')';
    }
    strSql += " ON CONFLICT (run_key, content_hash) DO NOTHING RETURNING run_key";
    std::vector<const char*> values;
    for (const std::string& str : params)
        values.push_back(str.c_str());
    CResult result(PQexecParams(pConn, strSql.c_str(), static_cast<int>(values.size()), nullptr,
                                values.data(), nullptr, nullptr, 0));
    params.clear();
    if (!result.Is(PGRES_TUPLES_OK))
    {
        strError = FirstLine(ResultError(pConn, result.p));
        return false;
    }
    const int nNew = PQntuples(result.p);
    nInserted += nNew;
    for (int i = 0; i < nNew; ++i)
        newKeys.push_back(std::strtoll(PQgetvalue(result.p, i, 0), nullptr, 10));
    return true;
}

bool CPgRecordDb::Insert(const CRecordRow& row, const std::string& strFolder,
                         const std::string& strPath, std::string& strError)
{
    const int nFields = row.Schema() >= 2 ? RUN_RECORD_COLUMNS : RUN_RECORD_COLUMNS_V1;
    // The server's text is UTF-8 without NUL; the writer never writes other bytes.
    for (int i = 0; i < nFields; ++i)
    {
        const std::string& strField = row[static_cast<ERecordColumn>(i)];
        if (!IsValidUtf8(strField.data(), strField.size()) ||
            strField.find('\0') != std::string::npos)
        {
            ++m_pImpl->nLeftOut;
            return true;
        }
    }
    std::vector<std::string>& params = m_pImpl->params;
    params.push_back(Int64Text(KeyOf(row.RunKey())));
    params.push_back(Int64Text(PgContentOrder(row.ContentHash())));
    params.push_back(row.IsStartEntry() ? "t" : "f");
    params.push_back(std::to_string(nFields));
    for (int i = 0; i < RUN_RECORD_COLUMNS; ++i)
        params.push_back(row[static_cast<ERecordColumn>(i)]);
    params.push_back(strFolder);
    params.push_back(strPath);
    m_pImpl->files[strPath] = strFolder;
    if (params.size() / g_nInsertColumns >= g_nBatchRows)
        return m_pImpl->SendBatch(strError);
    return true;
}

long long CPgRecordDb::Inserted() const
{
    return m_pImpl->nInserted;
}

long long CPgRecordDb::LeftOut() const
{
    return m_pImpl->nLeftOut;
}

bool CPgRecordDb::NewConflicts(std::vector<std::string>& runIds, std::string& strError)
{
    runIds.clear();
    if (!m_pImpl->SendBatch(strError))
        return false;
    if (m_pImpl->newKeys.empty())
        return true;
    std::vector<int64_t> keys = m_pImpl->newKeys;
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return StreamQuery(
        m_pImpl->pConn,
        "SELECT run_id FROM chipwright_runs WHERE other_copies > 0 AND run_key = ANY($1::bigint[]) "
        "ORDER BY run_id",
        {ArrayOf(keys)}, [&](PGresult* pResult) { runIds.push_back(PQgetvalue(pResult, 0, 0)); },
        strError);
}

bool CPgRecordDb::Commit(std::string& strError)
{
    if (!m_pImpl->SendBatch(strError))
        return false;
    for (const auto& file : m_pImpl->files)
    {
        const char* values[] = {file.first.c_str(), file.second.c_str()};
        CResult result(PQexecParams(m_pImpl->pConn,
                                    "INSERT INTO chipwright_files (source_path, source_folder) "
                                    "VALUES ($1, $2) ON CONFLICT (source_path) DO UPDATE SET "
                                    "source_folder = EXCLUDED.source_folder, forwarded_utc = now()",
                                    2, nullptr, values, nullptr, nullptr, 0));
        if (!result.Is(PGRES_COMMAND_OK))
        {
            strError = FirstLine(ResultError(m_pImpl->pConn, result.p));
            return false;
        }
    }
    m_pImpl->files.clear();
    return Exec(m_pImpl->pConn, "COMMIT", strError);
}

CPgRecordStore::CPgRecordStore(std::string strUrl) : m_strUrl(std::move(strUrl)) {}

CPgRecordStore::~CPgRecordStore() = default;

bool CPgRecordStore::Open(std::string& strError)
{
    return m_db.Open(m_strUrl, false, strError);
}

namespace
{
// "2026-03-05T14:03:07.412Z" of CRecordRow::SortableTime's number.
std::string TimeText(long long nTime)
{
    char sz[96];
    const long long nMs = nTime % 1000, nS = nTime / 1000 % 100, nMin = nTime / 100000 % 100,
                    nH = nTime / 10000000 % 100, nD = nTime / 1000000000 % 100,
                    nMon = nTime / 100000000000LL % 100, nY = nTime / 10000000000000LL;
    std::snprintf(sz, sizeof sz, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ", nY, nMon, nD,
                  nH, nMin, nS, nMs);
    return sz;
}

// The counted copies of the runs whose keys the query gives, as chipwright_runs has them: the
// keys taken before the windows, so that the server reads those runs alone through an index.
std::string CountedOf(const std::string& strKeys)
{
    return "(SELECT * FROM (SELECT r.*, count(*) OVER (PARTITION BY r.run_key, r.start_entry) - 1 "
           "AS other_copies, row_number() OVER (PARTITION BY r.run_key ORDER BY r.start_entry, "
           "r.content_hash) AS copy_rank FROM chipwright_rows r WHERE r.run_key IN (" +
           strKeys + ")) c WHERE copy_rank = 1) k";
}

void AddSource(CRecordFacts& facts, const std::string& strUrl)
{
    facts.sources.push_back("database " + MaskedDbUrl(strUrl));
}

bool CountFiles(PGconn* pConn, CRecordFacts& facts, std::string& strError)
{
    return StreamQuery(
        pConn, "SELECT count(*) FROM chipwright_files", {},
        [&](PGresult* pResult)
        { facts.nFiles = std::strtoll(PQgetvalue(pResult, 0, 0), nullptr, 10); },
        strError);
}

// One snapshot for every query of a reading, ended however the reading ends; the files' count
// taken in it.
class CReadSnapshot
{
public:
    explicit CReadSnapshot(PGconn* pConn) : m_pConn(pConn) {}
    ~CReadSnapshot()
    {
        std::string str;
        if (m_bBegun)
            Exec(m_pConn, "COMMIT", str);
    }
    bool Begin(CRecordFacts& facts, std::string& strError)
    {
        m_bBegun = Exec(m_pConn, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", strError);
        return m_bBegun && CountFiles(m_pConn, facts, strError);
    }

private:
    PGconn* m_pConn;
    bool m_bBegun = false;
};

// The conflicts' run ids: how many, and the lowest 1000 by their text.
void AddConflict(CRecordFacts& facts, const std::string& strRunId)
{
    ++facts.nConflicts;
    auto it = std::lower_bound(facts.conflicts.begin(), facts.conflicts.end(), strRunId);
    if (it != facts.conflicts.end() && *it == strRunId)
        return;
    facts.conflicts.insert(it, strRunId);
    if (facts.conflicts.size() > 1000)
        facts.conflicts.pop_back();
}
} // namespace

bool CPgRecordStore::ReadRuns(const CRecordQuery& query, const FNRECORDRUN& fnRun,
                              const std::function<void()>&, CRecordFacts& facts,
                              std::string& strError)
{
    if (!m_db.IsOpen() && !Open(strError))
        return false;
    PGconn* pConn = m_db.m_pImpl->pConn;
    AddSource(facts, m_strUrl);
    CReadSnapshot snapshot(pConn);
    if (!snapshot.Begin(facts, strError))
        return false;

    const std::string strFrom = query.nFrom > 0 ? TimeText(query.nFrom) : "";
    const std::string strTo = query.nTo > 0 ? TimeText(query.nTo) : "";
    std::vector<std::string> params;
    std::string strRange;
    std::string strSource = "chipwright_runs";
    if (query.nFrom > 0 || query.nTo > 0)
    {
        // The runs with a copy in the range, their counted copy chosen over all their copies.
        std::string strCopyRange = "TRUE";
        if (query.nFrom > 0)
        {
            params.push_back(strFrom);
            strCopyRange += " AND time_utc >= $" + std::to_string(params.size());
        }
        if (query.nTo > 0)
        {
            params.push_back(strTo);
            strCopyRange += " AND time_utc < $" + std::to_string(params.size());
        }
        strSource = CountedOf("SELECT run_key FROM chipwright_rows WHERE " + strCopyRange);
        strRange = " WHERE " + strCopyRange;
    }
    const std::string strRuns =
        "SELECT fields, other_copies, " + ColumnList("") + " FROM " + strSource + strRange;

    // With a start: the serials that were tried before it by a run that was not the equipment's
    // failure (RecordRunClass says which).
    std::set<std::string> triedBefore;
    if (query.nFrom > 0)
    {
        const std::string strBefore =
            "WITH inrange AS (" + strRuns +
            "), serials AS (SELECT DISTINCT serial FROM inrange WHERE serial <> '') "
            "SELECT fields, 0, " +
            ColumnList("") + " FROM " +
            CountedOf("SELECT run_key FROM chipwright_rows WHERE serial IN (SELECT serial FROM "
                      "serials)") +
            " WHERE time_utc < $1 AND serial IN (SELECT serial FROM serials)";
        bool bBad = false;
        if (!StreamQuery(
                pConn, strBefore, params,
                [&](PGresult* pResult)
                {
                    CRecordRow row;
                    const int nFields = std::atoi(PQgetvalue(pResult, 0, 0));
                    if (!RowOf(pResult, 2, nFields, row))
                    {
                        bBad = true;
                        return;
                    }
                    if (row.SortableTime() < query.nFrom &&
                        !IsEquipmentRunClass(RecordRunClass(row)))
                        triedBefore.insert(row[COLUMN_SERIAL]);
                },
                strError))
            return false;
        if (bBad)
        {
            strError = "the database holds a row the record's reader does not take";
            return false;
        }
    }

    long long nBad = 0;
    const bool bOk = StreamQuery(
        pConn, strRuns, params,
        [&](PGresult* pResult)
        {
            CRecordRow row;
            const int nFields = std::atoi(PQgetvalue(pResult, 0, 0));
            if (!RowOf(pResult, 2, nFields, row))
            {
                ++nBad;
                return;
            }
            unsigned nFlags = 0;
            if (std::atoll(PQgetvalue(pResult, 0, 1)) > 0)
            {
                nFlags |= RECORD_RUN_CONFLICT;
                AddConflict(facts, row[COLUMN_RUN_ID]);
            }
            if (triedBefore.count(row[COLUMN_SERIAL]))
                nFlags |= RECORD_RUN_UNIT_BEFORE;
            fnRun(row, nFlags);
        },
        strError);
    if (!bOk)
        return false;
    if (nBad)
    {
        strError = std::to_string(nBad) + " rows of the database are not rows the record's "
                                          "reader takes";
        return false;
    }
    return true;
}

bool CPgRecordStore::ReadCopies(const std::set<std::string>& serials,
                                const std::set<std::pair<uint64_t, uint64_t>>& runIds,
                                const FNRECORDCOPY& fnCopy, CRecordFacts& facts,
                                std::string& strError)
{
    if (!m_db.IsOpen() && !Open(strError))
        return false;
    PGconn* pConn = m_db.m_pImpl->pConn;
    AddSource(facts, m_strUrl);
    // A serial as given, and as the writer keeps one a spreadsheet would take for a formula.
    std::vector<std::string> texts;
    for (const std::string& strSerial : serials)
    {
        texts.push_back(strSerial);
        if (CRunRecord::LooksLikeFormula(strSerial))
            texts.push_back("'" + strSerial);
    }
    std::vector<int64_t> keys;
    for (const auto& id : runIds)
        keys.push_back(KeyOf(RunKeyOfId(id.first, id.second)));
    CReadSnapshot snapshot(pConn);
    if (!snapshot.Begin(facts, strError))
        return false;
    long long nBad = 0;
    const bool bOk = StreamQuery(
        pConn,
        "SELECT fields, source_path, " + ColumnList("") +
            " FROM chipwright_rows WHERE run_key IN (SELECT run_key FROM chipwright_rows WHERE "
            "serial = ANY($1::text[]) UNION SELECT unnest($2::bigint[]))",
        {TextArrayOf(texts), ArrayOf(keys)},
        [&](PGresult* pResult)
        {
            CRecordRow row;
            const int nFields = std::atoi(PQgetvalue(pResult, 0, 0));
            if (!RowOf(pResult, 2, nFields, row))
            {
                ++nBad;
                return;
            }
            fnCopy(row, PQgetvalue(pResult, 0, 1));
        },
        strError);
    if (!bOk)
        return false;
    if (nBad)
    {
        strError = std::to_string(nBad) + " rows of the database are not rows the record's "
                                          "reader takes";
        return false;
    }
    return true;
}
