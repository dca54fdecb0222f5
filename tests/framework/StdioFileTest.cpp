// CStdioFile: line ends, long lines, rereading, and the ways an open fails.
#include "framework/StdioFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Writes known bytes to a temporary file and compares the lines CStdioFile gives back with the
// expected ones. ReadBytes makes the file, opens it as text and hands it to ReadAll, which loops
// on ReadString until that returns false. Tests that rewind, close or reopen keep a CStdioFile of
// their own and call ReadAll on it, so ReadAll starts from wherever the file stands.
std::vector<std::string> ReadAll(CStdioFile& file)
{
    std::vector<std::string> lines;
    // Starts with text so that the check after the loop proves something: for an empty file the
    // first ReadString already returns false, and str is empty only if that call cleared it.
    CString str("not touched");
    // The length is passed along with the pointer because a line may hold a zero byte; from the
    // pointer alone "a\0b" would end after its "a".
    while (file.ReadString(str))
        lines.emplace_back((LPCTSTR)str, static_cast<size_t>(str.GetLength()));
    EXPECT_TRUE(str.IsEmpty()) << "the string after the end";
    return lines;
}

std::vector<std::string> ReadBytes(const std::string& bytes)
{
    CTempDir dir;
    CStdioFile file;
    EXPECT_TRUE(file.Open(dir.Write("f.txt", bytes).c_str(), CFile::modeRead | CFile::typeText));
    return ReadAll(file);
}

struct LineCase
{
    const char* pszLabel;
    std::string bytes;
    std::vector<std::string> lines;
};
} // namespace

TEST(StdioFile, LineEnds)
{
    // Without the count of 3 the string would stop at the zero byte and hold only "a".
    const std::string kZero("a\0b", 3);
    // A line end closes a line and starts no new one: "a\nb\n" gives two lines, "\n" gives one
    // empty line and an empty file none.
    const LineCase cases[] = {
        {"empty file", "", {}},
        {"one line end", "\n", {""}},
        {"last line without end", "a\nb", {"a", "b"}},
        {"last line with end", "a\nb\n", {"a", "b"}},
        {"CR LF is LF", "a\r\nb\r\n", {"a", "b"}},
        {"mixed ends", "a\r\nb\nc", {"a", "b", "c"}},
        {"lone CR stays", "a\rb\n", {"a\rb"}},
        {"only the CR before LF goes", "a\r\r\n", {"a\r"}},
        {"CR at the end of the file stays", "a\r", {"a\r"}},
        {"blank lines", "\n\r\n\n", {"", "", ""}},
        {"zero byte kept", kZero + "\n", {kZero}},
        {"high bytes as they are", "\xef\xbb\xbfname\xa0\xff\n", {"\xef\xbb\xbfname\xa0\xff"}},
    };
    for (const LineCase& c : cases)
        EXPECT_EQ(c.lines, ReadBytes(c.bytes)) << c.pszLabel;
}

TEST(StdioFile, LinesOfAnyLength)
{
    // Lines that cross the read buffer, one with its CR and LF on either side of a boundary.
    std::string longLine(200000, 'x');
    // With 65535 bytes before it, the CR lies at offset 65535 and the LF at 65536. The long line
    // then runs from 65537 to 265536 and crosses three more multiples of 65536.
    std::string edge(65535, 'y');
    std::vector<std::string> lines = ReadBytes(edge + "\r\n" + longLine + "\r\n" + "tail");
    // Stops the test here on a wrong count, since the indexing below would run past a shorter
    // vector.
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(edge, lines[0]);
    EXPECT_EQ(longLine, lines[1]);
    EXPECT_EQ("tail", lines[2]);
}

TEST(StdioFile, SeekToBeginRereadsAndCloseEnds)
{
    CTempDir dir;
    std::string path = dir.Write("f.txt", "one\ntwo\n");
    CStdioFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::typeText));
    CString str;
    ASSERT_TRUE(file.ReadString(str));
    EXPECT_EQ(str, "one");
    file.SeekToBegin();
    EXPECT_EQ((std::vector<std::string>{"one", "two"}), ReadAll(file));
    // This rewind comes after ReadString has reported the end, so the end state must be cleared as
    // well as the position; the one before it came in mid-file, after "one".
    file.SeekToBegin();
    EXPECT_EQ((std::vector<std::string>{"one", "two"}), ReadAll(file));

    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.ReadString(str));
    file.Close(); // a second close does nothing
    file.SeekToBegin();

    // Opening again replaces the file open before.
    std::string other = dir.Write("g.txt", "three");
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead));
    ASSERT_TRUE(file.Open(other.c_str(), CFile::modeRead | CFile::typeText));
    EXPECT_EQ((std::vector<std::string>{"three"}), ReadAll(file));
}

TEST(StdioFile, OpenFailsWithoutAnException)
{
    CTempDir dir;
    std::string path = dir.Write("f.txt", "x\n");
    CStdioFile file;
    EXPECT_FALSE(file.Open((dir.Path() + "/absent.txt").c_str(), CFile::modeRead));
    // On Linux a plain fopen of a folder for reading succeeds and only the reads fail, so
    // returning false here takes more than that call.
    EXPECT_FALSE(file.Open(dir.Path().c_str(), CFile::modeRead | CFile::typeText)) << "a folder";
    EXPECT_FALSE(file.Open(nullptr, CFile::modeRead));
    EXPECT_FALSE(file.Open(path.c_str(), 0x0001)) << "writing is not supported";
    // The same object went through all the failed opens, so none of them may leave it half open.
    EXPECT_FALSE(file.IsOpen());
    CString str;
    EXPECT_FALSE(file.ReadString(str));
}

#ifndef _WIN32
TEST(StdioFile, BackslashSeparatesFolders)
{
    CTempDir dir;
    dir.Write("data.txt", "row\n");
    CStdioFile file;
    // Outside Windows a backslash is an ordinary character in a name, so untranslated this path
    // would mean one file whose name holds the folder's name, the backslash and "data.txt".
    ASSERT_TRUE(file.Open((dir.Path() + "\\data.txt").c_str(), CFile::modeRead));
    EXPECT_EQ((std::vector<std::string>{"row"}), ReadAll(file));
}
#endif
