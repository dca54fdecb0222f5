// The run record: field quoting and the formula guard, the row's text, the monthly files, rows
// read back by an independent CSV reader, several processes appending at once, and failures.
#include "record/RunRecord.h"
#include "platform/Utf8.h"
#include "record/RecordFile.h"
#include "tests/support/FileText.h"
#include "tests/support/RecordFault.h"
#include "tests/support/RunRecordExample.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace kqplatform;

namespace
{
// 2011-03-05T14:03:07.412Z
const long long g_nMarch2011 = 1299333787412LL;
// The time that the record sees. It is a global because SetNow gets a plain function, FixedNow,
// which has no state of its own; a test moves the record to another month by assigning here.
long long g_nNow = g_nMarch2011;
long long FixedNow()
{
    return g_nNow;
}

// Gives each test a record whose folder does not exist yet. m_dir has to stay declared before
// m_record: the constructor builds the record's path from it, and the record, which tries its kept
// rows once more when it goes, is then destroyed while m_dir is still there.
class RunRecordFile : public testing::Test
{
protected:
    RunRecordFile() : m_record(m_dir.Path() + "/state/chipwright")
    {
        // An earlier test in the same process may have left the clock in April.
        g_nNow = g_nMarch2011;
        m_record.SetNow(FixedNow);
    }
    std::string MonthFile(const char* pszName) const
    {
        return m_dir.Path() + "/state/chipwright/" + pszName;
    }

    CTempDir m_dir;
    CRunRecord m_record;
};
} // namespace

// Guard and quoting are separate steps, guard first: =HYPERLINK("x") gets its apostrophe, then the
// inner quotes are doubled and the whole is wrapped, apostrophe inside. A tab calls for the guard
// alone, a carriage return for both, so "\rx" is wrapped and "\tx" is not.
TEST(RunRecordField, QuotesWhatNeedsItAndGuardsWhatLooksLikeAFormula)
{
    struct
    {
        const char* pszIn;
        const char* pszOut;
    } cases[] = {
        {"AT89S52", "AT89S52"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"a=b+c-d@e", "a=b+c-d@e"}, // only the first character counts
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"=1+2", "'=1+2"},
        {"+1", "'+1"},
        {"-1", "'-1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"'quoted", "'quoted"},
        // A spreadsheet skips blanks, no-break spaces and byte order marks before a formula.
        {" =1+2", "' =1+2"},
        {"   @SUM(A1)", "'   @SUM(A1)"},
        {"\n-1", "\"'\n-1\""},
        {"\xC2\xA0=1", "'\xC2\xA0=1"},                           // U+00A0
        {"\xE2\x80\xAF+1", "'\xE2\x80\xAF+1"},                   // U+202F
        {"\xEF\xBB\xBF=1", "'\xEF\xBB\xBF=1"},                   // U+FEFF
        {"\xE3\x80\x80 \xC2\xA0-2", "'\xE3\x80\x80 \xC2\xA0-2"}, // U+3000, blank, U+00A0
        {"  ", "  "},
        {" a=1", " a=1"},
        {"\xC2\xA9=1", "\xC2\xA9=1"},                             // U+00A9 is no blank
        {"\xD0\x9F\xD1\x80\xD0\xB8", "\xD0\x9F\xD1\x80\xD0\xB8"}, // valid UTF-8 stays
#ifndef _WIN32
        {"Ver\xE9", "Ver\xEF\xBF\xBD"},           // a Latin-1 byte does not
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"}, // nor an overlong form
#endif
    };
    for (const auto& c : cases)
        EXPECT_EQ(CRunRecord::Field(c.pszIn), c.pszOut) << c.pszIn;
}

// The refused sequences sit just outside the allowed ranges: F4 90 80 80 would decode to U+110000,
// ED A0 80 to U+D800, and E0 80 AF is the slash, U+002F, spread over three bytes.
TEST(RunRecordUtf8, AcceptsOnlyWellFormedSequences)
{
    struct
    {
        const char* pszBytes;
        bool bValid;
    } cases[] = {
        {"plain", true},
        {"\xC3\xA9", true},          // é
        {"\xE2\x82\xAC", true},      // €
        {"\xF0\x9F\x98\x80", true},  // U+1F600
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xED\xA0\x80", false},     // a surrogate
        {"\xE0\x80\xAF", false},     // overlong
        {"\xC3", false},             // cut short
        {"\xE2\x82", false},
        {"\x80", false},
        {"\xFF", false},
        {"\xC8\xF0\xE2\xE0\xED", false}, // Иван in Windows-1251
    };
    // The length goes in by itself, so a sequence cut short has to be noticed at the end of the
    // count. strlen is enough because no case holds a null byte.
    for (const auto& c : cases)
        EXPECT_EQ(IsValidUtf8(c.pszBytes, std::strlen(c.pszBytes)), c.bValid) << c.pszBytes;
}

TEST(RunRecordRow, HasEveryColumnInOrder)
{
    const std::string strHeader = CRunRecord::Header();
    EXPECT_EQ(strHeader, "time_utc,host,tool,tool_version,port,device,programmer_id,controller,"
                         "version,code,release,screens,date,words,outcome,status,polls,"
                         "duration_ms,repeats,run_id,result,station,operator,lot,serial,"
                         "adapter_serial,schema\r\n");
    // The example row leaves the run id and the six columns after it empty. FormatRow makes no id
    // itself, so the test sets one here and the expected text stays fixed.
    CRunRecordRow row = ExampleRunRow();
    row.strRunId = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";
    row.strResult = "pass";
    row.strStation = "line 2";
    // Comes out as '=op, which shows that FormatRow passes the operator through the formula guard.
    row.strOperator = "=op";
    row.strLot = "L-17";
    row.strSerial = "SN0042";
    row.strAdapterSerial = "FT4ABC12";
    EXPECT_EQ(CRunRecord::FormatRow(row, g_nMarch2011, "bench-1"),
              "2011-03-05T14:03:07.412Z,bench-1,dialog,1.0.0.1,COM3,/dev/ttyUSB0,"
              "0100 0001,AT89S52,Example,1234,4,2,2011-03-05,C4D2 0503 07DB,"
              "***** OK! *****,0,4,412,1,1b4e28ba-2fa1-41d2-883f-0016d3cca427,pass,line 2,'=op,"
              "L-17,SN0042,FT4ABC12,2\r\n");
    // The new columns come after the old ones, so that a reader of the first 19 reads on.
    EXPECT_EQ(std::count(strHeader.begin(), strHeader.end(), ','), RUN_RECORD_COLUMNS - 1);
    // Cuts the header in front of the comma before run_id and compares its length with that of the
    // 19 older names, so a column slipped in among them would show.
    EXPECT_EQ(strHeader.substr(0, strHeader.find(",run_id")).size(),
              std::string("time_utc,host,tool,tool_version,port,device,programmer_id,controller,"
                          "version,code,release,screens,date,words,outcome,status,polls,"
                          "duration_ms,repeats")
                  .size());
}

