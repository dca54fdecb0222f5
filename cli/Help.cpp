// The help of chipwright-cli and its manual page, both from the one text below.
#include "cli/Cli.h"

#include <cstring>

namespace
{
struct SOption
{
    const char* pszName;
    const char* pszText;
};

struct SCommand
{
    const char* pszName;
    const char* pszSynopsis;
    const char* pszText; // paragraphs separated by blank lines
    std::vector<SOption> options;
};

const char g_szProgramText[] =
    "Programs KQ Controllers through KQ programmers on serial lines, from scripts and on "
    "several programmers at once, and tells what keeps a programmer from being found. It uses "
    "the same COM port map as the KQ programmer dialog (ports.conf; on Windows the system's COM "
    "ports).\n\n"
    "Messages go to standard error, results to standard output; with --json each result is "
    "one JSON object a line, with \"port\" where it applies, always valid UTF-8 (a byte of a "
    "path or name that is not UTF-8 becomes U+FFFD).\n\n"
    "A port is COMn (or \\\\.\\COMn), or on Linux a device path or /dev/serial/by-id name, "
    "which stands for the COM number the map gives that device.";

const std::vector<SCommand>& Commands()
{
    static const std::vector<SCommand> s_commands = {
        {"list",
         "chipwright-cli list [--json]",
         "Lists every COM number the port map knows: its device, its /dev/serial/by-id names, "
         "the USB vendor:product and serial number where there are any, and whether the "
         "dialog's device search would probe it, and if not, why (console, placeholder UART, "
         "excluded by a ports.conf line, not matched by a probe line, auto = off). Nothing is "
         "opened.\n\n"
         "On Windows there is no port map: it lists the COM ports the system knows, each with "
         "the device its name leads to and, for a USB adapter, its vendor:product and serial "
         "number from the system's device tree; the search opens every one but those that an "
         "\"exclude = COM5, COM7\" line of chipwright.conf names. Each searched port is asked "
         "for a programmer as ping asks, and a silent one gets the exclude line to add.",
         {{"--json", "one JSON object a line"}}},
        {"ping",
         "chipwright-cli ping PORT [--json] [--trace]",
         "Opens the port and identifies the programmer once, as the device search does, and prints "
         "its two identity words (four hexadecimal digits each). This checks the programmer, "
         "not the controller in its socket.",
         {{"--json", "one JSON object"},
          {"--trace", "every byte of the line, each purge and setting, with a time stamp, to "
                      "standard error"}}},
        {"write",
         "chipwright-cli write --port PORT[,PORT...] --type TYPE (--version NAME [--data FILE] "
         "[--data-encoding NAME] | "
         "--code N --release 3|4 --screens 1|2 --date YYYY-MM-DD) [--json] [-q] [--attempts N] "
         "[--poll-limit N] [--dry-run] [--trace] [--record FOLDER] [--station NAME] "
         "[--operator NAME] [--lot NAME] [--serial SN[,SN...]]",
         "Programs the controller in each programmer's socket, as the dialog's Write does: the "
         "type, the three data words, start, then a status poll every 100 ms until the "
         "programmer reports an outcome or the poll limit is reached. Before starting it reads "
         "the words back and stops if they differ. Several ports are programmed in parallel; "
         "every line carries its port.\n\n"
         "Nothing is sent when an argument is wrong: a code outside 0 to 16383, a release or "
         "screens value other than the two choices, a date that is not a date, an unknown type "
         "or version name (both in any letter case; a version name as written wins over one "
         "that differs only in case), or a version table that is not a regular file.\n\n"
         "With --dry-run it checks all that, opens each port and identifies the programmer, "
         "and sends nothing that changes the controller; the exit status is that of a write "
         "(0 when every programmer answers), and no run is recorded.\n\n"
         "On a terminal a progress line per port (elapsed time, polls) is updated in place; "
         "none with --json, -q, or when standard error is not a terminal.\n\n"
         "Every unit gets a row in the run record (runs-YYYY-MM.csv in the user's state "
         "folder, or the record line of chipwright.conf), with the station, operator, lot and "
         "serial lines of chipwright.conf unless the options name others. A row that cannot be "
         "written is kept and tried again before the next one and at the end; each failure is "
         "said on standard error.\n\n"
         "SIGINT (Ctrl+C) or SIGTERM stops every unit at its next step and records it as "
         "interrupted with its last status; the command then ends with 130 or 143. A second "
         "signal ends it at once.",
         {{"--port PORT[,PORT...]",
           "the programmers to write, each at most once: COMn, a device path or a "
           "/dev/serial/by-id name"},
          {"--type TYPE", "AT89S51, AT89S52, AT89S53, AT89S8252 or AT89S8253, in any case"},
          {"--version NAME", "take code, release, screens and date from this row of data.txt"},
          {"--data FILE", "the version table to read (default: data.txt of the working folder)"},
          {"--data-encoding NAME",
           "the code page of a table that is not UTF-8 (default: data-encoding of "
           "chipwright.conf, else windows-1251); on Windows no effect: the table is read in "
           "the system's code page"},
          {"--code N", "0 to 16383"},
          {"--release 3|4", "3 for 3.1.7, 4 for 4.1.7"},
          {"--screens 1|2", "one or two monitors"},
          {"--date YYYY-MM-DD", "the date written into the controller"},
          {"--json", "one JSON object a line for each unit"},
          {"-q", "no progress lines and no step messages, only the results"},
          {"--attempts N", "tries of every command, 1 to 100 (default 3)"},
          {"--poll-limit N", "status polls whose answer is evaluated, 1 to 100000 (default 1000)"},
          {"--record FOLDER", "the run record's folder (default: record of chipwright.conf)"},
          {"--station NAME", "the station column (default: station of chipwright.conf)"},
          {"--operator NAME", "the operator column (default: operator of chipwright.conf)"},
          {"--lot NAME", "the lot or order column (default: lot of chipwright.conf)"},
          {"--serial SN[,SN...]",
           "the units' serial numbers, one a port in the order of --port (default: serial "
           "of chipwright.conf for every unit)"},
          {"--dry-run", "check everything and identify each programmer; program nothing"},
          {"--trace", "every byte of the line, each purge and setting, with a time stamp, to "
                      "standard error, for a bug report"}}},
        {"report",
         "chipwright-cli report [FOLDER|FILE...] [--json] [--html FILE]",
         "Reads the run records (runs-*.csv) of each folder, several stations' shares among "
         "them (default: the record's folder), counts a run seen twice once by its run id, and "
         "prints a line for each day (UTC), station (the host where a row names none), "
         "version and controller: units, runs, passed, failed, interrupted, first-pass yield "
         "(the share of units whose first run passed; a unit is its serial number where the "
         "rows have one, else each run), median and 95th percentile of the run time, and the "
         "most frequent failure lines. Rows written before these columns existed are read "
         "too.\n\n"
         "Run times are counted in fixed bins, each at most 1/128 of its values wide, so a "
         "quantile is within 0.4 % of the exact one.",
         {{"--json", "one JSON object a line: each group, each day, then the totals"},
          {"--html FILE",
           "also write one self-contained page (no script, nothing fetched) with the tables "
           "and a chart of the first-pass yield per day"}}},
        {"doctor",
         "chipwright-cli doctor [--json]",
         "Checks what keeps a programmer from being found or opened and prints OK, WARN or FAIL "
         "with the fix for each: access to each candidate device as the kernel judges it (its "
         "group, your membership, the command that fixes it), the programs that hold a device "
         "open, Chipwright's udev rule, ModemManager probing the adapter, brltty's USB serial "
         "rules, ports.conf lines ignored or skipped, the D2XX library and the kernel's ftdi_sio "
         "driver, "
         "and the rows of data.txt in the working folder (codes of 16384 or more, release or "
         "screens values without a button, dates that are not dates).\n\n"
         "On Windows it checks data.txt, whether Ftd2xx.dll loads, and asks each COM port "
         "the system knows for a programmer (WARN for a silent one, with the exclude line); "
         "the Linux checks (groups, ModemManager, brltty, ports.conf, "
         "ftdi_sio) are not made there.",
         {{"--json", "one JSON object a line"}}},
    };
    return s_commands;
}

const SCommand* Find(const std::string& strName)
{
    for (const SCommand& command : Commands())
        if (strName == command.pszName)
            return &command;
    return nullptr;
}

// The manual page's sections after the exit status, in roff.
const char g_szManTail[] =
    ".SH FILES\n"
    ".TP\n.I ~/.config/chipwright/ports.conf\n"
    "the COM port map: \\fBCOM\\fIn\\fB = \\fIdevice\\fR lines, \\fBexclude\\fR, \\fBprobe\\fR and "
    "\\fBauto = off\\fR; read by \\fBlist\\fR, \\fBping\\fR, \\fBwrite\\fR and \\fBdoctor\\fR\n"
    ".TP\n.I ~/.config/chipwright/chipwright.conf\n"
    "settings; \\fBdata\\-encoding\\fR names the code page of a version table that is not UTF\\-8\n"
    ".TP\n.I data.txt\n"
    "the version table of the working folder (or the file of \\fB\\-\\-data\\fR): one row a line, "
    "name, code, release, screens, day, month, year; lines beginning with ; are comments\n"
    ".TP\n.I ~/.local/state/chipwright/runs\\-YYYY\\-MM.csv\n"
    "the run record: one row for every unit that \\fBwrite\\fR programmed or tried to\n"
    ".TP\n.I /usr/lib/udev/rules.d/70\\-chipwright.rules\n"
    "the udev rule of the package: access for the user at the seat to the FTDI adapters, and "
    "ModemManager told to leave them alone\n"
    ".SH ENVIRONMENT\n"
    ".TP\n.B XDG_CONFIG_HOME\n"
    "where \\fIchipwright/ports.conf\\fR and \\fIchipwright/chipwright.conf\\fR are looked for "
    "instead of \\fI~/.config\\fR (an absolute path; a relative one is ignored)\n"
    ".TP\n.B XDG_STATE_HOME\n"
    "where the run record goes instead of \\fI~/.local/state\\fR\n"
    ".TP\n.B HOME\n"
    "the home folder under which those folders lie by default\n"
    ".TP\n.B LD_LIBRARY_PATH\n"
    "searched for FTDI's D2XX library \\fIlibftd2xx.so\\fR before the system's folders\n"
    ".SH EXAMPLES\n"
    "Which ports the search would open, and what keeps a programmer from being found:\n"
    ".PP\n.RS\n.nf\nchipwright\\-cli list\nchipwright\\-cli doctor\n.fi\n.RE\n"
    ".PP\n"
    "Ask the programmer on COM3 who it is:\n"
    ".PP\n.RS\n.nf\nchipwright\\-cli ping COM3\n.fi\n.RE\n"
    ".PP\n"
    "Program the row Bus_Line_Standard of data.txt into AT89S52 controllers on two programmers "
    "at once, with one JSON line a unit:\n"
    ".PP\n.RS\n.nf\nchipwright\\-cli write \\-\\-port COM3,COM4 \\-\\-type AT89S52 \\e\n"
    "    \\-\\-version Bus_Line_Standard \\-\\-json\n.fi\n.RE\n"
    ".PP\n"
    "The same without a table, the values given:\n"
    ".PP\n.RS\n.nf\nchipwright\\-cli write \\-\\-port COM3 \\-\\-type AT89S52 \\-\\-code 1204 \\e\n"
    "    \\-\\-release 4 \\-\\-screens 2 \\-\\-date 2011\\-03\\-14\n.fi\n.RE\n"
    ".SH SEE ALSO\n"
    ".BR chipwright (1),\n.BR chipwright\\-sim (1),\n.BR udev (7)\n";

const char g_szExitText[] =
    "0: every unit programmed (ping: the programmer answered; doctor: no FAIL). 1: at least one "
    "unit not programmed, no answer, or a FAIL (report: a record that cannot be read). 2: usage "
    "or bad input; nothing was sent. 130 and 143: write stopped by SIGINT or SIGTERM.";

// Words filled into lines of at most 79 characters, each indented.
void PrintFilled(FILE* pOut, const char* pszText, int nIndent)
{
    std::string strText = pszText;
    size_t nPos = 0;
    while (nPos <= strText.size())
    {
        size_t nEnd = strText.find("\n\n", nPos);
        if (nEnd == std::string::npos)
            nEnd = strText.size();
        const std::string strPara = strText.substr(nPos, nEnd - nPos);
        std::string strLine;
        size_t nWord = 0;
        while (nWord < strPara.size())
        {
            size_t nSpace = strPara.find(' ', nWord);
            if (nSpace == std::string::npos)
                nSpace = strPara.size();
            const std::string strWord = strPara.substr(nWord, nSpace - nWord);
            if (!strLine.empty() &&
                static_cast<size_t>(nIndent) + strLine.size() + 1 + strWord.size() > 79)
            {
                std::fprintf(pOut, "%*s%s\n", nIndent, "", strLine.c_str());
                strLine.clear();
            }
            strLine += (strLine.empty() ? "" : " ") + strWord;
            nWord = nSpace + 1;
        }
        if (!strLine.empty())
            std::fprintf(pOut, "%*s%s\n", nIndent, "", strLine.c_str());
        nPos = nEnd + 2;
        if (nPos <= strText.size())
            std::fprintf(pOut, "\n");
    }
}

// roff text: a leading dot or apostrophe would be a request, a backslash an escape.
std::string Roff(const std::string& str)
{
    std::string out;
    for (const char c : str)
    {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out.insert(0, "\\&");
    return out;
}

void PrintRoffParagraphs(FILE* pOut, const char* pszText)
{
    std::string strText = pszText;
    size_t nPos = 0;
    while (nPos < strText.size())
    {
        size_t nEnd = strText.find("\n\n", nPos);
        if (nEnd == std::string::npos)
            nEnd = strText.size();
        std::fprintf(pOut, ".PP\n%s\n", Roff(strText.substr(nPos, nEnd - nPos)).c_str());
        nPos = nEnd + 2;
    }
}
} // namespace

bool WantsHelp(const std::vector<std::string>& args)
{
    for (const std::string& strArg : args)
        if (strArg == "--help" || strArg == "-h")
            return true;
    return false;
}

void PrintHelp(const std::string& strCommand, FILE* pOut)
{
    const SCommand* pCommand = Find(strCommand);
    if (!pCommand)
    {
        std::fprintf(pOut, "Usage:\n");
        for (const SCommand& command : Commands())
            std::fprintf(pOut, "  %s\n", command.pszSynopsis);
        std::fprintf(pOut, "  chipwright-cli --version\n\n");
        PrintFilled(pOut, g_szProgramText, 0);
        std::fprintf(pOut, "\n'chipwright-cli COMMAND --help' tells more of each command.\n\nExit "
                           "status:\n");
        PrintFilled(pOut, g_szExitText, 2);
        return;
    }
    std::fprintf(pOut, "Usage: ");
    PrintFilled(pOut, pCommand->pszSynopsis, 0);
    std::fprintf(pOut, "\n");
    PrintFilled(pOut, pCommand->pszText, 0);
    if (!pCommand->options.empty())
        std::fprintf(pOut, "\nOptions:\n");
    for (const SOption& option : pCommand->options)
    {
        std::fprintf(pOut, "  %s\n", option.pszName);
        PrintFilled(pOut, option.pszText, 6);
    }
    std::fprintf(pOut, "\nExit status:\n");
    PrintFilled(pOut, g_szExitText, 2);
}

void PrintManPage(FILE* pOut)
{
    std::fprintf(pOut,
                 ".TH CHIPWRIGHT\\-CLI 1 \"\" \"Chipwright %s\" \"User Commands\"\n"
                 ".SH NAME\nchipwright\\-cli \\- program KQ Controllers from the command "
                 "line\n.SH SYNOPSIS\n",
                 CHIPWRIGHT_VERSION);
    for (const SCommand& command : Commands())
        std::fprintf(pOut, ".PP\n%s\n", Roff(command.pszSynopsis).c_str());
    std::fprintf(pOut, ".PP\nchipwright\\-cli \\-\\-version\n.SH DESCRIPTION\n");
    PrintRoffParagraphs(pOut, g_szProgramText);
    std::fprintf(pOut, ".SH COMMANDS\n");
    for (const SCommand& command : Commands())
    {
        std::fprintf(pOut, ".SS %s\n", command.pszName);
        PrintRoffParagraphs(pOut, command.pszText);
        for (const SOption& option : command.options)
            std::fprintf(pOut, ".TP\n.B %s\n%s\n", Roff(option.pszName).c_str(),
                         Roff(option.pszText).c_str());
    }
    std::fprintf(pOut, ".SH EXIT STATUS\n");
    PrintRoffParagraphs(pOut, g_szExitText);
    std::fputs(g_szManTail, pOut);
}
