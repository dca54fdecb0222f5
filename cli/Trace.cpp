// chipwright-cli trace: every run of the units asked for, by serial number or run id, across the
// record's folders, oldest first, with every column.
#include "cli/Command.h"
#include "cli/Json.h"
#include "cli/Store.h"

#include "record/RecordStore.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <tuple>

namespace
{
// Turns the serial numbers and run ids of the command line into units, reads the matching rows
// from the record store and prints each unit's runs, then its summary, as text or as JSON lines.
// CTraceReading gathers the rows by run id, keeps the distinct copies of each run and puts the one
// that counts first. CliTrace fills the units once the reading is complete, because a unit holds
// pointers into the reading's map. Rows and files left out are told on the error stream, and a
// unit without a run makes the command fail.
typedef std::pair<uint64_t, uint64_t> TRunId;

// One distinct copy of a run, and the first file (by path) it was read in.
struct SCopy
{
    CRecordRow row;
    std::string strFile;
};

// The copies of one run read, the one that counts first.
struct SRun
{
    // Has at least one entry for a run in CTraceReading's map, since ReadFrom adds the first copy
    // right after it creates the run; Counted() depends on that. The sort in ReadFrom puts the
    // copy that counts at index 0.
    std::vector<SCopy> copies;
    const CRecordRow& Counted() const { return copies.front().row; }
    // Copies of the kind that counts besides it: they differ from it.
    size_t Conflicts() const
    {
        // Starts at 1 because index 0 is the copy that counts. A start entry beside a finished row
        // is the normal case and no conflict, so the kinds must match: a finished row that counts,
        // another finished row and a start entry give 1.
        size_t n = 0;
        for (size_t i = 1; i < copies.size(); ++i)
            n += copies[i].row.IsStartEntry() == Counted().IsStartEntry();
        return n;
    }
    // Looks at every copy, not just the one that counts, so a run whose copies disagree about the
    // serial number is found under each of those numbers.
    bool Names(const std::string& strSerial) const
    {
        for (const SCopy& copy : copies)
            if (RecordUnguarded(copy.row[COLUMN_SERIAL]) == strSerial)
                return true;
        return false;
    }
};

// The copies of the runs asked for, as a store hands them over: a run asked for by its run id
// leads to the other runs of its serial number too.
class CTraceReading
{
public:
    bool Read(CRecordStore& store, const std::set<std::string>& serials,
              const std::set<TRunId>& runIds, std::string& strError)
    {
        // The first pass takes what was asked as it is. Just the rows it brings can tell which
        // serial numbers the run ids belong to, so the second pass cannot be merged into it.
        if (!ReadFrom(store, serials, runIds, strError))
            return false;
        std::set<std::string> more;
        for (const auto& item : m_runs)
        {
            const std::string strSerial = RecordUnguarded(item.second.Counted()[COLUMN_SERIAL]);
            // A second pass is worth it for a run asked for by id whose serial number is set and
            // was not already read in the first pass.
            if (runIds.count(item.first) && !strSerial.empty() && !serials.count(strSerial))
                more.insert(strSerial);
        }
        // Adds to the runs of the first pass rather than replacing them; a copy handed over again
        // is dropped in ReadFrom. With no new serial number the first pass was enough.
        return more.empty() || ReadFrom(store, more, std::set<TRunId>(), strError);
    }

    const std::map<TRunId, SRun>& Runs() const { return m_runs; }
    const CRecordFacts& Facts() const { return m_facts; }

private:
    // Adds what the store hands over, each distinct copy once; the one that counts first.
    bool ReadFrom(CRecordStore& store, const std::set<std::string>& serials,
                  const std::set<TRunId>& runIds, std::string& strError)
    {
        // Cleared for each pass, so that after two passes Facts() tells of the last one alone and
        // does not mix the counts of both.
        m_facts = CRecordFacts();
        if (!store.ReadCopies(
                serials, runIds,
                [&](const CRecordRow& row, const std::string& strWhere)
                {
                    SRun& run = m_runs[TRunId(row.IdHigh(), row.IdLow())];
                    // The same kind with the same content hash is a copy already held: the earlier
                    // one stays with its file, and the new one is dropped. What remains in the
                    // list therefore differs, which is what lets Conflicts() simply count.
                    for (const SCopy& copy : run.copies)
                        if (copy.row.IsStartEntry() == row.IsStartEntry() &&
                            copy.row.ContentHash() == row.ContentHash())
                            return;
                    run.copies.push_back({row, strWhere});
                },
                m_facts, strError))
            return false;
        // Sorted after the store has handed over everything, because the copy that counts may come
        // last. A second pass sorts the earlier runs again, since it can have added copies to
        // them.
        for (auto& item : m_runs)
            std::sort(item.second.copies.begin(), item.second.copies.end(),
                      [](const SCopy& a, const SCopy& b)
                      { return RecordCopyCounts(a.row, b.row); });
        return true;
    }

