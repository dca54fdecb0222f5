// The dialog framework on real windows of its backend: data exchange, list sorting, calendar,
// keys, radio groups, notifications, timers and message boxes, seen through the controls'
// messages and driven by real input.
#include "tests/framework/TestDlg.h"

#include <gtest/gtest.h>

#include <string>

// Runs CTestDlg dialogs through RunModal, whose callback works on the open dialog: it changes
// members or controls, calls UpdateData (FALSE loads the controls from the members, TRUE saves
// them back) or sends input, and checks the outcome. RunModal returns the dialog's result, or
// RUN_MODAL_LEFT_OPEN when the callback has not ended it. The handlers in this map feed the
// counters that the tests compare, with the four radio buttons sharing one. Message boxes land in
// m_boxes.m_calls, except in the timer test, which removes the hook and puts it back.
BEGIN_MESSAGE_MAP(CTestDlg, CDialog)
ON_BN_CLICKED(IDC_T_PUSH, &CTestDlg::OnPush)
ON_CBN_SELCHANGE(IDC_T_SORTED_COMBO, &CTestDlg::OnSelChange)
ON_BN_CLICKED(IDC_T_A1, &CTestDlg::OnRadio)
ON_BN_CLICKED(IDC_T_A2, &CTestDlg::OnRadio)
ON_BN_CLICKED(IDC_T_B1, &CTestDlg::OnRadio)
ON_BN_CLICKED(IDC_T_B2, &CTestDlg::OnRadio)
ON_WM_TIMER()
END_MESSAGE_MAP()

namespace
{
bool Checked(const CWnd& dlg, int nID)
{
    return DlgItemChecked(dlg, nID);
}

} // namespace

// Loading a check button from an int accepts 0, 1 and 2; another value counts as 0 and is written
// back to the member as 0, so 1000 comes out as 0 and off. The value 2 shows as on but is saved as
// 1.
TEST_F(DialogFramework, CheckLoadKeepsZeroToTwoAndTurnsOthersToZero)
{
    struct
    {
        int nMember;
        int nMemberAfter;
        bool bOn;
    } const cases[] = {{-1, 0, false}, {0, 0, false}, {1, 1, true},
                       {2, 2, true},   {3, 0, false}, {1000, 0, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.nMember);
        CTestDlg dlg;
        // Both buttons of the pair get the same value, because the platforms differ in what
        // happens when two buttons of one group are loaded as on.
        dlg.m_nA1 = c.nMember;
        dlg.m_nA2 = c.nMember;
        RunModal(dlg,
                 [&]()
                 {
                     EXPECT_EQ(dlg.m_nA1, c.nMemberAfter);
#ifdef _WIN32
                     // The system's auto radio buttons turn the others of their group off when
                     // one is checked, BM_SETCHECK too: of a pair loaded on, the later stays on.
                     EXPECT_FALSE(Checked(dlg, IDC_T_A1));
                     EXPECT_EQ(Checked(dlg, IDC_T_A2), c.bOn);
                     EXPECT_TRUE(dlg.UpdateData(TRUE));
                     EXPECT_EQ(dlg.m_nA1, 0);
                     EXPECT_EQ(dlg.m_nA2, c.bOn ? 1 : 0);
#else
                     // Each button is loaded on its own: both of a pair can be on.
                     EXPECT_EQ(Checked(dlg, IDC_T_A1), c.bOn);
                     EXPECT_EQ(Checked(dlg, IDC_T_A2), c.bOn);
                     // A save reads the state back as 0 or 1.
                     EXPECT_TRUE(dlg.UpdateData(TRUE));
                     EXPECT_EQ(dlg.m_nA1, c.bOn ? 1 : 0);
#endif
                 });
    }
}

