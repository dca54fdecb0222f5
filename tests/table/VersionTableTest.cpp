// CConfFile: opening data.txt and reading its rows as the dialog loads them.
#include "table/VersionTable.h"

#include "framework/Array.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <string>
#include <vector>

namespace
{
// A plain copy of one record that tests can compare and print. The name is a std::string, so two
// rows are equal when their text is equal, wherever the characters are stored.
struct Row
{
    std::string name;
    int code, release, screens, day, month, year;
    bool operator==(const Row& o) const
    {
        return name == o.name && code == o.code && release == o.release && screens == o.screens &&
               day == o.day && month == o.month && year == o.year;
    }
};

// GoogleTest finds this operator through the namespace of Row and uses it to print both sides of a
// failed comparison, nested in vectors too. The quotes make blanks at the ends of a name visible.
std::ostream& operator<<(std::ostream& os, const Row& r)
{
    return os << '"' << r.name << "\" " << r.code << ' ' << r.release << ' ' << r.screens << ' '
              << r.day << ' ' << r.month << ' ' << r.year;
}

// Takes a copy of the name up to its terminating zero, so the result stays as it is when the same
// record is filled again by the next read.
Row ToRow(const CVersion& v)
{
    return {std::string(v.name), v.code, v.release, v.screens, v.day, v.month, v.year};
}

// Loads the table the way the dialog does: one record for the whole file, a copy per row.
std::vector<Row> Load(const std::string& bytes, Row* pLast = nullptr)
{
    CTempDir dir;
    dir.Write("data.txt", bytes);
    CConfFile file;
    // A failure is recorded and the function goes on, because the ASSERT macros of GoogleTest need
    // a function that returns void.
    EXPECT_TRUE(file.OpenConf(dir.Path().c_str(), "\\data.txt"));
    CArray<CVersion, CVersion&> versions;
    // The one record lives outside the loop on purpose: a number that a line leaves out keeps the
    // value from the line before. A fresh record per row would lose the carry-over that the tests
    // check.
    CVersion record;
    while (file.ReadVersion(record))
        versions.Add(record);
    file.Close();
    // The record is copied after the read that returned false, so it shows what the scan of
    // trailing lines left behind, not the last row that was added.
    if (pLast)
        *pLast = ToRow(record);
    std::vector<Row> rows;
    for (INT_PTR i = 0; i < versions.GetSize(); ++i)
        rows.push_back(ToRow(versions[i]));
    return rows;
}

// One table entry: the bytes of a file and the rows that Load must return for them, in file order.
struct FileCase
{
    const char* pszLabel;
    std::string bytes;
    std::vector<Row> rows;
};
} // namespace

TEST(ConfFile, RowsOfAFile)
{
    // With "_x" appended the name token has 122 characters. The expected name holds the first 99,
    // so the replaced underscore and the x are cut off, yet the numbers 4 and 3 behind the token
    // still count.
    const std::string kLong(120, 'n');
    // Carry-over also passes through comments: after "A 1 3 1 2 3 2010" the line "; 9 9" puts 9
    // into code and release, then "B 7" replaces only code. B therefore ends as 7, 9, 1, 2, 3,
    // 2010, although the comment itself gives no row.
    const FileCase cases[] = {
        {"underscores become blanks",
         "Alpha_Beta 17 3 1 1 1 2010\n",
         {{"Alpha Beta", 17, 3, 1, 1, 1, 2010}}},
        {"missing numbers carry over",
         "A 1 3 1 2 3 2010\nB 7\n",
         {{"A", 1, 3, 1, 2, 3, 2010}, {"B", 7, 3, 1, 2, 3, 2010}}},
        {"a comment's numbers carry over",
         "A 1 3 1 2 3 2010\n; 9 9\nB 7\n",
         {{"A", 1, 3, 1, 2, 3, 2010}, {"B", 7, 9, 1, 2, 3, 2010}}},
        {"comment header sets nothing",
         "; name code release screens day month year\nExample_version 1234 4 2 5 3 2011\n",
         {{"Example version", 1234, 4, 2, 5, 3, 2011}}},
        {"_; is a row", "_;x 5 4 2 1 1 2000\n", {{" ;x", 5, 4, 2, 1, 1, 2000}}},
        {"leading blanks before ; make a comment",
         "A 1 3 1 2 3 2010\n  \t; 8\nB\n",
         {{"A", 1, 3, 1, 2, 3, 2010}, {"B", 8, 3, 1, 2, 3, 2010}}},
        {"blank lines are skipped", "\n   \n\t\nA 1 2 3 4 5 6\n\n", {{"A", 1, 2, 3, 4, 5, 6}}},
        {"last line without line end",
         "A 1 2 3 4 5 6\nB 9",
         {{"A", 1, 2, 3, 4, 5, 6}, {"B", 9, 2, 3, 4, 5, 6}}},
        {"CR LF lines",
         "A 1 2 3 4 5 6\r\n;c\r\nB 7 8\r\n",
         {{"A", 1, 2, 3, 4, 5, 6}, {"B", 7, 8, 3, 4, 5, 6}}},
        {"numbers no line has set are 0", "First 12\n", {{"First", 12, 0, 0, 0, 0, 0}}},
        {"scan stops at a bad number",
         "A 1 2 3 4 5 6\nB 7 x 9 9 9 9\n",
         {{"A", 1, 2, 3, 4, 5, 6}, {"B", 7, 2, 3, 4, 5, 6}}},
        {"file order, whatever the names",
         "Zeta 1\nalpha 2\nMid 3\n",
         {{"Zeta", 1, 0, 0, 0, 0, 0}, {"alpha", 2, 0, 0, 0, 0, 0}, {"Mid", 3, 0, 0, 0, 0, 0}}},
        {"long name token keeps 99 characters",
         kLong + "_x 4 3\n",
         {{std::string(99, 'n'), 4, 3, 0, 0, 0, 0}}},
        {"numbers beyond int saturate",
         "Big 99999999999 -99999999999 2147483647 1 1 70000\n",
         {{"Big", INT_MAX, INT_MIN, INT_MAX, 1, 1, 70000}}},
        {"empty file", "", {}},
        {"comments and blank lines only", "; a 1 2\n\n  ;\n", {}},
    };
    // Each case gets its own folder, file object and record inside Load, so no number carries over
    // from one case to the next.
    for (const FileCase& c : cases)
        EXPECT_EQ(c.rows, Load(c.bytes)) << c.pszLabel;
}

