// chipwright-cli list, ping, the help texts, the manual page and the exit statuses, in-process
// and as the program itself.
#include "cli/Command.h"
#include "cli/Json.h"
#include "platform/ComMap.h"
#include "platform/Utf8.h"
#include "platform/linux/private/ComMapLinux.h"
#include "record/RunRecord.h"
#include "tests/cli/CliRun.h"
#include "tests/sim/SimTestSupport.h"
#include "tests/support/FileText.h"
#include "tests/support/Pty.h"
#include "tests/support/VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace kqplatform;

// Checks the commands of chipwright-cli by running them and comparing exit status, standard output
// and standard error. Most tests call RunCli in-process; those on exit statuses, terminal output
// and signals start the built program with posix_spawn and pass it environ. The help and
// completion tests walk the table from CliCommands(), so a command or option added there is
// checked wherever it must be shown. Tests that need a programmer add simulated lines to a CSimRig
// before the command runs, and the list tests point the port map at a temporary tree, which they
// must undo before they end.
extern char** environ;

namespace
{
TEST(CliHelp, EveryCommandHasHelpAndTheManualPageCarriesTheSameText)
{
    const CCliRun man = RunCli({"--man"});
    EXPECT_EQ(man.nExit, CLI_DONE);
    EXPECT_EQ(man.strOut.rfind(".TH CHIPWRIGHT\\-CLI 1", 0), 0u);
    for (const char* pszCommand : {"list", "ping", "write", "report", "doctor"})
    {
        const CCliRun help = RunCli({pszCommand, "--help"});
        EXPECT_EQ(help.nExit, CLI_DONE) << pszCommand;
        // rfind with position 0 can match only at the very start, so this is a prefix test; the
        // same words further down do not count.
        EXPECT_EQ(help.strOut.rfind(std::string("Usage: chipwright-cli ") + pszCommand, 0), 0u)
            << help.strOut;
        EXPECT_NE(man.strOut.find(std::string(".SS ") + pszCommand), std::string::npos);
        // The first words of the command's text, in both.
        const size_t nText = help.strOut.find("\n\n") + 2;
        // Starts after the blank line that ends the usage and runs to the first space at least 20
        // characters on, so the sample ends with a whole word and is long enough to be telling.
        const std::string strWords =
            help.strOut.substr(nText, help.strOut.find(' ', nText + 20) - nText);
        EXPECT_NE(man.strOut.find(strWords), std::string::npos) << strWords;
    }
    std::string strPing = RunCli({"ping", "--help"}).strOut;
    // The help is wrapped into lines, so the phrase could be broken by a line end; with spaces
    // instead it is found wherever the wrap falls.
    std::replace(strPing.begin(), strPing.end(), '\n', ' ');
    EXPECT_NE(strPing.find("checks the programmer, not the controller"), std::string::npos);
    EXPECT_EQ(RunCli({"--help"}).nExit, CLI_DONE);
}

// The help and the manual page of Linux say what holds on Linux: no paragraph of Windows'.
TEST(CliHelp, TheHelpSaysOnlyWhatHoldsOnLinux)
{
    std::vector<std::string> texts = {RunCli({"--help"}).strOut, RunCli({"--man"}).strOut};
    for (const CCliCommand& command : CliCommands())
        texts.push_back(RunCli({command.pszName, "--help"}).strOut);
    for (std::string& strText : texts)
    {
        strText = Flat(strText);
        for (const char* pszWindows :
             {"Windows", "Ftd2xx.dll", "the system knows", "Ctrl+Break", "the console's closing"})
            EXPECT_EQ(strText.find(pszWindows), std::string::npos)
                << pszWindows << " in " << strText.substr(0, 60);
    }
    auto help = [](const char* pszCommand) { return Flat(RunCli({pszCommand, "--help"}).strOut); };
    EXPECT_NE(help("list").find("ports.conf"), std::string::npos);
    EXPECT_NE(help("write").find("SIGINT (Ctrl+C) or SIGTERM stops every unit"), std::string::npos);
    EXPECT_NE(help("write").find("COMn, a device path or a /dev/serial/by-id name"),
              std::string::npos);
    // Every level doctor prints.
    EXPECT_NE(help("doctor").find("prints OK, INFO, WARN or FAIL"), std::string::npos);
    EXPECT_NE(help("doctor").find("ModemManager"), std::string::npos);
}

// A usage line too long for one line breaks between options, never inside one: each option
// with its value and each bracketed part stays on one line of at most 79 columns.
TEST(CliHelp, TheUsageBreaksOnlyBetweenOptions)
{
    for (const CCliCommand& command : CliCommands())
    {
        SCOPED_TRACE(command.pszName);
        const std::string strHelp = RunCli({command.pszName, "--help"}).strOut;
        // The usage ends at the first blank line; the text after it is not measured here.
        std::istringstream in(strHelp.substr(0, strHelp.find("\n\n")));
        std::vector<std::string> lines;
        std::string strJoined;
        for (std::string strLine; std::getline(in, strLine);)
        {
            EXPECT_LE(strLine.size(), 79u) << strLine;
            // Counted afresh on each line: a part broken as "[--data" and "FILE]" would leave 1 on
            // the first line and -1 on the second, and both would fail.
            int nDepth = 0;
            for (const char c : strLine)
                nDepth += c == '[' ? 1 : c == ']' ? -1 : 0;
            EXPECT_EQ(nDepth, 0) << strLine;
            lines.push_back(strLine);
            // Taking off the indent and joining with one space must give back the synopsis
            // exactly, so the wrapping may neither lose, repeat nor reorder a word.
            strJoined +=
                (strJoined.empty() ? "" : " ") + strLine.substr(strLine.find_first_not_of(' '));
        }
        EXPECT_EQ(strJoined, std::string("Usage: ") + command.pszSynopsis);
        for (const CCliOption& option : command.options)
        {
            if (!option.pszValue)
                continue;
            // The bracket count cannot see an option outside brackets, such as "--port PORT",
            // parted from its value; this looks for the pair on one line.
            const std::string strPair = std::string(option.pszName) + " " + option.pszValue;
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                    [&](const std::string& strLine)
                                    { return strLine.find(strPair) != std::string::npos; }))
                << strPair << " is split:\n"
                << strHelp.substr(0, strHelp.find("\n\n"));
        }
    }
}

