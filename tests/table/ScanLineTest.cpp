// ScanVersionLine: a table of lines and the fields they write, and a comparison with sscanf.
#include "table/VersionTable.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace
{
const int kUnset = -777; // a value no case writes

// One parse of a line: the returned count, the name and six numbers. ScanVersionLine and sscanf
// both fill this shape, so their results can be compared field by field.
struct CScan
{
    int nResult;
    char szName[VERSION_NAME_SIZE];
    int anNumbers[6];
};

// Fills every field with a known value before the call, so a number the parser leaves alone still
// reads kUnset and an unwritten name reads as empty.
CScan Scan(const char* pszLine)
{
    CScan scan;
    std::memset(scan.szName, 0, sizeof scan.szName);
    for (int& n : scan.anNumbers)
        n = kUnset;
    int* const ppn[6] = {&scan.anNumbers[0], &scan.anNumbers[1], &scan.anNumbers[2],
                         &scan.anNumbers[3], &scan.anNumbers[4], &scan.anNumbers[5]};
    scan.nResult = ScanVersionLine(pszLine, scan.szName, ppn);
    return scan;
}

// A line and what it must give. nResult counts the name as well as the numbers, so "B 7" gives 2;
// a line with no token gives -1.
struct ScanCase
{
    std::string line;
    int nResult;
    std::string name;
    int anNumbers[6];
};

const int U = kUnset;
} // namespace

// Reading stops at the first field that doesn't convert, and the later ones stay untouched. In "N
// 12x 5" the name and 12 are taken, then x stops the scan, so the result is 2 and the 5 is not
// stored.
TEST(ScanLine, FieldsWrittenByEachLine)
{
    const std::string kLong(150, 'L');
    const std::string kLong99(99, 'L');
    const ScanCase cases[] = {
        {"Alpha_Beta 17 3 1 1 1 2010", 7, "Alpha_Beta", {17, 3, 1, 1, 1, 2010}},
        {"B 7", 2, "B", {7, U, U, U, U, U}},
        {"; 9 9", 3, ";", {9, 9, U, U, U, U}},
        {"; name code release screens day month year", 1, ";", {U, U, U, U, U, U}},
        {"_;x 1", 2, "_;x", {1, U, U, U, U, U}},
        {"   ; 5", 2, ";", {5, U, U, U, U, U}},
        {"", -1, "", {U, U, U, U, U, U}},
        {" \t\v\f\r\n", -1, "", {U, U, U, U, U, U}},
        {"\tTab\t-5\t+6", 3, "Tab", {-5, 6, U, U, U, U}},
        {"N 1 2 3 4 5 6 7 8 tail", 7, "N", {1, 2, 3, 4, 5, 6}},
        {"N 12x 5", 2, "N", {12, U, U, U, U, U}},
        {"N 1 x 5", 2, "N", {1, U, U, U, U, U}},
        {"N 1 - 5", 2, "N", {1, U, U, U, U, U}},
        {"N 1 +-5", 2, "N", {1, U, U, U, U, U}},
        {"N 1 -", 2, "N", {1, U, U, U, U, U}},
        {"N 007 -0 0x1F", 4, "N", {7, 0, 0, U, U, U}},
        {"N\r12\v13\f14", 4, "N", {12, 13, 14, U, U, U}},
        {"N 1.5 2", 2, "N", {1, U, U, U, U, U}},
        {"N;7 8", 2, "N;7", {8, U, U, U, U, U}},
        {"\xc4rger\xa0_1 3", 2, "\xc4rger\xa0_1", {3, U, U, U, U, U}},
        // Limits of int, and beyond them: saturation.
        {"N 2147483647 -2147483648", 3, "N", {INT_MAX, INT_MIN, U, U, U, U}},
        {"N 2147483648 -2147483649", 3, "N", {INT_MAX, INT_MIN, U, U, U, U}},
        {"N 4294967297 99999999999999999999999999 -99999999999999999999999",
         4,
         "N",
         {INT_MAX, INT_MAX, INT_MIN, U, U, U}},
        {"N 00000000000000000000000000000042", 2, "N", {42, U, U, U, U, U}},
        // A name token past the buffer keeps 99 characters; the numbers follow the whole token.
        {kLong99 + " 1 2", 3, kLong99, {1, 2, U, U, U, U}},
        {kLong + " 1 2", 3, kLong99, {1, 2, U, U, U, U}},
        {kLong + "123 4", 2, kLong99, {4, U, U, U, U, U}},
    };
    for (const ScanCase& c : cases)
    {
        CScan scan = Scan(c.line.c_str());
        EXPECT_EQ(c.nResult, scan.nResult) << c.line;
        EXPECT_EQ(c.name, scan.szName) << c.line;
        // All six are compared, not just the converted ones, so a write past the reported count
        // fails too.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(c.anNumbers[i], scan.anNumbers[i]) << c.line << " number " << i;
    }
}

TEST(ScanLine, NameBufferNeverOverrun)
{
    // The buffer sits between guards; a very long token must not reach them.
    struct
    {
        char szBefore[16];
        char szName[VERSION_NAME_SIZE];
        char szAfter[16];
    } frame;
    // The name buffer starts without a terminator as well, so the later comparison with 99 z's
    // holds only if the call writes one itself.
    std::memset(&frame, '#', sizeof frame);
    int n = kUnset;
    // One variable can serve all six pointers because the line holds a single number; the expected
    // result of 2 confirms that no other was converted.
    int* const ppn[6] = {&n, &n, &n, &n, &n, &n};
    std::string line(100000, 'z');
    line += " 9";
    EXPECT_EQ(2, ScanVersionLine(line.c_str(), frame.szName, ppn));
    EXPECT_EQ(9, n);
    EXPECT_EQ(std::string(99, 'z'), frame.szName);
    EXPECT_EQ(std::string(16, '#'), std::string(frame.szBefore, 16));
    EXPECT_EQ(std::string(16, '#'), std::string(frame.szAfter, 16));
}

