// The event queue: order, cut texts, links, clearing.
#include "device/EventFos.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
// A pop from an empty list returns 0 and writes nothing to the caller's record. Text and link are
// set beforehand so that any write would show.
TEST(EventFos, PopOnEmptyLeavesTheRecord)
{
    CEventFosList list;
    CEventFos e;
    std::snprintf(e.szMessage, sizeof e.szMessage, "%s", "keep");
    // The record's own address is a recognisable value: a failed pop that reset the link to null
    // would be caught below.
    e.pNext = &e;
    EXPECT_EQ(0, list.PopMessage(e));
    EXPECT_STREQ("keep", e.szMessage);
    EXPECT_EQ(&e, e.pNext);
}

TEST(EventFos, FirstInFirstOutWithUnlinkedCopies)
{
    CEventFosList list;
    EXPECT_EQ(1, list.AddMessage("A", "CDevice"));
    EXPECT_EQ(1, list.AddMessage("B", "CDevice"));
    CEventFos e;
    ASSERT_EQ(1, list.PopMessage(e));
    EXPECT_STREQ("A", e.szMessage);
    EXPECT_STREQ("CDevice", e.szSource);
    // A popped record is a copy cut off from the list, so both links are null even though B still
    // waits behind A.
    EXPECT_EQ(nullptr, e.pNext);
    EXPECT_EQ(nullptr, e.pPrev);
    ASSERT_EQ(1, list.PopMessage(e));
    EXPECT_STREQ("B", e.szMessage);
    EXPECT_EQ(0, list.PopMessage(e));
}

TEST(EventFos, TextsAreCutToTheirFields)
{
    // A message keeps at most 90 characters and a source at most 10: 100 'm' come back as 90, and
    // "0123456789AB" loses its AB. Texts of exactly 90 and 10 pass whole. A null source is stored
    // as an empty text.
    const struct
    {
        std::string message;
        const char* pszSource;
        std::string expectedMessage;
        std::string expectedSource;
    } cases[] = {
        {std::string(100, 'm'), "CDevice", std::string(90, 'm'), "CDevice"},
        {std::string(90, 'n'), "0123456789AB", std::string(90, 'n'), "0123456789"},
        {"", nullptr, "", ""},
        {"x", "0123456789", "x", "0123456789"},
    };
    // One list serves all cases; each pop takes out the record just added, so a case reads only
    // its own.
    CEventFosList list;
    for (const auto& c : cases)
    {
        ASSERT_EQ(1, list.AddMessage(c.message.c_str(), c.pszSource));
        CEventFos e;
        ASSERT_EQ(1, list.PopMessage(e));
        EXPECT_EQ(c.expectedMessage, e.szMessage);
        EXPECT_EQ(c.expectedSource, e.szSource);
    }
}

TEST(EventFos, NullMessageIsRefused)
{
    CEventFosList list;
    // Unlike a null source, a null message adds no record at all.
    EXPECT_EQ(0, list.AddMessage(nullptr, "CDevice"));
    CEventFos e;
    EXPECT_EQ(0, list.PopMessage(e));
}

TEST(EventFos, ClearEmptiesAndTheNextRecordStandsAlone)
{
    CEventFosList list;
    for (int i = 0; i < 5; ++i)
        list.AddMessage("old", "s");
    list.Clear();
    CEventFos e;
    EXPECT_EQ(0, list.PopMessage(e));
    // The add after Clear must start a new chain. A stale head or tail would lose this record or
    // show up as a second one in the last pop.
    EXPECT_EQ(1, list.AddMessage("new", "s"));
    ASSERT_EQ(1, list.PopMessage(e));
    EXPECT_STREQ("new", e.szMessage);
    EXPECT_EQ(0, list.PopMessage(e));
}

TEST(EventFos, TimesAreUtcAndNeverDecrease)
{
    CEventFosList list;
    for (int i = 0; i < 50; ++i)
        list.AddMessage("t", "s");
    CEventFos prev, e;
    ASSERT_EQ(1, list.PopMessage(prev));
    EXPECT_GE(prev.stTime.wYear, 2020);
    EXPECT_GE(prev.stTime.wMonth, 1);
    EXPECT_LE(prev.stTime.wMonth, 12);
    EXPECT_LT(prev.stTime.wMilliseconds, 1000);
    // Packs a time into one number that sorts like the time. Each factor exceeds the largest value
    // of its field, so 31 January (1 * 32 + 31 = 63) stays below 1 February (2 * 32 + 1 = 65). The
    // ull suffix matters, as the product is far too large for 32 bits.
    auto key = [](const SYSTEMTIME& t)
    {
        return ((((t.wYear * 13ull + t.wMonth) * 32 + t.wDay) * 24 + t.wHour) * 60 + t.wMinute) *
                   60000ull +
               t.wSecond * 1000ull + t.wMilliseconds;
    };
    while (list.PopMessage(e))
    {
        // Equal times are allowed, because several records can fall into the same millisecond.
        EXPECT_LE(key(prev.stTime), key(e.stTime));
        prev = e;
    }
}

TEST(EventFos, DestructorFreesWhatIsLeft)
{
    // Leak checkers see the records if the destructor forgets them.
    CEventFosList* pList = new CEventFosList;
    pList->AddMessage("a", "s");
    pList->AddMessage("b", "s");
    delete pList;
}
} // namespace
