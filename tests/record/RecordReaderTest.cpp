// The record's reader: what the writer writes read back by named columns, the bounds of a row
// and a field, the byte order mark, line ends, and only regular files of a folder.
#include "record/RecordReader.h"
#include "tests/support/RunRecordExample.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
// 2011-03-05T14:03:07.412Z
const long long g_nTime = 1299333787412LL;

struct SRead
{
    std::vector<CRecordRow> rows;
    long long unreadable[UNREADABLE_REASONS] = {};
    bool bRead = false;
};

SRead ReadBytes(const CTempDir& dir, const std::string& strBytes)
{
    SRead read;
    const std::string strPath = dir.Write("runs-2011-03.csv", strBytes);
    CRecordInput input;
    std::string strError;
    EXPECT_TRUE(input.Open(strPath, false, strError)) << strError;
    CRecordReader reader;
    long long nBytes = 0;
    read.bRead = reader.Read(
        input, -1, [&](const CRecordRow& row) { read.rows.push_back(row); }, nBytes, strError);
    EXPECT_EQ(nBytes, static_cast<long long>(strBytes.size()));
    for (int i = 0; i < UNREADABLE_REASONS; ++i)
        read.unreadable[i] = reader.Unreadable(static_cast<ERecordUnreadable>(i));
    return read;
}

std::string ExampleRow(const std::string& strVersion = "Example", const std::string& strSerial = "")
{
    CRunRecordRow row = ExampleRunRow();
    row.strVersion = strVersion;
    row.strSerial = strSerial;
    row.strRunId = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";
    row.strResult = "pass";
    return CRunRecord::FormatRow(row, g_nTime, "pc9");
}

TEST(RecordReader, ReadsWhatTheWriterWritesByNamedColumns)
{
    CTempDir dir;
    // A name with all a CSV reader trips on, the header, a BOM, a LF-only row and a last row
    // without its line end.
    std::string strLf = ExampleRow("B");
    strLf.erase(strLf.size() - 2, 1);
    std::string strLast = ExampleRow("C");
    strLast.resize(strLast.size() - 2);
    const SRead read = ReadBytes(dir, "\xEF\xBB\xBF" + CRunRecord::Header() +
                                          ExampleRow("a,\"b\"\r\nc") + "\r\n" + strLf + strLast);
    ASSERT_TRUE(read.bRead);
    ASSERT_EQ(read.rows.size(), 3u);
    const CRecordRow& row = read.rows[0];
    EXPECT_EQ(row.Schema(), 2);
    EXPECT_EQ(row[COLUMN_TIME_UTC], "2011-03-05T14:03:07.412Z");
    EXPECT_EQ(row[COLUMN_HOST], "pc9");
    EXPECT_EQ(row[COLUMN_VERSION], "a,\"b\"\r\nc");
    EXPECT_EQ(row[COLUMN_WORDS], "C4D2 0503 07DB");
    EXPECT_EQ(row[COLUMN_RUN_ID], "1b4e28ba-2fa1-41d2-883f-0016d3cca427");
    EXPECT_EQ(row[COLUMN_SCHEMA], "2");
    EXPECT_EQ(row.Result(), RESULT_PASS);
    EXPECT_EQ(row.SortableTime(), 20110305140307412LL);
    EXPECT_EQ(row.IdHigh(), 0x1b4e28ba2fa141d2ULL);
    EXPECT_EQ(row.IdLow(), 0x883f0016d3cca427ULL);
    EXPECT_EQ(read.rows[1][COLUMN_VERSION], "B");
    EXPECT_EQ(read.rows[2][COLUMN_SCHEMA], "2");
    // One run, however its copies are spelt; their content tells them apart.
    EXPECT_EQ(read.rows[0].RunKey(), read.rows[1].RunKey());
    EXPECT_NE(read.rows[0].ContentHash(), read.rows[1].ContentHash());
    for (long long n : read.unreadable)
        EXPECT_EQ(n, 0);
    // The header is the writer's, from the same column list.
    EXPECT_EQ(CRunRecord::Header().substr(0, 9),
              std::string(RecordColumnName(COLUMN_TIME_UTC)) + ",");
    EXPECT_STREQ(RecordColumnName(COLUMN_SCHEMA), "schema");
}

