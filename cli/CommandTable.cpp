// The command table of chipwright-cli: each command's name, texts, options and handler, once.
// A new command is one entry here and its handler (cli/Command.h).
#include "cli/Cli.h"
#include "cli/Command.h"
#include "cli/DbStore.h"
#include "cli/OsTexts.h"
#include "cli/Store.h"

namespace
{
// Builds, on first use, the one list of commands that the rest of the program looks commands up
// in. Long texts are constants here, texts that differ by operating system come from CliOsTexts,
// and CliCommands joins them in static strings whose characters the entries point to. The entries
// without the database are made first; WithDatabase then adds forward and --db if
// CliForwardCommand gives a handler. WithStoreOptions and StoreSynopsis extend the options and the
// usage lines of report and trace by the record store's options.
const char g_szTraceHelp[] =
    "every byte of the line, each purge and setting, with a time stamp, to standard error";

// What write does on every OS; the paragraph on what stops it is the OS's.
const char g_szWriteText[] =
    "Programs the controller in each programmer's socket, as the dialog's Write does: the "
    "type, the three data words, start, then a status poll every 100 ms until the "
    "programmer reports an outcome or the poll limit is reached. Before starting it reads "
    "the words back and stops if they differ. Several ports are programmed in parallel; "
    "every line carries its port.\n\n"
    "Nothing is sent when an argument is wrong: a code outside 0 to 16383, a release or "
    "screens value other than the two choices, a date that is not a date, an unknown type "
    "or version name (both in any letter case; a version name as written wins over one "
    "that differs only in case), a version table that is not a regular file, or one "
    "serial number for several units.\n\n"
    "With --dry-run it checks all that, opens each port and identifies the programmer, "
    "and sends nothing that changes the controller; the exit status is that of a write "
    "(0 when every programmer answers), and no run is recorded.\n\n"
    "On a terminal a progress line per port (elapsed time, polls) is updated in place; "
    "none with --json, -q, or when standard error is not a terminal. At the end the result "
    "lines take their place where standard output is a terminal too; where it is not, they "
    "stay with each port's outcome.\n\n"
    "Every unit gets a row in the run record (runs-YYYY-MM.csv in the user's state "
    "folder, or the record line of chipwright.conf), with the station, operator, lot and "
    "serial lines of chipwright.conf unless the options name others. A row that cannot be "
    "written is kept and tried again before the next one and at the end; each failure is "
    "said on standard error.";

// The blank lines ("\n\n") separate paragraphs, and CliCommands may append one more about the
// database, so the text ends without a line break. The 0.4 % at the end fits half a bin: 1/128
// divided by 2 is 1/256, or 0.39 %. Another bin width needs another figure here.
const char g_szReportText[] =
    "Reads the run records (runs-*.csv, and the start entries in started-*.csv) of each "
    "folder, several stations' shares among them (default: the record's folder), counts a "
    "run seen twice once by its run id, and prints a line for each group (by default each "
    "day, station (the host where a row names none), version and controller) and the "
    "total: units, runs, passed, failed (the unit's failures), equipment (the equipment's: "
    "a command without an answer, a timeout, words read back that differ, no closing "
    "line), interrupted, unfinished (a start entry without its finished row), first-pass "
    "yield (the share of units whose first run passed), final-pass yield (the share that "
    "passed at any run), retests and units never passed, median and 95th percentile of the "
    "run time, and the most frequent failure lines; then the failure lines over the "
    "selection, the unit's and the equipment's apart. A unit is its serial number where "
    "the rows have one, else each run; its first run is its first that is not the "
    "equipment's. Rows written before these columns existed are read too. The figures do "
    "not depend on the order of the folders and files; copies of a run that differ, "
    "serials that passed more than once, unreadable rows and skipped files are warned of. "
    "Only regular files are read (links in a folder, FIFOs and devices are not), rows of "
    "at most 64 KiB with fields of at most 4 KiB.\n\n"
    "A filter option given more than once takes runs with any of its values; different "
    "options all have to match. A value is compared with the column as the report shows "
    "it (a run without a version as \"code 1234\").\n\n"
    "A unit's history is the whole record up to --to, whatever the filters: a unit tried before "
    "--from, or first tried at a run the filters leave out, has retests in the selection and is "
    "no unit of it.\n\n"
    "Run times are counted in fixed bins, each at most 1/128 of its values wide, so a "
    "quantile is within 0.4 % of the exact one.";

// For copies that differ this refers to the report's choice instead of repeating the rule, so a
// change of that rule concerns both commands. The exit status 1 it names is CLI_FAILED.
const char g_szTraceText[] =
    "Lists every run of each unit asked for, by its serial number or by the run id of one "
    "of its runs (the unit is then that run's serial number, or the run alone where it has "
    "none), across the run records (runs-*.csv and started-*.csv) of each folder or file "
    "given (default: the record's folder): oldest first (by time_utc, then run_id), each "
    "run with every column of its row, and a closing line per unit with its runs, passes "
    "and final result. A run with a start entry and no finished row says it is "
    "unfinished; a run id whose copies differ says how many differ, and which columns, "
    "the copy that counts chosen as the report chooses it. The output does not depend on "
    "the order of the folders and files.\n\n"
    "The exit status is 1 when a unit has no run, or a folder or file cannot be read.";

// Help of --db for the two commands that read the database. The --db of forward has its own
// wording in WithDatabase, since there the option names where rows are sent.
const char g_szDbHelp[] =
    "read the plant's database that forward fills instead of the folders: a postgresql:// URL "
    "or libpq's key=value text (service=NAME for pg_service.conf), without a password (libpq "
    "takes it from ~/.pgpass or PGPASSFILE)";
// Appended to the texts of both report and trace, so it has to read correctly after either and
// must not name one of them.
const char g_szDbText[] =
    "With --db it reads the plant's PostgreSQL database that chipwright-cli forward fills, "
    "with the same figures as from the folders of the same rows.";

// Reaches the table only through WithDatabase, so a program without a forward handler does not
// show it. The waits it describes run 1, 2, 4, 8, 16, 32 and then 60 s. The pause of --every is
// explained by that option's own help, which gives its range and default.
const char g_szForwardText[] =
    "Sends the rows of the run records (runs-*.csv and started-*.csv) of each folder, several "
    "stations' folders or shares among them, to the plant's PostgreSQL database, and remembers "
    "what it has sent: per file, which file it is, the end of the last whole row sent and a "
    "hash of the bytes up to there, in the state file, written only after the server "
    "committed. A file that was rewritten or shortened is read again from its start. Each row "
    "goes in once: the database keeps one copy of each run id and content, so rows sent again "
    "(a crash before the state was saved, a lost state file) are not doubled. The tables are "
    "created when they are absent.\n\n"
    "It follows the folders, looking every --every seconds, unless --once. When the server is "
    "away, it tries again after 1 s, then twice as long each time up to a minute, and sends "
    "the rows when it is back. Copies of a run that differ are said on standard error and "
    "flagged in the database (view chipwright_conflicts). SIGINT or SIGTERM stops it, the "
    "transaction open rolled back, with exit status 0.\n\n"
    "A password does not belong on the command line, where every user sees it: --db refuses "
    "one. libpq takes it from ~/.pgpass (or the file PGPASSFILE names) or a service of "
    "pg_service.conf (PGSERVICE); --db-file reads the URL from a file that only its owner may "
    "read (mode 0600). Messages never show a password.\n\n"
    "The exit status with --once: 0 when every file was sent, 1 when a folder or file could not "
    "be read or the database was not reachable.";

// The table with the plant's database where chipwright-cli has one (Linux): --db of report and
// trace, and forward after trace.
std::vector<CCliCommand> WithDatabase(std::vector<CCliCommand> commands, PFNCLICOMMAND pfnForward)
{
    // A null handler means no database: the list goes back unchanged, with neither forward nor
    // --db, and the parser then refuses --db as an unknown option.
    if (!pfnForward)
        return commands;
    // The members not named here keep their defaults: no completion, no choices and no repetition,
    // so a second --db in one call is refused as given twice.
    const CCliOption db = {"--db", 0, "URL", g_szDbHelp};
    // The names are compared as std::string because == on two const char pointers would compare
    // addresses. The loop comes before the insertion below, which may move the elements that its
    // references point to.
    for (CCliCommand& command : commands)
        if (std::string(command.pszName) == "report" || std::string(command.pszName) == "trace")
            command.options.push_back(db);
    // Inserts before the last entry, which keeps doctor at the end: list, ping, write, report,
    // trace, forward, doctor. This relies on the list not being empty and on trace and doctor
    // being its last two entries; a command added after doctor would end up behind forward
    // instead.
    commands.insert(
        commands.end() - 1,
        {"forward",
         "chipwright-cli forward (--db URL | --db-file FILE) [--state FILE] [--once] "
         "[--every SECONDS] FOLDER...",
         g_szForwardText,
         {{"--db", 0, "URL",
           "the database: a postgresql:// URL or libpq's key=value text "
           "(service=NAME), without a password"},
          {"--db-file", 0, "FILE",
           "read the database's URL from the file's first line; the file may be "
           "read by its owner only (mode 0600)",
           COMPLETE_FILE},
          {"--state", 0, "FILE",
           "what was sent (default: forward.state in the user's state folder)", COMPLETE_FILE},
          {"--once", 0, nullptr, "send what is new once and end"},
          {"--every", 0, "SECONDS",
           "the pause between looks when following, 1 to 86400 (default 10)"}},
         true,
         COMPLETE_FOLDER,
         pfnForward});
    return commands;
}

// Options and the store's choice of the commands that read the record (cli/Store.h).
std::vector<CCliOption> WithStoreOptions(std::vector<CCliOption> options)
{
    // The store's options follow the command's own. The parameter is a copy, so the caller's list
    // is not touched, and an empty store list returns the options as they came.
    for (const CCliOption& option : RecordStoreOptions())
        options.push_back(option);
    return options;
}

// The usage-line counterpart of WithStoreOptions: both ask RecordStoreOptions, so the usage line
// mentions the options only where the parser accepts some. The words are fixed, however, so an
// option added to or renamed in the store's list has to be changed here by hand. The leading blank
// separates it from what stands before it.
std::string StoreSynopsis()
{
    return RecordStoreOptions().empty() ? std::string() : " [--index FILE | --no-index]";
}

// Fits the three-argument CliDoctor to pfnRun, which passes only the parsed arguments and the
// streams. The context is made anew at each run, so it describes the user and machine at the time
// of the call and not at the time the table was built.
int RunDoctorHere(const CParsedArgs& parsed, CCliIo& io)
{
    return CliDoctor(parsed, io, DefaultDoctorContext());
}
} // namespace

