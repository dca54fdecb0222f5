// A run record of two stations with everything a reader must get right (copies, conflicts,
// start entries, unreadable rows, rows of version 1, a row without its line end, a link), and
// the changes made to it between readings, for the tests that compare its stores.
#pragma once

#include "record/RunRecord.h"
#include "tests/support/RunRecordExample.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace record_fixture
{
// 2026-03-05T14:03:07.412Z.
const long long g_nMarch = 1772719387412LL;
// 2026-04-02T08:00:00.000Z.
const long long g_nApril = 1775116800000LL;
const long long g_nMinute = 60000;

inline std::string RunId(int n)
{
    return ExampleRunId(n);
}

// A row as the writer writes it; strResult "started" makes a start entry.
inline std::string Row(long long nTime, int nRunId, const std::string& strSerial,
                       const std::string& strResult, const std::string& strOperator = "Ann",
                       const std::string& strOutcome = "")
{
    CRunRecordRow row = ExampleRunRow();
    row.strRunId = RunId(nRunId);
    row.strSerial = strSerial;
    row.strResult = strResult;
    row.strStation = "Bench 7";
    row.strOperator = strOperator;
    row.strLot = "L-0042";
    row.strOutcome = !strOutcome.empty()      ? strOutcome
                     : strResult == "pass"    ? "***** OK! *****"
                     : strResult == "started" ? ""
                                              : "Error chip write!";
    return CRunRecord::FormatRow(row, nTime, "host-" + std::to_string(nRunId % 3));
}

// A row of version 1: the first 19 columns.
inline std::string RowV1(long long nTime, const std::string& strOutcome, int nDurationMs)
{
    CRunRecordRow row = ExampleRunRow();
    row.strOutcome = strOutcome;
    row.nDurationMs = nDurationMs;
    std::string strRow = CRunRecord::FormatRow(row, nTime, "old-host");
    size_t nAt = 0;
    for (int i = 0; i < RUN_RECORD_COLUMNS_V1; ++i)
        nAt = strRow.find(',', nAt) + 1;
    return strRow.substr(0, nAt - 1) + "\r\n";
}

inline void Write(const std::string& strPath, const std::string& strBytes, bool bAppend = false)
{
    std::filesystem::create_directories(std::filesystem::path(strPath).parent_path());
    std::ofstream(strPath, std::ios::binary | (bAppend ? std::ios::app : std::ios::trunc))
        << strBytes;
}

inline std::string Read(const std::string& strPath)
{
    std::ifstream file(strPath, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Station a and station b under strRoot:
// - SN1 fails on b, then passes on a; run 3 (SN3) is in both folders, its operator edited in b;
//   run 4 (SN4) is in both alike; SN5 has a start entry in a and its finished row in April's
//   file; SN6's run never finished; run 7 has no serial; "=SN8" gets the formula guard;
// - SN20 fails for the equipment in March and passes in April; SN21 fails for itself in March
//   and passes in April;
// - rows of version 1 (one of them twice), rows with a bad time, too few fields and a bad run
//   id, and in b's April file a last row without its line end;
// - in b a link named like a file of the record.
inline std::vector<std::string> Build(const std::string& strRoot)
{
    const std::string strA = strRoot + "/station-a", strB = strRoot + "/station-b";
    const long long m = g_nMarch, a = g_nApril, n = g_nMinute;
    Write(strA + "/runs-2026-03.csv",
          CRunRecord::Header() + Row(m + 9 * n, 2, "SN1", "pass") + Row(m + n, 3, "SN3", "pass") +
              Row(m + 2 * n, 4, "SN4", "fail") + Row(m + 3 * n, 7, "", "fail") +
              Row(m + 4 * n, 8, "=SN8", "pass") +
              Row(m + 5 * n, 20, "SN20", "fail", "Ann", "Error Timeout!") +
              Row(m + 6 * n, 21, "SN21", "fail") + RowV1(m + 7 * n, "***** OK! *****", 400) +
              RowV1(m + 7 * n, "***** OK! *****", 400) + "not,a,row\r\n" +
              RowV1(m + 8 * n, "Error chip erase!", 380));
    Write(strA + "/started-2026-03.csv",
          CRunRecord::Header() + Row(m + 10 * n, 5, "SN5", "started") +
              Row(m + 11 * n, 6, "SN6", "started") + Row(m + 9 * n - 500, 2, "SN1", "started"));
    Write(strA + "/runs-2026-04.csv", CRunRecord::Header() + Row(a, 5, "SN5", "pass") +
                                          Row(a + n, 22, "SN20", "pass") +
                                          Row(a + 2 * n, 23, "SN21", "pass"));
    std::string strBad = Row(m + 12 * n, 30, "SN30", "pass");
    strBad.replace(strBad.find("2026-03"), 7, "2026-13");
    std::string strBadId = Row(m + 13 * n, 31, "SN31", "pass");
    strBadId.replace(strBadId.find(RunId(31)), 4, "zzzz");
    Write(strB + "/runs-2026-03.csv", CRunRecord::Header() + Row(m, 1, "SN1", "fail") +
                                          Row(m + n, 3, "SN3", "pass", "Bo") +
                                          Row(m + 2 * n, 4, "SN4", "fail") + strBad + strBadId +
                                          RowV1(m + 7 * n, "***** OK! *****", 400));
    std::string strLast = Row(a + 3 * n, 40, "SN40", "pass");
    strLast.resize(strLast.size() - 2);
    Write(strB + "/runs-2026-04.csv",
          CRunRecord::Header() + Row(a + 4 * n, 41, "SN41", "fail") + strLast);
    std::error_code ec;
    std::filesystem::create_symlink(strA + "/runs-2026-04.csv", strB + "/runs-2026-05.csv", ec);
    return {strA, strB};
}

// A busy record of two stations under strRoot: nRuns runs every 40 minutes from March on, of
// units that come back months apart (each about four times), some failing for themselves or the
// equipment, a unit's first run the equipment's now and then, some runs without a serial
// number: more runs than a reader hands over at once.
inline std::vector<std::string> BuildBusy(const std::string& strRoot, int nRuns)
{
    const std::vector<std::string> folders = {strRoot + "/busy-a", strRoot + "/busy-b"};
    std::vector<std::string> files;
    std::vector<std::string> texts;
    for (int i = 0; i < nRuns; ++i)
    {
        const long long nTime = g_nMarch + i * 40 * g_nMinute;
        const int nUnit = static_cast<int>((i * 7919LL) % (nRuns / 4 + 1));
        const std::string strSerial = i % 29 == 0 ? "" : "U" + std::to_string(nUnit);
        const char* pszResult = i % 13 == 0 || i % 17 == 0 ? "fail" : "pass";
        const char* pszOutcome = i % 17 == 0 ? "Error Timeout!" : "";
        const std::string strPath =
            folders[static_cast<size_t>(i % 2)] + "/" + CRunRecord::FileName(nTime);
        size_t nFile = 0;
        while (nFile < files.size() && files[nFile] != strPath)
            ++nFile;
        if (nFile == files.size())
        {
            files.push_back(strPath);
            texts.push_back(CRunRecord::Header());
        }
        texts[nFile] += Row(nTime, 100 + i, strSerial, pszResult, i % 3 ? "Ann" : "Bo", pszOutcome);
    }
    for (size_t i = 0; i < files.size(); ++i)
        Write(files[i], texts[i]);
    return folders;
}

// The changes between readings, each on what the ones before left.
enum EChange
{
    CHANGE_NONE,
    CHANGE_APPEND,          // rows appended, one a new copy of run 3; the cut row completed
    CHANGE_REWRITE_IN_SIZE, // a row edited in place, the file's size kept
    CHANGE_SHORTEN,         // the last row cut off
    CHANGE_REPLACE,         // another file put in a file's place
    CHANGE_DELETE,          // a file removed
};

inline const char* ChangeName(EChange eChange)
{
    static const char* const s_names[] = {"none",    "append",  "rewrite in size",
                                          "shorten", "replace", "delete"};
    return s_names[eChange];
}

inline void Change(const std::vector<std::string>& folders, EChange eChange)
{
    const std::string& strA = folders[0];
    const std::string& strB = folders[1];
    const long long a = g_nApril, n = g_nMinute;
    switch (eChange)
    {
    case CHANGE_NONE:
        break;
    case CHANGE_APPEND:
        Write(strB + "/runs-2026-04.csv",
              "\r\n" + Row(a + 5 * n, 42, "SN42", "fail") +
                  Row(g_nMarch + n, 3, "SN3", "pass", "Cy") + Row(a + 6 * n, 43, "SN1", "pass"),
              true);
        Write(strA + "/started-2026-03.csv", Row(a + 7 * n, 44, "SN44", "started"), true);
        break;
    case CHANGE_REWRITE_IN_SIZE:
    {
        // Ann becomes Bea in SN21's row, in the middle of the file.
        const std::string strPath = strA + "/runs-2026-03.csv";
        const std::string strText = Read(strPath);
        const size_t nAt = strText.find("Ann", strText.find(RunId(21)));
        std::fstream file(strPath, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(static_cast<std::streamoff>(nAt));
        file.write("Bea", 3);
        break;
    }
    case CHANGE_SHORTEN:
    {
        const std::string strPath = strB + "/runs-2026-03.csv";
        std::string strText = Read(strPath);
        strText.resize(strText.rfind("\r\n", strText.size() - 3) + 2);
        std::filesystem::resize_file(strPath, strText.size());
        break;
    }
    case CHANGE_REPLACE:
    {
        const std::string strPath = strA + "/runs-2026-04.csv";
        Write(strPath + ".new", CRunRecord::Header() + Row(a, 5, "SN5", "fail") +
                                    Row(a + 2 * n, 23, "SN21", "pass") +
                                    Row(a + 8 * n, 45, "SN45", "pass"));
        std::filesystem::rename(strPath + ".new", strPath);
        break;
    }
    case CHANGE_DELETE:
        std::filesystem::remove(strB + "/runs-2026-03.csv");
        break;
    }
}
} // namespace record_fixture
