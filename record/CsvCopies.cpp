// The CSV folders as a store for the lookup: every copy of the runs of some units, read until
// what is kept no longer changes.
#include "record/RecordStore.h"

#include <map>
#include <set>

namespace
{
typedef std::pair<uint64_t, uint64_t> TRunId;

// One distinct copy of a run, and the first file (by path) it was read in.
struct SCopy
{
    CRecordRow row;
    std::string strFile;
};

// A file read, once however it was reached, and how much of it the first reading took.
struct SFile
{
    std::string strPath;
    bool bNamed = false;
    CRecordFileIdentity identity;
    long long nBytes = 0;
};

class CCopiesReading
{
public:
    CCopiesReading(const std::set<std::string>& serials, const std::set<TRunId>& runIds)
        : m_serials(serials), m_runIds(runIds)
    {
    }

    // Reads until what is kept no longer changes: the rows that name a serial asked for or whose
    // run id is asked for or is of a run kept, so that every copy of a run kept is read wherever
    // it stands. Two readings, one when the first finds nothing.
    bool Read(const std::vector<std::string>& paths, CRecordFacts& facts, std::string& strError)
    {
        std::vector<CRecordSource> sources;
        std::vector<CRecordSkipped> skipped;
        if (!FindRecordFiles(paths, sources, skipped, strError))
            return false;
        facts.nSkipped = static_cast<long long>(skipped.size());
        if (skipped.size() > 1000)
            skipped.resize(1000);
        facts.skipped = std::move(skipped);
        std::set<TRunId> known;
        for (int nReading = 0; nReading < 3; ++nReading)
        {
            m_runs.clear();
            CRecordReader reader;
            const CRecordReader::FNROW keep = [&](const CRecordRow& row)
            {
                const TRunId id(row.IdHigh(), row.IdLow());
                if (row.Schema() < 2 || !(m_serials.count(RecordUnguarded(row[COLUMN_SERIAL])) ||
                                          known.count(id) || m_runIds.count(id)))
                    return;
                std::vector<SCopy>& copies = m_runs[id];
                for (const SCopy& copy : copies)
                    if (copy.row.IsStartEntry() == row.IsStartEntry() &&
                        copy.row.ContentHash() == row.ContentHash())
                        return;
                copies.push_back({row, m_strFile});
            };
            if (!(nReading == 0 ? ReadFirst(sources, reader, keep, strError)
                                : ReadAgain(reader, keep, strError)))
                return false;
            for (int i = 0; i < UNREADABLE_REASONS; ++i)
                facts.unreadable[i] = reader.Unreadable(static_cast<ERecordUnreadable>(i));
            facts.nUnreadable = reader.UnreadableTotal();
            std::set<TRunId> nextKnown;
            for (const auto& item : m_runs)
                nextKnown.insert(item.first);
            if (nextKnown == known)
                break;
            known.swap(nextKnown);
        }
        facts.nFiles = static_cast<long long>(m_files.size());
        return true;
    }

    const std::map<TRunId, std::vector<SCopy>>& Runs() const { return m_runs; }

private:
    bool ReadFirst(const std::vector<CRecordSource>& sources, CRecordReader& reader,
                   const CRecordReader::FNROW& keep, std::string& strError)
    {
        std::set<CRecordFileIdentity> identities;
        for (const CRecordSource& source : sources)
        {
            CRecordInput input;
            SFile file;
            file.strPath = m_strFile = source.strPath;
            file.bNamed = source.bNamed;
            if (!input.Open(source.strPath, source.bNamed, strError))
                return Failed(source.strPath, strError);
            if (!identities.insert(input.Identity()).second)
                continue; // reached before by another path
            if (!reader.Read(input, -1, keep, file.nBytes, strError))
                return Failed(source.strPath, strError);
            file.identity = input.Identity();
            m_files.push_back(file);
        }
        return true;
    }

    // The same bytes as the first reading, so that rows appended meanwhile wait for the next.
    bool ReadAgain(CRecordReader& reader, const CRecordReader::FNROW& keep, std::string& strError)
    {
        for (const SFile& file : m_files)
        {
            CRecordInput input;
            long long nBytes = 0;
            m_strFile = file.strPath;
            if (!input.Open(file.strPath, file.bNamed, strError))
                return Failed(file.strPath, strError);
            if (!(input.Identity() == file.identity))
                return Failed(file.strPath, strError = "replaced while it was read");
            if (!reader.Read(input, file.nBytes, keep, nBytes, strError))
                return Failed(file.strPath, strError);
        }
        return true;
    }

    bool Failed(const std::string& strPath, std::string& strError)
    {
        strError = strPath + ": " + strError;
        return false;
    }

    const std::set<std::string>& m_serials;
    const std::set<TRunId>& m_runIds;
    std::map<TRunId, std::vector<SCopy>> m_runs;
    std::vector<SFile> m_files;
    std::string m_strFile; // the file being read
};
} // namespace

bool CCsvRecordStore::ReadCopies(const std::set<std::string>& serials,
                                 const std::set<std::pair<uint64_t, uint64_t>>& runIds,
                                 const FNRECORDCOPY& fnCopy, CRecordFacts& facts,
                                 std::string& strError)
{
    facts.sources = m_paths;
    CCopiesReading reading(serials, runIds);
    if (!reading.Read(m_paths, facts, strError))
        return false;
    for (const auto& item : reading.Runs())
        for (const SCopy& copy : item.second)
            fnCopy(copy.row, copy.strFile);
    return true;
}