// A version 4 UUID in text is 32 hex digits and four hyphens. Its 122 random bits make a repeat
// among 20000 ids practically impossible, so a repeat would point at the generator and not at
// chance.
TEST(RunRecordRow, RunIdsAreRandomUuidsThatDoNotRepeat)
{
    std::set<std::string> ids;
    for (int i = 0; i < 20000; ++i)
    {
        const std::string strId = CRunRecord::NewRunId();
        // Asserted first, since the indexing below relies on the length.
        ASSERT_EQ(strId.size(), 36u) << strId;
        for (size_t n : {8u, 13u, 18u, 23u})
            ASSERT_EQ(strId[n], '-') << strId;
        // The first digit of the third group is the version.
        ASSERT_EQ(strId[14], '4') << strId;
        // The fourth group opens with the variant, whose top two bits are 10. That leaves 8, 9, a
        // or b, and the letters must be lower case.
        ASSERT_NE(std::string("89ab").find(strId[19]), std::string::npos) << strId;
        ids.insert(strId);
    }
    // The set drops duplicates, so each repeated id would make it one smaller.
    EXPECT_EQ(ids.size(), 20000u);
}

TEST(RunRecordRow, LeavesStatusAndWordsEmptyWhenThereAreNone)
{
    CRunRecordRow row = ExampleRunRow();
    row.strPort.clear();
    row.strDevice.clear();
    row.strProgrammerId.clear();
    row.strVersion.clear();
    // The example row still holds its words; this flag alone empties their column.
    row.bWordsSent = false;
    // -1 stands for no status and gives an empty column, while 0 is a real status and is written
    // as 0. The poll count has no such marker, so its 0 below is written out.
    row.nStatus = -1;
    row.nPolls = 0;
    row.strOutcome = "Error SetType!";
    EXPECT_EQ(CRunRecord::FormatRow(row, g_nMarch2011, "h"),
              "2011-03-05T14:03:07.412Z,h,dialog,1.0.0.1,,,,AT89S52,,1234,4,2,2011-03-05,,"
              "Error SetType!,,0,412,1,,,,,,,,2\r\n");
}

// The stamp and the file name both come from the same UTC milliseconds, so a row lies in the month
// that its stamp shows. 946684799999 is the last millisecond of 1999 and belongs to
// runs-1999-12.csv; one more opens runs-2000-01.csv. 2000 is a leap year because 400 divides it,
// 2100 is not.
TEST(RunRecordRow, TimeStampsAndMonthFilesAcrossCalendarEdges)
{
    struct
    {
        long long nMs;
        const char* pszTime;
        const char* pszFile;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z", "runs-1970-01.csv"},
        {946684799999LL, "1999-12-31T23:59:59.999Z", "runs-1999-12.csv"},
        {946684800000LL, "2000-01-01T00:00:00.000Z", "runs-2000-01.csv"},
        {951782400000LL, "2000-02-29T00:00:00.000Z", "runs-2000-02.csv"},
        {1709251199001LL, "2024-02-29T23:59:59.001Z", "runs-2024-02.csv"},
        {4107542400000LL, "2100-03-01T00:00:00.000Z", "runs-2100-03.csv"}, // 2100 has no 29 Feb
    };
    for (const auto& c : cases)
    {
        // The stamp is 24 characters: ten for the date, the T, twelve for the time with its
        // milliseconds, and the Z. The rest of this default row does not matter here.
        EXPECT_EQ(CRunRecord::FormatRow(CRunRecordRow(), c.nMs, "h").substr(0, 24), c.pszTime);
        EXPECT_EQ(CRunRecord::FileName(c.nMs), c.pszFile);
    }
}

