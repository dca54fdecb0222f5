// The commands of chipwright-cli: each declares its name, texts, options and handler once, in
// cli/Commands.cpp; the dispatch, the parser, the help, the manual page and the bash completion
// are all made from that table.
#pragma once

#include "cli/CliIo.h"
#include "cli/Common.h"

#include <string>
#include <vector>

// What the completion offers for a value or an argument.
enum ECliComplete
{
    COMPLETE_NONE,    // free text: nothing
    COMPLETE_FILE,    // a file (or a folder on the way to one)
    COMPLETE_FOLDER,  // a folder
    COMPLETE_PORT,    // a COM number that "list" shows
    COMPLETE_PORTS,   // a comma list of them
    COMPLETE_TYPE,    // a controller type
    COMPLETE_VERSION, // a version name of the table that a COMPLETE_TABLE option names
    COMPLETE_TABLE,   // a version table: a file, and where the version names come from
    COMPLETE_CHOICES, // one of the option's pszChoices
};

struct CCliOption
{
    const char* pszName;  // "--port"; "-q" for an option that has a short name only
    char chShort;         // a short name besides the long one ('v' for -v), or 0
    const char* pszValue; // what it takes, as the help shows it ("PORT[,PORT...]"); null: a flag
    const char* pszHelp;
    ECliComplete eComplete = COMPLETE_NONE;
    const char* pszChoices = nullptr; // COMPLETE_CHOICES: the words, separated by blanks
    bool bRepeats = false;            // may be given more than once, each value kept in order
};

struct CCliCommand
{
    const char* pszName;
    const char* pszSynopsis; // the usage line, with every option
    const char* pszText;     // what it does: paragraphs separated by blank lines
    std::vector<CCliOption> options;
    // Arguments besides the options: none (the dispatch refuses any), or what they are (the
    // handler checks how many).
    bool bArguments;
    ECliComplete eArguments;
    // Called with arguments that the options above parsed.
    int (*pfnRun)(const CParsedArgs& parsed, CCliIo& io);
};

// Every command, in the order the help shows them.
const std::vector<CCliCommand>& CliCommands();
// The command named strName, or null.
const CCliCommand* FindCliCommand(const std::string& strName);

// Sorts args into the options of the list and the rest: "--name value" or "--name=value",
// flags as "--name" or "-q", a short name as its long one. False with the reason for an unknown
// option, an option without its value, a flag with one, or one that does not repeat given twice.
bool ParseArgs(const std::vector<std::string>& args, const std::vector<CCliOption>& options,
               CParsedArgs& out, std::string& strError);
// The command's arguments parsed by its options, an argument refused where it takes none; false
// with the usage error printed.
bool ParseCommandArgs(const CCliCommand& command, const std::vector<std::string>& args,
                      CParsedArgs& parsed, CCliIo& io);
// Runs the command on args (without its name): parsed by its table, or a usage error.
int RunCliCommand(const CCliCommand& command, const std::vector<std::string>& args, CCliIo& io);

// The bash completion's lists, in bash, from the table (the hidden option --completion-table).
void PrintCompletionTable(FILE* pOut);

// The handlers, each in its command's file.
int CliList(const CParsedArgs& parsed, CCliIo& io);
int CliPing(const CParsedArgs& parsed, CCliIo& io);
int CliWrite(const CParsedArgs& parsed, CCliIo& io);
int CliReport(const CParsedArgs& parsed, CCliIo& io);
int CliTrace(const CParsedArgs& parsed, CCliIo& io);
struct CDoctorContext;
int CliDoctor(const CParsedArgs& parsed, CCliIo& io, const CDoctorContext& context);
