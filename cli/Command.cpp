// The machinery of the command table: the parser of a command's options and its dispatch.
#include "cli/Command.h"

#include "cli/Cli.h"

namespace
{
// Matches arguments against the command table and runs the handler found there. RunCliCommand
// answers a help request first, then lets ParseCommandArgs fill a CParsedArgs through ParseArgs
// and passes it to pfnRun. A parse error is printed by ParseCommandArgs and ends the run with
// CLI_USAGE before the handler starts.
const CCliOption* FindOption(const std::vector<CCliOption>& options, const std::string& strName)
{
    for (const CCliOption& option : options)
        if (strName == option.pszName || (option.chShort && strName.size() == 2 &&
                                          strName[0] == '-' && strName[1] == option.chShort))
            return &option;
    return nullptr;
}

// Whether args asks for the command's help.
bool WantsHelp(const std::vector<std::string>& args)
{
    for (const std::string& strArg : args)
        if (strArg == "--help" || strArg == "-h")
            return true;
    return false;
}
} // namespace

const CCliCommand* FindCliCommand(const std::string& strName)
{
    // The pointer stays good after the return because CliCommands hands out a reference to a
    // static list.
    for (const CCliCommand& command : CliCommands())
        if (strName == command.pszName)
            return &command;
    return nullptr;
}

bool ParseArgs(const std::vector<std::string>& args, const std::vector<CCliOption>& options,
               CParsedArgs& out, std::string& strError)
{
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& strArg = args[i];
        // A lone "-" and an empty argument count as positional.
        if (strArg.size() < 2 || strArg[0] != '-')
        {
            out.positional.push_back(strArg);
            continue;
        }
        std::string strName = strArg;
        std::string strValue;
        bool bInline = false;
        const size_t nEqual = strArg.find('=');
        // The first "=" splits, so --db=service=NAME gives --db the value service=NAME. Short
        // names take no inline value.
        if (strArg.compare(0, 2, "--") == 0 && nEqual != std::string::npos)
        {
            strName = strArg.substr(0, nEqual);
            strValue = strArg.substr(nEqual + 1);
            bInline = true;
        }
        const CCliOption* pOption = FindOption(options, strName);
        // A flag with a value is no option of the command.
        if (!pOption || (!pOption->pszValue && bInline))
        {
            strError = "unknown option " + strArg;
            return false;
        }
        if (!pOption->pszValue)
        {
            out.flags.insert(pOption->pszName);
            continue;
        }
        if (!bInline)
        {
            if (i + 1 >= args.size())
            {
                strError = strName + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, which lets "--csv -" work; the
            // step of i keeps it from being parsed again.
            strValue = args[++i];
        }
        // Keyed by the table's name, so a short and a long spelling share one list and count
        // together as given twice.
        std::vector<std::string>& values = out.values[pOption->pszName];
        if (!values.empty() && !pOption->bRepeats)
        {
            strError = strName + " given twice";
            return false;
        }
        values.push_back(strValue);
    }
    return true;
}

bool ParseCommandArgs(const CCliCommand& command, const std::vector<std::string>& args,
                      CParsedArgs& parsed, CCliIo& io)
{
    std::string strError;
    const bool bParsed = ParseArgs(args, command.options, parsed, strError);
    // Checked only after a good parse, so that the parser's own reason is not overwritten.
    if (bParsed && !command.bArguments && !parsed.positional.empty())
        strError = "unexpected argument " + parsed.positional[0];
    if (!strError.empty())
        UsageError(io, command.pszName, strError);
    return strError.empty();
}

int RunCliCommand(const CCliCommand& command, const std::vector<std::string>& args, CCliIo& io)
{
    // Looked for before parsing, so "write --bogus --help" prints the help and returns CLI_DONE.
    if (WantsHelp(args))
    {
        PrintHelp(command.pszName, io.pOut);
        return CLI_DONE;
    }
    CParsedArgs parsed;
    if (!ParseCommandArgs(command, args, parsed, io))
        return CLI_USAGE;
    return command.pfnRun(parsed, io);
}