// The number is read from the start of the text: leading blanks and one sign are allowed, and
// reading stops at the first character that is no digit, so "12abc" gives 12. Without a digit, or
// with a value outside int such as 2147483648, the save fails.
TEST_F(DialogFramework, TextSaveReadsAnIntLikePercentD)
{
    // 62 blanks and a digit make 63 characters. With one more blank the digit is the 64th, past
    // what the save reads, and the text counts as blank.
    const std::string strSpaces62(62, ' ');
    struct
    {
        std::string strText;
        bool bOk;
        int nValue;
    } const cases[] = {
        {"42", true, 42},
        {"007", true, 7},
        {"  \t7", true, 7},
        {"-5", true, -5},
        {"+3", true, 3},
        {"12abc", true, 12},
        {"12 34", true, 12},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {strSpaces62 + "5", true, 5},   // the 63rd character is read
        {strSpaces62 + " 5", false, 0}, // the 64th is not
        {"", false, 0},
        {"abc", false, 0},
        {"-", false, 0},
        {"+ 1", false, 0},
        {"2147483648", false, 0}, // outside int: refused, not wrapped
        {"99999999999999999999", false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("text \"" + c.strText + "\"");
        CTestDlg dlg;
        // A value that no case produces: finding it again after a failed save proves that the
        // member was not written.
        dlg.m_nNumber = -99;
        // The fixture outlives the cases, so boxes recorded by the case before must go.
        m_boxes.m_calls.clear();
        RunModal(dlg,
                 [&]()
                 {
                     // The later items of the exchange must stay as they are when the number fails.
                     ClickCheckMark(DlgItem(dlg, IDC_T_B1));
                     // The button is on in the window and 0 in the member. A complete save makes
                     // it 1; a save that stops at the number leaves it 0.
                     dlg.m_nB1 = 0;
                     HWND hEdit = DlgItem(dlg, IDC_T_NUMBER);
                     SetWindowText(hEdit, c.strText.c_str());
                     // The caret at the start and the focus elsewhere make the later checks count:
                     // only the failed save can move the focus back and select the text.
                     SendMessage(hEdit, EM_SETSEL, 0, 0);
                     ::SetFocus(DlgItem(dlg, IDC_T_TEXT));
                     BOOL bResult = dlg.UpdateData(TRUE);
                     EXPECT_EQ(bResult != FALSE, c.bOk);
                     if (c.bOk)
                     {
                         EXPECT_EQ(dlg.m_nNumber, c.nValue);
                         EXPECT_TRUE(m_boxes.m_calls.empty());
                         EXPECT_EQ(dlg.m_nB1, 1);
                     }
                     else
                     {
                         EXPECT_EQ(dlg.m_nNumber, -99);
                         EXPECT_EQ(dlg.m_nB1, 0);
                         // ASSERT keeps the index below in bounds; it leaves only this callback,
                         // not the whole test.
                         ASSERT_EQ(m_boxes.m_calls.size(), 1u);
                         EXPECT_EQ(m_boxes.m_calls[0].strText, "Please enter an integer.");
                         EXPECT_EQ(m_boxes.m_calls[0].strCaption, AfxGetAppName());
                         // nType holds icon and buttons in one number, so each is masked out
                         // before the comparison.
                         EXPECT_EQ(m_boxes.m_calls[0].nType & MB_ICONMASK,
                                   (UINT)MB_ICONEXCLAMATION);
                         EXPECT_EQ(m_boxes.m_calls[0].nType & MB_TYPEMASK, (UINT)MB_OK);
                         // The focus is back on the box, with all its text selected.
                         EXPECT_EQ(::GetFocus(), hEdit);
                         // The selection runs from 0 to the length: for "abc" from 0 to 3, for the
                         // empty text from 0 to 0.
                         EXPECT_EQ(EditSelection(hEdit),
                                   std::make_pair(0, static_cast<int>(c.strText.size())));
                     }
                 });
    }
    // Guards the caption check above, which two empty names would also pass.
    EXPECT_STRNE(AfxGetAppName(), "");
}

// A load formats the member and compares the result with the text in the box, as text and not as a
// number: with 42 in the member, "42" is left alone but "042" is replaced.
TEST_F(DialogFramework, TextLoadFormatsAndReplacesOnlyAChangedText)
{
    RunModal(m_dlg,
             [&]()
             {
                 HWND hEdit = DlgItem(m_dlg, IDC_T_NUMBER);
                 m_dlg.m_nNumber = 12345678;
                 m_dlg.UpdateData(FALSE);
                 EXPECT_EQ(WindowText(hEdit), "12345678");
                 m_dlg.m_nNumber = -7;
                 m_dlg.UpdateData(FALSE);
                 EXPECT_EQ(WindowText(hEdit), "-7");

                 // The same text is left alone, caret and all; a new one is put in.
                 SetWindowText(hEdit, "42");
                 // A caret between the two digits serves as a marker, since setting a text would
                 // move it.
                 SendMessage(hEdit, EM_SETSEL, 1, 1);
                 m_dlg.m_nNumber = 42;
                 m_dlg.UpdateData(FALSE);
                 EXPECT_EQ(EditSelection(hEdit), std::make_pair(1, 1));
                 SetWindowText(hEdit, "042");
                 SendMessage(hEdit, EM_SETSEL, 1, 1);
                 m_dlg.UpdateData(FALSE);
                 EXPECT_EQ(WindowText(hEdit), "42");
#ifdef _WIN32
                 // The system's edit box puts the caret at the start of a new text.
                 EXPECT_EQ(EditSelection(hEdit), std::make_pair(0, 0));
#else
                 EXPECT_EQ(EditSelection(hEdit), std::make_pair(2, 2));
#endif
             });
}

// The first exchange ties the control object to its window, and a later one finds it tied and
// leaves it so. When the dialog closes, the handle goes back to null, which lets the same object
// be run again.
TEST_F(DialogFramework, ControlsAttachAtTheFirstExchangeAndLetGoWithTheWindow)
{
    HWND hFirst = nullptr;
    RunModal(m_dlg,
             [&]()
             {
                 hFirst = m_dlg.m_cbSorted.m_hWnd;
                 EXPECT_EQ(hFirst, ::GetDlgItem(m_dlg.m_hWnd, IDC_T_SORTED_COMBO));
                 m_dlg.UpdateData(FALSE);
                 EXPECT_EQ(m_dlg.m_cbSorted.m_hWnd, hFirst);
                 // Looking up the handle gives the member itself, not another wrapper for the same
                 // window.
                 EXPECT_EQ(CWnd::FromHandle(hFirst), &m_dlg.m_cbSorted);
             });
    EXPECT_EQ(m_dlg.m_hWnd, nullptr);
    EXPECT_EQ(m_dlg.m_cbSorted.m_hWnd, nullptr);
    // The same object runs again on a new window.
    RunModal(m_dlg,
             [&]()
             {
                 EXPECT_NE(m_dlg.m_cbSorted.m_hWnd, nullptr);
                 EXPECT_EQ(m_dlg.m_cbSorted.AddString("x"), 0);
             });
}

// The sort style: AddString sorts, InsertString never does, for combo and list boxes alike.
template <typename TBox> void CheckSortStyle(TBox& sorted, TBox& plain, int nErr)
{
    // "delta" goes to 0, "Alpha" before it to 0, "charlie" between them to 1, and "bravo" before
    // "charlie" to 1.
    const char* const names[] = {"delta", "Alpha", "charlie", "bravo"};
    std::vector<int> indexes;
    for (const char* pszName : names)
        indexes.push_back(sorted.AddString(pszName));
    EXPECT_EQ(indexes, (std::vector<int>{0, 0, 1, 1}));
    for (const char* pszName : names)
        plain.AddString(pszName);
    // InsertString keeps to the given place even in a sorted list. With 5 items after "zulu", -1
    // appends at 5; 6 then equals the count and appends as well; 8 lies past the count of 7 and is
    // refused.
    EXPECT_EQ(sorted.InsertString(0, "zulu"), 0);
    EXPECT_EQ(sorted.InsertString(-1, "aaa"), 5);
    EXPECT_EQ(sorted.InsertString(6, "end"), 6);
    EXPECT_EQ(sorted.InsertString(8, "beyond"), nErr);
    EXPECT_EQ(sorted.GetCount(), 7);

    // Item 2 is "bravo" here, behind "zulu" and "Alpha".
    EXPECT_EQ(sorted.SetItemData(2, 77), TRUE);
    EXPECT_EQ(sorted.GetItemData(2), 77u);
    EXPECT_EQ(sorted.SetItemData(7, 1), nErr);
    EXPECT_EQ(static_cast<int>(sorted.GetItemData(-1)), nErr);
    // DeleteString returns how many items remain: 6 of 7. Index 6 is then past the end.
    EXPECT_EQ(sorted.DeleteString(0), 6);
    EXPECT_EQ(sorted.DeleteString(6), nErr);
    EXPECT_EQ(sorted.GetItemData(1), 77u); // the data moves with its item
}

// CheckSortStyle leaves "aaa" and "end" behind the sorted names and has deleted "zulu"; the plain
// box holds the names in the order they were added.
TEST_F(DialogFramework, SortStyleOfComboAndListBoxes)
{
    RunModal(m_dlg,
             [&]()
             {
                 CheckSortStyle(m_dlg.m_cbSorted, m_dlg.m_cbPlain, CB_ERR);
                 EXPECT_EQ(ComboItems(m_dlg.m_cbSorted),
                           (std::vector<std::string>{"Alpha", "bravo", "charlie", "delta", "aaa",
                                                     "end"}));
                 EXPECT_EQ(ComboItems(m_dlg.m_cbPlain),
                           (std::vector<std::string>{"delta", "Alpha", "charlie", "bravo"}));

                 CheckSortStyle(m_dlg.m_lbSorted, m_dlg.m_lbPlain, LB_ERR);
                 EXPECT_EQ(ListLines(m_dlg.m_lbSorted),
                           (std::vector<std::string>{"Alpha", "bravo", "charlie", "delta", "aaa",
                                                     "end"}));
                 EXPECT_EQ(ListLines(m_dlg.m_lbPlain),
                           (std::vector<std::string>{"delta", "Alpha", "charlie", "bravo"}));
                 m_dlg.m_lbPlain.ResetContent();
                 EXPECT_EQ(m_dlg.m_lbPlain.GetCount(), 0);
                 EXPECT_EQ(m_dlg.m_lbPlain.GetText(0, nullptr), LB_ERR);
             });
}

// Uses the sorted combo box because its selection changes are the ones the message map counts.
TEST_F(DialogFramework, ComboSelectionAndItsNotifications)
{
    RunModal(m_dlg,
             [&]()
             {
                 CComboBox& combo = m_dlg.m_cbSorted;
                 // Filling an empty list selects nothing, and nothing the program does notifies.
                 combo.InsertString(0, "one");
                 combo.InsertString(1, "two");
                 combo.InsertString(2, "three");
                 EXPECT_EQ(combo.GetCurSel(), CB_ERR);
                 EXPECT_EQ(combo.SetCurSel(1), 1);
                 EXPECT_EQ(combo.GetCurSel(), 1);
                 EXPECT_EQ(combo.SetCurSel(3), CB_ERR);
#ifndef _WIN32
                 // Windows clears the selection here, wine keeps it.
                 EXPECT_EQ(combo.GetCurSel(), CB_ERR);
#endif
                 // Deleting the selected item leaves no selection; it does not pass to the item
                 // that moves up.
                 combo.SetCurSel(0);
                 combo.DeleteString(0);
                 EXPECT_EQ(combo.GetCurSel(), CB_ERR);
                 combo.ResetContent();
                 EXPECT_EQ(combo.GetCount(), 0);
                 EXPECT_EQ(m_dlg.m_nSelChanges, 0);

                 // The operator's change does.
                 combo.InsertString(-1, "one");
                 combo.InsertString(-1, "two");
                 combo.SetCurSel(0);
                 InputKey(DlgItem(m_dlg, IDC_T_SORTED_COMBO), KEY_DOWN);
                 EXPECT_EQ(m_dlg.m_nSelChanges, 1);
                 EXPECT_EQ(combo.GetCurSel(), 1);
             });
}

// Filled as one block with its redraw off, a combo box ends with the items, data and selection
// that one insert at a time gives, and a message between inserts sees the items so far.
TEST_F(DialogFramework, ComboFilledWithRedrawOffEndsAsOneInsertAtATime)
{
    RunModal(m_dlg,
             [&]()
             {
                 // Runs one fixed series of calls and collects their results, so that two runs
                 // differ only in the redraw setting. The reads between the inserts matter: they
                 // must give true counts and indexes while redraw is off.
                 auto fill = [](CComboBox& combo, bool bBlock)
                 {
                     combo.ResetContent();
                     if (bBlock)
                         combo.SetRedraw(FALSE);
                     // A braced list is evaluated from left to right, so these calls run in the
                     // order written. "beyond" at 9 is refused, and SetCurSel(1) selects "two".
                     std::vector<int> results = {combo.InsertString(0, "two"),
                                                 combo.InsertString(0, "one"),
                                                 combo.AddString("zero"),
                                                 combo.InsertString(9, "beyond"),
                                                 combo.GetCount(),
                                                 combo.SetCurSel(1)};
                     // From here "two" moves from 1 to 2, then with "second" to 3 and with "top"
                     // to 4; its selection and its data 7 must move along.
                     results.push_back(combo.InsertString(0, "first"));
                     results.push_back(combo.InsertString(-1, "last"));
                     results.push_back(combo.GetCurSel());
                     results.push_back(combo.SetItemData(2, 7));
                     results.push_back(combo.InsertString(1, "second"));
                     results.push_back(static_cast<int>(combo.GetItemData(3)));
                     results.push_back(combo.InsertString(0, "top"));
                     if (bBlock)
                         combo.SetRedraw(TRUE);
                     // Read after redraw is back on, to see that the selection survives the end of
                     // the block.
                     results.push_back(combo.GetCurSel());
                     return std::make_pair(results, ComboItems(combo));
                 };
                 for (CComboBox* pCombo : {&m_dlg.m_cbPlain, &m_dlg.m_cbSorted})
                 {
                     const auto oneByOne = fill(*pCombo, false);
                     EXPECT_EQ(fill(*pCombo, true), oneByOne);
                     EXPECT_EQ(oneByOne.first.back(), 4); // "two", moved by three inserts before it
                 }

                 // A block into an empty list selects nothing, and nothing notifies.
                 CComboBox& combo = m_dlg.m_cbPlain;
                 combo.ResetContent();
                 combo.SetRedraw(FALSE);
                 for (int i = 0; i < 1000; ++i)
                     combo.InsertString(i, std::to_string(i).c_str());
                 combo.SetRedraw(TRUE);
                 EXPECT_EQ(combo.GetCount(), 1000);
                 EXPECT_EQ(combo.GetCurSel(), CB_ERR);
                 CString strText;
                 combo.GetLBText(999, strText);
                 EXPECT_EQ(std::string(strText), "999");
                 EXPECT_EQ(m_dlg.m_nSelChanges, 0);
             });
}

// The cases cover leap days, month lengths, zero fields and years at the edge of the range; a
// refused date must leave the selection as it was.
TEST_F(DialogFramework, CalendarTakesOnlyExistingDates)
{
    RunModal(m_dlg,
             [&]()
             {
                 CMonthCalCtrl& cal = m_dlg.m_cal;
                 // The first selection is today.
                 SYSTEMTIME st{};
                 ASSERT_TRUE(cal.GetCurSel(&st));
                 int nDayOfWeek = -1;
                 EXPECT_EQ((CDate{st.wYear, st.wMonth, st.wDay}), Today(&nDayOfWeek));
                 EXPECT_EQ(st.wDayOfWeek, nDayOfWeek);

                 // The week begins on the day that the user's locale says.
                 EXPECT_EQ(HIWORD(cal.SendMessage(MCM_GETFIRSTDAYOFWEEK)), 0);
                 EXPECT_LE(LOWORD(cal.SendMessage(MCM_GETFIRSTDAYOFWEEK)), 6);

                 // The fields are year, month, day of the week, day and then the time, so this is
                 // 5 March 2011, 13:45:30.500, with the weekday left 0.
                 SYSTEMTIME start{2011, 3, 0, 5, 13, 45, 30, 500};
                 ASSERT_TRUE(cal.SetCurSel(&start));
                 struct
                 {
                     WORD wYear, wMonth, wDay;
                     bool bTaken;
                 } const cases[] = {
#ifdef _WIN32
                     // Wine's calendar begins on 14 September 1752.
                     {2012, 2, 29, true},  {4464, 7, 1, true},   {1752, 9, 14, true},
#else
                     {2012, 2, 29, true},  {4464, 7, 1, true},   {1601, 1, 1, true},
#endif
                     {9999, 12, 31, true}, {2011, 2, 29, false}, {2011, 2, 31, false},
                     {2011, 4, 31, false}, {2011, 13, 1, false}, {2011, 0, 1, false},
                     {2011, 1, 0, false},  {0, 1, 1, false},     {1600, 12, 31, false},
                 };
                 for (const auto& c : cases)
                 {
                     SCOPED_TRACE(std::to_string(c.wYear) + "-" + std::to_string(c.wMonth) + "-" +
                                  std::to_string(c.wDay));
                     // Each case begins from the same date; otherwise a refused date would be
                     // compared with the one taken before it.
                     ASSERT_TRUE(cal.SetCurSel(&start));
                     SYSTEMTIME date{c.wYear, c.wMonth, 0, c.wDay, 0, 0, 0, 0};
                     EXPECT_EQ(cal.SetCurSel(&date) != FALSE, c.bTaken);
                     SYSTEMTIME now{};
                     cal.GetCurSel(&now);
                     SYSTEMTIME expected = c.bTaken ? date : start;
                     EXPECT_EQ(now.wYear, expected.wYear);
                     EXPECT_EQ(now.wMonth, expected.wMonth);
                     EXPECT_EQ(now.wDay, expected.wDay);
                 }

                 // The control keeps a time of day; the wrapper hands out the date alone.
                 ASSERT_TRUE(cal.SetCurSel(&start));
                 SYSTEMTIME raw{};
                 cal.SendMessage(MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&raw));
                 EXPECT_EQ(raw.wHour, 13);
                 SYSTEMTIME got{};
                 cal.GetCurSel(&got);
                 EXPECT_EQ(got.wHour, 0);
                 EXPECT_EQ(got.wMinute, 0);
                 EXPECT_EQ(got.wSecond, 0);
                 EXPECT_EQ(got.wMilliseconds, 0);
                 // start carried 0 as its weekday, so 6 has been worked out from the date.
                 EXPECT_EQ(got.wDayOfWeek, 6); // 5 March 2011 was a Saturday
                 EXPECT_EQ(CalendarDate(DlgItem(m_dlg, IDC_T_CALENDAR)), (CDate{2011, 3, 5}));
             });
}

