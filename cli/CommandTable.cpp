// The command table of chipwright-cli: each command's name, texts, options and handler, once.
// A new command is one entry here and its handler (cli/Command.h).
#include "cli/Cli.h"
#include "cli/Command.h"
#include "cli/OsTexts.h"
#include "cli/Store.h"

namespace
{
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

// Options and the store's choice of the commands that read the record (cli/Store.h).
std::vector<CCliOption> WithStoreOptions(std::vector<CCliOption> options)
{
    for (const CCliOption& option : RecordStoreOptions())
        options.push_back(option);
    return options;
}

std::string StoreSynopsis()
{
    return RecordStoreOptions().empty() ? std::string() : " [--index FILE | --no-index]";
}

int RunDoctorHere(const CParsedArgs& parsed, CCliIo& io)
{
    return CliDoctor(parsed, io, DefaultDoctorContext());
}
} // namespace

const std::vector<CCliCommand>& CliCommands()
{
    const CCliOsTexts& os = CliOsTexts();
    static const std::string s_strWrite = std::string(g_szWriteText) + "\n\n" + os.pszWriteSignals;
    static const std::string s_strTraceSynopsis =
        "chipwright-cli trace [SERIAL...] [--run-id ID]... [--record FOLDER|FILE]... [--json]" +
        StoreSynopsis();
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
        {"report",
         "chipwright-cli report [FOLDER|FILE...] [--json] [--html FILE]",
         "Reads the run records (runs-*.csv, and the start entries in started-*.csv) of each "
         "folder, several stations' shares among them (default: the record's folder), counts a "
         "run seen twice once by its run id, and prints a line for each day (UTC), station (the "
         "host where a row names none), version and controller: units, runs, passed, failed, "
         "interrupted, unfinished (a start entry without its finished row), first-pass yield "
         "(the share of units whose first run passed; a unit is its serial number where the "
         "rows have one, else each run), median and 95th percentile of the run time, and the "
         "most frequent failure lines. Rows written before these columns existed are read "
         "too. The figures do not depend on the order of the folders and files; copies of a run "
         "that differ, serials that passed more than once, unreadable rows and skipped files "
         "are warned of. Only regular files are read (links in a folder, FIFOs and devices are "
         "not), rows of at most 64 KiB with fields of at most 4 KiB.\n\n"
         "Run times are counted in fixed bins, each at most 1/128 of its values wide, so a "
         "quantile is within 0.4 % of the exact one.",
         {{"--json", 0, nullptr, "one JSON object a line: each group, each day, then the totals"},
          {"--html", 0, "FILE",
           "also write one self-contained page (no script, nothing fetched) with the tables "
           "and a chart of the first-pass yield per day",
           COMPLETE_FILE}},
         true,
         COMPLETE_FILE,
         CliReport},
        {"trace", s_strTraceSynopsis.c_str(),
         "Lists every run of each unit asked for, by its serial number or by the run id of one "
         "of its runs (the unit is then that run's serial number, or the run alone where it has "
         "none), across the run records (runs-*.csv and started-*.csv) of each folder or file "
         "given (default: the record's folder): oldest first (by time_utc, then run_id), each "
         "run with every column of its row, and a closing line per unit with its runs, passes "
         "and final result. A run with a start entry and no finished row says it is "
         "unfinished; a run id whose copies differ says how many differ, and which columns, "
         "the copy that counts chosen as the report chooses it. The output does not depend on "
         "the order of the folders and files.\n\n"
         "The exit status is 1 when a unit has no run, or a folder or file cannot be read.",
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
    return s_commands;
}