TEST(CliHelp, VersionAndTheManualPagesClosingSections)
{
    const CCliRun version = RunCli({"--version"});
    EXPECT_EQ(version.nExit, CLI_DONE);
    // The version is joined to its neighbours as adjacent string literals, so CHIPWRIGHT_VERSION
    // has to be defined as a quoted string.
    EXPECT_EQ(version.strOut, "chipwright-cli " CHIPWRIGHT_VERSION "\n");
    EXPECT_EQ(version.strErr, "");
    const std::string strMan = RunCli({"--man"}).strOut;
    EXPECT_NE(strMan.find("\"Chipwright " CHIPWRIGHT_VERSION "\""), std::string::npos);
    size_t nLast = 0;
    for (const char* pszSection : {".SH EXIT STATUS\n", ".SH FILES\n", ".SH ENVIRONMENT\n",
                                   ".SH EXAMPLES\n", ".SH SEE ALSO\n"})
    {
        // Searches from the top of the page each time, so a section in the wrong place is still
        // found and is reported as out of order rather than as absent.
        const size_t nAt = strMan.find(pszSection);
        ASSERT_NE(nAt, std::string::npos) << pszSection;
        EXPECT_GT(nAt, nLast) << pszSection << " out of order";
        nLast = nAt;
    }
}

#ifdef CHIPWRIGHT_CLI_COMPLETION
// The words of a list "NAME=(a b c)" of the completion; empty when it has none.
std::vector<std::string> BashList(const std::string& strScript, const std::string& strName)
{
    // The leading line feed ties the name to the start of a line, so a longer name that ends the
    // same way does not match.
    const size_t nAt = strScript.find("\n" + strName + "=(");
    if (nAt == std::string::npos)
        return {};
    // The 3 stands for the line feed, the "=" and the "(". With a name of 4 letters found at 10,
    // the name fills 11 to 14, the two signs 15 and 16, and the first word starts at 17.
    const size_t nStart = nAt + strName.size() + 3;
    // The list ends at the first ")", so no word in it may contain one. Extraction splits at any
    // white space, so the list may run over several lines.
    std::istringstream in(strScript.substr(nStart, strScript.find(')', nStart) - nStart));
    std::vector<std::string> words;
    for (std::string strWord; in >> strWord;)
        words.push_back(strWord);
    return words;
}

// Compares whole words, so "--json" is not taken as present because some longer option begins with
// it.
bool Contains(const std::vector<std::string>& words, const std::string& strWord)
{
    return std::find(words.begin(), words.end(), strWord) != words.end();
}