// Typing is filtered one character at a time, while a paste is taken or refused as a whole: typed,
// "1a2" would leave "12"; pasted, it leaves the box unchanged.
TEST_F(DialogFramework, NumberStyleLetsOnlyDigitsBeTypedOrPasted)
{
    struct
    {
        int nID;
        const char* pszTyped;
        const char* pszShown;
    } const cases[] = {
        {IDC_T_NUMBER, "1a2-3 4.5", "12345"},
        {IDC_T_NUMBER, "-", ""},
        {IDC_T_TEXT, "1a2-3 4", "1a2-3 4"},
        {IDC_T_READONLY, "123", "ro"},
    };
    RunModal(m_dlg,
             [&]()
             {
                 for (const auto& c : cases)
                 {
                     SCOPED_TRACE(c.pszTyped);
                     HWND hEdit = DlgItem(m_dlg, c.nID);
                     if (c.nID != IDC_T_READONLY)
                         SetWindowText(hEdit, "");
                     InputType(hEdit, c.pszTyped);
                     EXPECT_EQ(WindowText(hEdit), c.pszShown);
                 }
                 // Editing keys still work in a number box.
                 HWND hNumber = DlgItem(m_dlg, IDC_T_NUMBER);
                 InputType(hNumber, "12345");
                 InputKey(hNumber, KEY_BACKSPACE);
                 EXPECT_EQ(WindowText(hNumber), "1234");
                 // Alt with a key types nothing, in a number box or not: it is a command.
                 for (int nID : {IDC_T_NUMBER, IDC_T_TEXT})
                 {
                     HWND hEdit = DlgItem(m_dlg, nID);
                     SetWindowText(hEdit, "7");
                     InputAltKey(hEdit, 'a');
                     // A digit would be accepted without Alt, so this one shows that it is Alt
                     // that stops it.
                     InputAltKey(hEdit, '5');
                     EXPECT_EQ(WindowText(hEdit), "7") << nID;
                 }
                 // Pasted text: digits go in; text with anything else is refused whole.
                 struct
                 {
                     int nID;
                     const char* pszPasted;
                     const char* pszShown;
                 } const pastes[] = {
                     {IDC_T_NUMBER, "34", "734"},
                     {IDC_T_NUMBER, "1a2", "7"},
                     {IDC_T_NUMBER, "-5", "7"},
                     {IDC_T_TEXT, "1a2", "71a2"},
                 };
                 for (const auto& p : pastes)
                 {
                     SCOPED_TRACE(p.pszPasted);
                     HWND hEdit = DlgItem(m_dlg, p.nID);
                     SetWindowText(hEdit, "7");
                     // The box holds "7" beforehand: an accepted paste follows it, as in "734",
                     // and a refused one leaves it alone.
                     InputPaste(hEdit, p.pszPasted);
                     EXPECT_EQ(WindowText(hEdit), p.pszShown);
                 }
                 // A program may still set any text.
                 ::SetWindowText(hNumber, "-12");
                 EXPECT_EQ(WindowText(hNumber), "-12");
                 // Where the caret goes with a new text is the system's: put it at the end.
                 SendMessage(hNumber, EM_SETSEL, 3, 3);
                 // Typing a digit still works in a text that the filter itself would not have let
                 // in.
                 InputType(hNumber, "3");
                 EXPECT_EQ(WindowText(hNumber), "-123");
             });
}

