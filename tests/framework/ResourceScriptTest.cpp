// The resource-script reader: dialog 102 exactly as the resource compiler builds it, and the
// faults it reports.
#include "framework/ResourceScript.h"
#include "framework/WinUser.h"
#include "res/resource.h"
#include "tests/support/FileText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace
{
// Takes a path relative to the source tree's root. CHIPWRIGHT_SOURCE_DIR must be a string literal,
// because the windres command below pastes it to its neighbours.
std::string ReadSource(const std::string& strPath)
{
    return ReadWholeFile(std::string(CHIPWRIGHT_SOURCE_DIR) + "/" + strPath);
}

// The script belongs to the caller, so it outlives the template pointer looked up in it. A failed
// parse is only recorded here, as ASSERT_TRUE cannot be used in a function that returns a value;
// callers must check the pointer for null.
const CDialogTemplate* ParseDialog102(CResourceScript& script)
{
    // The reader gets its sources as texts keyed by name, and a quoted #include is looked up among
    // these keys.
    std::map<std::string, std::string> files = {{"dialog.rc", ReadSource("res/dialog.rc")},
                                                {"resource.h", ReadSource("res/resource.h")}};
    EXPECT_TRUE(script.Parse("dialog.rc", files)) << script.GetError();
    return script.FindDialog(IDD_CHIPWRIGHT_DIALOG);
}

// One row per control, in template order. Styles are complete values: Exit's 0x50010001 is
// WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON.
struct CExpectedItem
{
    // Several controls share -1, so a row is matched by its position and not by its ID.
    int nID;
    const char* pszClass;
    const char* pszText;
    int x, y, cx, cy;
    DWORD dwStyle, dwExStyle;
};

// The numbers the resource compiler writes for the script (windres -O rc).
const CExpectedItem g_dialog102[] = {
    {1007, "ComboBox", "", 39, 6, 151, 95, 0x50210103, 0},
    {1000, "Edit", "", 31, 27, 38, 12, 0x50812080, 0},
    {-1, "Button", "Release", 7, 43, 63, 37, 0x50020007, 0},
    {1003, "Button", "3.1.7", 15, 53, 33, 10, 0x50020009, 0},
    {1005, "Button", "4.1.7", 15, 65, 33, 10, 0x50000009, 0},
    {-1, "Button", "Screens", 7, 83, 63, 36, 0x50000007, 0},
    {1001, "Button", "1 monitor", 15, 93, 46, 10, 0x50020009, 0},
    {1002, "Button", "2 monitors", 15, 105, 49, 10, 0x50000009, 0},
    {1011, "ListBox", "", 7, 124, 256, 44, 0x50a10103, 0},
    {1008, "SysMonthCal32", "", 75, 26, 114, 92, 0x50010018, 0x20001},
    {1004, "ComboBox", "", 199, 17, 64, 60, 0x50210103, 0},
    {1, "Button", "Exit", 212, 70, 40, 18, 0x50010001, 0},
    {1006, "Button", "Write", 211, 40, 40, 18, 0x50010000, 0},
    {-1, "Static", "Code", 8, 28, 18, 8, 0x50020000, 0},
    {-1, "Static", "KQ Controller", 201, 6, 43, 8, 0x50020000, 0},
    {-1, "Static", "Version", 7, 8, 24, 8, 0x50020000, 0},
    {-1, "Static", "COM port", 206, 107, 32, 8, 0x50020000, 0},
    {1012, "Edit", "", 244, 105, 17, 12, 0x50810880, 0x1000},
};
} // namespace

