// The run record read back: its files in the folders given, and its rows by named columns.
#pragma once

#include "record/RecordInput.h"
#include "record/RunRecord.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum
{
    // A longer row or field is unreadable: no file can make the reader hold more than this.
    RECORD_ROW_MAX = 64 * 1024,
    RECORD_FIELD_MAX = 4 * 1024,
    // The reader's block.
    RECORD_BLOCK = 1 << 20,
};

// Why a row was left out, from the first that applies.
enum ERecordUnreadable
{
    UNREADABLE_ROW_LONG,   // over RECORD_ROW_MAX
    UNREADABLE_FIELD_LONG, // a field over RECORD_FIELD_MAX
    UNREADABLE_FIELDS,     // neither the 19 fields of version 1 nor the 27 of version 2
    UNREADABLE_TIME,       // time_utc not as the writer writes it
    UNREADABLE_RUN_ID,     // run_id not a UUID
    UNREADABLE_RESULT,     // result none the writer writes
    UNREADABLE_REASONS,
};
// "over 64 KiB", "a field over 4 KiB", ...: what a report says of each.
const char* RecordUnreadableText(ERecordUnreadable eReason);

enum ERecordResult
{
    RESULT_NONE, // a row of version 1, which has no result: its closing line tells
    RESULT_PASS,
    RESULT_FAIL,
    RESULT_INTERRUPTED,
    RESULT_STARTED, // a start entry, written before the run's first command
};

// What Assign finds of a row besides its fields, for a store that keeps it with the row: a row
// of only some columns (CRecordQuery::nColumns) then has the whole row's times, ids and hashes.
struct CRecordRowParts
{
    int nSchema = 0;
    ERecordResult eResult = RESULT_NONE;
    long long nTime = 0;
    uint64_t nIdHigh = 0, nIdLow = 0, nKey = 0, nContent = 0;
};

// One readable row: its fields by column, its run id and time taken apart.
class CRecordRow
{
public:
    // The field as read (quotes undone); empty for a column the row's version does not have.
    const std::string& operator[](ERecordColumn eColumn) const { return m_fields[eColumn]; }
    int Schema() const { return m_nSchema; }
    ERecordResult Result() const { return m_eResult; }
    bool IsStartEntry() const { return m_eResult == RESULT_STARTED; }
    // "2026-03-05T14:03:07.412Z" as 20260305140307412, which sorts as the times do.
    long long SortableTime() const { return m_nTime; }
    // The run id's 128 bits, in the order its text sorts (0 for a row of version 1).
    uint64_t IdHigh() const { return m_nIdHigh; }
    uint64_t IdLow() const { return m_nIdLow; }
    // Which run the row is of: a hash of its run id, or of the whole row for version 1, which
    // has none.
    uint64_t RunKey() const { return m_nKey; }
    // A hash of every field, by which copies of one run that differ are told apart.
    uint64_t ContentHash() const { return m_nContent; }

    // Makes the row from its fields as a store kept them (19 of version 1 or 27), with the same
    // checks, times, ids and hashes as a row read from a file. False with the reason otherwise.
    bool Assign(std::vector<std::string> fields, ERecordUnreadable& eReason);

    CRecordRowParts Parts() const;
    // Makes the row from the parts a store kept of a row Assign took and the fields it read
    // (RUN_RECORD_COLUMNS by column) of the columns in nColumns (a bit each), the others left
    // empty: they are swapped in, so that the caller's strings serve again for the next row.
    void AssignKept(const CRecordRowParts& parts, std::vector<std::string>& fields,
                    uint64_t nColumns);

private:
    friend class CRecordReader;
    bool Settle(size_t nFields, ERecordUnreadable& eReason);
    std::string m_fields[RUN_RECORD_COLUMNS];
    int m_nSchema = 0;
    ERecordResult m_eResult = RESULT_NONE;
    long long m_nTime = 0;
    uint64_t m_nIdHigh = 0, m_nIdLow = 0, m_nKey = 0, m_nContent = 0;
};

// A file to read: named on the command line, or found in a folder given.
struct CRecordSource
{
    std::string strPath;
    bool bNamed = false; // a link named so is followed; one found in a folder is not
};
// A folder's entry that looks like a file of the record and is none: a link, a FIFO, a folder.
struct CRecordSkipped
{
    std::string strPath;
    std::string strReason;
};

// The files of the record: runs-*.csv and started-*.csv of each folder (each path that is no
// folder as a file of its own), sorted by path, and the entries of those names left out. False
// with the reason when a folder cannot be listed.
bool FindRecordFiles(const std::vector<std::string>& paths, std::vector<CRecordSource>& sources,
                     std::vector<CRecordSkipped>& skipped, std::string& strError);
// Whether a file name is one of the record's: runs-*.csv, or started-*.csv of the start entries.
bool IsRecordFileName(const std::string& strName);

// A 64-bit hash of bytes, the same on every machine.
uint64_t RecordHash(const char* p, size_t n, uint64_t nSeed = 0);

// A run id as the reader takes it (8-4-4-4-12 hexadecimal digits, either case): its 128 bits
// as CRecordRow's IdHigh and IdLow give them. False for anything else.
bool ParseRecordRunId(const std::string& strText, uint64_t& nHigh, uint64_t& nLow);
// A copy's rank among the copies of its run: the lowest counts, a finished row over a start entry,
// then the lower content hash; so the choice does not depend on the order of reading. Copies of
// one kind (both finished, or both start entries) whose hashes differ are a conflict.
struct CRecordCopyRank
{
    bool bStart = false;
    uint64_t nContent = 0;
    bool operator<(const CRecordCopyRank& other) const
    {
        return bStart != other.bStart ? !bStart : nContent < other.nContent;
    }
    bool operator==(const CRecordCopyRank& other) const
    {
        return bStart == other.bStart && nContent == other.nContent;
    }
};
CRecordCopyRank RecordCopyRank(const CRecordRow& row);
// Of two copies of one run, whether a is the one that counts over b (by their ranks).
bool RecordCopyCounts(const CRecordRow& a, const CRecordRow& b);
// A text field as it was given: the writer's formula guard (a leading apostrophe) taken off.
std::string RecordUnguarded(const std::string& strField);

// RFC 4180 rows, read in blocks with every row and field bounded; a UTF-8 byte order mark at a
// file's start and its header line are skipped.
class CRecordReader
{
public:
    typedef std::function<void(const CRecordRow&)> FNROW;

    // Reads the open file's first nLimit bytes (at most its size at open), handing each readable
    // row to onRow and counting the others; nRead gets the bytes read. False with the reason
    // when the file cannot be read on.
    bool Read(CRecordInput& input, long long nLimit, const FNROW& onRow, long long& nRead,
              std::string& strError);

    long long Unreadable(ERecordUnreadable eReason) const { return m_nUnreadable[eReason]; }
    long long UnreadableTotal() const;

private:
    void EndRow(const FNROW& onRow);
    void AddByte(char c);
    void Append(const char* p, size_t n);
    void EndField();

    CRecordRow m_row;
    std::vector<char> m_buffer;
    size_t m_nField = 0;        // the field being read; counted on past the columns kept
    size_t m_nRowBytes = 0;     // bytes of the row so far
    bool m_bQuoted = false;     // inside quotes
    bool m_bAfterQuote = false; // just after a closing quote: a quote now is a doubled one
    bool m_bCr = false;         // a CR held back: a line end when a LF follows
    bool m_bAny = false;        // the row has a byte
    bool m_bFieldLong = false;
    bool m_bFirstRow = true;
    long long m_nUnreadable[UNREADABLE_REASONS] = {};
};
