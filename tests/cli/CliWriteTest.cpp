// chipwright-cli write against simulated programmers on ptys: the sequence, every outcome, the
// refusals, parallel ports, progress lines, the run record, and replies out of step at a UART's
// pace.
#include "record/RunRecord.h"
#include "tests/cli/CliRun.h"
#include "tests/support/RecordFault.h"
#include "tests/support/VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace kqplatform;

namespace
{
// A programmer that answers nBusyPolls status polls as busy (status 1) and the next one with
// nOutcome. So a run that is not cut short counts nBusyPolls + 1 polls: Script(2, 226) gives
// status 226 after 3 polls. The other settings of CSimConfig keep their defaults.
CSimConfig Script(int nBusyPolls, BYTE nOutcome)
{
    CSimConfig config;
    config.m_nBusyPolls = nBusyPolls;
    config.m_nOutcome = nOutcome;
    return config;
}

// Surroundings of one test: the clock, the lines with simulated programmers, a record folder of
// its own and a folder for input files. A test puts simulators on lines with m_rig, calls RunCli,
// then compares three views of the same run: exit code and output, the requests the simulator saw,
// and the rows of m_record.
class CliWriteTest : public testing::Test
{
protected:
    // The clock must be declared ahead of the scope, which is built from it: members are made in
    // this order and destroyed in reverse, so the scope ends while its clock still exists.
    CVirtualClock m_clock;
    CClockScope m_scope{m_clock};
    CSimRig m_rig;
    CTempRecord m_record;
    CTempDir m_dir;
};

// The plain good run, checked from both ends: the frames the programmer received, the JSON line
// and the record row must all tell the same story. Other tests look at just the part that differs
// from this one.
TEST_F(CliWriteTest, SendsTheDialogsSequenceReadsTheWordsBackAndRecordsTheUnit)
{
    // No script is given, so the simulator's default applies; the four S requests and the 4 polls
    // below rest on it.
    CSimLine* pSim = m_rig.Add(3);
    ASSERT_TRUE(pSim);
    const CCliRun run = RunCli(WriteArgs("COM3", {"--json"}));
    EXPECT_EQ(run.nExit, CLI_DONE) << run.strErr;
    // The order is the rule being kept: identify, set the type, send the words, read them back,
    // and p to start programming after the read-back, then polls. The words frame is v with twelve
    // hex digits; the bare v after it asks for them back.
    EXPECT_EQ(pSim->Requests(), (std::vector<std::string>{"I", "t02", "vC4D2050307DB", "v", "p",
                                                          "S", "S", "S", "S"}));
    ASSERT_EQ(run.Lines().size(), 1u) << run.strOut;
    const std::string strLine = run.Lines()[0];
    EXPECT_EQ(JsonField(strLine, "port"), "\"COM3\"");
    EXPECT_EQ(JsonField(strLine, "programmer_id"), "\"0100 0001\"");
    // The words come from code 1234, release 4, two screens and 2011-03-05. 1234 is 04D2, and with
    // the two top bits set for this release and screen count it becomes C4D2. 0503 is day 5 and
    // month 3, a byte each, and 07DB is the year 2011.
    EXPECT_EQ(JsonField(strLine, "words"), "\"C4D2 0503 07DB\"");
    EXPECT_EQ(JsonField(strLine, "outcome"), "\"***** OK! *****\"");
    EXPECT_EQ(JsonField(strLine, "status"), "0");
    EXPECT_EQ(JsonField(strLine, "polls"), "4");
    EXPECT_EQ(JsonField(strLine, "programmed"), "true");
    // Four polls on the 100 ms grid, each followed by its pause, on the clock that tests replace.
    EXPECT_GE(m_clock.Now(), 400u);

    // The fields are matched with their commas on both sides, so a value cannot pass as a part of
    // a longer one. The longer pieces also fix the order of neighbouring columns.
    const std::vector<std::string> rows = m_record.Rows();
    ASSERT_EQ(rows.size(), 1u);
    for (const char* pszField : {",cli,", ",COM3,", ",0100 0001,AT89S52,,1234,4,2,2011-03-05,",
                                 ",C4D2 0503 07DB,***** OK! *****,0,4,"})
        EXPECT_NE(rows[0].find(pszField), std::string::npos) << pszField << " in " << rows[0];
}

// Runs each closing status against the real command and compares outcome text, status, poll count
// and exit code in the JSON line and again in the record row. Statuses 224 to 227 have a line of
// their own; 228 and 255 stand for failing statuses without one and must still give a failure.
TEST_F(CliWriteTest, EveryOutcomeGivesItsLineStatusAndExit)
{
    const struct
    {
        int nBusyPolls;
        BYTE nOutcome;
        // The limit is kept as text because it goes straight into the argument list of
        // --poll-limit; status and polls are text because they are compared with raw JSON fields
        // and CSV columns.
        const char* pszLimit;
        const char* pszOutcome;
        const char* pszStatus;
        const char* pszPolls;
        int nExit;
    } cases[] = {
        {0, 0, "1000", "***** OK! *****", "0", "1", CLI_DONE},
        {2, 224, "1000", "Error power on!", "224", "3", CLI_FAILED},
        {0, 225, "1000", "Error chip erase!", "225", "1", CLI_FAILED},
        {0, 226, "1000", "Error chip write!", "226", "1", CLI_FAILED},
        {0, 227, "1000", "Error chip type!", "227", "1", CLI_FAILED},
        {1, 228, "1000", "no closing line", "228", "2", CLI_FAILED},
        {0, 255, "1000", "no closing line", "255", "1", CLI_FAILED},
        // The answers of five polls are looked at; the sixth is still sent, its 0 ignored.
        {5, 0, "5", "Error Timeout!", "0", "6", CLI_FAILED},
        {4, 0, "5", "***** OK! *****", "0", "5", CLI_DONE},
        {2000, 0, "1000", "Error Timeout!", "1", "1001", CLI_FAILED},
    };
    for (const auto& c : cases)
    {
        m_rig.Add(3, Script(c.nBusyPolls, c.nOutcome));
        const CCliRun run = RunCli(WriteArgs("COM3", {"--json", "--poll-limit", c.pszLimit}));
        const std::string strCase =
            std::string(c.pszOutcome) + " after " + std::to_string(c.nBusyPolls) + " busy polls";
        EXPECT_EQ(run.nExit, c.nExit) << strCase << run.strErr;
        // An ASSERT and not an EXPECT, since the next line takes Lines()[0], which does not exist
        // when the output is empty.
        ASSERT_EQ(run.Lines().size(), 1u) << strCase;
        const std::string strLine = run.Lines()[0];
        EXPECT_EQ(JsonField(strLine, "outcome"), std::string("\"") + c.pszOutcome + "\"")
            << strCase;
        EXPECT_EQ(JsonField(strLine, "status"), c.pszStatus) << strCase;
        EXPECT_EQ(JsonField(strLine, "polls"), c.pszPolls) << strCase;
        // The row is the last one because the record grows by one with each case of this loop.
        // Outcome, status and polls are searched as one piece, so they must stand in the same row
        // and next to each other.
        EXPECT_NE(m_record.Rows().back().find(std::string(",") + c.pszOutcome + "," + c.pszStatus +
                                              "," + c.pszPolls + ","),
                  std::string::npos)
            << strCase << ": " << m_record.Rows().back();
    }
}

// Bad options, bad table rows and options that do not fit together must all end in the usage exit
// with nothing on stdout. The programmer is really there on COM3, so an empty request list at the
// end shows that the input was judged before the line was used.
TEST_F(CliWriteTest, RefusesBadInputBeforeSendingAnything)
{
    CSimLine* pSim = m_rig.Add(3);
    ASSERT_TRUE(pSim);
    // The Good row shows that the file itself can be read, and each other row has one value out of
    // range. BigCode is one above 16383, the largest code that fits the 14 bits left by the two
    // top bits of its word; NoDate asks for 29 February in 2023, which is no leap year.
    const std::string strData =
        m_dir.Write("data.txt", "Good 100 4 2 5 3 2011\nBigCode 16384 4 2 5 3 2011\n"
                                "NoRelease 100 5 2 5 3 2011\nNoScreen 100 4 0 5 3 2011\n"
                                "NoDate 100 4 2 29 2 2023\n");
    // Takes the good argument list and changes the value that follows pszName, so a case has
    // exactly one thing wrong. The name must be in the list: otherwise the arguments stay good,
    // the command succeeds and the case fails on its exit code.
    auto own = [](const char* pszName, const char* pszValue)
    {
        std::vector<std::string> args = WriteArgs("COM3");
        for (size_t i = 0; i < args.size(); ++i)
            if (args[i] == pszName)
                args[i + 1] = pszValue;
        return args;
    };
    // The same write with its values taken from a row of the table. It gives no --code or other
    // single value, as the two ways of naming the data may not be mixed.
    auto version = [&strData](const char* pszName)
    {
        return std::vector<std::string>{"write",  "--port", "COM3",      "--type", "AT89S51",
                                        "--data", strData,  "--version", pszName};
    };
    // Four kinds of fault are covered: values out of range or not in the expected form, ports
    // given twice, misspelt or absent, table rows that are missing or hold bad values, and option
    // sets that are incomplete, contradictory or unknown. The date 2024-1-01 is refused for its
    // form alone, since the month needs two digits.
    const std::vector<std::vector<std::string>> cases = {
        own("--code", "16384"),
        own("--code", "-1"),
        own("--code", "12x"),
        own("--code", ""),
        own("--release", "5"),
        own("--release", "3.1.7"),
        own("--screens", "0"),
        own("--date", "2023-02-29"),
        own("--date", "2024-13-01"),
        own("--date", "2024-1-01"),
        own("--date", "05.03.2011"),
        own("--type", "AT89C51"),
        own("--port", "COM3,COM3"),
        own("--port", "COM0"),
        own("--port", "COM3,"),
        own("--port", "/dev/chipwright-no-such-tty"),
        version("Missing"),
        version("BigCode"),
        version("NoRelease"),
        version("NoScreen"),
        version("NoDate"),
        {"write", "--port", "COM3", "--type", "AT89S51", "--version", "Good", "--data",
         m_dir.Path() + "/absent.txt"},
        {"write", "--port", "COM3", "--type", "AT89S51", "--data", strData, "--version", "Good",
         "--code", "5"},
        {"write", "--port", "COM3", "--type", "AT89S51", "--code", "5"},
        {"write", "--type", "AT89S51", "--data", strData, "--version", "Good"},
        WriteArgs("COM3", {"--attempts", "0"}),
        WriteArgs("COM3", {"--poll-limit", "0"}),
        WriteArgs("COM3", {"--colour"}),
        WriteArgs("COM3", {"extra"}),
    };
    for (const auto& args : cases)
    {
        // The joined arguments go into the failure messages, as the cases have no names of their
        // own.
        std::string strArgs;
        for (const std::string& strArg : args)
            strArgs += strArg + " ";
        const CCliRun run = RunCli(args);
        EXPECT_EQ(run.nExit, CLI_USAGE) << strArgs;
        EXPECT_EQ(run.strOut, "") << strArgs;
        EXPECT_NE(run.strErr.find("chipwright-cli: write: "), std::string::npos) << strArgs;
    }
    // Checked once after all cases, because the simulator keeps its requests from run to run: one
    // byte sent by any case would show here. The record folder must not even have a file started
    // in it.
    EXPECT_TRUE(pSim->Requests().empty());
    EXPECT_TRUE(std::filesystem::is_empty(m_record.Folder()));
}

// A row can be named as the file spells it or as it is shown, with the underscore as a space; both
// must find the same row and report the shown form. The first line of the table starts with a
// semicolon and is not taken as a row.
TEST_F(CliWriteTest, VersionRowGivesTheWordsByItsShownOrFileName)
{
    CSimLine* pSim = m_rig.Add(3);
    ASSERT_TRUE(pSim);
    const std::string strData = m_dir.Write(
        "table.txt", "; name code release screens day month year\nLine_A 1234 4 2 5 3 2011\n"
                     "Other 77 3 1 31 12 2020\n");
    for (const char* pszName : {"Line A", "Line_A"})
    {
        const CCliRun run = RunCli({"write", "--port", "COM3", "--type", "AT89S8253", "--data",
                                    strData, "--version", pszName, "--json"});
        EXPECT_EQ(run.nExit, CLI_DONE) << run.strErr;
        EXPECT_EQ(JsonField(run.strOut, "version"), "\"Line A\"");
        EXPECT_EQ(JsonField(run.strOut, "words"), "\"C4D2 0503 07DB\"");
    }
    const CCliRun run = RunCli({"write", "--port", "COM3", "--type", "AT89S8253", "--data", strData,
                                "--version", "Other", "--json"});
    // The second row proves that the top two bits are not constant: code 77 with release 3 and one
    // screen stays 004D. 1F0C is day 31 and month 12, and 07E4 is 2020.
    EXPECT_EQ(JsonField(run.strOut, "words"), "\"004D 1F0C 07E4\"");
    // The requests of all three runs are kept in one list, so index 1 is the type command of the
    // first run, right after its I. AT89S8253 is type 05, where AT89S52 is 02.
    EXPECT_EQ(pSim->Requests()[1], "t05");
}

// Table bytes are turned into UTF-8 by a code page before names are compared, so the same file can
// hold a different name under another code page. The name on the command line and in the JSON is
// UTF-8.
TEST_F(CliWriteTest, VersionTablesWrittenOnWindowsAreReadInTheirCodePage)
{
    ASSERT_TRUE(m_rig.Add(3));
    // In Windows-1251 these four bytes are the Cyrillic letters U+0422, U+0435, U+0441 and U+0442,
    // the name the first case asks for.
    const std::string str1251 = m_dir.Write("1251.txt", "\xD2\xE5\xF1\xF2 100 4 2 5 3 2011\n");
    // Byte E9 is U+00E9 in Windows-1252 but U+0439 in Windows-1251. Without --data-encoding the
    // row therefore has another name, and the third case must end in the usage exit instead of
    // writing some row that looks alike.
    const std::string str1252 = m_dir.Write("1252.txt", "Caf\xE9 100 4 2 5 3 2011\n");
    const struct
    {
        std::string strFile;
        std::vector<std::string> encoding;
        const char* pszName;
        int nExit;
    } cases[] = {
        {str1251, {}, "\u0422\u0435\u0441\u0442", CLI_DONE}, // Windows-1251 by default
        {str1252, {"--data-encoding", "windows-1252"}, "Caf\u00e9", CLI_DONE},
        {str1252, {}, "Caf\u00e9", CLI_USAGE}, // read as Windows-1251 it is another name
        {str1252, {"--data-encoding", "no-such-code-page"}, "Caf\u00e9", CLI_USAGE},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> args = {"write",  "--port",  "COM3",   "--type",    "AT89S51",
                                         "--data", c.strFile, "--json", "--version", c.pszName};
        args.insert(args.end(), c.encoding.begin(), c.encoding.end());
        const CCliRun run = RunCli(args);
        EXPECT_EQ(run.nExit, c.nExit) << c.pszName << run.strErr;
        // A refused run has no result line, so the name is looked at only for the cases that
        // should succeed.
        if (c.nExit == CLI_DONE)
        {
            EXPECT_EQ(JsonField(run.strOut, "version"), std::string("\"") + c.pszName + "\"");
        }
    }
}

// Four ports in one command: one passes, one fails while programming and two cannot be opened. A
// failing port makes the exit code a failure, but each of the others still runs to its own end and
// has its own line and row.
TEST_F(CliWriteTest, PortsRunInParallelAndOneFailingFailsTheRunOnly)
{
    // COM9 and COM10 have no programmer, and fail to open at the same time.
    CSimLine* pFirst = m_rig.Add(3, Script(30, 0));
    ASSERT_TRUE(pFirst);
    // COM4 is finished after 3 polls while COM3 needs 31, so the two end in a different order from
    // the one they were named in. The result lines below must come in the order of --port all the
    // same.
    ASSERT_TRUE(m_rig.Add(4, Script(2, 226)));
    const CCliRun run = RunCli(WriteArgs("COM3,COM4,COM9,COM10"));
    EXPECT_EQ(run.nExit, CLI_FAILED);
    const std::vector<std::string> lines = run.Lines();
    ASSERT_EQ(lines.size(), 4u) << run.strOut;
    // rfind with position 0 can match only at the start of the line, so comparing it with 0 means
    // "starts with". Here it keeps a port name from being found further on in a message.
    EXPECT_EQ(lines[0].rfind("COM3: ***** OK! *****", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("COM4: Error chip write!", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("COM9: Error SetType!", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("COM10: Error SetType!", 0), 0u) << lines[3];
    std::istringstream err(run.strErr);
    // With ports running side by side a message is of use only if it says which port it is about,
    // so every stderr line has to start with the port.
    for (std::string strLine; std::getline(err, strLine);)
        EXPECT_EQ(strLine.rfind("COM", 0), 0u) << "a message without its port: " << strLine;
    for (const char* pszPort : {"COM9", "COM10"})
        EXPECT_NE(run.strErr.find(std::string(pszPort) + ": cannot open: " + pszPort +
                                  " is not mapped to a device: add a line " + pszPort +
                                  " = /dev/... to ports.conf."),
                  std::string::npos)
            << run.strErr;

    const std::vector<std::string> rows = m_record.Rows();
    ASSERT_EQ(rows.size(), 4u);
    // Finds a port's row by its name, because parallel units can finish, and so be recorded, in
    // any order. The commas around the name keep COM1 from matching COM10. When there is no row
    // the text "(none)" makes the check fail with a readable message.
    auto row = [&rows](const char* pszPort)
    {
        for (const std::string& strRow : rows)
            if (strRow.find(std::string(",") + pszPort + ",") != std::string::npos)
                return strRow;
        return std::string("(none)");
    };
    EXPECT_NE(row("COM3").find(",***** OK! *****,0,31,"), std::string::npos) << row("COM3");
    EXPECT_NE(row("COM4").find(",Error chip write!,226,3,"), std::string::npos) << row("COM4");
    // The port never opened, so the programmer's number is left empty while the requested type is
    // still recorded. COM10 shows the other end of such a row: an empty status, which is not the
    // same as status 0, and 0 polls.
    EXPECT_NE(row("COM9").find(",COM9,,,AT89S52,"), std::string::npos) << row("COM9");
    EXPECT_NE(row("COM10").find(",Error SetType!,,0,"), std::string::npos) << row("COM10");
}

// Progress lines are redrawn with escape sequences, so they belong on a terminal only and must not
// get into a log or go with --json. The second argument of RunCli says whether the command is to
// take its output for a terminal.
TEST_F(CliWriteTest, ProgressLinesOnlyOnATerminalWithoutJsonOrQuiet)
{
    ASSERT_TRUE(m_rig.Add(3));
    const struct
    {
        std::vector<std::string> extra;
        bool bTerminal;
        bool bProgress;
    } cases[] = {
        {{}, true, true},
        {{"-q"}, true, false},
        {{"--json"}, true, false},
        {{}, false, false},
    };
    for (const auto& c : cases)
    {
        const CCliRun run = RunCli(WriteArgs("COM3", c.extra), c.bTerminal);
        EXPECT_EQ(run.nExit, CLI_DONE);
        // Both sides are yes-or-no values, so the check works in both directions: the escape
        // character must be there when progress is expected and must be absent when it is not.
        EXPECT_EQ(run.strErr.find('\033') != std::string::npos, c.bProgress) << run.strErr;
        EXPECT_EQ(run.strErr.find("COM3: 0.4 s, 4 polls") != std::string::npos, c.bProgress)
            << run.strErr;
        // -q leaves only the results.
        EXPECT_EQ(run.strErr.find("Start programming...") == std::string::npos,
                  c.extra == std::vector<std::string>{"-q"})
            << run.strErr;
    }
}

// One poll is "1 poll", in the progress line and the result line alike.
TEST_F(CliWriteTest, CountsOfOneAreSingular)
{
    ASSERT_TRUE(m_rig.Add(3, Script(0, 0)));
    const CCliRun run = RunCli(WriteArgs("COM3"), true);
    EXPECT_EQ(run.nExit, CLI_DONE) << run.strErr;
    // The escape character directly behind "poll" is part of the search, so "1 polls" would not
    // match.
    EXPECT_NE(run.strErr.find("COM3: 0.1 s, 1 poll\033"), std::string::npos) << run.strErr;
    ASSERT_EQ(run.Lines().size(), 1u) << run.strOut;
    EXPECT_NE(run.Lines()[0].find("(status 0, 1 poll, "), std::string::npos) << run.strOut;
}

// The record is a by-product: when it cannot be written, the unit has still been programmed, and
// the exit code must say so. The reason goes to stderr, even with -q.
TEST_F(CliWriteTest, AnUnwritableRecordIsReportedAndDoesNotFailTheUnit)
{
    ASSERT_TRUE(m_rig.Add(3));
    // An ordinary file where the state folder should be makes it impossible to create anything
    // below it, and unlike folder permissions this also holds when the tests run as root. The
    // variable is replaced after the fixture was set up, so it takes precedence over the fixture's
    // own setting.
    const std::string strFile = m_dir.Write("not-a-folder", "x");
    CScopedEnv state("XDG_STATE_HOME", strFile);
    const CCliRun run = RunCli(WriteArgs("COM3", {"-q"}));
    EXPECT_EQ(run.nExit, CLI_DONE);
    EXPECT_NE(run.strErr.find("COM3: the run record was not written: " + strFile),
              std::string::npos)
        << run.strErr;
}

// The programmer stays silent on the type command, so that command uses up its tries and the run
// ends there. Two attempts are one first try and one repeat, hence two t02 frames but "repeats" 1;
// no words and no p follow.
TEST_F(CliWriteTest, AttemptsLimitTheTriesOfEveryCommand)
{
    CSimConfig config;
    CSimFault fault;
    std::string strError;
    // Parse fills the fault and tells by its return value whether the text was understood; without
    // the ASSERT a misspelt fault would leave a healthy programmer and a misleading failure
    // further down.
    ASSERT_TRUE(CSimFault::Parse("silence,cmd=t", fault, strError)) << strError;
    config.m_faults.push_back(fault);
    CSimLine* pSim = m_rig.Add(3, config);
    ASSERT_TRUE(pSim);
    const CCliRun run = RunCli(WriteArgs("COM3", {"--attempts", "2", "--json"}));
    EXPECT_EQ(run.nExit, CLI_FAILED);
    EXPECT_EQ(JsonField(run.strOut, "outcome"), "\"Error SetType!\"");
    EXPECT_EQ(JsonField(run.strOut, "repeats"), "1");
    // No poll was ever answered, so there is no status to show; null keeps this apart from 0, the
    // status of a good unit.
    EXPECT_EQ(JsonField(run.strOut, "status"), "null");
    EXPECT_EQ(pSim->Requests(), (std::vector<std::string>{"I", "t02", "t02"}));
}

// Splits a row at every comma and knows nothing of quotes, so it suits only rows whose values hold
// no comma: "S-3, lot 2" would become two fields and shift those behind it. An empty field in the
// middle is kept, but one at the very end is dropped: "a,,b" gives three fields and "a,b," two.
std::vector<std::string> Fields(const std::string& strRow)
{
    std::vector<std::string> fields;
    std::stringstream in(strRow);
    for (std::string strField; std::getline(in, strField, ',');)
        fields.push_back(strField);
    return fields;
}

// chipwright.conf's record lines, and the options over them.
TEST_F(CliWriteTest, TheRecordsFolderAndTheLinesNamesComeFromTheConfAndTheOptions)
{
    ASSERT_TRUE(m_rig.Add(3));
    ASSERT_TRUE(m_rig.Add(4));
    const std::string strConf =
        std::string(std::getenv("XDG_CONFIG_HOME")) + "/chipwright/chipwright.conf";
    // The unnamed stream is closed at the end of this statement, so the text is in the file before
    // RunCli reads it. A stream creates no folders: the folder below XDG_CONFIG_HOME must already
    // exist here.
    std::ofstream(strConf) << "station = Bench 7\noperator = Ann\nlot = L-1\n";
    const CCliRun conf = RunCli(WriteArgs("COM3,COM4", {"-q"}));
    EXPECT_EQ(conf.nExit, CLI_DONE) << conf.strErr;
    std::vector<std::string> rows = m_record.Rows();
    ASSERT_EQ(rows.size(), 2u);
    for (const std::string& strRow : rows)
    {
        const std::vector<std::string> fields = Fields(strRow);
        // The count guards the fixed indexes used below. Column 4 is the port, 14 the outcome, 15
        // the status, 20 the result, 21 to 24 station, operator, lot and serial; a column put in
        // front of them would have to move these numbers too.
        ASSERT_EQ(fields.size(), 27u) << strRow;
        EXPECT_EQ(fields[20], "pass");
        EXPECT_EQ(fields[21], "Bench 7");
        EXPECT_EQ(fields[22], "Ann");
        EXPECT_EQ(fields[23], "L-1");
        EXPECT_EQ(fields[24], "");
    }
    // Column 19 must differ between two units of the same command, so it can tell their rows
    // apart.
    EXPECT_NE(Fields(rows[0])[19], Fields(rows[1])[19]);
    // The serial line goes to a write of one port.
    std::ofstream(strConf, std::ios::app) << "serial = SN-conf\n";
    EXPECT_EQ(RunCli(WriteArgs("COM3", {"-q"})).nExit, CLI_DONE);
    rows = m_record.Rows();
    ASSERT_EQ(rows.size(), 3u);
    // Exactly one row has the serial: the new one. The two earlier rows were checked above to have
    // an empty column 24, so a count of 1 also shows that they were not rewritten.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const std::string& strRow)
                            { return Fields(strRow)[24] == "SN-conf"; }),
              1);

    // The options win; --serial names one a port, in their order; --record another folder.
    const std::string strShare = m_dir.Path() + "/share/station 7";
    // Each option differs from the line in the conf, so its value in the row can only come from
    // the command line. The empty --lot counts as given and clears the conf's L-1. The ports are
    // named as COM4,COM3, which makes the pairing of serials by position visible: S-4 belongs to
    // COM4.
    const CCliRun options =
        RunCli(WriteArgs("COM4,COM3", {"-q", "--station", "B8", "--operator", "Bob", "--lot", "",
                                       "--serial", "S-4,S-3", "--record", strShare}));
    EXPECT_EQ(options.nExit, CLI_DONE) << options.strErr;
    // Still the three rows from before: with --record the rows go to the other folder instead of
    // to both.
    EXPECT_EQ(m_record.Rows().size(), 3u);
    std::vector<std::string> shared;
    size_t nStarted = 0;
    // The target folder did not exist before the command, so being able to list it shows that the
    // command made it, the level above included. The order of the entries is unspecified, which is
    // why files are told apart by name and rows are sorted later.
    for (const auto& entry : std::filesystem::directory_iterator(strShare))
    {
        std::ifstream in(entry.path());
        std::string strLine;
        // The first line of each file is its header and is dropped here, so that the loop below
        // counts only entries.
        std::getline(in, strLine);
        const bool bStarted = entry.path().filename().string().rfind("started-", 0) == 0;
        // push_back returns nothing, and both branches of ?: need the same type, hence the cast of
        // the count to void.
        while (std::getline(in, strLine))
            bStarted ? (void)++nStarted : shared.push_back(strLine);
    }
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ(nStarted, 2u); // the start entries go beside the rows
    // Sorted by the port column, since the two units may be recorded in either order. COM3 comes
    // first after this, although it was named second.
    std::sort(shared.begin(), shared.end(),
              [](const std::string& a, const std::string& b)
              { return Fields(a)[4] < Fields(b)[4]; });
    EXPECT_NE(shared[0].find(",COM3,"), std::string::npos);
    // The row ends in CR LF, and getline takes away only the LF, so the search ends with the CR
    // and also pins down the last column.
    EXPECT_NE(shared[0].find(",pass,B8,Bob,,S-3,,2\r"), std::string::npos) << shared[0];
    EXPECT_NE(shared[1].find(",pass,B8,Bob,,S-4,,2\r"), std::string::npos) << shared[1];

    // Too few and too many: the number of serials must equal the number of ports, as a partly
    // filled list gives no sure pairing.
    for (const char* pszSerials : {"S-1", "S-1,S-2,S-3"})
    {
        const CCliRun run = RunCli(WriteArgs("COM3,COM4", {"--serial", pszSerials}));
        EXPECT_EQ(run.nExit, CLI_USAGE) << pszSerials;
        EXPECT_NE(run.strErr.find("one a port"), std::string::npos) << run.strErr;
    }
    EXPECT_EQ(RunCli(WriteArgs("COM3", {"--record", ""})).nExit, CLI_USAGE);
}

// Serial numbers: one a unit, never one for two; given once as a comma list, repeated (each
// whole, commas and all) or from a file, one a line.
TEST_F(CliWriteTest, EachUnitHasItsOwnSerialNumber)
{
    CSimLine* pFirst = m_rig.Add(3);
    CSimLine* pSecond = m_rig.Add(4);
    ASSERT_TRUE(pFirst && pSecond);
    const std::string strConf =
        std::string(std::getenv("XDG_CONFIG_HOME")) + "/chipwright/chipwright.conf";
    std::ofstream(strConf) << "serial = SN-1\n";
    // The byte-order mark is a literal of its own because a hex escape takes all hex digits that
    // follow: written together, the F of F-1 would be read as part of \xBF. The file also mixes CR
    // LF with LF and has a comma within a line, none of which may alter the two numbers.
    const std::string strTwo = m_dir.Write("two.txt", "\xEF\xBB\xBF"
                                                      "F-1, lot 7\r\nF-2\n");
    // The last line has no line end and must still count, so that the file holds three numbers.
    // The next file uses a bare CR as its line end and must be read as two lines, or its duplicate
    // would go unnoticed.
    const std::string strThree = m_dir.Write("three.txt", "F-1\nF-2\nF-3");
    const std::string strSame = m_dir.Write("same.txt", "F-1\rF-1\r");
    const struct
    {
        std::vector<std::string> extra;
        // The cases meet the rules in turn: the conf's one serial for several ports, the same
        // number twice by each way of giving it, a count that differs from the ports, a file that
        // cannot be used, and two sources at once.
        const char* pszError; // a part of the usage error
    } refused[] = {
        {{}, "the serial line of chipwright.conf (SN-1) would go to all 2 ports"},
        {{"--serial", "S-1,S-1"}, "serial number S-1 is given to COM3 and COM4"},
        {{"--serial", "S,1", "--serial", "S,1"}, "serial number S,1 is given to COM3 and COM4"},
        {{"--serial", "S-1"}, "--serial names 1 serial number for 2 ports"},
        {{"--serial", "A", "--serial", "B", "--serial", "C"}, "--serial is given 3 times for 2"},
        {{"--serials-from", strThree}, "three.txt holds 3 serial numbers for 2 ports"},
        {{"--serials-from", strSame}, "serial number F-1 is given to COM3 and COM4"},
        {{"--serials-from", m_dir.Path() + "/none.txt"}, "cannot read "},
        {{"--serials-from", m_dir.Path()}, "not a regular file"},
        {{"--serial", "A,B", "--serials-from", strTwo}, "do not go together"},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.pszError);
        // Each refusal must also come from a dry run, so that a dry run does not promise a write
        // which would then be turned down. The empty string stands for the run without the option.
        for (const char* pszDry : {"", "--dry-run"})
        {
            std::vector<std::string> extra = c.extra;
            if (*pszDry)
                extra.push_back(pszDry);
            const CCliRun run = RunCli(WriteArgs("COM3,COM4", extra));
            EXPECT_EQ(run.nExit, CLI_USAGE);
            EXPECT_NE(run.strErr.find(c.pszError), std::string::npos) << run.strErr;
        }
    }
    // All the refusals came before the lines were used: neither programmer was asked anything, and
    // the record got no row.
    EXPECT_TRUE(pFirst->Requests().empty());
    EXPECT_TRUE(pSecond->Requests().empty());
    EXPECT_TRUE(m_record.Rows().empty());

    // Each port's row has its serial, in the order of --port; a CSV field with a comma is quoted.
    const struct
    {
        std::vector<std::string> extra;
        // What the row of COM3 and of COM4 must contain. The ports are given below as COM4,COM3,
        // so the first serial is that of COM4. A lone comma means two empty serials: these are not
        // refused as duplicates, and they keep the conf's SN-1 out of the rows.
        const char *pszCom3, *pszCom4;
    } given[] = {
        {{"--serial", "S-4,S-3"}, ",S-3,", ",S-4,"},
        {{"--serial", "S-4, lot 2", "--serial", "S-3, lot 2"},
         ",\"S-3, lot 2\",",
         ",\"S-4, lot 2\","},
        {{"--serials-from", strTwo}, ",F-2,", ",\"F-1, lot 7\","},
        {{"--serial", ","}, ",pass,,,,,", ",pass,,,,,"},
    };
    for (const auto& c : given)
    {
        SCOPED_TRACE(c.pszCom3);
        const size_t nBefore = m_record.Rows().size();
        std::vector<std::string> extra = c.extra;
        extra.push_back("-q");
        const CCliRun run = RunCli(WriteArgs("COM4,COM3", extra));
        EXPECT_EQ(run.nExit, CLI_DONE) << run.strErr;
        const std::vector<std::string> rows = m_record.Rows();
        ASSERT_EQ(rows.size(), nBefore + 2);
        // Rows of earlier cases stay in the record, so only those from nBefore on are checked. The
        // two new rows can come in either order, and the port in the row decides which serial is
        // expected.
        for (size_t i = nBefore; i < rows.size(); ++i)
        {
            const bool bCom3 = rows[i].find(",COM3,") != std::string::npos;
            EXPECT_NE(rows[i].find(bCom3 ? c.pszCom3 : c.pszCom4), std::string::npos) << rows[i];
        }
    }
    // One port takes the serial line.
    EXPECT_EQ(RunCli(WriteArgs("COM3", {"-q"})).nExit, CLI_DONE);
    EXPECT_NE(m_record.Rows().back().find(",SN-1,"), std::string::npos);
}

// A record that cannot be written keeps its rows, says so for each unit, and tries again at the
// end of the command.
TEST_F(CliWriteTest, RowsThatCannotBeWrittenAreSaidForEachUnitAndAtTheEnd)
{
    ASSERT_TRUE(m_rig.Add(3));
    ASSERT_TRUE(m_rig.Add(4));
    const std::string strFile = m_dir.Write("not-a-folder", "x");
    // The record path is an ordinary file, so nothing can be created below it, neither now nor
    // when the command tries again at its end. Both units are programmed, and the exit code stays
    // that of a good run.
    const CCliRun run = RunCli(WriteArgs("COM3,COM4", {"-q", "--record", strFile}));
    EXPECT_EQ(run.nExit, CLI_DONE);
    EXPECT_NE(run.strErr.find("COM3: the run record was not written: "), std::string::npos)
        << run.strErr;
    EXPECT_NE(run.strErr.find("COM4: the run record was not written: "), std::string::npos);
    EXPECT_NE(run.strErr.find("COM3: the run's start entry was not written: "), std::string::npos);
    // Each unit's start entry and row.
    EXPECT_NE(run.strErr.find("write: 4 rows of the run record are not written: "),
              std::string::npos)
        << run.strErr;
}

// A real SIGINT to the process while two units are programming: each unit's row says
// interrupted with the last status, and the command ends with 130.
TEST_F(CliWriteTest, SigintStopsEveryUnitInProgressAndRecordsItInterrupted)
{
    // So many busy polls that a unit does not come to its own end while the test waits; the signal
    // has to meet both units at work.
    CSimLine* pFirst = m_rig.Add(3, Script(100000, 0));
    CSimLine* pSecond = m_rig.Add(4, Script(100000, 0));
    ASSERT_TRUE(pFirst && pSecond);
    std::atomic<bool> bSent{false};
    // The signal comes from a second thread because RunCli does not return until the command has
    // ended. It waits until each programmer has been polled three times, which shows that the
    // command is running and ready for the signal; sent too early, a SIGINT would by default end
    // the whole test process.
    std::thread signaller(
        [&]
        {
            auto polling = [](CSimLine* pSim)
            {
                const std::vector<std::string> requests = pSim->Requests();
                return std::count(requests.begin(), requests.end(), "S") >= 3;
            };
            // At most 2000 waits of 5 ms, about ten seconds of real time, as this sleep does not
            // use the test's clock. After that the signal is sent anyway, so that a stuck run is
            // ended and does not hang the test.
            for (int i = 0; i < 2000 && !(polling(pFirst) && polling(pSecond)); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // kill addresses the process as a whole, as a Ctrl-C does, where raise would address
            // this thread.
            bSent = kill(getpid(), SIGINT) == 0;
        });
    const CCliRun run = RunCli(WriteArgs("COM3,COM4", {"--json"}));
    // Joined before the first ASSERT: a failing ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the process.
    signaller.join();
    ASSERT_TRUE(bSent);
    // 130 is 128 plus 2, the number of SIGINT, the usual exit status of a command stopped by that
    // signal.
    EXPECT_EQ(run.nExit, 130) << run.strErr;
    EXPECT_NE(run.strErr.find("stopped by SIGINT"), std::string::npos) << run.strErr;
    ASSERT_EQ(run.Lines().size(), 2u);
    for (const std::string& strLine : run.Lines())
    {
        EXPECT_EQ(JsonField(strLine, "interrupted"), "true");
        EXPECT_EQ(JsonField(strLine, "outcome"), "\"interrupted\"");
        // The last answer was a busy one, so the status is 1 and not null: the unit had been
        // started and was not finished.
        EXPECT_EQ(JsonField(strLine, "status"), "1");
    }
    const std::vector<std::string> rows = m_record.Rows();
    ASSERT_EQ(rows.size(), 2u);
    for (const std::string& strRow : rows)
    {
        const std::vector<std::string> fields = Fields(strRow);
        ASSERT_EQ(fields.size(), 27u) << strRow;
        EXPECT_EQ(fields[14], "interrupted");
        EXPECT_EQ(fields[15], "1");
        EXPECT_EQ(fields[20], "interrupted");
    }
    // The run after it is not stopped: the flag starts anew.
    m_rig.Remove(3);
    ASSERT_TRUE(m_rig.Add(3));
    EXPECT_EQ(RunCli(WriteArgs("COM3", {"-q"})).nExit, CLI_DONE);
}

// The signal the record's write hook raises once it writes the finished row of the last unit.
std::atomic<int> g_nLateSignal{0};
// Finished rows still to come until the signal is raised. A test sets it to the number of units
// just before the run.
std::atomic<int> g_nRowsToSignal{0};
// Counts the signals actually raised, so that a test can tell a run that survived the signal from
// one that never got it. The three are globals because the hook is a plain function and can carry
// nothing with it, and atomic because units run in parallel.
std::atomic<int> g_nLateSignalsRaised{0};
// Stands in for write() when the record is written and passes the data on unchanged. Start entries
// hold neither pass nor fail, and because of the && they do not lower the count. With a count of 2
// the first finished row makes it 1, and the second makes it 0 and raises the signal just before
// that row is written. Later rows take it below 0 and raise nothing.
ssize_t SignalAtTheLastRow(int fd, const void* pData, size_t nSize)
{
    const std::string strData(static_cast<const char*>(pData), nSize);
    if ((strData.find(",pass,") != std::string::npos ||
         strData.find(",fail,") != std::string::npos) &&
        --g_nRowsToSignal == 0)
    {
        raise(g_nLateSignal.load());
        ++g_nLateSignalsRaised;
    }
    return write(fd, pData, nSize);
}

// A signal that comes when every unit has finished (while the last row is written) stops
// nothing: the units' results give the status, and nothing says the command was stopped.
TEST_F(CliWriteTest, ASignalAfterEveryUnitFinishedLeavesTheResultsStatus)
{
    // One run that passes and one that fails, each with another signal. The second must give the
    // failure of its unit and not the status of a command stopped by SIGTERM.
    const struct
    {
        BYTE nSecondOutcome;
        int nSignal;
        int nExit;
    } cases[] = {
        {0, SIGINT, CLI_DONE},
        {226, SIGTERM, CLI_FAILED},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.nSignal);
        ASSERT_TRUE(m_rig.Add(3));
        ASSERT_TRUE(m_rig.Add(4, Script(0, c.nSecondOutcome)));
        g_nLateSignal = c.nSignal;
        // Two ports, so the second finished row is the last one. All three values are set anew for
        // each case, and before the hook is in place.
        g_nRowsToSignal = 2;
        g_nLateSignalsRaised = 0;
        g_pfnRecordWriteHook.store(SignalAtTheLastRow);
        const CCliRun run = RunCli(WriteArgs("COM3,COM4", {"--json"}));
        // Taken out before the first ASSERT, so that a failing case cannot leave the hook to the
        // tests that follow.
        g_pfnRecordWriteHook.store(nullptr);
        // Without this the checks below would also hold for a run in which no signal was raised at
        // all.
        ASSERT_EQ(g_nLateSignalsRaised.load(), 1);
        EXPECT_EQ(run.nExit, c.nExit) << run.strErr;
        EXPECT_EQ(run.strErr.find("stopped by"), std::string::npos) << run.strErr;
        ASSERT_EQ(run.Lines().size(), 2u);
        for (const std::string& strLine : run.Lines())
            EXPECT_EQ(JsonField(strLine, "interrupted"), "false");
        m_rig.Remove(3);
        m_rig.Remove(4);
    }
}

#ifndef _WIN32
// The unit's start entry is on the disk once its programmer answered and before the first
// command that can change the controller.
TEST_F(CliWriteTest, TheStartEntryIsOnTheDiskBeforeSetType)
{
    CSimLine* pSim = m_rig.Add(3);
    ASSERT_TRUE(pSim);
    // At each sync of the record the watch calls this function and keeps what it returns, so the
    // list shows which requests the programmer had seen when data was made safe on the disk.
    RecordSyncWatch() = {[&] { return pSim->Requests(); }, {}};
    g_pfnRecordSyncHook.store(RecordSyncSeeing);
    const CCliRun run = RunCli(WriteArgs("COM3", {"-q"}));
    g_pfnRecordSyncHook.store(nullptr);
    // Copied out before the watch is cleared. It must be cleared because its function refers to
    // pSim, a local of this test.
    const std::vector<std::vector<std::string>> requestsAtSync = RecordSyncWatch().atSync;
    RecordSyncWatch() = {};
    EXPECT_EQ(run.nExit, CLI_DONE) << run.strErr;
    ASSERT_EQ(requestsAtSync.size(), 4u); // two new files: each one's data, then its folder
    // At the first two syncs, those of the start entry's file and folder, the programmer had been
    // asked nothing but its identity. By the third, which belongs to the finished row, t02 had
    // gone out.
    EXPECT_EQ(requestsAtSync[0], (std::vector<std::string>{"I"}));
    EXPECT_EQ(requestsAtSync[1], (std::vector<std::string>{"I"}));
    EXPECT_EQ(requestsAtSync[2].at(1), "t02");
    EXPECT_EQ(m_record.Rows("started-").size(), 1u);
}
#endif

#ifndef _WIN32
// A reader holding both files of the record (flock --shared) for the whole command: the unit is
// programmed as without it, each row gives up its wait for the lock within its limit, and the
// SIGINT that stops the unit ends the waits for the interrupted row at once.
TEST_F(CliWriteTest, AReaderHoldingTheRecordHoldsNeitherTheUnitNorASignal)
{
    CSimLine* pSim = m_rig.Add(3, Script(100000, 0));
    ASSERT_TRUE(pSim);
    const std::string strFolder = m_record.Folder() + "/chipwright";
    // The folder is made by the test, as the record's files must exist and be held before the
    // command first tries to write to them.
    std::filesystem::create_directories(strFolder);
    const std::vector<int> held = HoldRecordFiles(strFolder);
    ASSERT_EQ(held.size(), 2u);
    std::atomic<bool> bSent{false};
    std::thread signaller(
        [&]
        {
            auto polling = [&]
            {
                const std::vector<std::string> requests = pSim->Requests();
                return std::count(requests.begin(), requests.end(), "S") >= 3;
            };
            for (int i = 0; i < 2000 && !polling(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Sent once polling is seen, and by then the wait for the start entry is over. So the
            // two messages below differ: the start entry waited its full 2000 ms, while the row of
            // the stopped unit gave up because of the signal.
            bSent = kill(getpid(), SIGINT) == 0;
        });
    const CCliRun run = RunCli(WriteArgs("COM3", {"-q"}));
    signaller.join();
    ASSERT_TRUE(bSent);
    EXPECT_EQ(run.nExit, 130) << run.strErr;
    EXPECT_NE(run.strErr.find("COM3: the run's start entry was not written: "), std::string::npos)
        << run.strErr;
    EXPECT_NE(run.strErr.find("another program holds the file (waited 2000 ms)"), std::string::npos)
        << run.strErr;
    EXPECT_NE(run.strErr.find("COM3: the run record was not written: "), std::string::npos);
    EXPECT_NE(run.strErr.find("another program holds the file, and the run was stopped"),
              std::string::npos)
        << run.strErr;
    // Two rows for one unit: its start entry and its interrupted row.
    EXPECT_NE(run.strErr.find("write: 2 rows of the run record are not written: "),
              std::string::npos)
        << run.strErr;
    // Closing the descriptors gives up the locks. The files are then read to show that nothing got
    // into them while they were held.
    for (const int fd : held)
        close(fd);
    EXPECT_TRUE(m_record.Rows().empty());
    EXPECT_TRUE(m_record.Rows("started-").empty());
}
#endif

// Real speed against chipwright-sim pacing its bytes as a UART at 115200 8E1 does, the programmer
// failing with 226 after three busy polls: a stale ".00" right ahead of a poll's answer, a stray
// ".00" 99 ms behind a poll's reply, the read-back's reply twice in a row or again about 100 ms
// later. Each is out of step with its request; the unit still ends with the programmer's line.
TEST(CliWriteAtPace, RepliesOutOfStepLeaveTheProgrammersFailure)
{
    // This test stands outside the fixture because it needs real time: the simulator is a process
    // of its own that paces its bytes, and a clock replaced in this process would not run in step
    // with it.
    CClockScope real(CClock::Real());
    CSimRig rig;
    CTempRecord record;
    const struct
    {
        const char* pszFault;
        const char* pszShown; // what the simulator's log shows of it
    } cases[] = {
        {"stale=.00,cmd=S,after=1,count=1", "TX .00.01"},
        {"follow=99,cmd=S,after=1,count=1", "EXTRA .00"},
        {"twice,cmd=v,after=1,count=1", "TX .C4D2050307DB.C4D2050307DB"},
        {"again=100,cmd=v,after=1,count=1", "EXTRA .C4D2050307DB"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszFault);
        // 95.5 microseconds is one byte at this speed: 8E1 takes a start bit, eight data bits, a
        // parity bit and a stop bit, and 11 / 115200 s is about 95.5 us.
        const std::string strLog = rig.AddProcess(3, {"--pace-us", "95.5", "--busy-polls", "3",
                                                      "--outcome", "226", "--fault", c.pszFault});
        ASSERT_NE(strLog, "");
        const CCliRun run = RunCli(WriteArgs("COM3", {"--json"}));
        EXPECT_EQ(run.nExit, CLI_FAILED) << run.strErr;
        EXPECT_EQ(JsonField(run.strOut, "outcome"), "\"Error chip write!\"") << run.strOut;
        EXPECT_EQ(JsonField(run.strOut, "status"), "226");
        const std::vector<std::string> traffic = Traffic(ReadLog(strLog));
        // Makes sure that the fault really happened on the line; without it the case would pass
        // just as well with a simulator that behaved.
        EXPECT_NE(std::find(traffic.begin(), traffic.end(), c.pszShown), traffic.end());
        rig.Remove(3);
    }
    EXPECT_EQ(record.Rows().size(), 4u);
}

// A programmer that takes the words but holds others: the frames carry no checksum.
TEST(CliWriteReadBack, WordsThatDifferStopTheRunBeforeItStarts)
{
    CVirtualClock clock;
    CClockScope scope(clock);
    CTempRecord record;
    CPty pty;
    ASSERT_TRUE(pty.IsOpen());
    CTempPortsConf conf;
    ASSERT_TRUE(conf.Write("auto = off\nCOM7 = " + pty.SlavePath() + "\n"));
    std::atomic<bool> bStop{false};
    std::string strSeen;
    // A small programmer written by hand, since it has to acknowledge the words and then report
    // others. strSeen belongs to this thread until the join and is read only after it, so it needs
    // no lock.
    std::thread responder(
        [&]
        {
            bool bWordsSet = false;
            while (!bStop)
            {
                // The wait is bounded so that the loop comes back to look at bStop; with an
                // endless wait the join would never return once the command had ended.
                const std::string strByte = pty.Receive(1, 50);
                if (strByte.empty())
                    continue;
                strSeen += strByte;
                switch (strByte[0])
                {
                case 'I':
                    pty.Send(".KQPROG01000001");
                    break;
                case 't':
                    // The rest of a frame is read within its own case, two digits here and twelve
                    // for the words. Otherwise the digits would come back as commands and be
                    // answered by the default branch.
                    strSeen += pty.Receive(2);
                    pty.Send(".");
                    break;
                case 'v':
                    // The same letter has two meanings: the first v brings the words and is
                    // acknowledged, the second asks for them. The reply ends in 07DC instead of
                    // 07DB, a difference of one in the last digit.
                    if (bWordsSet)
                        pty.Send(".C4D2050307DC");
                    else
                    {
                        strSeen += pty.Receive(12);
                        pty.Send(".");
                        bWordsSet = true;
                    }
                    break;
                default:
                    // A p or S would get the reply of a finished unit, so a command that went on
                    // in spite of the difference would end well and be caught by the checks below.
                    pty.Send(".00");
                }
            }
        });
    const CCliRun run = RunCli(WriteArgs("COM7", {"--json"}));
    bStop = true;
    responder.join();
    EXPECT_EQ(run.nExit, CLI_FAILED);
    EXPECT_EQ(JsonField(run.strOut, "outcome"), "\"Error data words differ!\"");
    EXPECT_NE(run.strErr.find("COM7: the programmer holds C4D2 0503 07DC, not the C4D2 0503 "
                              "07DB sent"),
              std::string::npos)
        << run.strErr;
    EXPECT_EQ(strSeen, "It02vC4D2050307DBv"); // no 'p': programming never started
}
} // namespace

namespace
{
// The port by its device path, the type and the version in any letter case.
TEST_F(CliWriteTest, PortsByPathAndNamesInAnyCase)
{
    CSimLine* pSim = m_rig.Add(3);
    ASSERT_TRUE(pSim);
    std::vector<std::string> args = WriteArgs(pSim->SlavePath(), {"--json"});
    // Index 4 is the value behind --type: write, --port, the port, --type, the type. The result
    // must show the usual spelling again, and the device path must come back as its COM name.
    args[4] = "at89s52";
    CCliRun run = RunCli(args);
    EXPECT_EQ(run.nExit, CLI_DONE) << run.strErr;
    EXPECT_EQ(JsonField(run.strOut, "port"), "\"COM3\"");
    EXPECT_EQ(JsonField(run.strOut, "controller"), "\"AT89S52\"");
    EXPECT_EQ(pSim->Requests()[1], "t02");

    // The same device once by its name and once by its path. Comparing the texts would not find
    // this; both have to be resolved to the port first.
    run = RunCli(WriteArgs("COM3," + pSim->SlavePath()));
    EXPECT_EQ(run.nExit, CLI_USAGE);
    EXPECT_NE(run.strErr.find("COM3 given twice"), std::string::npos) << run.strErr;

    const std::string strData =
        m_dir.Write("data.txt", "Alpha 100 4 2 5 3 2011\n"
                                "Twin 1 4 2 5 3 2011\nTWIN 2 4 2 5 3 2011\n");
    // A name spelt exactly as in the table wins, so Twin and TWIN each find their own row. Only
    // without an exact match does letter case stop counting: alpha then fits one row, while twin
    // fits two and is refused rather than decided by their order.
    const struct
    {
        const char* pszName;
        int nExit;
        const char* pszCode; // in the JSON line; the error otherwise
    } cases[] = {
        {"alpha", CLI_DONE, "100"},
        {"Twin", CLI_DONE, "1"},
        {"TWIN", CLI_DONE, "2"},
        {"twin", CLI_USAGE, "several versions are named \"twin\""},
    };
    for (const auto& c : cases)
    {
        run = RunCli({"write", "--port", "COM3", "--type", "At89S8253", "--data", strData,
                      "--version", c.pszName, "--json"});
        EXPECT_EQ(run.nExit, c.nExit) << c.pszName << run.strErr;
        if (c.nExit == CLI_DONE)
            EXPECT_EQ(JsonField(run.strOut, "code"), c.pszCode) << c.pszName;
        else
            EXPECT_NE(run.strErr.find(c.pszCode), std::string::npos) << run.strErr;
    }
}

// data.txt that cannot be taken: the message names the file and what is wrong, nothing is sent,
// and nothing waits on a FIFO or reads /dev/zero for ever.
TEST_F(CliWriteTest, ATableThatIsNoRegularFileIsRefusedByName)
{
    CSimLine* pSim = m_rig.Add(3);
    ASSERT_TRUE(pSim);
    // Opening a FIFO for reading blocks until somebody writes to it, and /dev/zero has no end. A
    // command that simply opened and read the file would hang here, so its kind has to be checked
    // first.
    const std::string strFifo = m_dir.Path() + "/fifo.txt";
    ASSERT_EQ(mkfifo(strFifo.c_str(), 0600), 0);
    // A good row followed by a line of 5000 blanks, far longer than a row needs; the row must
    // still be found.
    const std::string strLong =
        m_dir.Write("long.txt", "A 1 4 2 5 3 2011\n" + std::string(5000, ' ') + "\n");
    // Split for the same reason as any hex escape in front of a hex digit: the F of First would
    // otherwise belong to \xBF.
    const std::string strBom = m_dir.Write("bom.txt", "\xEF\xBB\xBF"
                                                      "First 7 4 2 5 3 2011\n");
    const struct
    {
        std::string strFile;
        const char* pszSaid;
    } cases[] = {
        {strFifo, ": not a regular file (a FIFO)"},
        {"/dev/zero", ": not a regular file (a character device)"},
        {m_dir.Path() + "/absent.txt", ": no such file"},
    };
    for (const auto& c : cases)
    {
        const CCliRun run = RunCli({"write", "--port", "COM3", "--type", "AT89S52", "--data",
                                    c.strFile, "--version", "A"});
        EXPECT_EQ(run.nExit, CLI_USAGE) << c.strFile;
        EXPECT_NE(run.strErr.find("cannot read " + c.strFile + c.pszSaid), std::string::npos)
            << run.strErr;
    }
    // This must stand ahead of the dry runs below, which do ask the programmer for its identity.
    EXPECT_TRUE(pSim->Requests().empty());
    // A byte-order mark no longer hides the first row, nor a line of any length another.
    for (const auto& name : {std::make_pair(strBom, "First"), std::make_pair(strLong, "A")})
    {
        const CCliRun run = RunCli({"write", "--port", "COM3", "--type", "AT89S52", "--data",
                                    name.first, "--version", name.second, "--dry-run"});
        EXPECT_EQ(run.nExit, CLI_DONE) << name.first << ": " << run.strErr;
    }
}

// Without --data and without ./data.txt the message names the folder looked in and where a table
// is: the dialog's folder of the desktop menu, where it has one.
TEST_F(CliWriteTest, AMissingDataTxtNamesTheFolderAndTheDialogsTable)
{
    CTempDir work, data;
    char szBefore[4096];
    ASSERT_TRUE(getcwd(szBefore, sizeof szBefore));
    // The working folder and the environment belong to the whole process, so both are noted first
    // and put back after the two runs, ahead of the checks. The old value is copied into a string
    // because the pointer from getenv need not survive a change of the variable.
    ASSERT_EQ(chdir(work.Path().c_str()), 0);
    const char* pszOld = std::getenv("XDG_DATA_HOME");
    const std::string strOld = pszOld ? pszOld : "";
    SetEnvironment("XDG_DATA_HOME", data.Path().c_str());
    const std::vector<std::string> args = {"write",   "--port",    "COM3", "--type",
                                           "AT89S52", "--version", "A"};
    // Run before the dialog's table exists, so this message may not point to one. The second run
    // has the same arguments and differs only in the table written in between.
    const CCliRun bare = RunCli(args);
    ASSERT_TRUE(MakeTree(data, "chipwright"));
    data.Write("chipwright/data.txt", "A 1 4 2 5 3 2011\n");
    const CCliRun hinted = RunCli(args);
    SetEnvironment("XDG_DATA_HOME", pszOld ? strOld.c_str() : nullptr);
    ASSERT_EQ(chdir(szBefore), 0);

    EXPECT_EQ(bare.nExit, CLI_USAGE);
    EXPECT_NE(bare.strErr.find("cannot read data.txt: no such file; looked in the working folder " +
                               work.Path() + "; give the table with --data FILE"),
              std::string::npos)
        << bare.strErr;
    EXPECT_EQ(bare.strErr.find("desktop menu"), std::string::npos) << bare.strErr;
    EXPECT_NE(hinted.strErr.find("e.g. " + data.Path() +
                                 "/chipwright/data.txt (the dialog's, from the desktop menu)"),
              std::string::npos)
        << hinted.strErr;
}

// A dry run checks the table, the port and the programmer and sends nothing but the identify:
// exit 0 when every unit would be written, 1 when one has no programmer; no run is recorded.
TEST_F(CliWriteTest, ADryRunIdentifiesTheProgrammerAndChangesNothing)
{
    CSimLine* pSim = m_rig.Add(3);
    ASSERT_TRUE(pSim);
    CCliRun run = RunCli(WriteArgs("COM3", {"--dry-run", "--json"}));
    EXPECT_EQ(run.nExit, CLI_DONE) << run.strErr;
    // The identify is the only request: no type, no words and no p, so the controller is not
    // touched. The words are still worked out and shown.
    EXPECT_EQ(pSim->Requests(), std::vector<std::string>{"I"});
    EXPECT_EQ(JsonField(run.strOut, "dry_run"), "true");
    EXPECT_EQ(JsonField(run.strOut, "ready"), "true");
    EXPECT_EQ(JsonField(run.strOut, "programmed"), "false");
    EXPECT_EQ(JsonField(run.strOut, "words"), "\"C4D2 0503 07DB\"");
    EXPECT_EQ(run.strErr.find("Start programming"), std::string::npos) << run.strErr;

    // COM4 has no simulator here. One port that is not ready makes the exit code a failure, yet
    // the other is still asked and reported.
    run = RunCli(WriteArgs("COM3,COM4", {"--dry-run"}));
    EXPECT_EQ(run.nExit, CLI_FAILED);
    EXPECT_NE(run.strOut.find("COM3: dry run: programmer 0100 0001 answers"), std::string::npos)
        << run.strOut;
    EXPECT_NE(run.strOut.find("COM4: dry run: not ready"), std::string::npos) << run.strOut;
    EXPECT_EQ(pSim->Requests(), (std::vector<std::string>{"I", "I"}));
    EXPECT_TRUE(std::filesystem::is_empty(m_record.Folder()));

    // Bad input is refused as for a write.
    run = RunCli(WriteArgs("COM3", {"--dry-run", "--code", "16384"}));
    EXPECT_EQ(run.nExit, CLI_USAGE);
}

// --trace: every byte of a write's line on stderr, in the order it went, the output unchanged.
TEST_F(CliWriteTest, TheTraceShowsEveryByteAndChangesNothingOnTheLine)
{
    CSimLine* pSim = m_rig.Add(3);
    ASSERT_TRUE(pSim);
    const CCliRun plain = RunCli(WriteArgs("COM3", {"-q"}));
    const std::vector<std::string> requests = pSim->Requests();
    const CCliRun traced = RunCli(WriteArgs("COM3", {"-q", "--trace"}));
    EXPECT_EQ(traced.nExit, plain.nExit);
    EXPECT_EQ(traced.strOut, plain.strOut);
    std::vector<std::string> again = pSim->Requests();
    // The simulator keeps the requests of both runs in one list. The first run's are cut from the
    // front, and what is left has to equal them.
    again.erase(again.begin(), again.begin() + static_cast<long>(requests.size()));
    EXPECT_EQ(again, requests);
    // The frames, rebuilt from the traced writes, are the ones the programmer got.
    std::string strSent;
    std::istringstream lines(traced.strErr);
    for (std::string strLine; std::getline(lines, strLine);)
    {
        const size_t nBar = strLine.find("  |");
        if (strLine.find(" COM3 write ") != std::string::npos && nBar != std::string::npos)
            strSent += strLine.substr(nBar + 3, strLine.size() - nBar - 4);
    }
    std::string strExpected;
    for (const std::string& strRequest : requests)
        strExpected += strRequest;
    EXPECT_EQ(strSent, strExpected);
    EXPECT_NE(traced.strErr.find(" COM3 read 1 of 1 2E  |.|"), std::string::npos);
    EXPECT_EQ(plain.strErr.find("trace "), std::string::npos);

    // Two ports at once: each line whole, each with its port.
    ASSERT_TRUE(m_rig.Add(4));
    const CCliRun both = RunCli(WriteArgs("COM3,COM4", {"-q", "--trace"}));
    EXPECT_EQ(both.nExit, CLI_DONE) << both.strErr;
    std::istringstream bothLines(both.strErr);
    int nCom3 = 0, nCom4 = 0;
    for (std::string strLine; std::getline(bothLines, strLine);)
    {
        // With -q and two good units only trace lines are left on stderr, so a line that starts
        // otherwise would be one broken up by the other port's output.
        EXPECT_EQ(strLine.compare(0, 6, "trace "), 0) << strLine;
        nCom3 += strLine.find(" COM3 ") != std::string::npos;
        nCom4 += strLine.find(" COM4 ") != std::string::npos;
    }
    // The nine requests of a default write and their replies make more than ten lines for each
    // port, so a trace that covered one port only or stopped early is noticed.
    EXPECT_GT(nCom3, 10);
    EXPECT_GT(nCom4, 10);
}
} // namespace