// Enter presses the focused push button if there is one and otherwise the default button, which
// saves and closes with IDOK. If that save fails, the message box appears and the dialog stays
// open. Escape ends with IDCANCEL and does not save, so an empty number box raises no message.
TEST_F(DialogFramework, EnterGoesToTheDefaultButtonAndEscapeCancels)
{
    struct
    {
        const char* pszWhat;
        int nFocus;
        EInputKey eKey;
        const char* pszNumber;
        INT_PTR nResult;
        int nPushClicks;
        size_t nBoxes;
    } const cases[] = {
        {"Enter in a number box", IDC_T_NUMBER, KEY_RETURN, "17", IDOK, 0, 0},
        {"keypad Enter in a text box", IDC_T_TEXT, KEY_KEYPAD_ENTER, "17", IDOK, 0, 0},
        {"Enter in a closed combo box", IDC_T_SORTED_COMBO, KEY_RETURN, "17", IDOK, 0, 0},
        {"Enter in a list box", IDC_T_LIST, KEY_RETURN, "17", IDOK, 0, 0},
        {"Enter in the calendar", IDC_T_CALENDAR, KEY_RETURN, "17", IDOK, 0, 0},
        {"Enter on another push button", IDC_T_PUSH, KEY_RETURN, "17", RUN_MODAL_LEFT_OPEN, 1, 0},
        {"Enter with no number", IDC_T_TEXT, KEY_RETURN, "", RUN_MODAL_LEFT_OPEN, 0, 1},
        {"Escape with no number", IDC_T_NUMBER, KEY_ESCAPE, "", IDCANCEL, 0, 0},
        {"Escape in a list box", IDC_T_LIST, KEY_ESCAPE, "17", IDCANCEL, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszWhat);
        // A new dialog for each case, so that m_nPushClicks and m_nNumber start from 0.
        CTestDlg dlg;
        m_boxes.m_calls.clear();
        INT_PTR nResult = RunModal(dlg,
                                   [&]()
                                   {
                                       SetWindowText(DlgItem(dlg, IDC_T_NUMBER), c.pszNumber);
                                       InputKey(DlgItem(dlg, c.nFocus), c.eKey);
                                   });
        EXPECT_EQ(nResult, c.nResult);
        EXPECT_EQ(dlg.m_nPushClicks, c.nPushClicks);
        EXPECT_EQ(m_boxes.m_calls.size(), c.nBoxes);
        if (c.nResult == IDOK)
        {
            EXPECT_EQ(dlg.m_nNumber, 17);
        }
        if (c.nResult == IDCANCEL)
        {
            // In the list box case 17 stood in the number box, and still the member keeps its 0.
            EXPECT_EQ(dlg.m_nNumber, 0);
        }
    }
}

