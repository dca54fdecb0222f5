// chipwright-cli: picks the command from the table and hands it the rest of the arguments.
#include "cli/Cli.h"

#include "cli/Command.h"

using namespace kqplatform;

// Turns the arguments of one run into an exit status. CliMain answers help, version and two hidden
// options itself; any other first word is looked up in the command table and the rest goes to
// RunCliCommand. CliDoctor takes its context from the caller, so the checks can run on a subject
// other than the one DefaultDoctorContext gives.
CDoctorContext DefaultDoctorContext()
{
    CDoctorContext context;
    // Assigns the base part only: the D2XX library and the data folder keep the defaults of
    // CDoctorContext.
    static_cast<CDoctorSubject&>(context) = DoctorRunningSubject();
    return context;
}

int CliDoctor(const std::vector<std::string>& args, CCliIo& io, const CDoctorContext& context)
{
    CParsedArgs parsed;
    if (!ParseCommandArgs(*FindCliCommand("doctor"), args, parsed, io))
        return CLI_USAGE;
    return CliDoctor(parsed, io, context);
}

int CliMain(const std::vector<std::string>& args, CCliIo& io)
{
    // An empty list has to end here, because args[0] and begin() + 1 below need one element.
    if (args.empty())
    {
        PrintHelp("", io.pErr);
        return CLI_USAGE;
    }
    const std::string& strCommand = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (strCommand == "--help" || strCommand == "-h" || strCommand == "help")
    {
        PrintHelp(rest.empty() ? "" : rest[0], io.pOut);
        return CLI_DONE;
    }
    if (strCommand == "--version")
    {
        std::fprintf(io.pOut, "chipwright-cli %s\n", CHIPWRIGHT_VERSION);
        return CLI_DONE;
    }
    // Hidden: what the build makes the manual page and the bash completion from.
    if (strCommand == "--man")
    {
        PrintManPage(io.pOut);
        return CLI_DONE;
    }
    if (strCommand == "--completion-table")
    {
        PrintCompletionTable(io.pOut);
        return CLI_DONE;
    }
    if (const CCliCommand* pCommand = FindCliCommand(strCommand))
        return RunCliCommand(*pCommand, rest, io);
    return UsageError(io, "", "unknown command " + strCommand);
}