TEST(RunRecordDirectory, FollowsXdgStateHomeElseTheHomeFolder)
{
#ifdef _WIN32
    const char* pszOld = std::getenv("LOCALAPPDATA");
    // Copied at once, because the pointer from getenv may not outlive the changes below.
    const std::string strOld = pszOld ? pszOld : "";
    _putenv_s("LOCALAPPDATA", "C:\\Users\\op\\AppData\\Local");
    EXPECT_EQ(CRunRecord::DefaultDirectory(), "C:\\Users\\op\\AppData\\Local\\Chipwright");
    // On Windows an empty value removes the variable, so this is the case of no folder to be had,
    // answered by an empty path.
    _putenv_s("LOCALAPPDATA", "");
    EXPECT_EQ(CRunRecord::DefaultDirectory(), "");
    // If the variable was unset before, strOld is empty and this call leaves it unset again.
    _putenv_s("LOCALAPPDATA", strOld.c_str());
#else
    struct
    {
        const char* pszState; // null: unset
        const char* pszExpected;
    } cases[] = {
        {"/srv/state", "/srv/state/chipwright"},
        {nullptr, "/home/op/.local/state/chipwright"},
        {"", "/home/op/.local/state/chipwright"},
        {"relative/state", "/home/op/.local/state/chipwright"}, // relative values are ignored
    };
    const char* pszOldState = std::getenv("XDG_STATE_HOME");
    // A copy, since setenv may replace the storage that getenv pointed into. pszOldState is used
    // later only to tell unset from set.
    const std::string strOldState = pszOldState ? pszOldState : "";
    const std::string strOldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", "/home/op", 1);
    for (const auto& c : cases)
    {
        // Unset and empty are separate cases with the same answer. The loop also needs
        // DefaultDirectory to read the environment at each call and not keep its first result.
        if (c.pszState)
            setenv("XDG_STATE_HOME", c.pszState, 1);
        else
            unsetenv("XDG_STATE_HOME");
        EXPECT_EQ(CRunRecord::DefaultDirectory(), c.pszExpected)
            << (c.pszState ? c.pszState : "(unset)");
    }
    setenv("HOME", strOldHome.c_str(), 1);
    // A variable that was unset must be unset again and not left empty, or later tests in this
    // process would run in a different environment.
    if (pszOldState)
        setenv("XDG_STATE_HOME", strOldState.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
#endif
}

TEST_F(RunRecordFile, CreatesTheFolderAndOneHeaderAMonth)
{
    std::string strError;
    // The first append has to make both folder levels, the file and its header; the second finds
    // them and adds only its row.
    ASSERT_TRUE(m_record.Append(ExampleRunRow(), strError)) << strError;
    ASSERT_TRUE(m_record.Append(ExampleRunRow(), strError)) << strError;
    // Compared in normal form, so that a difference in separators does not count.
    EXPECT_EQ(std::filesystem::path(m_record.LastPath()).lexically_normal(),
              std::filesystem::path(MonthFile("runs-2011-03.csv")).lexically_normal());
    // The same record object moves to the next file by itself, because the name follows from the
    // time of each append.
    g_nNow = 1301616000000LL; // 2011-04-01T00:00:00Z
    ASSERT_TRUE(m_record.Append(ExampleRunRow(), strError)) << strError;

    const std::string strMarch = ReadWholeFile(MonthFile("runs-2011-03.csv"));
    // rfind with position 0 looks only at the start of the text, so this asks whether the file
    // begins with the header.
    EXPECT_EQ(strMarch.rfind(CRunRecord::Header(), 0), 0u);
    EXPECT_EQ(Occurrences(strMarch, "time_utc"), 1u);
    // The header and two rows; the example row has no line break inside a field.
    EXPECT_EQ(Occurrences(strMarch, "\r\n"), 3u);
    const std::string strApril = ReadWholeFile(MonthFile("runs-2011-04.csv"));
    EXPECT_EQ(strApril.rfind(CRunRecord::Header(), 0), 0u);
    EXPECT_EQ(Occurrences(strApril, "\r\n"), 2u);
    EXPECT_NE(strApril.find("2011-04-01T00:00:00.000Z"), std::string::npos);
}

TEST_F(RunRecordFile, FailsWithAReasonWhenTheFolderOrFileCannotBeMade)
{
    // Plain files and folders where the other is needed: refused even to root.
    m_dir.Write("state", "a file, not a folder");
    std::string strError;
    // "state" is a plain file, so no folder can be made below it.
    EXPECT_FALSE(m_record.Append(ExampleRunRow(), strError));
    EXPECT_FALSE(strError.empty());

    std::filesystem::remove(m_dir.Path() + "/state");
    // Now the folder is fine, but a folder has the month file's name, so it is the opening that
    // fails and the reason must say so.
    std::filesystem::create_directories(MonthFile("runs-2011-03.csv"));
    // Emptied before each try, so that an old reason cannot pass for the new one.
    strError.clear();
    EXPECT_FALSE(m_record.Append(ExampleRunRow(), strError));
    EXPECT_NE(strError.find("open"), std::string::npos) << strError;

    // An empty path, as DefaultDirectory can return, must fail with a reason.
    CRunRecord nowhere("");
    strError.clear();
    EXPECT_FALSE(nowhere.Append(ExampleRunRow(), strError));
    EXPECT_FALSE(strError.empty());
}

#ifndef _WIN32
// The rows as Python's csv module reads them: a reader of its own, as pandas and LibreOffice
// have theirs. One field list a line, fields joined by U+001F.
std::vector<std::string> ReadWithPython(const std::string& strPath)
{
    // newline="" leaves the line ends to the csv module, and strict decoding stops at bytes that
    // are not UTF-8. Python's error text then comes through 2>&1 among the lines, so the caller's
    // line count fails and prints it. Breaks inside a field become <CR> and <LF>, which keeps each
    // record on one output line. The path stands in single quotes and must contain none.
    const std::string strCommand =
        "python3 -c 'import csv,sys\n"
        "with open(sys.argv[1], newline=\"\", encoding=\"utf-8\", errors=\"strict\") as f:\n"
        "    for r in csv.reader(f):\n"
        "        sys.stdout.write(\"\\x1f\".join(r).replace(\"\\r\", \"<CR>\").replace(\"\\n\", "
        "\"<LF>\") + \"\\n\")' '" +
        strPath + "' 2>&1";
    std::vector<std::string> lines;
    FILE* pPipe = popen(strCommand.c_str(), "r");
    if (!pPipe)
        return lines;
    // A line longer than this buffer would come back as several entries; the rows read here are
    // far shorter.
    char szLine[4096];
    while (std::fgets(szLine, sizeof szLine, pPipe))
    {
        std::string strLine = szLine;
        if (!strLine.empty() && strLine.back() == '\n')
            strLine.pop_back();
        lines.push_back(strLine);
    }
    pclose(pPipe);
    return lines;
}

std::string Joined(const std::vector<std::string>& fields)
{
    std::string strOut;
    for (size_t i = 0; i < fields.size(); ++i)
        strOut += (i ? "\x1f" : "") + fields[i];
    return strOut;
}

TEST_F(RunRecordFile, ReadsBackFieldForFieldInAnIndependentCsvReader)
{
    // The shell returns nonzero when python3 is absent, and the test is then skipped, not failed.
    if (std::system("python3 -c 'import csv' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no python3";
    // Each changed field tries one thing: a formula with apostrophes in it, a device with quotes,
    // a comma and a line break, and a controller ending in FF, a byte that UTF-8 never uses.
    CRunRecordRow row = ExampleRunRow();
    row.strVersion = "=cmd|' /C calc'!A0";
    row.strDevice = "/dev/serial/by-id/usb-\"KQ\",\r\nprog";
    row.strController = "Ёлка\xFF";
    row.strOutcome = "no closing line";
    row.nStatus = 228;
    std::string strError;
    ASSERT_TRUE(m_record.Append(row, strError)) << strError;
    ASSERT_TRUE(m_record.Append(ExampleRunRow(), strError)) << strError;

    const std::vector<std::string> lines = ReadWithPython(MonthFile("runs-2011-03.csv"));
    // Three records, although the file has four line ends: one of them is inside the quoted
    // device.
    ASSERT_EQ(lines.size(), 3u) << Joined(lines);
    EXPECT_EQ(lines[0], "time_utc\x1fhost\x1ftool\x1ftool_version\x1fport\x1f"
                        "device\x1fprogrammer_id\x1f"
                        "controller\x1fversion\x1f"
                        "code\x1frelease\x1fscreens\x1f"
                        "date\x1fwords\x1foutcome\x1fstatus\x1fpolls\x1f"
                        "duration_ms\x1frepeats\x1frun_id\x1fresult\x1fstation\x1foperator\x1f"
                        "lot\x1fserial\x1f"
                        "adapter_serial\x1f"
                        "schema");
    std::vector<std::string> fields;
    std::stringstream in(lines[1]);
    // getline yields no field after a trailing separator, but the last column, schema, is filled,
    // so all 27 come out.
    for (std::string strField; std::getline(in, strField, '\x1f');)
        fields.push_back(strField);
    ASSERT_EQ(fields.size(), 27u) << lines[1];
    EXPECT_EQ(fields[5], "/dev/serial/by-id/usb-\"KQ\",<CR><LF>prog");
    EXPECT_EQ(fields[7], "Ёлка\xEF\xBF\xBD");
    // The apostrophe is part of the stored text, so a plain CSV reader sees it too.
    EXPECT_EQ(fields[8], "'=cmd|' /C calc'!A0");
    EXPECT_EQ(fields[14], "no closing line");
    EXPECT_EQ(fields[15], "228");
    EXPECT_EQ(fields[26], "2");
    EXPECT_EQ(fields[19].size(), 36u); // a run id for each row
    EXPECT_EQ(std::count(lines[2].begin(), lines[2].end(), '\x1f'), 26);
}

// One header, then nRows whole rows of each of nWriters writers ("childN-rowM" as the version, a
// long device column of the writer's own letter), in any order.
static void CheckWholeRows(const std::string& strText, int nChildren, int nRows)
{
    ASSERT_EQ(strText.rfind(CRunRecord::Header(), 0), 0u);
    EXPECT_EQ(Occurrences(strText, "time_utc"), 1u);
    std::vector<int> rowsOf(static_cast<size_t>(nChildren), 0);
    std::stringstream in(strText.substr(CRunRecord::Header().size()));
    int nLines = 0;
    for (std::string strLine; std::getline(in, strLine);)
    {
        ++nLines;
        const size_t nAt = strLine.find(",child");
        ASSERT_NE(nAt, std::string::npos) << strLine.substr(0, 80);
        const int nChild = strLine[nAt + 6] - '0';
        ASSERT_TRUE(nChild >= 0 && nChild < nChildren);
        const std::string strDevice(3000, static_cast<char>('a' + nChild));
        EXPECT_NE(strLine.find("," + strDevice + ","), std::string::npos) << "torn row";
        EXPECT_EQ(strLine.back(), '\r');
        ++rowsOf[static_cast<size_t>(nChild)];
    }
    EXPECT_EQ(nLines, nChildren * nRows);
    for (int n : rowsOf)
        EXPECT_EQ(n, nRows);
}

TEST_F(RunRecordFile, RowsOfManyProcessesAtOnceAreWholeAndTheHeaderComesOnce)
{
    // Children released together onto a file that does not exist yet.
    const int nChildren = 8, nRows = 40;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::vector<pid_t> children;
    for (int nChild = 0; nChild < nChildren; ++nChild)
    {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            close(fds[1]);
            char c;
            (void)!read(fds[0], &c, 1); // returns 0 when the parent closes the pipe
            CRunRecordRow row = ExampleRunRow();
            // Long rows, so a split write would show.
            row.strDevice = std::string(3000, static_cast<char>('a' + nChild));
            int nFailed = 0;
            for (int i = 0; i < nRows; ++i)
            {
                row.strVersion = "child" + std::to_string(nChild) + "-row" + std::to_string(i);
                std::string strError;
                if (!m_record.Append(row, strError))
                    ++nFailed;
            }
            _exit(nFailed);
        }
        children.push_back(pid);
    }
    close(fds[0]);
    close(fds[1]);
    for (pid_t pid : children)
    {
        int nStatus = 0;
        ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
        EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);
    }

    CheckWholeRows(ReadWholeFile(MonthFile("runs-2011-03.csv")), nChildren, nRows);
}

// The same from threads of one process on one record, each row out while others' are.
TEST_F(RunRecordFile, RowsOfManyThreadsAtOnceAreWholeAndTheHeaderComesOnce)
{
    const int nThreads = 8, nRows = 40;
    std::vector<std::thread> threads;
    std::atomic<int> nFailed{0};
    for (int nThread = 0; nThread < nThreads; ++nThread)
        threads.emplace_back(
            [&, nThread]
            {
                CRunRecordRow row = ExampleRunRow();
                row.strDevice = std::string(3000, static_cast<char>('a' + nThread));
                for (int i = 0; i < nRows; ++i)
                {
                    row.strVersion = "child" + std::to_string(nThread) + "-row" + std::to_string(i);
                    std::string strError;
                    if (!m_record.Append(row, strError))
                        ++nFailed;
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(nFailed.load(), 0);
    EXPECT_EQ(m_record.Pending(), 0u);
    CheckWholeRows(ReadWholeFile(MonthFile("runs-2011-03.csv")), nThreads, nRows);
}

TEST_F(RunRecordFile, AWriteCutShortIsTakenBack)
{
    std::string strError;
    ASSERT_TRUE(m_record.Append(ExampleRunRow(), strError)) << strError;
    const std::string strPath = MonthFile("runs-2011-03.csv");
    const std::string strBefore = ReadWholeFile(strPath);

    // A file-size limit just past the end: the next row only partly fits.
    const pid_t pid = fork();
    // The limit is set in a child because it holds for the whole process, and a lowered hard limit
    // cannot be raised again without privilege.
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        // The signal's default action would kill the child; ignored, it lets the write return
        // short or with an error, which Append has to handle.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        // Only the first 20 bytes of the next row fit.
        limit.rlim_cur = limit.rlim_max = strBefore.size() + 20;
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string strChildError;
        const bool bOk = m_record.Append(ExampleRunRow(), strChildError);
        // Exit code 0 needs both the failure and a reason for it.
        _exit(!bOk && !strChildError.empty() ? 0 : 1);
    }
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);
    EXPECT_EQ(ReadWholeFile(strPath), strBefore);
}
#endif

#ifndef _WIN32
// A link planted in the month file's place, pointing at a file of the user's or at nothing.
TEST_F(RunRecordFile, ALinkInTheFilesPlaceIsRefusedNotFollowed)
{
    // Made by hand, because the link has to be in place before the first append.
    std::filesystem::create_directories(m_dir.Path() + "/state/chipwright");
    const std::string strTarget = m_dir.Write("precious", "keep me\n");
    const std::string strLink = MonthFile("runs-2011-03.csv");
    for (const bool bDangling : {false, true})
    {
        SCOPED_TRACE(bDangling ? "dangling" : "to a file");
        // Does nothing in the first round; in the second it removes the link itself and leaves its
        // target alone.
        std::filesystem::remove(strLink);
        const std::string strTo = bDangling ? m_dir.Path() + "/absent" : strTarget;
        std::filesystem::create_symlink(strTo, strLink);
        std::string strError;
        EXPECT_FALSE(m_record.Append(ExampleRunRow(), strError));
        EXPECT_NE(strError.find("symbolic link"), std::string::npos) << strError;
        EXPECT_EQ(ReadWholeFile(strTarget), "keep me\n");
        // In the dangling round this shows that nothing was created through the link.
        EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "/absent"));
    }
    // Once the link is gone, the rows kept so far go in, in their order.
    std::filesystem::remove(strLink);
    EXPECT_EQ(m_record.Pending(), 2u);
    std::string strError;
    ASSERT_TRUE(m_record.Append(ExampleRunRow(), strError)) << strError;
    // The header, the two rows refused above and the new one.
    EXPECT_EQ(Occurrences(ReadWholeFile(strLink), "\r\n"), 4u);
    // symlink_status looks at the entry itself, so a link to a plain file would not pass.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(strLink)));
}