    std::map<TRunId, SRun> m_runs;
    CRecordFacts m_facts;
};

// A unit asked for: its serial number, or, for a run id of a run without one, that run alone.
struct SUnit
{
    // Empty for a unit asked for by run id until CliTrace has looked up its run, and still empty
    // afterwards if the run is not found or has no serial number. Label then names the unit by
    // strRunId.
    std::string strSerial;
    std::string strRunId;          // as asked, when asked by run id
    // Points into the map of a CTraceReading, which owns the runs and must stay alive and
    // unchanged while the units are printed.
    std::vector<const SRun*> runs; // oldest first
    bool bFound = false;
};

std::string Plural(size_t n, const char* pszOne, const char* pszMany)
{
    return std::to_string(n) + " " + (n == 1 ? pszOne : pszMany);
}

const char* FinalResult(const SUnit& unit)
{
    // The newest run decides, since CliTrace sorts the oldest first: after two passed runs, a
    // third with just a start entry still gives "unfinished". The unit must have a run, which the
    // callers make sure of beforehand.
    const CRecordRow& last = unit.runs.back()->Counted();
    return last.IsStartEntry() ? "unfinished" : last[COLUMN_RESULT].c_str();
}

std::string Label(const SUnit& unit)
{
    return unit.strSerial.empty() ? "run id " + TerminalSafe(unit.strRunId)
                                  : "serial " + TerminalSafe(unit.strSerial);
}

// The columns in which a copy differs from the one that counts, with the copy's values.
template <typename TFn> void ForEachDifference(const SRun& run, const SCopy& copy, TFn fn)
{
    for (int i = 0; i < RUN_RECORD_COLUMNS; ++i)
    {
        const ERecordColumn eColumn = static_cast<ERecordColumn>(i);
        // Compares the values as they are stored, but hands over the unguarded value, the form in
        // which the rest of the output shows it.
        if (copy.row[eColumn] != run.Counted()[eColumn])
            fn(eColumn, RecordUnguarded(copy.row[eColumn]));
    }
}

void PrintTextRun(const SUnit& unit, size_t nRun, FILE* pOut)
{
    const SRun& run = *unit.runs[nRun];
    const CRecordRow& row = run.Counted();
    // nRun counts from 0 and the heading from 1: index 0 of three runs reads "run 1 of 3".
    std::fprintf(pOut, "%s, run %s of %s\n", Label(unit).c_str(), std::to_string(nRun + 1).c_str(),
                 std::to_string(unit.runs.size()).c_str());
    auto line = [&](const char* pszName, const std::string& strValue)
    {
        // An empty value prints the name alone, so that the line does not end in the blanks that
        // pad the name to 16 characters.
        if (strValue.empty())
            std::fprintf(pOut, "  %s\n", pszName);
        else
            std::fprintf(pOut, "  %-16s%s\n", pszName, strValue.c_str());
    };
    for (int i = 0; i < RUN_RECORD_COLUMNS; ++i)
    {
        const ERecordColumn eColumn = static_cast<ERecordColumn>(i);
        line(RecordColumnName(eColumn), TerminalSafe(RecordUnguarded(row[eColumn])));
    }
    line("file", TerminalSafe(run.copies.front().strFile));
    if (row.IsStartEntry())
        line("unfinished", "a start entry without its finished row");
    const size_t nConflicts = run.Conflicts();
    if (!nConflicts)
        return;
    line("conflict", Plural(nConflicts, "other copy differs", "other copies differ") +
                         "; the one above counts");
    for (size_t i = 1; i < run.copies.size(); ++i)
    {
        const SCopy& copy = run.copies[i];
        // The same test as in SRun::Conflicts, so that as many copies are listed as the conflict
        // line announces. Change both together, and JsonRun with them.
        if (copy.row.IsStartEntry() != row.IsStartEntry())
            continue;
        std::string strText = TerminalSafe(copy.strFile) + ":";
        ForEachDifference(run, copy,
                          [&](ERecordColumn eColumn, const std::string& strValue) {
                              strText += std::string(" ") + RecordColumnName(eColumn) + " " +
                                         TerminalSafe(strValue) + ";";
                          });
        // Takes off the ";" after the last difference, or the ":" after the file name if no column
        // differed.
        strText.pop_back();
        line("other copy", strText);
    }
}

std::string JsonRun(const SRun& run)
{
    const CRecordRow& row = run.Counted();
    CJsonLine json;
    json.Add("kind", "run");
    for (int i = 0; i < RUN_RECORD_COLUMNS; ++i)
    {
        const ERecordColumn eColumn = static_cast<ERecordColumn>(i);
        json.Add(RecordColumnName(eColumn), RecordUnguarded(row[eColumn]));
    }
    // "conflict" is a count, not a flag: 0 when no other copy of the same kind differs.
    json.Add("file", run.copies.front().strFile)
        .Add("unfinished", row.IsStartEntry())
        .Add("conflict", static_cast<long long>(run.Conflicts()));
    std::string strCopies = "[";
    for (size_t i = 1; i < run.copies.size(); ++i)
    {
        const SCopy& copy = run.copies[i];
        if (copy.row.IsStartEntry() != row.IsStartEntry())
            continue;
        CJsonLine differs;
        ForEachDifference(run, copy,
                          [&](ERecordColumn eColumn, const std::string& strValue)
                          { differs.Add(RecordColumnName(eColumn), strValue); });
        // Text longer than the opening bracket means that an entry is already there, so the next
        // one needs a comma before it. Without conflicts the array closes as "[]".
        strCopies += (strCopies.size() > 1 ? "," : "") +
                     CJsonLine().Add("file", copy.strFile).AddRaw("differs", differs.Text()).Text();
    }
    json.AddRaw("conflicting", strCopies + "]");
    return json.Text();
}

std::string UnitSummary(const SUnit& unit, size_t nPassed, size_t nUnfinished, size_t nConflicts)
{
    // Three runs of serial A1, two passed and the newest a mere start entry, read "serial A1: 3
    // runs, 2 passed, final result unfinished, 1 unfinished". The counts of unfinished runs and
    // conflicts are left out when they are 0.
    std::string strText = Label(unit) + ": " + Plural(unit.runs.size(), "run", "runs") + ", " +
                          std::to_string(nPassed) + " passed, final result " + FinalResult(unit);
    if (nUnfinished)
        strText += ", " + std::to_string(nUnfinished) + " unfinished";
    if (nConflicts)
        strText += ", " + Plural(nConflicts, "run with a conflict", "runs with a conflict");
    return strText;
}
} // namespace