TEST_F(DialogFramework, CaptionCloseButtonCancelsWithoutExchange)
{
    INT_PTR nResult = RunModal(m_dlg,
                               [&]()
                               {
                                   // A valid number, so that a save, had one run, would have left
                                   // 55 in the member.
                                   SetWindowText(DlgItem(m_dlg, IDC_T_NUMBER), "55");
                                   InputCloseFromCaption(m_dlg.m_hWnd);
                               });
    EXPECT_EQ(nResult, IDCANCEL);
    EXPECT_EQ(m_dlg.m_nNumber, 0);
}

TEST_F(DialogFramework, RadioPairsStartingAGroupSwitchIndependently)
{
    RunModal(m_dlg,
             [&]()
             {
                 // Each row gives the state after its click. B2 is already on in the first row,
                 // where only A2 is clicked, so it was on from the start. The repeated click on B1
                 // changes no state but is still counted.
                 struct
                 {
                     int nClick;
                     bool bA1, bA2, bB1, bB2;
                 } const steps[] = {
                     {IDC_T_A2, false, true, false, true},
                     {IDC_T_B1, false, true, true, false},
                     {IDC_T_B1, false, true, true, false},
                     {IDC_T_A1, true, false, true, false},
                 };
                 int nClicks = 0;
                 for (const auto& s : steps)
                 {
                     SCOPED_TRACE(s.nClick);
                     ClickCheckMark(DlgItem(m_dlg, s.nClick));
                     // A click gives a radio button the focus.
                     EXPECT_EQ(::GetFocus(), DlgItem(m_dlg, s.nClick));
                     ++nClicks;
                     EXPECT_EQ(m_dlg.m_nRadioClicks, nClicks);
                     EXPECT_EQ(Checked(m_dlg, IDC_T_A1), s.bA1);
                     EXPECT_EQ(Checked(m_dlg, IDC_T_A2), s.bA2);
                     EXPECT_EQ(Checked(m_dlg, IDC_T_B1), s.bB1);
                     EXPECT_EQ(Checked(m_dlg, IDC_T_B2), s.bB2);
                 }
                 // Radio buttons have no tab stop: Tab passes them; the edit boxes have one.
                 InputKey(DlgItem(m_dlg, IDC_T_NUMBER), KEY_TAB);
                 EXPECT_EQ(::GetFocus(), DlgItem(m_dlg, IDC_T_TEXT));
                 InputKey(DlgItem(m_dlg, IDC_T_TEXT), KEY_BACKTAB);
                 EXPECT_EQ(::GetFocus(), DlgItem(m_dlg, IDC_T_NUMBER));
                 // A checked radio button has a tab stop, as the system gives it one: Tab and
                 // Shift+Tab stop at the checked button of a group, and only there.
                 InputKey(DlgItem(m_dlg, IDC_T_READONLY), KEY_TAB);
                 EXPECT_EQ(::GetFocus(), DlgItem(m_dlg, IDC_T_A1));
                 // After the loop A1 and B1 are the checked ones, so Tab goes from A1 to B1 and on
                 // to the combo box, past A2 and B2.
                 InputKey(DlgItem(m_dlg, IDC_T_A1), KEY_TAB);
                 EXPECT_EQ(::GetFocus(), DlgItem(m_dlg, IDC_T_B1));
                 InputKey(DlgItem(m_dlg, IDC_T_B1), KEY_TAB);
                 EXPECT_EQ(::GetFocus(), DlgItem(m_dlg, IDC_T_SORTED_COMBO));
                 InputKey(DlgItem(m_dlg, IDC_T_SORTED_COMBO), KEY_BACKTAB);
                 EXPECT_EQ(::GetFocus(), DlgItem(m_dlg, IDC_T_B1));
                 InputKey(DlgItem(m_dlg, IDC_T_B1), KEY_BACKTAB);
                 EXPECT_EQ(::GetFocus(), DlgItem(m_dlg, IDC_T_A1));

                 // The arrows move within the group, round at its end, and check the button
                 // they reach as a click would; the other group stays as it was.
                 InputKey(DlgItem(m_dlg, IDC_T_A1), KEY_DOWN);
                 EXPECT_EQ(::GetFocus(), DlgItem(m_dlg, IDC_T_A2));
                 EXPECT_TRUE(Checked(m_dlg, IDC_T_A2));
                 EXPECT_FALSE(Checked(m_dlg, IDC_T_A1));
                 EXPECT_EQ(m_dlg.m_nRadioClicks, nClicks + 1);
                 InputKey(DlgItem(m_dlg, IDC_T_A2), KEY_DOWN);
                 EXPECT_EQ(::GetFocus(), DlgItem(m_dlg, IDC_T_A1));
                 EXPECT_TRUE(Checked(m_dlg, IDC_T_A1));
                 // Up from the first button wraps to the last; this is the third arrow key and so
                 // the third extra click.
                 InputKey(DlgItem(m_dlg, IDC_T_A1), KEY_UP);
                 EXPECT_EQ(::GetFocus(), DlgItem(m_dlg, IDC_T_A2));
                 EXPECT_EQ(m_dlg.m_nRadioClicks, nClicks + 3);
                 EXPECT_TRUE(Checked(m_dlg, IDC_T_B1));
                 // The tab stop went with the check.
                 InputKey(DlgItem(m_dlg, IDC_T_READONLY), KEY_TAB);
                 EXPECT_EQ(::GetFocus(), DlgItem(m_dlg, IDC_T_A2));
             });
}