// A full disk at every byte of the header and of a row: no file without its header, no part of a
// row, and every row kept until there is room.
TEST_F(RunRecordFile, AFullDiskLeavesNoHeaderlessOrTruncatedFileAndLosesNoRow)
{
    const std::string strPath = MonthFile("runs-2011-03.csv");
    const std::string strRowText = CRunRecord::FormatRow(ExampleRunRow(), g_nMarch2011, "h");
    // Append's own row also carries a run id of 36 characters, so it is longer than this one.
    // nFirst - 1 bytes are therefore too few even for the header and a single row.
    const long long nFirst =
        static_cast<long long>(CRunRecord::Header().size() + strRowText.size());
    // Lifts the fault on every way out, including an ASSERT that returns early; otherwise it would
    // still hold for later tests.
    struct CLift
    {
        ~CLift() { RecordDiskFullAfter(-1); }
    } lift;
    for (long long nRoom : {0LL, 1LL, 100LL, nFirst - 1})
    {
        SCOPED_TRACE(nRoom);
        RecordDiskFullAfter(nRoom);
        std::string strError;
        EXPECT_FALSE(m_record.Append(ExampleRunRow(), strError));
        EXPECT_NE(strError.find("No space left on device"), std::string::npos) << strError;
        // A file that could not get its header and rows whole must be gone, not merely empty.
        EXPECT_FALSE(std::filesystem::exists(strPath));
    }
    EXPECT_EQ(m_record.Pending(), 4u);
    RecordDiskFullAfter(-1);
    std::string strError;
    // Flush writes the four kept rows without adding one, hence five line ends with the header.
    ASSERT_TRUE(m_record.Flush(strError)) << strError;
    std::string strText = ReadWholeFile(strPath);
    EXPECT_EQ(strText.rfind(CRunRecord::Header(), 0), 0u);
    EXPECT_EQ(Occurrences(strText, "\r\n"), 5u);

    // On a file that has rows: cut back to the last whole row, the rows kept for the next append.
    for (long long nRoom : {0LL, 1LL, 50LL})
    {
        RecordDiskFullAfter(nRoom);
        EXPECT_FALSE(m_record.Append(ExampleRunRow(), strError));
        // Compared whole after each round, so that a part of a row left by one try cannot be
        // covered up by the next.
        EXPECT_EQ(ReadWholeFile(strPath), strText);
    }
    RecordDiskFullAfter(-1);
    ASSERT_TRUE(m_record.Append(ExampleRunRow(), strError)) << strError;
    strText = ReadWholeFile(strPath);
    // Five line ends from before, the three rows kept in the loop and the new one.
    EXPECT_EQ(Occurrences(strText, "\r\n"), 9u);
    EXPECT_EQ(Occurrences(strText, "time_utc"), 1u);

    // Rows still kept when the record goes are tried once more.
    {
        CRunRecord record(m_dir.Path() + "/state/chipwright");
        record.SetNow(FixedNow);
        RecordDiskFullAfter(0);
        EXPECT_FALSE(record.Append(ExampleRunRow(), strError));
        // Lifted before the block ends, because the record's last try comes at the closing brace.
        // With the disk still full there, the row would be lost.
        RecordDiskFullAfter(-1);
    }
    EXPECT_EQ(Occurrences(ReadWholeFile(strPath), "\r\n"), 10u);
}
#endif

