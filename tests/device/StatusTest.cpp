// Status objects: state texts, the chain below, copies.
#include "device/StatusDevice.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A table with a gap: a null entry must read as an empty text.
const char* const g_pszHoles[] = {"ZERO", nullptr, "TWO"};

struct STextCase
{
    const char* const* pszTable;
    unsigned int nCount;
    unsigned int nState;
    const char* pszExpected;
};

class StatusText : public testing::TestWithParam<STextCase>
{
};

TEST_P(StatusText, GivesTheEntryOrEmpty)
{
    const STextCase& c = GetParam();
    // The table and its count come from the case separately, so a count can be tried that does not
    // fit the table.
    CStatus status(9, "Test", c.nCount, c.pszTable);
    status.SetState(c.nState);
    // The text pointer is never null in these cases, whatever the state. Callers can print it
    // without a check.
    ASSERT_NE(nullptr, status.GetStateText());
    EXPECT_STREQ(c.pszExpected, status.GetStateText());
}

// With six entries, state 5 is the last one with a text; 6 and 0xFFFFFFFF lie beyond the end. A
// null table gives an empty text even when its count says 6. The cases are named by their index.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusText,
    testing::Values(STextCase{CStatusDevice::s_pszTexts, 6, 0, "DV_OK"},
                    STextCase{CStatusDevice::s_pszTexts, 6, 1, "DV_ERR_PORT"},
                    STextCase{CStatusDevice::s_pszTexts, 6, 5, "DV_ERR_PARAMETER"},
                    STextCase{CStatusDevice::s_pszTexts, 6, 6, ""},
                    STextCase{CStatusDevice::s_pszTexts, 6, 0xFFFFFFFFu, ""},
                    STextCase{nullptr, 6, 0, ""}, STextCase{nullptr, 0, 3, ""},
                    STextCase{g_pszHoles, 3, 1, ""}, STextCase{g_pszHoles, 3, 2, "TWO"},
                    // The count bounds the table: entry 2 exists but is not counted.
                    STextCase{g_pszHoles, 2, 2, ""}),
    [](const testing::TestParamInfo<STextCase>& param) { return std::to_string(param.index); });

TEST(Status, ConstructorKeepsIdentityAndStartsClear)
{
    static const char szName[] = "Device";
    CStatusDevice status(0, szName, 6, CStatusDevice::s_pszTexts);
    EXPECT_EQ(0u, status.GetObjectId());
    // This compares addresses, not characters: the status keeps the pointer it was given, so the
    // name must live at least as long as the status.
    EXPECT_EQ(szName, status.GetObjectName());
    EXPECT_EQ(0u, status.GetState());
    EXPECT_EQ(nullptr, status.GetLowPtr());
}

TEST(Status, ClearWalksTheWholeChainSetStateOnlyThisOne)
{
    CStatusDevice top(0, "Device", 6, CStatusDevice::s_pszTexts);
    CStatus middle(1, "Port", 0, nullptr);
    CStatus bottom(2, "Wire", 0, nullptr);
    // The chain runs from the device over the port to the wire. It only points at the lower
    // objects and does not own them; here they are locals.
    top.SetLowPtr(&middle);
    middle.SetLowPtr(&bottom);
    middle.SetState(4);
    bottom.SetState(7);

    // Setting a state must not disturb the reasons recorded further down, since they explain the
    // failure above.
    top.SetState(DV_ERR_SEND);
    EXPECT_EQ(4u, middle.GetState());
    EXPECT_EQ(7u, bottom.GetState());

    top.Clear();
    EXPECT_EQ(0u, top.GetState());
    EXPECT_EQ(0u, middle.GetState());
    EXPECT_EQ(0u, bottom.GetState());
}

TEST(Status, CopySharesTheLowerObject)
{
    CStatus low(1, "Port", 0, nullptr);
    CStatusDevice source(0, "Device", 6, CStatusDevice::s_pszTexts);
    source.SetLowPtr(&low);
    source.SetState(DV_ERR_CHANGE);
    low.SetState(3);

    CStatusDevice copy(source);
    // The copy has a state of its own but points at the same lower object. Clearing the copy
    // therefore also wipes the lower state that the source refers to.
    EXPECT_EQ(&low, copy.GetLowPtr());
    EXPECT_STREQ("DV_ERR_CHANGE", copy.GetStateText());
    copy.Clear();
    EXPECT_EQ(0u, low.GetState());
    EXPECT_EQ(DV_ERR_CHANGE, static_cast<int>(source.GetState())); // the source keeps its own
}

TEST(Status, NullLowPtrEndsTheChain)
{
    CStatus top(0, "Device", 0, nullptr);
    CStatus low(1, "Port", 0, nullptr);
    top.SetLowPtr(&low);
    // The second call cuts the link, so the Clear of the top no longer reaches the lower object
    // and its 2 stays.
    top.SetLowPtr(nullptr);
    low.SetState(2);
    top.Clear();
    EXPECT_EQ(2u, low.GetState());
}
} // namespace
