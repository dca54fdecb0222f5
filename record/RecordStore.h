// The run record as the report and the lookup read it, from whichever store holds it: the CSV
// folders, the local index built from them, or the plant's database.
#pragma once

#include "record/RecordReader.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// How a run ended, as the figures count it.
enum ERecordRunClass
{
    RUN_CLASS_PASS,
    // The programmer's verdict on the unit: "Error power on!", "Error chip erase!", "Error chip
    // write!", "Error chip type!", and any failing closing line the tool does not write itself.
    RUN_CLASS_UNIT,
    // The equipment's: a command of the sequence that got no answer ("Error SetType!",
    // "Error SetDataKQ!", "Error GetDataKQ!", "Error ProgrammStart!", "Error ProgAnswer!"), a
    // run the programmer never ended ("Error Timeout!"), words read back that differ, a run
    // without a closing line.
    RUN_CLASS_EQUIPMENT,
    RUN_CLASS_INTERRUPTED, // stopped by a signal or the operator: the equipment's too
    RUN_CLASS_UNFINISHED,  // a start entry without its finished row: the equipment's too
};
ERecordRunClass RecordRunClass(const CRecordRow& row);
inline bool IsEquipmentRunClass(ERecordRunClass eClass)
{
    return eClass >= RUN_CLASS_EQUIPMENT;
}

// What a reading of a store found besides the runs.
struct CRecordFacts
{
    std::vector<std::string> sources; // what was read: folders, files, an index, a database
    long long nFiles = 0;             // distinct files read
    long long nDuplicates = 0;        // rows of a run read before, identical or not
    long long nUnreadable = 0;        // rows left out, by reason in unreadable
    long long unreadable[UNREADABLE_REASONS] = {};
    long long nSkipped = 0;              // entries with a record file's name that are no file
    std::vector<CRecordSkipped> skipped; // the first 1000 of them by path
    long long nConflicts = 0;            // run ids whose copies of the kind that counts differ
    std::vector<std::string>
        conflicts; // the lowest 1000 of those run ids, as their rows spell them
};

// Which runs a reading hands over. Times are CRecordRow::SortableTime values; 0 leaves an end
// open. A store may hand over runs outside the range too: the caller keeps what it asked for.
struct CRecordQuery
{
    long long nFrom = 0; // the first time in the range
    long long nTo = 0;   // the first time after it
    // The columns the caller reads, a bit each (RecordColumnBit): a store may leave the others
    // empty, the row's times, ids, result and hashes still the whole row's. Every column unless
    // set.
    uint64_t nColumns = ~0ULL;
    // Where set, a store that hands over the runs a slice of serial numbers at a time calls it
    // at each slice's end: no run of a serial number handed over so far comes after it, so the
    // caller may let go of what it keeps of those units. A store may never call it.
    std::function<void()> fnSliceEnd = nullptr;
};
inline uint64_t RecordColumnBit(ERecordColumn eColumn)
{
    return 1ULL << eColumn;
}

enum
{
    // Copies of the run differ: the one handed over counts by the pick rule.
    RECORD_RUN_CONFLICT = 1,
    // With a range that has a start: the run's serial number has a run before the range that
    // was not the equipment's failure (so the unit was tried before). A store that hands over
    // every run may leave this to the caller, which sees the earlier runs itself.
    RECORD_RUN_UNIT_BEFORE = 2,
};

// A run's counted copy and its RECORD_RUN_* flags.
typedef std::function<void(const CRecordRow& row, unsigned nFlags)> FNRECORDRUN;
// One copy of a run, and where it was first read (a file's path, or the store's name for it).
typedef std::function<void(const CRecordRow& row, const std::string& strWhere)> FNRECORDCOPY;

class CRecordStore
{
public:
    virtual ~CRecordStore() = default;

    // Hands over the copy that counts of each run in the query's range once, in no set order: a
    // finished row over a start entry, then the lowest content hash (RecordCopyCounts). A store
    // that must read again calls fnRestart, after which every run is handed over anew. Fills
    // facts. False with the reason when the store cannot be read.
    virtual bool ReadRuns(const CRecordQuery& query, const FNRECORDRUN& fnRun,
                          const std::function<void()>& fnRestart, CRecordFacts& facts,
                          std::string& strError) = 0;

    // Whether ReadRuns hands over the runs of each serial number one after another (runs without
    // a serial number anywhere between): the report then keeps one unit at a time, not a table
    // of every unit. False unless a store says so.
    virtual bool RunsBySerial() const { return false; }

    // Every distinct copy of every run that names one of the serial numbers (as given, the
    // formula guard taken off) or has one of the run ids ({IdHigh, IdLow}), and every copy of
    // those runs wherever it stands, in no set order. False with the reason.
    virtual bool ReadCopies(const std::set<std::string>& serials,
                            const std::set<std::pair<uint64_t, uint64_t>>& runIds,
                            const FNRECORDCOPY& fnCopy, CRecordFacts& facts,
                            std::string& strError) = 0;
};

// The CSV folders themselves: every file read whole at each reading (no index). Paths that are no
// folder are read as files. ReadRuns hands over every run whatever the range.
class CCsvRecordStore : public CRecordStore
{
public:
    explicit CCsvRecordStore(std::vector<std::string> paths) : m_paths(std::move(paths)) {}
    bool ReadRuns(const CRecordQuery& query, const FNRECORDRUN& fnRun,
                  const std::function<void()>& fnRestart, CRecordFacts& facts,
                  std::string& strError) override;
    bool ReadCopies(const std::set<std::string>& serials,
                    const std::set<std::pair<uint64_t, uint64_t>>& runIds,
                    const FNRECORDCOPY& fnCopy, CRecordFacts& facts,
                    std::string& strError) override;
    const std::vector<std::string>& Paths() const { return m_paths; }

private:
    std::vector<std::string> m_paths;
};