#ifdef _WIN32
// Names of a table written on Windows come in the system's code page and go out as UTF-8.
TEST(RunRecordField, TextOfTheSystemsCodePageBecomesUtf8)
{
    // A process has one system code page, so at most one case can run. In 1252 the byte E9 is
    // U+00E9, which is C3 A9 in UTF-8.
    const struct
    {
        UINT nCodePage;
        const char* pszIn;
        const char* pszOut;
    } cases[] = {
        {1252, "Caf\xE9", "Caf\xC3\xA9"},
        {1251, "\xD2\xE5\xF1\xF2", "\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82"},
    };
    bool bAny = false;
    for (const auto& c : cases)
        if (GetACP() == c.nCodePage)
        {
            bAny = true;
            EXPECT_EQ(CRunRecord::Field(c.pszIn), c.pszOut);
        }
    // On another code page the skip also leaves out the two checks below.
    if (!bAny)
        GTEST_SKIP() << "code page " << GetACP();
    // UTF-8 already, and plain ASCII, stay as they are.
    EXPECT_EQ(CRunRecord::Field("\xD0\x9F\xD1\x80"), "\xD0\x9F\xD1\x80");
    EXPECT_EQ(CRunRecord::Field("Example"), "Example");
}
#endif

namespace
{
// The data rows of a file, each without its CRLF (none of these rows holds a line break).
std::vector<std::string> DataRows(const std::string& strPath)
{
    std::vector<std::string> rows;
    std::istringstream in(ReadWholeFile(strPath));
    std::string strLine;
    std::getline(in, strLine);
    while (std::getline(in, strLine))
    {
        if (!strLine.empty() && strLine.back() == '\r')
            strLine.pop_back();
        rows.push_back(strLine);
    }
    return rows;
}
} // namespace