// Each row that is no row of the record, and the reason it is counted under.
TEST(RecordReader, CountsEachUnreadableRowUnderItsReason)
{
    const std::string strGood = ExampleRow();
    const std::string strId = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";
    auto replaced = [&](const std::string& strOld, const std::string& strNew)
    {
        std::string str = strGood;
        str.replace(str.find(strOld), strOld.size(), strNew);
        return str;
    };
    const std::string strV1 = "2011-02-01T08:00:00.000Z,pc9,dialog,1.0.0.1,COM3,,0100 0001,"
                              "AT89S52,Old,1,4,2,2011-02-01,C4D2 0503 07DB,***** OK! *****,0,4,"
                              "300,0\r\n";
    struct SCase
    {
        const char* pszName;
        std::string strRow;
        int nReason; // UNREADABLE_REASONS: read
    };
    const std::vector<SCase> cases = {
        {"version 1: exactly 19 fields", strV1, UNREADABLE_REASONS},
        {"cut inside its run_id (20 fields)", strGood.substr(0, strGood.find(strId) + 8) + "\r\n",
         UNREADABLE_FIELDS},
        {"28 fields", replaced(",2\r\n", ",2,x\r\n"), UNREADABLE_FIELDS},
        {"18 fields", strV1.substr(0, strV1.rfind(',')) + "\r\n", UNREADABLE_FIELDS},
        {"a run_id that is no UUID", replaced(strId, "1b4e28ba-2fa1-41d2-883f-0016d3cca42"),
         UNREADABLE_RUN_ID},
        {"a time without milliseconds", replaced("07.412Z", "07Z"), UNREADABLE_TIME},
        {"month 13", replaced("2011-03-05T", "2011-13-05T"), UNREADABLE_TIME},
        {"an unknown result", replaced(",pass,", ",ok,"), UNREADABLE_RESULT},
        {"a field of 4 KiB", replaced(",Example,", "," + std::string(4096, 'v') + ","),
         UNREADABLE_REASONS},
        {"a field over 4 KiB", replaced(",Example,", "," + std::string(4097, 'v') + ","),
         UNREADABLE_FIELD_LONG},
        {"a quoted field over 4 KiB", replaced(",Example,", ",\"" + std::string(4097, ',') + "\","),
         UNREADABLE_FIELD_LONG},
        {"a row over 64 KiB", std::string(70000, ',') + "\r\n", UNREADABLE_ROW_LONG},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        CTempDir dir;
        const SRead read = ReadBytes(dir, c.strRow + strGood);
        ASSERT_TRUE(read.bRead);
        // The good row after it is read whatever came before.
        ASSERT_FALSE(read.rows.empty());
        EXPECT_EQ(read.rows.back()[COLUMN_RUN_ID], strId);
        EXPECT_EQ(read.rows.size(), c.nReason == UNREADABLE_REASONS ? 2u : 1u);
        for (int i = 0; i < UNREADABLE_REASONS; ++i)
            EXPECT_EQ(read.unreadable[i], i == c.nReason ? 1 : 0) << i;
    }
}

TEST(RecordReader, FindsTheRecordsFilesOfAFolderAndNoLink)
{
    CTempDir dir;
    dir.Write("runs-2011-03.csv", "");
    dir.Write("started-2011-03.csv", "");
    dir.Write("notes.csv", "");
    dir.Write("runs-2011-03.csv.bak", "");
    std::error_code ec;
    std::filesystem::create_symlink(dir.Path() + "/runs-2011-03.csv",
                                    dir.Path() + "/runs-2011-04.csv", ec);
    const bool bLink = !ec; // Windows wants a right for links
    std::vector<CRecordSource> sources;
    std::vector<CRecordSkipped> skipped;
    std::string strError;
    ASSERT_TRUE(
        FindRecordFiles({dir.Path(), dir.Path() + "/notes.csv"}, sources, skipped, strError))
        << strError;
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_EQ(std::filesystem::path(sources[0].strPath).filename().string(), "notes.csv");
    EXPECT_TRUE(sources[0].bNamed);
    EXPECT_EQ(std::filesystem::path(sources[1].strPath).filename().string(), "runs-2011-03.csv");
    EXPECT_FALSE(sources[1].bNamed);
    EXPECT_EQ(std::filesystem::path(sources[2].strPath).filename().string(), "started-2011-03.csv");
    if (bLink)
    {
        ASSERT_EQ(skipped.size(), 1u);
        EXPECT_EQ(skipped[0].strReason, "a symbolic link");
        CRecordInput input;
        EXPECT_FALSE(input.Open(dir.Path() + "/runs-2011-04.csv", false, strError));
        EXPECT_TRUE(input.Open(dir.Path() + "/runs-2011-04.csv", true, strError)) << strError;
    }
    // A folder given as a file is no file.
    CRecordInput input;
    EXPECT_FALSE(input.Open(dir.Path(), true, strError));
}
} // namespace