TEST(ConfFile, RecordHoldsTheLastLineScannedAtTheEnd)
{
    Row last{};
    std::vector<Row> rows = Load("A 1 2 3 4 5 6\n; 40 50\n", &last);
    ASSERT_EQ(1u, rows.size());
    // The comment line was scanned like a row: ";" became the name, 40 and 50 replaced code and
    // release, and 3 4 5 6 stayed from row A. The parentheses around Row keep the macro from
    // splitting its arguments at the commas inside the braces.
    EXPECT_EQ((Row{";", 40, 50, 3, 4, 5, 6}), last);

    Load("A 1 2 3 4 5 6\n\n", &last);
    EXPECT_EQ((Row{"", 1, 2, 3, 4, 5, 6}), last) << "a blank line empties the name";
}

TEST(ConfFile, OpenConf)
{
    CTempDir dir;
    CConfFile file;
    EXPECT_TRUE(file.m_strFolder.IsEmpty());

    EXPECT_FALSE(file.OpenConf(dir.Path().c_str(), "\\data.txt")) << "no file yet";
    // The folder is remembered even though the open failed.
    EXPECT_EQ(file.m_strFolder, dir.Path().c_str());
    EXPECT_FALSE(file.IsOpen());
    CVersion record;
    // Reading without an open file must simply report that there is no row.
    EXPECT_FALSE(file.ReadVersion(record));

    dir.Write("data.txt", "Row 1 4 2 5 3 2011\n");
    // The same object is used again after the failed attempt, so a failure must leave nothing
    // behind that blocks a later open.
    ASSERT_TRUE(file.OpenConf(dir.Path().c_str(), "\\data.txt"));
    ASSERT_TRUE(file.ReadVersion(record));
    EXPECT_EQ((Row{"Row", 1, 4, 2, 5, 3, 2011}), ToRow(record));
    EXPECT_FALSE(file.ReadVersion(record));
    // The destructor closes the file that is still open.
}

TEST(ConfFile, ReplaceUnderscores)
{
    CConfFile file;
    // An array and not a pointer to a literal, because the text is changed in place.
    char sz[] = "__a_b;_";
    file.ReplaceUnderscores(sz);
    EXPECT_STREQ("  a b; ", sz);
    char szEmpty[] = "";
    file.ReplaceUnderscores(szEmpty);
    EXPECT_STREQ("", szEmpty);
}

TEST(ConfFile, SampleTableOfTheRepository)
{
    // The data.txt shipped with the tool: every row named, releases 3/4, screens 1/2.
    CConfFile file;
    // The folder macro must be a string literal: the compiler joins it with "/res" into one path.
    // ASSERT ends the test here, since the loop below would have nothing to read.
    ASSERT_TRUE(file.OpenConf(CHIPWRIGHT_SOURCE_DIR "/res", "\\data.txt"));
    CVersion record;
    int nRows = 0;
    while (file.ReadVersion(record))
    {
        ++nRows;
        // A null result means that no underscore is left in the name after reading.
        EXPECT_EQ(nullptr, std::strchr(record.name, '_')) << record.name;
        EXPECT_TRUE(record.release == 3 || record.release == 4) << record.name;
        EXPECT_TRUE(record.screens == 1 || record.screens == 2) << record.name;
        EXPECT_TRUE(record.month >= 1 && record.month <= 12) << record.name;
        EXPECT_TRUE(record.day >= 1 && record.day <= 31) << record.name;
    }
    // The checks in the loop pass trivially when no row is read, so a minimum count is needed to
    // notice an empty result.
    EXPECT_GE(nRows, 3);
}