int CliTrace(const CParsedArgs& parsed, CCliIo& io)
{
    std::set<std::string> serials;
    std::set<TRunId> runIds;
    std::vector<SUnit> asked;
    for (const std::string& strSerial : parsed.positional)
    {
        // Refused because an empty strSerial marks a unit asked for by run id; such a unit would
        // have neither name.
        if (strSerial.empty())
            return UsageError(io, "trace", "an empty serial number names no unit");
        // A serial number given twice is asked for once, at its first place.
        if (!serials.insert(strSerial).second)
            continue;
        asked.push_back({strSerial, std::string(), {}, false});
    }
    for (const std::string& strRunId : parsed.Values("--run-id"))
    {
        TRunId id;
        if (!ParseRecordRunId(strRunId, id.first, id.second))
            return UsageError(io, "trace", "not a run id: " + TerminalSafe(strRunId));
        // Repeats are judged by the parsed id, not by the text it was given as.
        if (!runIds.insert(id).second)
            continue;
        asked.push_back({std::string(), strRunId, {}, false});
    }
    if (asked.empty())
        return UsageError(io, "trace", "no serial number or --run-id given");
    std::vector<std::string> folders = parsed.Values("--record");
    // The default folder stands in when neither --record nor --db says where to read; with --db
    // alone the list of folders stays empty.
    if (folders.empty() && !parsed.Value("--db"))
    {
        const std::string strDefault = DefaultRecordFolder();
        if (strDefault.empty())
            return UsageError(io, "trace", "no --record given, and no state folder is known");
        folders.push_back(strDefault);
    }
    std::unique_ptr<CRecordStore> pStore;
    const int nOpened = OpenRecordStore(parsed, folders, "trace", io, pStore);
    if (nOpened != CLI_DONE)
        return nOpened;
    CTraceReading reading;
    std::string strError;
    if (!reading.Read(*pStore, serials, runIds, strError))
    {
        std::fprintf(io.pErr, "chipwright-cli: trace: %s\n", strError.c_str());
        return CLI_FAILED;
    }
    const CRecordFacts& facts = reading.Facts();
    for (const CRecordSkipped& skipped : facts.skipped)
        std::fprintf(io.pErr, "chipwright-cli: trace: skipped %s (%s)\n",
                     TerminalSafe(skipped.strPath).c_str(), skipped.strReason.c_str());
    // The list may hold fewer entries than were skipped: with 12 skipped and 10 listed, the last
    // line says "skipped 2 more".
    if (facts.nSkipped > static_cast<long long>(facts.skipped.size()))
        std::fprintf(
            io.pErr, "chipwright-cli: trace: skipped %s more\n",
            std::to_string(facts.nSkipped - static_cast<long long>(facts.skipped.size())).c_str());
    if (facts.nUnreadable)
        std::fprintf(io.pErr, "chipwright-cli: trace: %s unreadable, left out\n",
                     Plural(static_cast<size_t>(facts.nUnreadable), "row", "rows").c_str());

    // Each unit once, in the order asked: serials first, then run ids.
    std::set<std::string> shown;
    const bool bJson = parsed.Has("--json");
    bool bAllFound = true;
    bool bFirstBlock = true;
    for (SUnit& unit : asked)
    {
        if (!unit.strRunId.empty())
        {
            TRunId id;
            // The result needs no check here, since the same text was parsed when the arguments
            // were read.
            ParseRecordRunId(unit.strRunId, id.first, id.second);
            auto it = reading.Runs().find(id);
            if (it != reading.Runs().end())
            {
                // A run id whose run has a serial number turns into a unit of that number, and the
                // loop below collects all its runs, the one asked for among them. Without a serial
                // number the run stands alone, because an empty number would tie unrelated runs
                // together.
                unit.strSerial = RecordUnguarded(it->second.Counted()[COLUMN_SERIAL]);
                if (unit.strSerial.empty())
                    unit.runs.push_back(&it->second);
            }
        }
        if (!unit.strSerial.empty())
            for (const auto& item : reading.Runs())
                if (item.second.Names(unit.strSerial))
                    unit.runs.push_back(&item.second);
        std::sort(unit.runs.begin(), unit.runs.end(),
                  [](const SRun* a, const SRun* b)
                  {
                      const CRecordRow &x = a->Counted(), &y = b->Counted();
                      // The run id settles the order of runs with the same time, so that the
                      // output does not depend on how they were collected.
                      return std::make_tuple(x.SortableTime(), x.IdHigh(), x.IdLow()) <
                             std::make_tuple(y.SortableTime(), y.IdHigh(), y.IdLow());
                  });
        // A unit asked for twice, by its serial and by a run id of it, is shown once.
        const std::string strKey =
            unit.strSerial.empty() ? "r" + unit.strRunId : "s" + unit.strSerial;
        // A unit without runs is never passed over as already shown, so everything that was not
        // found gets its own answer.
        if (!unit.runs.empty() && !shown.insert(strKey).second)
            continue;
        size_t nPassed = 0, nUnfinished = 0, nConflicts = 0;
        for (const SRun* pRun : unit.runs)
        {
            // Each comparison adds 1 or 0. A run counts once under conflicts, however many of its
            // copies differ.
            nPassed += pRun->Counted().Result() == RESULT_PASS;
            nUnfinished += pRun->Counted().IsStartEntry();
            nConflicts += pRun->Conflicts() != 0;
        }
        if (unit.runs.empty())
            bAllFound = false;
        if (bJson)
        {
            for (const SRun* pRun : unit.runs)
                std::fprintf(io.pOut, "%s\n", JsonRun(*pRun).c_str());
            // The unit's line follows its run lines and is written even when there are none, with
            // a null final result, so a reader of the JSON sees which units were not found.
            CJsonLine json;
            json.Add("kind", "unit").Add("serial", unit.strSerial);
            if (!unit.strRunId.empty())
                json.Add("run_id", unit.strRunId);
            json.Add("runs", static_cast<long long>(unit.runs.size()))
                .Add("passed", static_cast<long long>(nPassed))
                .Add("unfinished", static_cast<long long>(nUnfinished))
                .Add("conflicts", static_cast<long long>(nConflicts));
            if (unit.runs.empty())
                json.AddNull("final_result");
            else
                json.Add("final_result", FinalResult(unit));
            std::fprintf(io.pOut, "%s\n", json.Text().c_str());
            continue;
        }
        // A blank line goes between units, not before the first one.
        if (!bFirstBlock)
            std::fprintf(io.pOut, "\n");
        bFirstBlock = false;
        if (unit.runs.empty())
        {
            std::fprintf(io.pOut, "%s: no run found\n", Label(unit).c_str());
            continue;
        }
        for (size_t i = 0; i < unit.runs.size(); ++i)
        {
            PrintTextRun(unit, i, io.pOut);
            std::fprintf(io.pOut, "\n");
        }
        std::fprintf(io.pOut, "%s\n", UnitSummary(unit, nPassed, nUnfinished, nConflicts).c_str());
    }
    // One unit without a run is enough for CLI_FAILED, although the others were printed in full.
    return bAllFound ? CLI_DONE : CLI_FAILED;
}