namespace
{
// A random line within what sscanf defines: tokens up to 99 characters, numbers within int.
std::string RandomLine(std::mt19937& random)
{
    // Gives 0 to n - 1; n must be above zero. Plain modulo on mt19937 keeps the sequence the same
    // with every standard library, which the standard distributions don't promise.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    static const char kSpace[] = " \t\v\f\r\n";
    static const char kText[] = "abcXYZ_;+-.,#09\xa0\xe9";
    auto spaces = [&](int nMin)
    {
        std::string s;
        for (int i = nMin + pick(3); i > 0; --i)
            s += kSpace[pick(6)];
        return s;
    };
    auto word = [&]()
    {
        std::string s;
        // One word in ten may have up to 99 characters, the others up to 8. The - 1 below keeps
        // the string's terminator out of the choice.
        for (int i = 1 + pick(pick(10) == 0 ? 99 : 8); i > 0; --i)
            s += kText[pick(sizeof kText - 1)];
        return s;
    };
    auto number = [&]()
    {
        std::string s;
        switch (pick(4))
        {
        case 0:
            s = "+";
            break;
        case 1:
            s = "-";
            break;
        default:
            break;
        }
        // Up to 29 leading zeros lengthen the digits without changing the value.
        if (pick(8) == 0)
            s += std::string(static_cast<size_t>(pick(30)), '0');
        // One number in five spans 0 to INT_MAX, the others 0 to 2999. With a minus sign the
        // lowest is -INT_MAX, so INT_MIN is left to the table test.
        long long n = pick(5) == 0 ? static_cast<long long>(random() % 2147483648u) : pick(3000);
        s += std::to_string(n);
        return s;
    };
    std::string line = pick(3) == 0 ? spaces(1) : "";
    // Without this word, the first piece added below becomes the name, even when it is a number.
    if (pick(20) != 0)
        line += word();
    // Up to eight pieces, so some lines hold more than the six numbers that are read.
    for (int i = pick(9); i > 0; --i)
    {
        // One gap in ten may be empty, which joins neighbours: 12 and 34 become 1234. Such joins
        // can break the limits on name and number, hence the check by WithinSscanf.
        line += spaces(pick(10) == 0 ? 0 : 1);
        switch (pick(10))
        {
        case 0:
            line += word();
            break;
        case 1:
            line += pick(2) ? "-" : "+";
            break;
        default:
            line += number();
            break;
        }
    }
    if (pick(4) == 0)
        line += spaces(0);
    return line;
}

bool IsSpaceC(char ch)
{
    // strchr also finds the terminator of its string, so '\0' has to be excluded separately.
    return std::strchr(" \t\v\f\r\n", ch) != nullptr && ch != '\0';
}

// True when sscanf's result is defined for the line: pieces joined without white space must
// still give a name token of at most 99 characters and numbers within int.
bool WithinSscanf(const std::string& line)
{
    size_t nBegin = 0;
    while (nBegin < line.size() && IsSpaceC(line[nBegin]))
        ++nBegin;
    size_t nEnd = nBegin;
    while (nEnd < line.size() && !IsSpaceC(line[nEnd]))
        ++nEnd;
    // The %s in the comparison has no width, so the name's length must be bounded before sscanf
    // runs.
    if (nEnd - nBegin > 99)
        return false;
    // Checks every run of digits, wherever it stands and whatever its sign. This is stricter than
    // needed: digits inside a name count, and -2147483648 is turned down because its digits exceed
    // INT_MAX.
    for (size_t i = 0; i < line.size();)
    {
        if (line[i] < '0' || line[i] > '9')
        {
            ++i;
            continue;
        }
        long long nValue = 0;
        for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        {
            nValue = nValue * 10 + (line[i] - '0');
            // Leaving at once also keeps nValue small: it never grows past INT_MAX * 10 + 9, well
            // within long long, however long the run is.
            if (nValue > INT_MAX)
                return false;
        }
    }
    return true;
}
} // namespace

TEST(ScanLine, AgreesWithSscanf)
{
    // The fixed seed produces the same lines on every run, so a failure can be repeated.
    std::mt19937 random(20110305);
    for (int nLine = 0; nLine < 5000; ++nLine)
    {
        std::string line = RandomLine(random);
        if (!WithinSscanf(line))
        {
            // A rejected line doesn't count, so 5000 lines are really compared.
            --nLine;
            continue;
        }
        CScan ours = Scan(line.c_str());

        CScan theirs;
        // The same starting values as in Scan; otherwise fields that neither parser writes would
        // differ.
        std::memset(theirs.szName, 0, sizeof theirs.szName);
        for (int& n : theirs.anNumbers)
            n = kUnset;
        int* a = theirs.anNumbers;
        theirs.nResult = std::sscanf(line.c_str(), "%s %d %d %d %d %d %d", theirs.szName, &a[0],
                                     &a[1], &a[2], &a[3], &a[4], &a[5]);

        ASSERT_EQ(theirs.nResult, ours.nResult) << '"' << line << '"';
        ASSERT_STREQ(theirs.szName, ours.szName) << '"' << line << '"';
        for (int i = 0; i < 6; ++i)
            ASSERT_EQ(theirs.anNumbers[i], ours.anNumbers[i]) << '"' << line << "\" number " << i;
    }
}