// data.txt is read only as a regular file; anything else is refused as a file that cannot be
// opened, with the reason, and a FIFO or a device is never opened at all.
TEST(ConfFile, OnlyARegularFileIsTaken)
{
    CTempDir dir;
    const struct
    {
        const char* pszLabel;
        std::string strName;  // below dir, or an absolute path
        std::string strBytes; // written as a file when strName is below dir
        // Empty when the open must succeed, otherwise the exact text that Problem() must return.
        const char* pszProblem;
        std::vector<Row> rows;
    } cases[] = {
        {"BOM",
         "bom.txt",
         "\xEF\xBB\xBF"
         "First 1 4 2 5 3 2011\r\nNext 2\n",
         "",
         {{"First", 1, 4, 2, 5, 3, 2011}, {"Next", 2, 4, 2, 5, 3, 2011}}},
        {"a BOM alone", "bomonly.txt", "\xEF\xBB\xBF", "", {}},
        {"absent", "absent.txt", "", "no such file", {}},
        {"a folder", "folder", "", "not a regular file (a folder)", {}},
#ifndef _WIN32
        {"a FIFO", "fifo", "", "not a regular file (a FIFO)", {}},
        {"a link to a FIFO", "fifolink", "", "not a regular file (a FIFO)", {}},
        {"/dev/zero", "/dev/zero", "", "not a regular file (a character device)", {}},
#endif
    };
    // The loop below creates only files that have content, so the folder and the FIFO have to
    // exist before it runs.
    ASSERT_TRUE(std::filesystem::create_directory(dir.Path() + "/folder"));
#ifndef _WIN32
    // No process writes to this FIFO. A plain blocking open for reading would wait for a writer
    // and hang the test, so a wrong order of check and open shows up here.
    ASSERT_EQ(mkfifo((dir.Path() + "/fifo").c_str(), 0600), 0);
    // The expected problem names the FIFO and not the link, so the check has to follow the link to
    // its target.
    std::filesystem::create_symlink(dir.Path() + "/fifo", dir.Path() + "/fifolink");
#endif
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszLabel);
        const bool bAbsolute = c.strName[0] == '/';
        // Entries without bytes are not written, which is how "absent" stays absent and "folder"
        // stays a folder.
        if (!bAbsolute && !c.strBytes.empty())
            dir.Write(c.strName, c.strBytes);
        CConfFile file;
        // For an absolute path the folder is empty and the name carries the whole path, so the two
        // together still give /dev/zero.
        const std::string strFolder = bAbsolute ? std::string() : dir.Path();
        const std::string strName = bAbsolute ? c.strName : "/" + c.strName;
        const BOOL bOpen = file.OpenConf(strFolder.c_str(), strName.c_str());
        EXPECT_EQ(bOpen != FALSE, c.pszProblem[0] == '\0');
        EXPECT_EQ(file.Problem(), c.pszProblem);
        EXPECT_EQ(file.IsOpen(), bOpen != FALSE);
        std::vector<Row> rows;
        CVersion record{};
        record.code = record.release = record.screens = record.day = record.month = record.year = 0;
        // After a refused open the first read must already return false, which leaves rows empty
        // as the table expects.
        while (file.ReadVersion(record))
            rows.push_back(ToRow(record));
        EXPECT_EQ(rows, c.rows);
    }
}