// Before the first command: an entry with the run's id, what it is about to write and the line's
// names, in started-YYYY-MM.csv of the start's month; the finished row carries the same id.
TEST_F(RunRecordFile, TheStartEntryGoesInFirstAndTheFinishedRowCarriesItsRunId)
{
    const struct
    {
        const char* pszName;
        int nPort;
        CRunRecordEnd end;
        const char* pszFinished; // the finished row from its words to its serial
    } cases[] = {
        {"passed",
         3,
         {true, "***** OK! *****", true, false, 0, 4, 412, 1},
         ",C4D2 0503 07DB,***** OK! *****,0,4,412,1,RUN,pass,Bench 7,Ann,L-1,SN-1,A600XYZ,2"},
        {"no closing line",
         3,
         {true, nullptr, false, false, 230, 2, 300, 0},
         ",C4D2 0503 07DB,no closing line,230,2,300,0,RUN,fail,"},
        {"interrupted",
         3,
         {true, "Error Timeout!", false, true, 1, 9, 900, 0},
         ",C4D2 0503 07DB,interrupted,1,9,900,0,RUN,interrupted,"},
        {"no port, words never sent",
         0,
         {false, "Error SetType!", false, false, -1, 0, 5, 0},
         ",,Error SetType!,,0,5,0,RUN,fail,Bench 7,Ann,L-1,SN-1,,2"},
    };
    // The first millisecond of April, June, August and October 2011: each case starts in the last
    // one of the month before and ends in the next, and each entry goes to the file of its time.
    const long long nMonths[] = {1301616000000LL, 1306886400000LL, 1312156800000LL,
                                 1317427200000LL};
    size_t nCase = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        g_nNow = nMonths[nCase++] - 1;
        const std::string strStartMonth = CRunRecord::FileName(g_nNow).substr(5);
        CRunRecordStart start = ExampleRunStart();
        start.nPort = c.nPort;
        CRunRecordRow row = CRunRecord::StartRow(start);
        const std::string strRunId = row.strRunId;
        ASSERT_EQ(strRunId.size(), 36u);
        std::string strError;
        ASSERT_TRUE(m_record.AppendStart(row, strError)) << strError;
        EXPECT_EQ(row.strRunId, strRunId);

        const std::string strStarted = MonthFile(("started-" + strStartMonth).c_str());
        EXPECT_EQ(ReadWholeFile(strStarted).rfind(CRunRecord::Header(), 0), 0u);
        const std::vector<std::string> started = DataRows(strStarted);
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].rfind(c.nPort ? "2011-" : "20", 0), 0u);
        const std::string strPort =
            c.nPort
                ? ",cli,1.0.0.1,COM3,/dev/ttyUSB0,0100 0001,AT89S52,Example,1234,4,2,2011-03-05,"
                : ",cli,1.0.0.1,,,,AT89S52,Example,1234,4,2,2011-03-05,";
        EXPECT_NE(started[0].find(strPort), std::string::npos) << started[0];
        const std::string strRest = std::string("C4D2 0503 07DB,,,0,0,0,") + strRunId +
                                    ",started,Bench 7,Ann,L-1,SN-1," + (c.nPort ? "A600XYZ" : "") +
                                    ",2";
        EXPECT_NE(started[0].find(strPort + strRest), std::string::npos) << started[0];
        EXPECT_FALSE(std::filesystem::exists(MonthFile(("runs-" + strStartMonth).c_str())));

        g_nNow += 1; // into the next month
        CRunRecord::EndRow(row, c.end);
        ASSERT_TRUE(m_record.Append(row, strError)) << strError;
        const std::string strEndMonth = CRunRecord::FileName(g_nNow);
        const std::vector<std::string> finished = DataRows(MonthFile(strEndMonth.c_str()));
        ASSERT_EQ(finished.size(), 1u);
        std::string strFinished = c.pszFinished;
        strFinished.replace(strFinished.find("RUN"), 3, strRunId);
        EXPECT_NE(finished[0].find("2011-03-05" + strFinished), std::string::npos) << finished[0];
        EXPECT_EQ(DataRows(strStarted).size(), 1u);
    }
}