// Every command and option of the table where it is shown: the overview, the command's usage
// line and help, the manual page and the bash completion the build makes (each option, whether
// it takes a value, and a completion for what the value is).
TEST(CliTable, HelpManualPageAndCompletionShowEveryCommandAndOption)
{
    const std::string strMan = ReadWholeFile(CHIPWRIGHT_CLI_MAN);
    const std::string strCompletion = ReadWholeFile(CHIPWRIGHT_CLI_COMPLETION);
    // Everything below searches these two texts, so an empty one stops the test here instead of
    // failing once for each option.
    ASSERT_NE(strMan, "");
    ASSERT_NE(strCompletion, "");
    // Compared byte for byte: after a change to the help texts the manual page has to be built
    // again before this passes.
    EXPECT_EQ(strMan, RunCli({"--man"}).strOut) << "the build's manual page is out of date";
    const std::string strOverview = RunCli({"--help"}).strOut;
    const std::vector<std::string> commands = BashList(strCompletion, "_chipwright_cli_commands");
    EXPECT_EQ(commands.size(), CliCommands().size() + 1); // and help
    auto roff = [](std::string str)
    {
        // Writes each hyphen as the manual page has it, so "--json" becomes "\-\-json". The step
        // of 2 passes the backslash and the hyphen just written; a step of 1 would land on that
        // hyphen again and never end.
        for (size_t nAt = 0; (nAt = str.find('-', nAt)) != std::string::npos; nAt += 2)
            str.replace(nAt, 1, "\\-");
        return str;
    };
    for (const CCliCommand& command : CliCommands())
    {
        const std::string strName = command.pszName;
        SCOPED_TRACE(strName);
        EXPECT_NE(strOverview.find(std::string("  ") + command.pszSynopsis + "\n"),
                  std::string::npos);
        EXPECT_TRUE(Contains(commands, strName));
        const std::string strHelp = RunCli({strName, "--help"}).strOut;
        EXPECT_EQ(strHelp.rfind("Usage: chipwright-cli " + strName, 0), 0u);
        EXPECT_NE(strMan.find(".SS " + strName + "\n"), std::string::npos);
        std::string strVariable = "_chipwright_cli_" + strName + "_options";
        // A shell variable's name cannot hold a hyphen, so a command named with one has its list
        // under the name with underscores.
        std::replace(strVariable.begin(), strVariable.end(), '-', '_');
        const std::vector<std::string> completed = BashList(strCompletion, strVariable);
        EXPECT_TRUE(Contains(completed, "--help"));
        // Holds in both directions: a command that takes arguments needs its entry, and one that
        // takes none must not have one.
        EXPECT_EQ(strCompletion.find("[" + strName + "]=") != std::string::npos,
                  command.bArguments);
        for (const CCliOption& option : command.options)
        {
            SCOPED_TRACE(option.pszName);
            std::vector<std::string> names = {option.pszName};
            std::string strShown = option.pszName;
            if (option.chShort)
            {
                // The short name goes first in what is shown, as in "-o, --output FILE", and joins
                // the names that the completion must know.
                names.push_back(std::string("-") + option.chShort);
                strShown = names.back() + ", " + strShown;
            }
            if (option.pszValue)
                strShown += std::string(" ") + option.pszValue;
            // Its line, then the first word of its text.
            const std::string strFirst =
                std::string(option.pszHelp).substr(0, std::string(option.pszHelp).find(' '));
            // The option's line and the first word of its text are sought as one string, so an
            // option listed above another option's text does not pass.
            EXPECT_NE(strHelp.find("\n  " + strShown + "\n      " + strFirst), std::string::npos);
            // The same pairing in the manual page's markup, with the hyphens escaped on both
            // lines.
            EXPECT_NE(strMan.find(".TP\n.B " + roff(strShown) + "\n" + roff(strFirst)),
                      std::string::npos);
            // In the usage line as a whole word: "[--data FILE]", "--port PORT".
            const std::string strSynopsis = std::string(" ") + command.pszSynopsis + " ";
            // Tries the nine pairs of a character before and one after the name. The spaces put
            // around the synopsis let a name at either end match too. For "[--json]" the pair "["
            // and "]" matches, while "--json-x" would not count as "--json".
            bool bInSynopsis = false;
            for (const char* pszBefore : {" ", "[", "("})
                for (const char* pszAfter : {" ", "]", "="})
                    bInSynopsis = bInSynopsis || strSynopsis.find(pszBefore + names[0] +
                                                                  pszAfter) != std::string::npos;
            EXPECT_TRUE(bInSynopsis) << command.pszSynopsis;
            // The long and the short name each need an entry of their own: completion goes by the
            // word typed.
            for (const std::string& strOption : names)
            {
                EXPECT_TRUE(Contains(completed, strOption));
                const std::string strKey = "['" + strName + " " + strOption + "']=";
                const size_t nKey = strCompletion.find(strKey);
                // An option with a value must have a key and a flag must have none. It has to be
                // an assertion that stops the test, since nKey serves as an offset below.
                ASSERT_EQ(nKey != std::string::npos, option.pszValue != nullptr);
                if (!option.pszValue)
                    continue;
                const size_t nKind = nKey + strKey.size();
                // What follows the key up to the end of its line is the kind of value, and it
                // forms part of a function's name.
                const std::string strKind =
                    strCompletion.substr(nKind, strCompletion.find('\n', nKind) - nKind);
                // The function for that kind must be defined in the same script, or the completion
                // would call a name that does not exist.
                EXPECT_NE(strCompletion.find("_chipwright_cli_complete_" + strKind + "()\n"),
                          std::string::npos)
                    << strKind;
            }
        }
    }
}
#endif

// The parser of a command's options, on a table of its own: a flag, a short name, a value
// inline or after, one that repeats, and what it refuses.
TEST(CliTable, TheParserTakesWhatTheOptionsDeclare)
{
    // The fields are the name, the short letter (0 for none), the word for the value (null makes
    // the option a flag) and the help. The true at the end of "--tag" lets it be given more than
    // once.
    const std::vector<CCliOption> options = {
        {"--json", 0, nullptr, "flag"},
        {"-q", 0, nullptr, "short flag"},
        {"--output", 'o', "FILE", "valued, with a short name"},
        {"--tag", 0, "NAME", "repeats", COMPLETE_NONE, nullptr, true},
    };
    // A flag may be repeated, but a valued option only if it is marked so. Both spellings count as
    // one option, and the message names the one that came second: "-o x --output y" complains of
    // --output, the reverse order of -o. A value on a flag makes the whole word unknown.
    const struct
    {
        std::vector<std::string> args;
        const char* pszError; // null: parsed
    } cases[] = {
        {{"--json", "-q", "--json", "a", "-", "b"}, nullptr},
        {{"-o", "x", "--tag=t,1", "--tag", "t2", "--tag="}, nullptr},
        {{"--output=y"}, nullptr},
        {{"--json=yes"}, "unknown option --json=yes"},
        {{"-q=1"}, "unknown option -q=1"},
        {{"--quiet"}, "unknown option --quiet"},
        {{"-x"}, "unknown option -x"},
        {{"--output"}, "--output needs a value"},
        {{"-o", "x", "--output", "y"}, "--output given twice"},
        {{"--output", "x", "-o", "y"}, "-o given twice"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args[0]);
        CParsedArgs parsed;
        std::string strError;
        // A successful parse must also leave strError empty, which the next check requires.
        EXPECT_EQ(ParseArgs(c.args, options, parsed, strError), c.pszError == nullptr);
        EXPECT_EQ(strError, c.pszError ? c.pszError : "");
    }
    CParsedArgs parsed;
    std::string strError;
    // The short form "-o f" is stored under the long name, "t,1" is not split at its comma,
    // "--tag=" is an empty value rather than a missing one, and a lone "-" is a positional
    // argument.
    ASSERT_TRUE(ParseArgs({"-q", "a", "-o", "f", "--tag=t,1", "--tag", "t2", "--tag=", "-"},
                          options, parsed, strError));
    EXPECT_TRUE(parsed.Has("-q"));
    EXPECT_FALSE(parsed.Has("--json"));
    ASSERT_TRUE(parsed.Value("--output"));
    EXPECT_EQ(*parsed.Value("--output"), "f");
    EXPECT_EQ(parsed.Values("--tag"), (std::vector<std::string>{"t,1", "t2", ""}));
    EXPECT_EQ(parsed.Values("--json"), std::vector<std::string>());
    EXPECT_EQ(parsed.positional, (std::vector<std::string>{"a", "-"}));
}