// The first call builds the table and later calls return the same one. Neither list changes after
// that, so pointers to an entry, such as those from FindCliCommand, stay good until the program
// ends. The static strings are defined before the entries because the entries take their c_str().
const std::vector<CCliCommand>& CliCommands()
{
    // Entries such as list and doctor store the pointers found here, not copies, so the texts have
    // to last as long as the table does.
    const CCliOsTexts& os = CliOsTexts();
    // The signals paragraph is joined to the common text with a blank line between them, which is
    // what separates paragraphs in pszText.
    static const std::string s_strWrite = std::string(g_szWriteText) + "\n\n" + os.pszWriteSignals;
    // forward and --db where chipwright-cli has the plant's database (Linux).
    const PFNCLICOMMAND pfnForward = CliForwardCommand();
    // Starts with its own paragraph break, so that without a database the texts of report and
    // trace end exactly as their constants do, with no empty paragraph.
    const std::string strDbText = pfnForward ? std::string("\n\n") + g_szDbText : "";
    // Chosen by the same pointer that WithDatabase tests, so the usage line shows --db exactly
    // where the option is added to the entry.
    const char* pszDb = pfnForward ? " [--db URL]" : "";
    // The literal is wrapped in std::string because two C strings cannot be added with +. With a
    // database and store options the line ends in "[--html FILE] [--db URL] [--index FILE |
    // --no-index]"; with neither it ends after "[--html FILE]". The usage line is written by hand,
    // so a new option of report has to be added both here and in its entry.
    static const std::string s_strReportSynopsis =
        std::string(
            "chipwright-cli report [FOLDER|FILE...] [--by FIELD[,FIELD...]] [--from DAY|TIME] "
            "[--to DAY|TIME] [--tz ZONE] [--station NAME]... [--operator NAME]... [--lot LOT]... "
            "[--version NAME]... [--controller TYPE]... [--port COMn]... [--adapter SERIAL]... "
            "[--tool-version VERSION]... [--json] [--csv FILE|-] [--html FILE]") +
        pszDb + StoreSynopsis();
    // Static because the entry keeps only a pointer to the characters; a local string would leave
    // it dangling once the first call returned.
    static const std::string s_strReportText = g_szReportText + strDbText;
    // Two options here may be repeated, --run-id and --record, which the dots after the brackets
    // show; their entries below set bRepeats to match.
    static const std::string s_strTraceSynopsis =
        std::string("chipwright-cli trace [SERIAL...] [--run-id ID]... [--record FOLDER|FILE]... "
                    "[--json]") +
        pszDb + StoreSynopsis();
    static const std::string s_strTraceText = g_szTraceText + strDbText;
    // Each option lists name, short name, value, help, completion, choices and repetition in that
    // order, so one that only repeats still has to spell out COMPLETE_NONE and nullptr before
    // true. A null value makes a flag. Completion and choices do not restrict what ParseArgs
    // accepts: "--release 5" reaches CliWrite as the text 5, and a range in a help text is not
    // checked by the parser either. The false after an option list makes ParseCommandArgs refuse
    // positional arguments; ping, report and trace take them. Keep doctor last, because
    // WithDatabase inserts forward in front of the last entry.
    static const std::vector<CCliCommand> s_commands = {
        {"list",
         "chipwright-cli list [--json]",
         os.pszList,
         {{"--json", 0, nullptr, "one JSON object a line"}},
         false,
         COMPLETE_NONE,
         CliList},
        {"ping",
         "chipwright-cli ping PORT [--json] [--trace]",
         "Opens the port and identifies the programmer once, as the device search does, and prints "
         "its two identity words (four hexadecimal digits each). This checks the programmer, "
         "not the controller in its socket.",
         {{"--json", 0, nullptr, "one JSON object"}, {"--trace", 0, nullptr, g_szTraceHelp}},
         true,
         COMPLETE_PORT,
         CliPing},
        {"write",
         "chipwright-cli write --port PORT[,PORT...] --type TYPE (--version NAME [--data FILE] "
         "[--data-encoding NAME] | "
         "--code N --release 3|4 --screens 1|2 --date YYYY-MM-DD) [--json] [-q] [--attempts N] "
         "[--poll-limit N] [--dry-run] [--trace] [--record FOLDER] [--station NAME] "
         "[--operator NAME] [--lot NAME] [--serial SN[,SN...]]... [--serials-from FILE]",
         s_strWrite.c_str(),
         {{"--port", 0, "PORT[,PORT...]", os.pszPortOption, COMPLETE_PORTS},
          {"--type", 0, "TYPE", "AT89S51, AT89S52, AT89S53, AT89S8252 or AT89S8253, in any case",
           COMPLETE_TYPE},
          {"--version", 0, "NAME", "take code, release, screens and date from this row of data.txt",
           COMPLETE_VERSION},
          {"--data", 0, "FILE",
           "the version table to read (default: data.txt of the working folder)", COMPLETE_TABLE},
          {"--data-encoding", 0, "NAME", os.pszEncoding},
          {"--code", 0, "N", "0 to 16383"},
          {"--release", 0, "3|4", "3 for 3.1.7, 4 for 4.1.7", COMPLETE_CHOICES, "3 4"},
          {"--screens", 0, "1|2", "one or two monitors", COMPLETE_CHOICES, "1 2"},
          {"--date", 0, "YYYY-MM-DD", "the date written into the controller"},
          {"--json", 0, nullptr, "one JSON object a line for each unit"},
          {"-q", 0, nullptr, "no progress lines and no step messages, only the results"},
          {"--attempts", 0, "N", "tries of every command, 1 to 100 (default 3)"},
          {"--poll-limit", 0, "N",
           "status polls whose answer is evaluated, 1 to 100000 (default 1000)"},
          {"--record", 0, "FOLDER", "the run record's folder (default: record of chipwright.conf)",
           COMPLETE_FOLDER},
          {"--station", 0, "NAME", "the station column (default: station of chipwright.conf)"},
          {"--operator", 0, "NAME", "the operator column (default: operator of chipwright.conf)"},
          {"--lot", 0, "NAME", "the lot or order column (default: lot of chipwright.conf)"},
          {"--serial", 0, "SN[,SN...]",
           "the units' serial numbers, one a port in the order of --port: given once, a comma "
           "list; given once for each of several ports, one serial each, commas and all (the "
           "serial of one port that holds a comma: --serials-from); default: serial of "
           "chipwright.conf, for a write of one port only; no serial number may go to two units",
           COMPLETE_NONE, nullptr, true},
          {"--serials-from", 0, "FILE",
           "the units' serial numbers from a file, one a line in the order of --port, each "
           "line whole (LF, CRLF or CR line ends; an empty line: no serial number)",
           COMPLETE_FILE},
          {"--dry-run", 0, nullptr,
           "check everything and identify each programmer; program nothing"},
          {"--trace", 0, nullptr,
           "every byte of the line, each purge and setting, with a time "
           "stamp, to standard error, for a bug report"}},
         false,
         COMPLETE_NONE,
         CliWrite},
        {"report", s_strReportSynopsis.c_str(), s_strReportText.c_str(),
         WithStoreOptions(
             {{"--by", 0, "FIELD[,FIELD...]",
               "group by these, in this order: day, week (ISO 8601), month, station, operator, "
               "lot, "
               "version, controller, port, adapter, tool-version (default: "
               "day,station,version,controller)",
               COMPLETE_CHOICES,
               "day week month station operator lot version controller port adapter tool-version"},
              {"--from", 0, "DAY|TIME",
               "only runs from this day (2026-03-05: from its start) or time (2026-03-05T14:00, "
               "inclusive) on; in --tz, or in UTC with a Z after the time"},
              {"--to", 0, "DAY|TIME",
               "only runs up to this day (2026-03-31: to its end, inclusive) or before this time "
               "(2026-03-05T22:00, exclusive)"},
              {"--tz", 0, "ZONE", CliOsTexts().pszReportTimeZone},
              {"--station", 0, "NAME", "only runs of this station", COMPLETE_NONE, nullptr, true},
              {"--operator", 0, "NAME", "only runs of this operator", COMPLETE_NONE, nullptr, true},
              {"--lot", 0, "LOT", "only runs of this lot", COMPLETE_NONE, nullptr, true},
              {"--version", 0, "NAME", "only runs of this version (or \"code N\")", COMPLETE_NONE,
               nullptr, true},
              {"--controller", 0, "TYPE", "only runs of this controller type", COMPLETE_TYPE,
               nullptr, true},
              {"--port", 0, "COMn", "only runs on this port", COMPLETE_NONE, nullptr, true},
              {"--adapter", 0, "SERIAL", "only runs through the adapter of this USB serial number",
               COMPLETE_NONE, nullptr, true},
              {"--tool-version", 0, "VERSION", "only runs of this version of the tool",
               COMPLETE_NONE, nullptr, true},
              {"--json", 0, nullptr,
               "one JSON object a line: each group, each day, week and month, the failure lines, "
               "then the totals"},
              {"--csv", 0, "FILE|-",
               "also write the table (each group and the total) as CSV: RFC 4180, CRLF, and a "
               "UTF-8 byte order mark by which Excel and LibreOffice know the names are UTF-8; - "
               "writes it to standard output instead of the table",
               COMPLETE_FILE},
              {"--html", 0, "FILE",
               "also write one self-contained page (no script, nothing fetched): the first-pass "
               "and final yield per day, week or month as fits, the failure pareto, the tables "
               "and totals, the sources read and when it was made",
               COMPLETE_FILE}}),
         true, COMPLETE_FILE, CliReport},
        {"trace", s_strTraceSynopsis.c_str(), s_strTraceText.c_str(),
         WithStoreOptions({{"--run-id", 0, "ID", "the unit of this run (a UUID, either case)",
                            COMPLETE_NONE, nullptr, true},
                           {"--record", 0, "FOLDER|FILE",
                            "a folder of the run record or one of its files (default: record of "
                            "chipwright.conf, else the state folder)",
                            COMPLETE_FILE, nullptr, true},
                           {"--json", 0, nullptr,
                            "one JSON object a line: each run (\"kind\":\"run\"), then its unit "
                            "(\"kind\":\"unit\")"}}),
         true, COMPLETE_NONE, CliTrace},
        {"doctor",
         "chipwright-cli doctor [--json]",
         os.pszDoctor,
         {{"--json", 0, nullptr, "one JSON object a line"}},
         false,
         COMPLETE_NONE,
         RunDoctorHere},
    };
    // WithDatabase works on a copy, so s_commands stays as the list without the database. The
    // result has seven commands with a forward handler and six without one. The copied entries
    // still point to the static strings above, which both lists share.
    static const std::vector<CCliCommand> s_all = WithDatabase(s_commands, pfnForward);
    return s_all;
}