// A file that ends in part of a row (a cut copy, a cut write of an older version): the next row
// begins on a line of its own, and a quote the part left open is closed first.
TEST_F(RunRecordFile, APartRowAtTheEndOfTheFileNeverSwallowsTheNextRow)
{
    const std::string strPart = "2011-03-05T10:00:00.000Z,host,dialog,1.0.0.1,COM3";
    const struct
    {
        const char* pszName;
        std::string strTail;
        const char* pszMend;
    } cases[] = {
        {"whole rows", "", ""},
        {"cut in a field", strPart, "\r\n"},
        {"cut between CR and LF", strPart + ",2\r", "\n"},
        {"cut inside a quoted field", strPart + ",\"Bench, 7", "\"\r\n"},
        {"a quote pair, then cut", strPart + ",\"Say \"\"hi\"\"\",Ann", "\r\n"},
    };
    std::filesystem::create_directories(m_dir.Path() + "/state/chipwright");
    const std::string strPath = MonthFile("runs-2011-03.csv");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        const std::string strBefore = CRunRecord::Header() + c.strTail;
        m_dir.Write("state/chipwright/runs-2011-03.csv", strBefore);
        CRunRecordRow row = ExampleRunRow();
        row.strRunId = CRunRecord::NewRunId();
        std::string strError;
        ASSERT_TRUE(m_record.Append(row, strError)) << strError;
        const std::string strText = ReadWholeFile(strPath);
        const std::string strMended = strBefore + c.pszMend;
        ASSERT_EQ(strText.substr(0, strMended.size()), strMended);
        const std::string strRow = strText.substr(strMended.size());
        EXPECT_EQ(strRow.rfind("2011-03-05T14:03:07.412Z,", 0), 0u) << strRow;
        EXPECT_EQ(Occurrences(strRow, "\r\n"), 1u);
        EXPECT_NE(strRow.find(row.strRunId), std::string::npos);
#ifndef _WIN32
        // An independent reader sees the new row whole, as a row of its own.
        if (std::system("python3 -c 'import csv' >/dev/null 2>&1") == 0)
        {
            const std::vector<std::string> read = ReadWithPython(strPath);
            ASSERT_FALSE(read.empty());
            EXPECT_EQ(Occurrences(read.back(), "\x1f"), 26u) << read.back();
            EXPECT_NE(read.back().find(row.strRunId), std::string::npos);
        }
#endif
    }
}

#ifndef _WIN32
// A sync that fails after the row's bytes went in whole: the row is kept, and its next try syncs
// what is there instead of appending a second copy; a row whose bytes are gone by then (the file
// cut back) goes in anew. A failed append itself leaves nothing and goes in once later.
TEST_F(RunRecordFile, EachRowGoesInOnceWhateverTheDiskAnswers)
{
    struct CLift
    {
        ~CLift() { RecordFailNext(RECORD_CALL_NONE, 0); }
    } lift;
    const struct
    {
        const char* pszName;
        ERecordCall eCall;
        int nErrno;
        bool bNewFile;
        bool bCutBefore; // the file loses the row's bytes before the next try
    } cases[] = {
        {"append, new file", RECORD_CALL_WRITE, EIO, true, false},
        {"append", RECORD_CALL_WRITE, ENOSPC, false, false},
        {"data sync, new file", RECORD_CALL_DATA_SYNC, EIO, true, false},
        {"data sync", RECORD_CALL_DATA_SYNC, EDQUOT, false, false},
        {"data sync, EINVAL", RECORD_CALL_DATA_SYNC, EINVAL, false, false},
        {"folder sync of a new file", RECORD_CALL_FOLDER_SYNC, EIO, true, false},
        {"data sync, then the row is cut away", RECORD_CALL_DATA_SYNC, EIO, false, true},
    };
    long long nMonth = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        g_nNow = g_nMarch2011 + nMonth++ * 2678400000LL;
        const std::string strPath = MonthFile(CRunRecord::FileName(g_nNow).c_str());
        std::string strError;
        if (!c.bNewFile)
        {
            ASSERT_TRUE(m_record.Append(ExampleRunRow(), strError)) << strError;
        }
        const std::string strBefore = c.bNewFile ? std::string() : ReadWholeFile(strPath);

        CRunRecordRow row = ExampleRunRow();
        row.strRunId = CRunRecord::NewRunId();
        RecordFailNext(c.eCall, c.nErrno);
        EXPECT_FALSE(m_record.Append(row, strError));
        EXPECT_NE(strError.find(std::strerror(c.nErrno)), std::string::npos) << strError;
        EXPECT_EQ(RecordFaultCall().load(), RECORD_CALL_NONE) << "the call was not made";
        RecordFailNext(RECORD_CALL_NONE, 0);
        EXPECT_EQ(m_record.Pending(), 1u);
        if (c.bCutBefore)
            std::filesystem::resize_file(strPath, strBefore.size());

        ASSERT_TRUE(m_record.Flush(strError)) << strError;
        EXPECT_EQ(m_record.Pending(), 0u);
        const std::string strText = ReadWholeFile(strPath);
        EXPECT_EQ(Occurrences(strText, row.strRunId), 1u);
        EXPECT_EQ(Occurrences(strText, "time_utc"), 1u);
        EXPECT_EQ(strText.rfind(CRunRecord::Header(), 0), 0u);
        EXPECT_EQ(Occurrences(strText, "\r\n"), c.bNewFile ? 2u : 3u);
    }
}