TEST(CliUsage, UnknownCommandsAndOptionsExitWithTwo)
{
    // A port that cannot be a port is a fault of usage: COM256 and a bare ttyUSB0 end with
    // CLI_USAGE. A well-formed COM4 that merely has no device ends with CLI_FAILED, as the ping
    // test below shows.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"flash"},
        {"list", "--all"},
        {"list", "COM3"},
        {"ping"},
        {"ping", "COM3", "COM4"},
        {"ping", "COM256"},
        {"ping", "ttyUSB0"},
        {"ping", "COM3", "--json=yes"},
        {"doctor", "--fix"},
    };
    for (const auto& args : cases)
    {
        const CCliRun run = RunCli(args);
        EXPECT_EQ(run.nExit, CLI_USAGE) << (args.empty() ? "(none)" : args[0]);
        // The complaint goes to standard error alone, so a script that reads the output never
        // takes it for a result.
        EXPECT_EQ(run.strOut, "");
        EXPECT_NE(run.strErr, "");
    }
}

// The members' order matters: m_scope refers to m_clock, so the clock has to be made before it and
// destroyed after it, and the rig lives wholly within the scope.
class CliPingTest : public testing::Test
{
protected:
    CVirtualClock m_clock;
    CClockScope m_scope{m_clock};
    CSimRig m_rig;
};

TEST_F(CliPingTest, PrintsTheIdentityWordsOrFailsWithoutAnAnswer)
{
    CSimConfig config;
    config.m_wIdA = 0x12AB;
    // Leading zeros must survive: 0x0034 is printed as "0034", and the letters of 0x12AB as
    // capitals.
    config.m_wIdB = 0x0034;
    CSimLine* pSim = m_rig.Add(3, config);
    ASSERT_TRUE(pSim);
    CCliRun run = RunCli({"ping", "COM3"});
    EXPECT_EQ(run.nExit, CLI_DONE) << run.strErr;
    EXPECT_EQ(run.strOut, "COM3 12AB 0034\n");
    // One identify request is enough when the programmer answers at once; further tries would show
    // up here.
    EXPECT_EQ(pSim->Requests(), std::vector<std::string>{"I"});

    run = RunCli({"ping", "COM3", "--json"});
    EXPECT_EQ(run.nExit, CLI_DONE);
    // JsonField gives the value as it stands in the JSON text, quotes included, so the string
    // "COM3" and a bare false or null stay distinct.
    EXPECT_EQ(JsonField(run.strOut, "port"), "\"COM3\"");
    EXPECT_EQ(JsonField(run.strOut, "device"), "\"" + pSim->SlavePath() + "\"");
    EXPECT_EQ(JsonField(run.strOut, "programmer_id"), "\"12AB 0034\"");

    // Not mapped: no answer, the reason on stderr.
    run = RunCli({"ping", "COM4", "--json"});
    // A port that cannot be opened still yields a JSON line, with answered set to false, besides
    // the failing status and the reason on standard error.
    EXPECT_EQ(run.nExit, CLI_FAILED);
    EXPECT_EQ(JsonField(run.strOut, "answered"), "false");
    EXPECT_NE(run.strErr.find("cannot open COM4: COM4 is not mapped to a device: add a line COM4 = "
                              "/dev/... to ports.conf."),
              std::string::npos)
        << run.strErr;
}

// The port as a device path: the number the map gives its device; one it does not map is refused.
TEST_F(CliPingTest, APortByItsPath)
{
    CSimLine* pSim = m_rig.Add(3);
    ASSERT_TRUE(pSim);
    // The path is the device the rig gave to COM3, so the output must name the port by its number
    // even though the command line did not.
    CCliRun run = RunCli({"ping", pSim->SlavePath(), "--trace"});
    EXPECT_EQ(run.nExit, CLI_DONE) << run.strErr;
    EXPECT_EQ(run.strOut.compare(0, 5, "COM3 "), 0) << run.strOut;
    // The trace: the purges, the frame and the reply, byte by byte, on the port's number.
    for (const char* pszLine :
         {" COM3 open\n", " COM3 purge rx tx\n", " COM3 write 1 of 1 49  |I|\n",
          " COM3 read 1 of 1 2E  |.|\n", " COM3 close\n"})
        EXPECT_NE(run.strErr.find(pszLine), std::string::npos) << pszLine << " in\n" << run.strErr;
    // Checks the start of each trace line. The step goes to just after the next line feed, so the
    // text has to end with one: then nAt reaches the size and the loop stops.
    for (size_t nAt = 0; nAt < run.strErr.size(); nAt = run.strErr.find('\n', nAt) + 1)
        EXPECT_EQ(run.strErr.compare(nAt, 6, "trace "), 0) << run.strErr.substr(nAt, 40);

    run = RunCli({"ping", "/dev/chipwright-no-such-tty"});
    EXPECT_EQ(run.nExit, CLI_USAGE);
    EXPECT_NE(run.strErr.find("no COM number leads to /dev/chipwright-no-such-tty"),
              std::string::npos)
        << run.strErr;
    // Still the one request of the first run: the refused path has sent nothing to the simulator.
    EXPECT_EQ(pSim->Requests(), std::vector<std::string>{"I"});
}