// The first part uses timers that tick when AfxFireTimer asks; the second turns on real ones, and
// so must put the setting back for other tests.
TEST_F(DialogFramework, TimersTickOnDemandAndForReal)
{
    RunModal(m_dlg,
             [&]()
             {
                 EXPECT_EQ(m_dlg.SetTimer(7, 2000, nullptr), 7u);
                 EXPECT_EQ(AfxGetTimerElapse(m_dlg.m_hWnd, 7), 2000u);
                 EXPECT_TRUE(AfxFireTimer(m_dlg.m_hWnd, 7));
                 EXPECT_FALSE(AfxFireTimer(m_dlg.m_hWnd, 8));
                 EXPECT_EQ(m_dlg.m_timerTicks, std::vector<UINT_PTR>{7});
                 EXPECT_TRUE(m_dlg.KillTimer(7));
                 EXPECT_EQ(AfxGetTimerElapse(m_dlg.m_hWnd, 7), 0u);
                 EXPECT_FALSE(AfxFireTimer(m_dlg.m_hWnd, 7));
             });

    // A real timer ticks from the message loop, also inside an open message box's loop.
    AfxSetManualTimers(false);
    CTestDlg dlg;
    // The timer belongs to the dialog's window, which does not exist before the run, so it is set
    // as the dialog starts.
    dlg.m_fnOnInit = [&dlg]() { dlg.SetTimer(3, 10, nullptr); };
    bool bBoxChecked = false;
    // Without the hook AfxMessageBox opens a real box with its own message loop, which this part
    // is about. The old hook is kept for the end.
    TMessageBoxHook previous = AfxSetMessageBoxHook(nullptr);
    dlg.m_fnOnPush = [&]()
    {
        // Queued before AfxMessageBox is called, because that call returns only when the box is
        // answered; the queued function runs inside the box's loop.
        RunSoon(
            [&]()
            {
                COpenMessageBox box;
                ASSERT_TRUE(FindOpenMessageBox(box));
                EXPECT_EQ(box.strText, "Stop.");
                EXPECT_EQ(box.strCaption, AfxGetAppName());
                EXPECT_EQ(box.nIcon, static_cast<UINT>(MB_ICONEXCLAMATION));
                EXPECT_EQ(box.nButtons, static_cast<UINT>(MB_OK));
                // Separates the ticks made while the box is open from those before it: at 10 ms
                // each, 100 ms leave ample room for one more.
                size_t nBefore = dlg.m_timerTicks.size();
                RunEventsFor(100);
                EXPECT_GT(dlg.m_timerTicks.size(), nBefore);
                bBoxChecked = true;
                // Has to come last: the answer closes the box and lets AfxMessageBox return.
                EXPECT_TRUE(AnswerOpenMessageBox(IDOK));
            });
        EXPECT_EQ(AfxMessageBox("Stop."), IDOK);
    };
    RunModal(dlg,
             [&]()
             {
                 RunEventsFor(100);
                 EXPECT_FALSE(dlg.m_timerTicks.empty());
                 InputClick(DlgItem(dlg, IDC_T_PUSH));
             });
    // Both settings reach beyond this dialog and have to be as the other tests expect them.
    AfxSetMessageBoxHook(previous);
    AfxSetManualTimers(true);
    // Checks inside a queued function count only if it ran; without this line a function that
    // never ran would pass unseen.
    EXPECT_TRUE(bBoxChecked);
    for (UINT_PTR nID : dlg.m_timerTicks)
        EXPECT_EQ(nID, 3u);
}