// A reader holding the file (flock --shared, a script reading it) costs the row a later try:
// the append gives up after its limit, on the replaceable clock, in short pauses, and at once when
// a stop was asked for; once the reader lets go the row goes in.
TEST_F(RunRecordFile, AReaderHoldingTheFileCostsTheRowATryNeverTheRun)
{
    std::string strError;
    ASSERT_TRUE(m_record.Append(ExampleRunRow(), strError)) << strError;
    const std::string strPath = MonthFile("runs-2011-03.csv");
    const int fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_SH), 0);

    CVirtualClock clock;
    CClockScope scope(clock);
    for (const unsigned nLimit :
         {RUN_RECORD_LOCK_LIMIT_MS + 0u, RUN_RECORD_LOCK_LIMIT_DIALOG_MS + 0u})
    {
        SCOPED_TRACE(nLimit);
        clock.Reset();
        m_record.SetLockWait(nLimit);
        EXPECT_FALSE(m_record.Append(ExampleRunRow(), strError));
        EXPECT_NE(strError.find("another program holds the file"), std::string::npos) << strError;
        EXPECT_EQ(clock.Now(), nLimit);
        for (DWORD ms : clock.Pauses())
            EXPECT_LE(ms, static_cast<DWORD>(RECORD_LOCK_PAUSE_MS));
    }
    EXPECT_EQ(m_record.Pending(), 2u);

    std::atomic<int> stop{SIGINT};
    clock.Reset();
    m_record.SetLockWait(RUN_RECORD_LOCK_LIMIT_MS, &stop);
    EXPECT_FALSE(m_record.Append(ExampleRunRow(), strError));
    EXPECT_NE(strError.find("stopped"), std::string::npos) << strError;
    EXPECT_EQ(clock.Total(), 0u);

    flock(fd, LOCK_UN);
    close(fd);
    ASSERT_TRUE(m_record.Flush(strError)) << strError;
    EXPECT_EQ(Occurrences(ReadWholeFile(strPath), "\r\n"), 5u);
}

// A month file that is a second name of another file (a hard link), or belongs to another user,
// is refused as a symbolic link is: nothing is written into it.
TEST_F(RunRecordFile, OnlyTheRecordsOwnFileIsWritten)
{
    std::filesystem::create_directories(m_dir.Path() + "/state/chipwright");
    const std::string strTheirs = m_dir.Write("theirs", "their text\n");
    const std::string strPath = MonthFile("runs-2011-03.csv");
    ASSERT_EQ(link(strTheirs.c_str(), strPath.c_str()), 0);
    std::string strError;
    EXPECT_FALSE(m_record.Append(ExampleRunRow(), strError));
    EXPECT_NE(strError.find("the file has 2 links"), std::string::npos) << strError;
    EXPECT_EQ(ReadWholeFile(strTheirs), "their text\n");
    // And so is its start entry's file.
    ASSERT_EQ(link(strTheirs.c_str(), MonthFile("started-2011-03.csv").c_str()), 0);
    CRunRecordRow row = ExampleRunRow();
    EXPECT_FALSE(m_record.AppendStart(row, strError));
    EXPECT_NE(strError.find("links"), std::string::npos) << strError;
    EXPECT_EQ(ReadWholeFile(strTheirs), "their text\n");
    std::filesystem::remove(strPath);
    std::filesystem::remove(MonthFile("started-2011-03.csv"));

    if (geteuid() == 0)
    {
        // Only root can give a file away.
        m_dir.Write("state/chipwright/runs-2011-03.csv", CRunRecord::Header());
        ASSERT_EQ(chown(strPath.c_str(), 4242, 4242), 0);
        EXPECT_FALSE(m_record.Append(ExampleRunRow(), strError));
        EXPECT_NE(strError.find("belongs to another user (uid 4242)"), std::string::npos)
            << strError;
        EXPECT_EQ(ReadWholeFile(strPath), CRunRecord::Header());
        std::filesystem::remove(strPath);
    }
    // The rows kept go in once the file is the record's own.
    ASSERT_TRUE(m_record.Flush(strError)) << strError;
    EXPECT_EQ(DataRows(strPath).size(), geteuid() == 0 ? 2u : 1u);
}
#endif

#ifdef _WIN32
// Windows: a reader's lock on the file costs the row a try within the limit, and a hard link in
// the month file's place is refused.
TEST_F(RunRecordFile, AReadersLockAndAHardLinkAreHandledAsOnLinux)
{
    std::string strError;
    ASSERT_TRUE(m_record.Append(ExampleRunRow(), strError)) << strError;
    const std::string strPath = MonthFile("runs-2011-03.csv");
    HANDLE hReader = CreateFileA(strPath.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(hReader, INVALID_HANDLE_VALUE);
    OVERLAPPED ov = {};
    ASSERT_TRUE(LockFileEx(hReader, 0, 0, MAXDWORD, MAXDWORD, &ov));
    {
        CVirtualClock clock;
        CClockScope scope(clock);
        m_record.SetLockWait(RUN_RECORD_LOCK_LIMIT_DIALOG_MS);
        EXPECT_FALSE(m_record.Append(ExampleRunRow(), strError));
        EXPECT_NE(strError.find("another program holds the file"), std::string::npos) << strError;
        EXPECT_EQ(clock.Now(), static_cast<uint64_t>(RUN_RECORD_LOCK_LIMIT_DIALOG_MS));
    }
    UnlockFileEx(hReader, 0, MAXDWORD, MAXDWORD, &ov);
    CloseHandle(hReader);
    ASSERT_TRUE(m_record.Flush(strError)) << strError;
    EXPECT_EQ(DataRows(strPath).size(), 2u);

    const std::string strTheirs = m_dir.Write("theirs", "their text\n");
    g_nNow = 1301616000000LL; // April's file
    ASSERT_TRUE(CreateHardLinkA(MonthFile("runs-2011-04.csv").c_str(), strTheirs.c_str(), nullptr));
    EXPECT_FALSE(m_record.Append(ExampleRunRow(), strError));
    EXPECT_NE(strError.find("the file has 2 links"), std::string::npos) << strError;
    EXPECT_EQ(ReadWholeFile(strTheirs), "their text\n");
}
#endif
