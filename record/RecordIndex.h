// CIndexRecordStore: the run record's CSV folders through a local SQLite index of their rows,
// brought up to date from what was appended at each use. The CSV stays the record.
#pragma once

#include "record/RecordStore.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

enum
{
    // The index's columns; an index of another version is built anew.
    RECORD_INDEX_SCHEMA = 1,
    // How long a use waits for another process's update of the same index.
    RECORD_INDEX_BUSY_MS = 60000,
};

class CIndexRecordStore : public CRecordStore
{
public:
    // The index in strIndexPath, of the folders and files in paths (as CCsvRecordStore takes
    // them).
    CIndexRecordStore(std::string strIndexPath, std::vector<std::string> paths);
    ~CIndexRecordStore() override;
    CIndexRecordStore(const CIndexRecordStore&) = delete;
    CIndexRecordStore& operator=(const CIndexRecordStore&) = delete;

    // What the index says of itself that a user should know: a damaged or foreign file set
    // aside, an index of another version built anew.
    void SetNoteHandler(std::function<void(const std::string&)> fnNote)
    {
        m_fnNote = std::move(fnNote);
    }

    // Each reading first brings the index up to date with the files, in one transaction that
    // holds the index for the reading too, so two uses at once never see each other's half.
    bool ReadRuns(const CRecordQuery& query, const FNRECORDRUN& fnRun,
                  const std::function<void()>& fnRestart, CRecordFacts& facts,
                  std::string& strError) override;
    bool ReadCopies(const std::set<std::string>& serials,
                    const std::set<std::pair<uint64_t, uint64_t>>& runIds,
                    const FNRECORDCOPY& fnCopy, CRecordFacts& facts,
                    std::string& strError) override;

    // Where the index itself cannot be opened, built or locked (a cache folder not writable, a
    // full disk), whether a use reads the files without it, the reason said as a note.
    void SetFallBack(bool bFallBack) { m_bFallBack = bFallBack; }

    const std::string& IndexPath() const { return m_strIndexPath; }

    // The index's default place for these paths: a file named by a hash of their absolute forms
    // (in any order) in the user's cache folder; empty when no cache folder is known.
    static std::string DefaultPath(const std::vector<std::string>& paths);

    class CImpl;

private:
    // One use: the index opened (made where it is missing, set aside and built anew where it is
    // damaged or foreign), brought up to date, and fn's reading, in one transaction.
    bool Use(const std::function<bool(CImpl&, CRecordFacts&)>& fn, CRecordFacts& facts,
             std::string& strError);
    std::string m_strIndexPath;
    std::vector<std::string> m_paths;
    bool FallBack(const std::string& strError);
    std::function<void(const std::string&)> m_fnNote;
    bool m_bFallBack = false;
    std::unique_ptr<CImpl> m_pImpl;
};