// LF, CR LF and a lone CR each end one line, also mixed in one file and across the reader's
// buffer; the last line needs no line end.
TEST(ConfFile, EveryLineEndEndsALine)
{
    // One expected result serves every case, so the cases differ only in line ends, blank lines
    // and padding. The 9 in row C replaces the release 3 carried over from the rows before.
    const std::vector<Row> kThree = {
        {"A", 1, 3, 1, 2, 3, 2010}, {"B", 7, 3, 1, 2, 3, 2010}, {"C", 8, 9, 1, 2, 3, 2010}};
    // A CR LF whose LF is the first byte of the reader's second buffer of 64 KiB.
    const std::string strPad = "; " + std::string(64 * 1024 - 3, 'p') + "\r";
    // strPad has 2 + 65533 + 1 = 65536 bytes, so its CR is the last byte of the first 64 KiB. With
    // "\n" next, the pair must count as one line end. With "A" next, the CR must end the comment
    // alone and the A must not be lost.
    const FileCase cases[] = {
        {"LF", "A 1 3 1 2 3 2010\nB 7\nC 8 9\n", kThree},
        {"CR LF", "A 1 3 1 2 3 2010\r\nB 7\r\nC 8 9\r\n", kThree},
        {"CR", "A 1 3 1 2 3 2010\rB 7\rC 8 9\r", kThree},
        {"mixed", "A 1 3 1 2 3 2010\rB 7\r\nC 8 9\n", kThree},
        {"none at the end", "A 1 3 1 2 3 2010\rB 7\nC 8 9", kThree},
        {"a CR alone between rows", "A 1 3 1 2 3 2010\r\rB 7\r\n\r\nC 8 9", kThree},
        {"a CR LF across the buffer", strPad + "\nA 1 3 1 2 3 2010\rB 7\nC 8 9", kThree},
        {"a CR at the buffer's end", strPad + "A 1 3 1 2 3 2010\rB 7\nC 8 9", kThree},
    };
    for (const FileCase& c : cases)
        EXPECT_EQ(c.rows, Load(c.bytes)) << c.pszLabel;
}

// A line of any length is read as it is scanned: what lies beyond the sixth number is dropped,
// white space of any amount separates, and the numbers follow a name token of any length.
TEST(ConfFile, LinesOfAnyLength)
{
    // 10 * 1048576 = 10485760 bytes.
    const size_t k10M = 10u << 20;
    const std::string kBlanks(k10M, ' ');
    // In the last case a sign ends the number before it: "1-2+3-4 5-6-7" reads as 1, -2, 3, -4, 5,
    // -6, and the -7 is a seventh number and is dropped. In the case with the zeros, a limit on
    // the count of digits would lose the 7 at the end.
    const FileCase cases[] = {
        {"a 10 MB comment",
         "A 1 2 3 4 5 6\n;" + std::string(k10M, 'c') + "\nB 7\n",
         {{"A", 1, 2, 3, 4, 5, 6}, {"B", 7, 2, 3, 4, 5, 6}}},
        {"10 MB of blanks before the numbers",
         "A" + kBlanks + "1\t" + kBlanks + "2 3 4 5 6\n",
         {{"A", 1, 2, 3, 4, 5, 6}}},
        {"10 MB of blanks before the name", kBlanks + "A 1\n", {{"A", 1, 0, 0, 0, 0, 0}}},
        {"numbers after a 10 MB name",
         std::string(k10M, 'n') + " 4 3 1 2 3 2010\n",
         {{std::string(VERSION_NAME_SIZE - 1, 'n'), 4, 3, 1, 2, 3, 2010}}},
        {"10 MB after the sixth number",
         "A 1 2 3 4 5 6 " + std::string(k10M, '7') + "\nB\n",
         {{"A", 1, 2, 3, 4, 5, 6}, {"B", 1, 2, 3, 4, 5, 6}}},
        {"a number of 10 MB digits saturates",
         "A " + std::string(k10M, '9') + " -" + std::string(k10M, '8') + "\n",
         {{"A", INT_MAX, INT_MIN, 0, 0, 0, 0}}},
        {"10 MB of zeros before a digit",
         "A " + std::string(k10M, '0') + "7\n",
         {{"A", 7, 0, 0, 0, 0, 0}}},
        {"numbers joined by their signs", "A 1-2+3-4 5-6-7\n", {{"A", 1, -2, 3, -4, 5, -6}}},
    };
    for (const FileCase& c : cases)
        EXPECT_EQ(c.rows, Load(c.bytes)) << c.pszLabel;
}

// A table of any size is read: 20 MB of rows, beyond every buffer, each row in its place.
TEST(ConfFile, ABigTable)
{
    std::string strBytes;
    const int nRows = 400000;
    // A row with a six-digit number takes 68 bytes, and 300000 of the rows are of that kind. The
    // text from the semicolon on lies behind the sixth number, so it must not affect the row.
    for (int i = 0; i < nRows; ++i)
        strBytes += "Row_" + std::to_string(i) + " " + std::to_string(i) +
                    " 4 2 5 3 2011   ; the padding of a long table row\r\n";
    // Guards the test itself: if the row text is shortened, the file could fall below the size
    // this test is meant to cover.
    ASSERT_GT(strBytes.size(), 20u << 20);
    const std::vector<Row> rows = Load(strBytes);
    // Must be an ASSERT, because the loop below indexes up to nRows - 1.
    ASSERT_EQ(rows.size(), static_cast<size_t>(nRows));
    for (const int i : {0, 1, 1234, nRows / 2, nRows - 1})
        EXPECT_EQ(rows[static_cast<size_t>(i)],
                  (Row{"Row " + std::to_string(i), i, 4, 2, 5, 3, 2011}));
}
