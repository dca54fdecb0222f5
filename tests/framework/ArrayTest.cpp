// CArray: appended copies, indices, lifetime of the elements and the index check.
#include "framework/Array.h"
#include "framework/String.h"

#include <gtest/gtest.h>

namespace
{
// Counts its live objects. Both constructors add one and the destructor takes one away; assignment
// creates nothing and leaves the count alone. Declaring the copy constructor suppresses the
// implicit move constructor, so elements moved by a growing array are counted too.
struct CTracked
{
    static int s_nAlive;
    CString text;
    explicit CTracked(const char* psz) : text(psz) { ++s_nAlive; }
    CTracked(const CTracked& other) : text(other.text) { ++s_nAlive; }
    CTracked& operator=(const CTracked&) = default;
    ~CTracked() { --s_nAlive; }
};
int CTracked::s_nAlive = 0;
} // namespace

TEST(Array, AddAppendsCopiesInOrder)
{
    CArray<CString, CString&> strings;
    EXPECT_EQ(0, strings.GetSize());
    EXPECT_TRUE(strings.IsEmpty());
    CString str("first");
    EXPECT_EQ(0, strings.Add(str));
    str = "second";
    EXPECT_EQ(1, strings.Add(str));
    // The array holds copies, so changing the string after Add must not reach the stored elements.
    str = "changed";
    EXPECT_EQ(2, strings.GetCount());
    EXPECT_EQ(1, strings.GetUpperBound());
    EXPECT_EQ(strings[0], "first");
    EXPECT_EQ(strings.GetAt(1), "second");
    strings.ElementAt(1) = "edited";
    const CArray<CString, CString&>& constStrings = strings;
    EXPECT_EQ(constStrings[1], "edited");
}

TEST(Array, AddOfItsOwnElementSurvivesGrowth)
{
    CArray<CString, CString&> strings;
    CString str("a long enough text to live on the heap, not in a small buffer");
    strings.Add(str);
    // Growing must not free the old storage before the argument is copied, or Add would read a
    // string that is already gone. With the first one, 101 equal strings are expected.
    for (int i = 0; i < 100; ++i)
        strings.Add(strings[0]); // the argument lives in the storage that grows
    ASSERT_EQ(101, strings.GetSize());
    for (INT_PTR i = 0; i < strings.GetSize(); ++i)
        EXPECT_EQ(strings[i], str) << i;
}

TEST(Array, DestructionDestroysEveryElement)
{
    {
        CArray<CTracked, CTracked&> tracked;
        CTracked element("row");
        for (int i = 0; i < 50; ++i)
            tracked.Add(element);
        // 50 stored copies and the element itself make 51. Storage that had room but held
        // constructed spare elements would raise the count.
        EXPECT_EQ(51, CTracked::s_nAlive);
    }
    EXPECT_EQ(0, CTracked::s_nAlive);
}

TEST(ArrayDeathTest, IndexOutsideZeroToSizeMinusOneAborts)
{
    CArray<int, int> numbers;
    // An empty array has the upper bound -1, hence the odd range 0..-1 in the message. Each death
    // check runs its call in a child process, so the array can be used further here.
    EXPECT_DEATH(numbers.GetAt(0), "index out of range: index 0, valid 0..-1");
    numbers.Add(1);
    numbers.Add(2);
    EXPECT_DEATH(numbers[2], "index 2, valid 0..1");
    // The index is signed, so a value below zero is caught as itself and reported as -1.
    EXPECT_DEATH(numbers[-1], "index -1, valid 0..1");
    EXPECT_DEATH(numbers.ElementAt(1000000), "index out of range");
    const CArray<int, int>& constNumbers = numbers;
    EXPECT_DEATH(constNumbers.GetAt(5), "index out of range");
}
