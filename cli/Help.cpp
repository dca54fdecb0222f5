// The help of chipwright-cli and its manual page, both from the command table and the texts
// below.
#include "cli/Cli.h"
#include "cli/Command.h"
#include "cli/OsTexts.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The program's text, around the OS's sentences on ports.
const char g_szProgramIntro[] =
    "Programs KQ Controllers through KQ programmers on serial lines, from scripts and on "
    "several programmers at once, and tells what keeps a programmer from being found.";
const char g_szProgramStreams[] =
    "Messages go to standard error, results to standard output; with --json each result is "
    "one JSON object a line, with \"port\" where it applies, always valid UTF-8 (a byte of a "
    "path or name that is not UTF-8 becomes U+FFFD).";

const std::string& ProgramText()
{
    static const std::string s_str =
        std::string(g_szProgramIntro) + " " + CliOsTexts().pszPorts + "\n\n" + g_szProgramStreams;
    return s_str;
}

// An option as the help shows it: "-v, --verbose", then what it takes.
std::string OptionText(const CCliOption& option)
{
    std::string str;
    if (option.chShort)
        str = std::string("-") + option.chShort + ", ";
    str += option.pszName;
    if (option.pszValue)
        str += std::string(" ") + option.pszValue;
    return str;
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
    ".TP\n.I ~/.local/state/chipwright/forward.state\n"
    "what \\fBforward\\fR has sent of each file (\\fB\\-\\-state\\fR names another)\n"
    ".TP\n.I /etc/chipwright/forward.conf\n"
    "the settings of the service \\fIchipwright\\-forward.service\\fR: the database and the "
    "folders\n"
    ".TP\n.I ~/.pgpass\n"
    "libpq's passwords of the databases, which \\fB\\-\\-db\\fR never holds (mode 0600)\n"
    ".TP\n.I /usr/lib/udev/rules.d/70\\-chipwright.rules\n"
    "the udev rule of the package: access for the user at the seat to the FTDI adapters, and "
    "ModemManager told to leave them alone\n"
    ".SH ENVIRONMENT\n"
    ".TP\n.B XDG_CONFIG_HOME\n"
    "where \\fIchipwright/ports.conf\\fR and \\fIchipwright/chipwright.conf\\fR are looked for "
    "instead of \\fI~/.config\\fR (an absolute path; a relative one is ignored)\n"
    ".TP\n.B XDG_STATE_HOME\n"
    "where the run record goes instead of \\fI~/.local/state\\fR\n"
    ".TP\n.BR PGSERVICE \", \" PGPASSFILE \", \" PGHOST \", ...\"\n"
    "libpq's own, for the database of \\fB\\-\\-db\\fR: a service of \\fIpg_service.conf\\fR, "
    "the password file, the server\n"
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
    ".PP\n"
    "Two units whose serial numbers hold commas, one \\fB\\-\\-serial\\fR a port in the order of "
    "\\fB\\-\\-port\\fR (or one a line in a file, with \\fB\\-\\-serials\\-from\\fR):\n"
    ".PP\n.RS\n.nf\nchipwright\\-cli write \\-\\-port COM3,COM4 \\-\\-type AT89S52 \\e\n"
    "    \\-\\-version Bus_Line_Standard \\e\n"
    "    \\-\\-serial 'SN 7, lot 2' \\-\\-serial 'SN 8, lot 2'\n.fi\n.RE\n"
    ".SH SEE ALSO\n"
    ".BR chipwright (1),\n.BR chipwright\\-sim (1),\n.BR udev (7)\n";

const char g_szExitText[] =
    "0: every unit programmed (ping: the programmer answered; doctor: no FAIL). 1: at least one "
    "unit not programmed, no answer, or a FAIL (report, trace: a record that cannot be read; "
    "trace: a unit without a run). 2: usage or bad input; nothing was sent.";

// The exit statuses; those after a stop are the OS's.
const std::string& ExitText()
{
    static const std::string s_str = std::string(g_szExitText) + " " + CliOsTexts().pszExitSignals;
    return s_str;
}

// Words filled into lines of at most 79 characters, each indented.
void PrintFilled(FILE* pOut, const char* pszText, int nIndent)
{
    std::string strText = pszText;
    size_t nPos = 0;
    // With <= an empty text makes one pass that prints nothing, and a text that ends in a blank
    // line makes a last pass over an empty paragraph.
    while (nPos <= strText.size())
    {
        size_t nEnd = strText.find("\n\n", nPos);
        // The last paragraph has no blank line after it and reaches to the end of the text.
        if (nEnd == std::string::npos)
            nEnd = strText.size();
        const std::string strPara = strText.substr(nPos, nEnd - nPos);
        std::string strLine;
        size_t nWord = 0;
        while (nWord < strPara.size())
        {
            // Words end at single spaces. A second space in a row gives an empty word, which keeps
            // the double space inside a line.
            size_t nSpace = strPara.find(' ', nWord);
            if (nSpace == std::string::npos)
                nSpace = strPara.size();
            const std::string strWord = strPara.substr(nWord, nSpace - nWord);
            // The 1 is the space before the word. With an indent of 6 and a line of 60, a word of
            // 12 makes 79 and still fits; one of 13 makes 80 and starts a new line. An empty line
            // takes its word whatever the length, so a word too long for a line is printed whole
            // and runs over.
            if (!strLine.empty() &&
                static_cast<size_t>(nIndent) + strLine.size() + 1 + strWord.size() > 79)
            {
                // The "%*s" with an empty string prints nIndent spaces. The text goes in as an
                // argument and not as the format, because help texts contain percent signs.
                std::fprintf(pOut, "%*s%s\n", nIndent, "", strLine.c_str());
                strLine.clear();
            }
            strLine += (strLine.empty() ? "" : " ") + strWord;
            // Steps over the space; after the last word this lies past the end of the paragraph
            // and stops the loop.
            nWord = nSpace + 1;
        }
        // The loop prints a line when the next word does not fit, so the last line is still
        // waiting here.
        if (!strLine.empty())
            std::fprintf(pOut, "%*s%s\n", nIndent, "", strLine.c_str());
        // Steps over the two line breaks. For "ab\n\ncd", 6 characters long, nPos goes from 0 to 4
        // and then to 8, which ends the outer loop.
        nPos = nEnd + 2;
        // The empty line is printed between paragraphs: in the example above after "ab" with nPos
        // 4, but not after "cd" with nPos 8.
        if (nPos <= strText.size())
            std::fprintf(pOut, "\n");
    }
}

// The usage line's pieces that a line break never splits: an option with its value
// ("--port PORT[,PORT...]") and whatever a pair of square brackets holds ("[--data FILE]").
std::vector<std::string> SynopsisPieces(const std::string& strSynopsis)
{
    std::vector<std::string> words, pieces;
    for (size_t nPos = 0; nPos < strSynopsis.size();)
    {
        size_t nSpace = strSynopsis.find(' ', nPos);
        if (nSpace == std::string::npos)
            nSpace = strSynopsis.size();
        if (nSpace > nPos)
            words.push_back(strSynopsis.substr(nPos, nSpace - nPos));
        nPos = nSpace + 1;
    }
    auto isOption = [](const std::string& strWord)
    {
        const size_t nDash = strWord.find_first_not_of("([");
        return nDash != std::string::npos && strWord[nDash] == '-';
    };
    int nDepth = 0;
    bool bTakesValue = false; // the piece so far is an option whose value may follow
    for (const std::string& strWord : words)
    {
        const bool bValue = bTakesValue && !isOption(strWord) && strWord != "|" &&
                            strWord[0] != '(' && strWord[0] != '[';
        if (pieces.empty() || (nDepth == 0 && !bValue))
            pieces.push_back(strWord);
        else
            pieces.back() += " " + strWord;
        for (const char c : strWord)
            nDepth += c == '[' ? 1 : c == ']' ? -1 : 0;
        bTakesValue =
            !bValue && isOption(strWord) && strWord.back() != ']' && strWord.back() != ')';
    }
    return pieces;
}

// "Usage: " and the usage line in lines of at most 79 characters, broken between its pieces.
void PrintSynopsis(FILE* pOut, const char* pszSynopsis)
{
    const std::string strIndent = "       ";
    std::string strLine = "Usage:";
    for (const std::string& strPiece : SynopsisPieces(pszSynopsis))
    {
        if (strLine.size() > strIndent.size() && strLine.size() + 1 + strPiece.size() > 79)
        {
            std::fprintf(pOut, "%s\n", strLine.c_str());
            strLine = strIndent + strPiece;
        }
        else
            strLine += " " + strPiece;
    }
    std::fprintf(pOut, "%s\n", strLine.c_str());
}

// roff text: a leading dot or apostrophe would be a request, a backslash an escape.
std::string Roff(const std::string& str)
{
    std::string out;
    for (const char c : str)
    {
        // "\e" prints a backslash, and "\-" a minus sign, which keeps option names as typed where
        // a plain "-" may be set as a hyphen. "--json" becomes "\-\-json".
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // "\&" prints nothing but takes the first place in the line, so ".conf" is set as text. Only
    // the start of the string is looked at, so callers pass one paragraph at a time.
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out.insert(0, "\\&");
    return out;
}

// Wraps nothing, unlike PrintFilled, because the roff formatter fills the lines itself.
void PrintRoffParagraphs(FILE* pOut, const char* pszText)
{
    std::string strText = pszText;
    size_t nPos = 0;
    // With < a text that ends in a blank line gives no empty paragraph at the end.
    while (nPos < strText.size())
    {
        size_t nEnd = strText.find("\n\n", nPos);
        if (nEnd == std::string::npos)
            nEnd = strText.size();
        // Each paragraph is escaped by itself after the cut, so that its first character gets the
        // guard of Roff; the .PP line has to stay outside that call or it would be printed as
        // text.
        std::fprintf(pOut, ".PP\n%s\n", Roff(strText.substr(nPos, nEnd - nPos)).c_str());
        nPos = nEnd + 2;
    }
}
} // namespace

void PrintHelp(const std::string& strCommand, FILE* pOut)
{
    const CCliCommand* pCommand = FindCliCommand(strCommand);
    if (!pCommand)
    {
        std::fprintf(pOut, "Usage:\n");
        for (const CCliCommand& command : CliCommands())
            std::fprintf(pOut, "  %s\n", command.pszSynopsis);
        std::fprintf(pOut, "  chipwright-cli --version\n\n");
        PrintFilled(pOut, ProgramText().c_str(), 0);
        std::fprintf(pOut, "\n'chipwright-cli COMMAND --help' tells more of each command.\n\nExit "
                           "status:\n");
        PrintFilled(pOut, ExitText().c_str(), 2);
        return;
    }
    PrintSynopsis(pOut, pCommand->pszSynopsis);
    std::fprintf(pOut, "\n");
    PrintFilled(pOut, pCommand->pszText, 0);
    if (!pCommand->options.empty())
        std::fprintf(pOut, "\nOptions:\n");
    for (const CCliOption& option : pCommand->options)
    {
        std::fprintf(pOut, "  %s\n", OptionText(option).c_str());
        PrintFilled(pOut, option.pszHelp, 6);
    }
    std::fprintf(pOut, "\nExit status:\n");
    PrintFilled(pOut, ExitText().c_str(), 2);
}

void PrintManPage(FILE* pOut)
{
    std::fprintf(pOut,
                 ".TH CHIPWRIGHT\\-CLI 1 \"\" \"Chipwright %s\" \"User Commands\"\n"
                 ".SH NAME\nchipwright\\-cli \\- program KQ Controllers from the command "
                 "line\n.SH SYNOPSIS\n",
                 CHIPWRIGHT_VERSION);
    for (const CCliCommand& command : CliCommands())
        std::fprintf(pOut, ".PP\n%s\n", Roff(command.pszSynopsis).c_str());
    std::fprintf(pOut, ".PP\nchipwright\\-cli \\-\\-version\n.SH DESCRIPTION\n");
    PrintRoffParagraphs(pOut, ProgramText().c_str());
    std::fprintf(pOut, ".SH COMMANDS\n");
    for (const CCliCommand& command : CliCommands())
    {
        std::fprintf(pOut, ".SS %s\n", command.pszName);
        PrintRoffParagraphs(pOut, command.pszText);
        for (const CCliOption& option : command.options)
            std::fprintf(pOut, ".TP\n.B %s\n%s\n", Roff(OptionText(option)).c_str(),
                         Roff(option.pszHelp).c_str());
    }
    std::fprintf(pOut, ".SH EXIT STATUS\n");
    PrintRoffParagraphs(pOut, ExitText().c_str());
    std::fputs(g_szManTail, pOut);
}
