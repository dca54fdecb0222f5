// CString: building, concatenation with itself, formatting and checked access.
#include "framework/String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Checks CString as a plain value: how it is built and compared, how it changes when its own text
// is the source, how Format sizes its result, and how a bad index ends the process. The tests
// share no state. In the cases where a string feeds itself, the text must be read before its
// buffer is replaced or overwritten.
TEST(String, ConstructionAndComparison)
{
    EXPECT_TRUE(CString().IsEmpty());
    EXPECT_TRUE(CString(static_cast<const char*>(nullptr)).IsEmpty());
    EXPECT_STREQ("", (LPCTSTR)CString());
    EXPECT_EQ(CString("abc"), "abc");
    EXPECT_EQ("abc", CString("abc"));
    EXPECT_NE(CString("abc"), "abd");
    EXPECT_EQ(CString("abcdef", 3), CString("abc"));
    EXPECT_EQ(CString('x', 3), "xxx");
    EXPECT_EQ(CString('x', 0), "");
    EXPECT_LT(CString("a").Compare("b"), 0);
    EXPECT_GT(CString("a").Compare(nullptr), 0);

    CString str("data");
    EXPECT_EQ(4, str.GetLength());
    EXPECT_EQ('d', str[0]);
    EXPECT_EQ('a', str.GetAt(3));
    str.SetAt(0, 'D');
    EXPECT_EQ(str, "Data");
    str.Empty();
    EXPECT_TRUE(str.IsEmpty());
}

TEST(String, ConcatenationIncludingItself)
{
    CString strFolder("C:\\work");
    EXPECT_EQ(strFolder + "\\data.txt", "C:\\work\\data.txt");
    EXPECT_EQ("[" + strFolder + ']', "[C:\\work]");
    EXPECT_EQ('<' + CString("a"), "<a");

    CString str("ab");
    str += str;
    EXPECT_EQ(str, "abab");
    // The source is a bare pointer into the buffer that has to grow from 4 to 8 characters.
    str += (LPCTSTR)str;
    EXPECT_EQ(str, "abababab");
    str = (LPCTSTR)str + 5; // a pointer into its own text
    EXPECT_EQ(str, "bab");
    str = 'z';
    EXPECT_EQ(str, "z");
}

TEST(String, FormatHasPrintfMeaningAndAnyLength)
{
    CString str;
    // Written as a subtraction because 2147483648 does not fit in int, so the negated literal
    // would have a wider type than %d takes.
    str.Format("%d", -2147483647 - 1);
    EXPECT_EQ(str, "-2147483648");
    str.Format("COM%d: %s", 12, "ok");
    EXPECT_EQ(str, "COM12: ok");

    std::string longText(5000, 'q');
    str.Format("<%s>", longText.c_str());
    EXPECT_EQ(5002, str.GetLength());
    EXPECT_EQ('>', str[5001]);

    str = "self";
    // Both arguments point into the string being written, so the result has to be complete before
    // it replaces the old text.
    str.Format("%s+%s", (LPCTSTR)str, (LPCTSTR)str);
    EXPECT_EQ(str, "self+self");
}

TEST(StringDeathTest, IndexOutsideTheTextAborts)
{
    CString str("abc");
    // Index 3 is where a C string has its terminating zero; here the valid range ends at the
    // length minus 1.
    EXPECT_DEATH(str.GetAt(3), "index out of range: index 3, valid 0..2");
    EXPECT_DEATH(str[-1], "index out of range");
    EXPECT_DEATH(CString().GetAt(0), "index out of range");
    EXPECT_DEATH(str.SetAt(7, 'x'), "index out of range");
}