// Compares the header fields first, then the controls index by index. The order matters in itself,
// since the dialog manager creates controls and moves the focus in template order.
TEST(ResourceScript, Dialog102InTemplateOrder)
{
    CResourceScript script;
    const CDialogTemplate* pDlg = ParseDialog102(script);
    ASSERT_NE(pDlg, nullptr);
    EXPECT_EQ(pDlg->strCaption, "KQ programmer");
    EXPECT_EQ(pDlg->strFace, "MS Shell Dlg");
    EXPECT_EQ(pDlg->nPointSize, 8);
    EXPECT_EQ(std::vector<int>({pDlg->x, pDlg->y, pDlg->cx, pDlg->cy}),
              std::vector<int>({0, 0, 270, 175}));
    // WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU in the upper half; 0xc8 is DS_MODALFRAME |
    // DS_SETFONT | DS_FIXEDSYS.
    EXPECT_EQ(pDlg->dwStyle, 0x90c800c8u);
    EXPECT_EQ(pDlg->dwExStyle, static_cast<DWORD>(WS_EX_APPWINDOW));
    EXPECT_FALSE(pDlg->dwStyle & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    // Must stop the test on a mismatch, because the loop uses the parsed count to index the table.
    ASSERT_EQ(pDlg->items.size(), sizeof g_dialog102 / sizeof g_dialog102[0]);
    for (size_t i = 0; i < pDlg->items.size(); ++i)
    {
        SCOPED_TRACE("control #" + std::to_string(i + 1));
        const CDialogItemTemplate& item = pDlg->items[i];
        const CExpectedItem& expected = g_dialog102[i];
        EXPECT_EQ(item.nID, expected.nID);
        EXPECT_EQ(item.strClass, expected.pszClass);
        EXPECT_EQ(item.strText, expected.pszText);
        // Compared as vectors so that a failure prints all four numbers together.
        EXPECT_EQ(std::vector<int>({item.x, item.y, item.cx, item.cy}),
                  std::vector<int>({expected.x, expected.y, expected.cx, expected.cy}));
        EXPECT_EQ(item.dwStyle, expected.dwStyle);
        EXPECT_EQ(item.dwExStyle, expected.dwExStyle);
    }
}

// The resource compiler of the Windows build reads the same file to the same numbers.
TEST(ResourceScript, Dialog102AsTheResourceCompilerReadsIt)
{
    std::string strWindres = CHIPWRIGHT_WINDRES;
    if (strWindres.empty())
        GTEST_SKIP() << "no windres here";
    // The -I option lets windres find the headers in res, and -O rc makes it write the compiled
    // resource back as script text, which can be searched line by line.
    std::string strCommand = strWindres + " -I" CHIPWRIGHT_SOURCE_DIR "/res " CHIPWRIGHT_SOURCE_DIR
                                          "/res/dialog.rc -O rc";
    FILE* pPipe = popen(strCommand.c_str(), "r");
    ASSERT_NE(pPipe, nullptr);
    std::vector<std::string> lines;
    char szLine[512];
    while (fgets(szLine, sizeof szLine, pPipe) != nullptr)
        if (strstr(szLine, "CONTROL") != nullptr)
            lines.push_back(szLine);
    // The pipe has been read to its end by now; a nonzero status means windres failed and its
    // lines prove nothing.
    ASSERT_EQ(pclose(pPipe), 0);
    CResourceScript script;
    const CDialogTemplate* pDlg = ParseDialog102(script);
    ASSERT_NE(pDlg, nullptr);
    ASSERT_EQ(lines.size(), pDlg->items.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const CDialogItemTemplate& item = pDlg->items[i];
        char szOurs[512];
        std::string strClass = item.strClass;
        // The expected text needs the class in capitals, while the reader keeps the script's
        // spelling. The inner cast matters because toupper is undefined for negative char values.
        for (char& c : strClass)
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        // Exit becomes "Exit", 1, "BUTTON", 0x50010001, 212, 70, 40, 18. The extended style is
        // left out, and the search below accepts anything before or after this part.
        snprintf(szOurs, sizeof szOurs, "\"%s\", %d, \"%s\", 0x%x, %d, %d, %d, %d",
                 item.strText.c_str(), item.nID, strClass.c_str(), item.dwStyle, item.x, item.y,
                 item.cx, item.cy);
        EXPECT_NE(lines[i].find(szOurs), std::string::npos) << lines[i] << " vs " << szOurs;
    }
}

TEST(ResourceScript, PreprocessorAndStyleExpressions)
{
    // ids.h has already set ONE to 5, so the #ifndef branch is skipped and 99 is never used. The
    // angle-bracket include has no entry in the map, yet the parse must succeed.
    const char* pszScript =
        "/* a block\n comment */\n"
        "#include \"ids.h\"\n"
        "#include <windows.h>\n"
        "#ifndef ONE\n#define ONE 99\n#else\n#define TWO_SEEN 1\n#endif\n"
        "#ifdef NOWHERE\nthis is not read\n#endif\n"
        "DLG DIALOGEX 1, 2, 30, 40 // trailing comment\n"
        "STYLE WS_POPUP | WS_CAPTION\n"
        "CAPTION \"Say \"\"hi\"\"\"\n"
        "{\n"
        "  CONTROL \"a\\tb\", ONE + 1, \"Button\", BS_AUTORADIOBUTTON | NOT WS_VISIBLE, "
        "1, 2, 3, 4\n"
        "  CONTROL \"\", (-1), \"Static\", NOT WS_VISIBLE | SS_RIGHT | TWO, 0, 0, 1, 1, "
        "WS_EX_RIGHT | 0x20000\n"
        "}\n";
    std::map<std::string, std::string> files = {
        {"main.rc", pszScript},
        {"ids.h", "#pragma once\n#define DLG 7\n#define ONE 5\n#define TWO (ONE - 3)\n"}};
    CResourceScript script;
    ASSERT_TRUE(script.Parse("main.rc", files)) << script.GetError();
    const CDialogTemplate* pDlg = script.FindDialog(7);
    ASSERT_NE(pDlg, nullptr);
    EXPECT_EQ(pDlg->strCaption, "Say \"hi\"");
    EXPECT_EQ(pDlg->dwStyle, static_cast<DWORD>(WS_POPUP | WS_CAPTION));
    ASSERT_EQ(pDlg->items.size(), 2u);
    EXPECT_EQ(pDlg->items[0].strText, "a\tb");
    // ONE + 1 with ONE as 5.
    EXPECT_EQ(pDlg->items[0].nID, 6);
    // A control starts with WS_CHILD | WS_VISIBLE, and NOT takes the visible bit away.
    EXPECT_EQ(pDlg->items[0].dwStyle, static_cast<DWORD>(WS_CHILD | BS_AUTORADIOBUTTON));
    EXPECT_EQ(pDlg->items[1].nID, -1);
    // Here NOT comes first and must still clear the default bit; the 2 is TWO, expanded to (5 -
    // 3).
    EXPECT_EQ(pDlg->items[1].dwStyle, static_cast<DWORD>(WS_CHILD | SS_RIGHT | 2));
    EXPECT_EQ(pDlg->items[1].dwExStyle, static_cast<DWORD>(WS_EX_RIGHT | WS_EX_STATICEDGE));
    EXPECT_EQ(script.FindDialog(8), nullptr);
}

// Each script holds one fault, and Parse must return false and leave a message of the form
// file:line: text.
TEST(ResourceScript, FaultsNameTheirPlace)
{
    struct
    {
        const char* pszScript;
        const char* pszError;
    } const cases[] = {
        {"1 DIALOGEX 0, 0, 1, 1\nBEGIN\nCONTROL \"\", NOSUCH, \"Static\", 0, 0, 0, 1, 1\nEND\n",
         "main.rc:3: unknown name NOSUCH"},
        {"1 DIALOGEX 0, 0, 1, 1\nCAPTION \"open\nBEGIN\nEND\n",
         "main.rc:2: string without its closing quote"},
        {"1 DIALOGEX 0, 0, 1, 1\nBEGIN\n", "main.rc:2: dialog without END"},
        {"#else\n", "main.rc:1: #else without #if"},
        {"#ifdef X\n", "main.rc:1: #if without #endif"},
        {"#define F(x) x\n", "main.rc:1: macros with arguments are not supported"},
        {"#include \"absent.h\"\n", "absent.h:0: cannot find \"absent.h\""},
        {"1 ICON \"x.ico\"\n", "main.rc:1: only DIALOGEX resources are supported here"},
        {"1 DIALOGEX 0, 0, 1, 1\nBEGIN\nLTEXT \"a\", 1, 0, 0, 1, 1\nEND\n",
         "main.rc:3: only CONTROL statements are supported in a dialog"},
        {"#define A B\n#define B A\n1 DIALOGEX A, 0, 1, 1\nBEGIN\nEND\n", "refers to itself"},
        {"1 DIALOGEX 0, 0 1, 1\n", "main.rc:1: expected ','"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszScript);
        // A new reader for each case, so no error or macro carries over from the one before.
        CResourceScript script;
        EXPECT_FALSE(script.Parse("main.rc", {{"main.rc", c.pszScript}}));
        EXPECT_NE(script.GetError().find(c.pszError), std::string::npos) << script.GetError();
    }
}