TEST_F(DialogFramework, WindowCallsOnHandles)
{
    RunModal(m_dlg,
             [&]()
             {
                 CWnd* pLabel = m_dlg.GetDlgItem(IDC_T_LABEL);
                 ASSERT_NE(pLabel, nullptr);
                 EXPECT_EQ(pLabel->GetDlgCtrlID(), IDC_T_LABEL);
                 char szText[16];
                 EXPECT_EQ(pLabel->GetWindowText(szText, sizeof szText), 5);
                 EXPECT_STREQ(szText, "Label");
                 // A short buffer gets what fits, with its zero.
                 EXPECT_EQ(pLabel->GetWindowText(szText, 3), 2);
                 EXPECT_STREQ(szText, "La");
                 pLabel->SetWindowText("Other");
                 EXPECT_EQ(pLabel->GetWindowTextLength(), 5);
                 EXPECT_EQ(m_dlg.GetDlgItem(9999), nullptr);
                 EXPECT_EQ(m_dlg.GetWindowTextLength(), 14); // "Framework test"
                 EXPECT_FALSE(m_dlg.IsIconic());
                 RECT rc{};
                 m_dlg.GetClientRect(&rc);
                 EXPECT_GT(rc.right, 0);
             });
}

TEST_F(DialogFramework, MissingOrBrokenTemplatesFailTheRun)
{
    // No template has this number, so DoModal returns -1 and no dialog opens.
    CDialog missing(12345);
    EXPECT_EQ(missing.DoModal(), -1);
    // Its run gives RUN_MODAL_LEFT_OPEN because the callback only looks at control 1 and does not
    // end the dialog.
    CDialog broken(IDD_TEST_BROKEN);
    // An unknown control class still gives a dialog, with a stand-in for that control.
    EXPECT_EQ(RunModal(broken, [&]() { EXPECT_NE(::GetDlgItem(broken.m_hWnd, 1), nullptr); }),
              RUN_MODAL_LEFT_OPEN);
}