// JSON text is always valid UTF-8: well-formed sequences pass, every other byte becomes U+FFFD.
TEST(CliJson, StringsAreAlwaysValidUtf8)
{
    const struct
    {
        std::string strIn;
        std::string strOut;
    } cases[] = {
        {"plain", "\"plain\""},
        {"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"/dev/tty\xE9", "\"/dev/tty\\ufffd\""},                  // Windows-1252 é
        {"\xC3", "\"\\ufffd\""},                                  // cut short
        {"\xC0\xAF", "\"\\ufffd\\ufffd\""},                       // overlong "/"
        {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},            // a surrogate
        {"\xF4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""}, // above U+10FFFF
        {"\xE2\x82", "\"\\ufffd\\ufffd\""},
        {"a\"b\\c\n\x01\x7F", "\"a\\\"b\\\\c\\n\\u0001\\u007f\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CJsonLine::Quote(c.strIn), c.strOut);

    // Random bytes, biased to the UTF-8 lead and continuation ranges.
    std::mt19937 random(18);
    // The generator has a fixed seed, so every run tries the same 20000 strings and a failure can
    // be repeated.
    for (int nRound = 0; nRound < 20000; ++nRound)
    {
        // Lengths run from 0 to 11, so the empty string comes up too.
        std::string strIn(random() % 12, '\0');
        // About half the bytes lie between 0x80 and 0xF7 (0x80 + 0x77), the rest anywhere; evenly
        // spread bytes would seldom form a valid longer sequence.
        for (char& c : strIn)
            c = static_cast<char>(random() % 2 ? 0x80 + random() % 0x78 : random() % 256);
        const std::string strOut = CJsonLine::Quote(strIn);
        ASSERT_TRUE(IsValidUtf8(strOut.data(), strOut.size())) << strOut;
        // Valid text with nothing to escape must come back unchanged between its quotes. The cast
        // matters: where char is signed, bytes from 0x80 up are negative, would count as below
        // 0x20, and all text beyond ASCII would be left out of this check.
        if (IsValidUtf8(strIn.data(), strIn.size()) &&
            strIn.find_first_of(std::string("\"\\\x7F", 3)) == std::string::npos &&
            std::none_of(strIn.begin(), strIn.end(),
                         [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        {
            EXPECT_EQ(strOut, "\"" + strIn + "\"");
        }
    }
}

TEST_F(CliPingTest, AGarbledIdentifyIsNoAnswer)
{
    CSimConfig config;
    CSimFault fault;
    std::string strError;
    ASSERT_TRUE(CSimFault::Parse("lower-hex", fault, strError));
    // All four digits are letters, since a fault in the letters' case could not show in an id made
    // of the digits 0 to 9.
    config.m_wIdA = 0xABCD;
    config.m_faults.push_back(fault);
    CSimLine* pSim = m_rig.Add(3, config);
    ASSERT_TRUE(pSim);
    const CCliRun run = RunCli({"ping", "COM3"});
    EXPECT_EQ(run.nExit, CLI_FAILED);
    EXPECT_EQ(run.strOut, "");
    EXPECT_NE(run.strErr.find("no programmer answers on COM3"), std::string::npos);
    // The search's three tries; the later two fail on the first reply's leftovers at once, so
    // the process may be done before the simulator has logged them.
    EXPECT_TRUE(WaitFor([pSim] { return pSim->Requests().size() >= 3; }, 2000));
    // The wait above is content with three or more; this refuses a fourth try.
    EXPECT_EQ(pSim->Requests().size(), 3u);
}

// list against a fixture tree: text and JSON carry the same facts.
TEST(CliList, ShowsDevicesIdsAndWhyTheSearchSkipsThem)
{
    CTempDir root;
    CTempPortsConf conf;
    ASSERT_TRUE(MakeUsbTty(root, "ttyUSB0", "0403", "6001", "A600XYZ", "ftdi_sio",
                           "usb-FTDI_FT232R_A600XYZ-if00-port0"));
    ASSERT_TRUE(WriteTree(root, "dev/ttyS0", "") &&
                WriteTree(root, "sys/class/tty/ttyS0/type", "4\n"));
    // Naming ttyS0 as the active console is what makes list give "console" as the reason for not
    // searching COM1.
    ASSERT_TRUE(WriteTree(root, "sys/class/tty/console/active", "ttyS0\n"));
    ASSERT_TRUE(conf.Write("COM200 = /dev/pts/77\n"));
    // The roots stay in force until they are set again, so both runs must come between this call
    // and the reset, or they would list the real machine's ports.
    ComMapSetRoots((root.Path() + "/sys").c_str(), (root.Path() + "/dev").c_str());
    const CCliRun text = RunCli({"list"});
    const CCliRun json = RunCli({"list", "--json"});
    // Reset before any check: a failing ASSERT leaves the test at once and would otherwise leave
    // later tests with roots in a deleted folder.
    ComMapSetRoots(nullptr, nullptr);

    EXPECT_EQ(text.nExit, CLI_DONE);
    // The ports come in the order of their numbers, with tabs between the fields, which scripts
    // may split on.
    EXPECT_EQ(text.Lines(), (std::vector<std::string>{
                                "COM1\t" + root.Path() + "/dev/ttyS0\tnot searched: console",
                                "COM33\t" + root.Path() +
                                    "/dev/ttyUSB0\tsearched\tusb 0403:6001\tserial "
                                    "A600XYZ\t/dev/serial/by-id/usb-FTDI_FT232R_A600XYZ-if00-port0",
                                "COM200\t/dev/pts/77\tsearched\tports.conf"}));
    // The lines are indexed below, so a different count has to stop the test.
    ASSERT_EQ(json.Lines().size(), 3u);
    EXPECT_EQ(JsonField(json.Lines()[0], "reason"), "\"console\"");
    EXPECT_EQ(JsonField(json.Lines()[0], "searched"), "false");
    EXPECT_EQ(JsonField(json.Lines()[1], "usb"), "\"0403:6001\"");
    EXPECT_EQ(JsonField(json.Lines()[1], "serial"), "\"A600XYZ\"");
    EXPECT_EQ(JsonField(json.Lines()[1], "by_id"),
              "[\"/dev/serial/by-id/usb-FTDI_FT232R_A600XYZ-if00-port0\"]");
    EXPECT_EQ(JsonField(json.Lines()[2], "source"), "\"ports.conf\"");
    EXPECT_EQ(JsonField(json.Lines()[2], "usb"), "null");
}

// The record's adapter_serial: the USB serial number sysfs shows for the port's tty, as list
// shows it; none for a port without one.
TEST(CliList, TheRecordTakesTheAdaptersSerialFromTheSameMap)
{
    CTempDir root;
    CTempPortsConf conf;
    ASSERT_TRUE(MakeUsbTty(root, "ttyUSB0", "0403", "6001", "A600XYZ", "ftdi_sio",
                           "usb-FTDI_FT232R_A600XYZ-if00-port0"));
    ASSERT_TRUE(conf.Write("COM200 = /dev/pts/77\n"));
    ComMapSetRoots((root.Path() + "/sys").c_str(), (root.Path() + "/dev").c_str());
    // 33 is the number that ttyUSB0 gets in the test above. 200 is mapped by ports.conf but has no
    // USB adapter, and 34 is not mapped here; both give an empty serial rather than an error.
    EXPECT_EQ(CRunRecord::AdapterSerial(33), "A600XYZ");
    EXPECT_EQ(CRunRecord::AdapterSerial(200), "");
    EXPECT_EQ(CRunRecord::AdapterSerial(34), "");
    ComMapSetRoots(nullptr, nullptr);
}

// The program itself: main's streams and exit status.
int Spawn(const std::vector<std::string>& args, std::string& strOut)
{
    CTempDir dir;
    // A file rather than a pipe: the parent waits for the program before it reads, and a full pipe
    // would then block both.
    const std::string strOutFile = dir.Path() + "/out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, strOutFile.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    std::string strProgram = CHIPWRIGHT_CLI;
    argv.push_back(&strProgram[0]);
    // posix_spawn wants pointers to writable characters, so the arguments are copied. The vector
    // must not grow once the pointers into it are taken.
    std::vector<std::string> copies = args;
    for (std::string& strArg : copies)
        argv.push_back(&strArg[0]);
    argv.push_back(nullptr);
    pid_t nPid = -1;
    const int nSpawn = posix_spawn(&nPid, CHIPWRIGHT_CLI, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (nSpawn != 0)
        return -1;
    int nStatus = 0;
    waitpid(nPid, &nStatus, 0);
    // Only the first line of the output is handed back, and an empty string when there is none.
    strOut = ReadLines(strOutFile).empty() ? "" : ReadLines(strOutFile)[0];
    // A program ended by a signal gives -1, as does a failed start; neither can be mistaken for an
    // exit status, which is 0 to 255.
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

TEST(CliProgram, ExitStatusesOfThePrograms)
{
    CSimRig rig;
    ASSERT_TRUE(rig.Add(3));
    std::string strOut;
    // Written as plain numbers, the statuses stay checked as a calling script sees them, even if
    // the CLI_ constants change.
    EXPECT_EQ(Spawn({"ping", "COM3"}, strOut), 0);
    EXPECT_EQ(strOut, "COM3 0100 0001");
    EXPECT_EQ(Spawn({"ping", "COM4"}, strOut), 1);
    EXPECT_EQ(Spawn({"ping"}, strOut), 2);
    EXPECT_EQ(Spawn({}, strOut), 2);
}
// What a terminal shows of the bytes written to it: carriage return, line feed, cursor up
// (ESC [ n A), erase to the end of the screen (ESC [ J) and of the line (ESC [ K).
std::vector<std::string> Screen(const std::string& strBytes)
{
    // Starts with one row so that rows[nRow] exists at every step; each branch below keeps nRow
    // less than rows.size(). Rows grow as long as their text, with no wrap at a right edge. For
    // example "ab\r\ncd", cursor up, "\r" and "X" give the rows "Xb" and "cd".
    std::vector<std::string> rows(1);
    size_t nRow = 0, nCol = 0;
    for (size_t i = 0; i < strBytes.size(); ++i)
    {
        const char c = strBytes[i];
        if (c == '\r')
            nCol = 0;
        else if (c == '\n')
        {
            // A line feed moves down and leaves the column alone; a new row is added only at the
            // bottom, so going down again after a cursor up returns to rows that already exist.
            if (++nRow == rows.size())
                rows.emplace_back();
        }
        else if (c == '\033' && i + 1 < strBytes.size() && strBytes[i + 1] == '[')
        {
            size_t nEnd = i + 2;
            while (nEnd < strBytes.size() &&
                   std::isdigit(static_cast<unsigned char>(strBytes[nEnd])))
                ++nEnd;
            // No digits means a count of 1. For ESC [ 2 A the digit gives 2 and nEnd stands on the
            // "A".
            const size_t nCount =
                nEnd > i + 2 ? std::stoul(strBytes.substr(i + 2, nEnd - i - 2)) : 1;
            const char chFinal = nEnd < strBytes.size() ? strBytes[nEnd] : '\0';
            // A move past the top stops at the first row, since the unsigned nRow would wrap
            // round.
            if (chFinal == 'A')
                nRow = nRow > nCount ? nRow - nCount : 0;
            else if (chFinal == 'J')
                rows.resize(nRow + 1);
            // Both erasures cut the current row at the cursor. The smaller of the two lengths is
            // taken because resize would otherwise lengthen a row that ends before the cursor.
            if (chFinal == 'J' || chFinal == 'K')
                rows[nRow].resize(std::min(rows[nRow].size(), nCol));
            // Stands on the sequence's last character; the loop's own step then goes past it.
            i = nEnd;
        }
        else
        {
            // Writing past the end of a row fills the gap with spaces: "x" at column 4 of "ab"
            // gives "ab  x". Within the row it overwrites, as a terminal does.
            if (rows[nRow].size() <= nCol)
                rows[nRow].resize(nCol + 1, ' ');
            rows[nRow][nCol++] = c;
        }
    }
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    return rows;
}

// The program writing two units on a terminal: each outcome is on the screen once, whether the
// results go to the same terminal (the progress lines give way to them) or to a file (the
// progress lines keep the outcomes); the file has the result lines alone.
TEST(CliProgram, OnATerminalEachOutcomeShowsOnce)
{
    // The program is a process of its own and runs in real time, so the real clock is in force on
    // this side too.
    CClockScope real(CClock::Real());
    for (const bool bOutToFile : {false, true})
    {
        SCOPED_TRACE(bOutToFile ? "stdout to a file" : "stdout on the terminal");
        CSimRig rig;
        CTempRecord record;
        CSimConfig failing;
        failing.m_nOutcome = 226;
        ASSERT_TRUE(rig.Add(3));
        ASSERT_TRUE(rig.Add(4, failing));
        CPty terminal;
        ASSERT_TRUE(terminal.IsOpen());
        // A line end as a terminal takes it: carriage return and line feed.
        termios tio = terminal.Settings();
        // Without the carriage return, Screen would begin each new line at the column where the
        // last one ended.
        tio.c_oflag |= OPOST | ONLCR;
        ASSERT_TRUE(terminal.SetSettings(tio));
        CTempDir dir;
        const std::string strOutFile = dir.Path() + "/out";
        std::vector<std::string> args = WriteArgs("COM3,COM4");
        // Inserted before the pointers are taken below, since an insertion moves the strings.
        args.insert(args.begin(), CHIPWRIGHT_CLI);
        std::vector<char*> argv;
        for (std::string& strArg : args)
            argv.push_back(&strArg[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Must be added before the actions for standard output: they run in the order added, and
        // one of them copies descriptor 2. O_NOCTTY keeps the terminal from becoming the program's
        // controlling terminal.
        posix_spawn_file_actions_addopen(&actions, 2, terminal.SlavePath().c_str(),
                                         O_RDWR | O_NOCTTY, 0);
        if (bOutToFile)
            posix_spawn_file_actions_addopen(&actions, 1, strOutFile.c_str(), O_WRONLY | O_CREAT,
                                             0600);
        else
            posix_spawn_file_actions_adddup2(&actions, 2, 1);
        pid_t nPid = -1;
        ASSERT_EQ(posix_spawn(&nPid, CHIPWRIGHT_CLI, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        std::string strBytes;
        int nStatus = 0;
        // Reads while the program runs, as a full terminal buffer would block its writing and it
        // would never end.
        while (waitpid(nPid, &nStatus, WNOHANG) == 0)
            strBytes += terminal.Receive(1 << 16, 50);
        // Takes what was written between the last read and the program's end.
        strBytes += terminal.Receive(1 << 16, 50);
        ASSERT_TRUE(WIFEXITED(nStatus));
        // One failed unit of the two is enough for a failing status, although COM3 succeeded.
        EXPECT_EQ(WEXITSTATUS(nStatus), 1);
        const std::vector<std::string> screen = Screen(strBytes);
        std::string strScreen;
        for (const std::string& strRow : screen)
            strScreen += strRow + "\n";
        for (const char* pszOutcome : {"***** OK! *****", "Error chip write!"})
        {
            // Counts rows of the finished screen, not matches in the bytes: progress lines drawn
            // again may send an outcome several times, but only what is left standing matters.
            size_t nCount = 0;
            for (const std::string& strRow : screen)
                nCount += strRow.find(pszOutcome) != std::string::npos;
            EXPECT_EQ(nCount, 1u) << pszOutcome << " on the screen:\n" << strScreen;
        }
        EXPECT_NE(strScreen.find("COM3: Start programming..."), std::string::npos) << strScreen;
        if (bOutToFile)
        {
            const std::vector<std::string> lines = ReadLines(strOutFile);
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[0].rfind("COM3: ***** OK! ***** (status 0, 4 polls, ", 0), 0u)
                << lines[0];
            EXPECT_EQ(lines[1].rfind("COM4: Error chip write! (status 226, 4 polls, ", 0), 0u)
                << lines[1];
            // The part with the status belongs to the result lines, which went to the file; on the
            // screen it would mean that they were shown there too.
            EXPECT_EQ(strScreen.find("(status "), std::string::npos) << strScreen;
        }
        else
            EXPECT_NE(strScreen.find("COM4: Error chip write! (status 226, "), std::string::npos)
                << strScreen;
    }
}

// The program writing a unit that stays busy, on the real clock, signalled once it polls: SIGTERM
// records the unit as interrupted and ends with 143, SIGINT with 130; a SIGINT soon after a
// SIGTERM ends the program with 130 straight away, before the run has stopped and recorded, and
// SIGKILL ends it with no word. Whatever ends it, the run's start entry is in the record.
TEST(CliProgram, SignalsDuringWriteRecordTheUnitOrEndAtOnce)
{
    CClockScope real(CClock::Real());
    const struct
    {
        std::vector<int> signals;
        // An exit status is 128 plus the signal's number, so SIGTERM (15) gives 143 and SIGINT (2)
        // gives 130. A negative value means that the signal itself ended the program. bRow tells
        // whether a final row must be in the record.
        int nExit;
        bool bRow;
    } cases[] = {
        {{SIGTERM}, 143, true},
        {{SIGINT}, 130, true},
        {{SIGTERM, SIGINT}, 130, false},
        {{SIGKILL}, -SIGKILL, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.nExit);
        CSimRig rig;
        CTempRecord record;
        CSimConfig config;
        // Far more polls than the two waited for below, so the unit is still busy when the signal
        // comes.
        config.m_nBusyPolls = 100000;
        CSimLine* pSim = rig.Add(3, config);
        ASSERT_TRUE(pSim);
        std::vector<std::string> args = WriteArgs("COM3", {"-q"});
        args.insert(args.begin(), CHIPWRIGHT_CLI);
        std::vector<char*> argv;
        for (std::string& strArg : args)
            argv.push_back(&strArg[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t nPid = -1;
        ASSERT_EQ(posix_spawn(&nPid, CHIPWRIGHT_CLI, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Counts the "S" requests the simulator has logged so far, which shows from outside how
        // far the program has got.
        auto polls = [&]
        {
            const std::vector<std::string> requests = pSim->Requests();
            return std::count(requests.begin(), requests.end(), "S");
        };
        // Waits up to 10 seconds (1000 times 10 ms) for the second poll; a signal sent earlier
        // might arrive before the run has started and been recorded.
        for (int i = 0; i < 1000 && polls() < 2; ++i)
            usleep(10000);
        EXPECT_GE(polls(), 2);
        for (int nSignal : c.signals)
        {
            // The process is not reaped until the waitpid below, so its number cannot have passed
            // to another process, even if the first signal has ended it.
            kill(nPid, nSignal);
            usleep(20000); // the second is not the first one again
        }
        int nStatus = 0;
        ASSERT_EQ(waitpid(nPid, &nStatus, 0), nPid);
        if (c.nExit < 0)
        {
            // WTERMSIG means something only for a process that a signal ended, so this check has
            // to stop the test.
            ASSERT_TRUE(WIFSIGNALED(nStatus)) << nStatus;
            EXPECT_EQ(WTERMSIG(nStatus), -c.nExit);
        }
        else
        {
            ASSERT_TRUE(WIFEXITED(nStatus)) << nStatus;
            EXPECT_EQ(WEXITSTATUS(nStatus), c.nExit);
        }
        // The start entries are kept apart from the final rows, which is why they are there to be
        // read even when no row was written.
        const std::vector<std::string> started = record.Rows("started-");
        ASSERT_EQ(started.size(), 1u);
        EXPECT_NE(started[0].find(",COM3,"), std::string::npos) << started[0];
        EXPECT_NE(started[0].find(",C4D2 0503 07DB,,,0,0,0,"), std::string::npos) << started[0];
        EXPECT_NE(started[0].find(",started,"), std::string::npos) << started[0];
        const std::vector<std::string> rows = record.Rows();
        // Without an orderly stop there must be no row at all, rather than a partial one.
        if (c.bRow)
        {
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_NE(rows[0].find(",interrupted,1,"), std::string::npos) << rows[0];
            EXPECT_NE(rows[0].find(",interrupted,,,,,,2\r"), std::string::npos) << rows[0];
            // One run: the start entry's id is the row's.
            const size_t nId = started[0].find(",started,") - 36;
            // The id is the 36 characters just before ",started,"; the final row must have the
            // same 36 just before ",interrupted,", which ties the two entries together.
            EXPECT_NE(rows[0].find(started[0].substr(nId, 36) + ",interrupted,"),
                      std::string::npos);
        }
        else
            EXPECT_TRUE(rows.empty());
    }
}
} // namespace