TEST(WinApp, NameComesFromTheExecutableWithoutExtension)
{
    // The name begins after the last slash or backslash and ends before the last dot:
    // "archive.tar.gz" loses only ".gz". A dot at the start of the name is kept, so ".hidden"
    // stays whole.
    struct
    {
        const char* pszPath;
        const char* pszName;
    } const cases[] = {
        {"/usr/bin/chipwright", "chipwright"}, {"C:\\Tools\\Chipwright.exe", "Chipwright"},
        {"archive.tar.gz", "archive.tar"},     {"plain", "plain"},
        {"/opt/.hidden", ".hidden"},
    };
    for (const auto& c : cases)
    {
        CWinApp app; // not the registered one: AfxGetApp() stays as it is
        app.SetAppNameFromModule(c.pszPath);
        EXPECT_STREQ(app.m_pszAppName, c.pszName);
        EXPECT_STREQ(app.m_pszExeName, c.pszName);
    }
    // A name given to the constructor wins over the path, which then sets only m_pszExeName.
    CWinApp named("Given");
    named.SetAppNameFromModule("/x/other");
    EXPECT_STREQ(named.m_pszAppName, "Given");
    EXPECT_STREQ(named.m_pszExeName, "other");
    // The registered application here is this test program.
    EXPECT_STREQ(AfxGetAppName(), "framework_dialog_test");
}
