// chipwright-cli: picks the command and hands it the rest of the arguments.
#include "cli/Cli.h"

#include "cli/Common.h"

// Turns the first argument into a command, hands it the remaining ones and returns its exit
// status. Help, version and manual page are answered before a command parses anything; an empty
// command line or an unknown name writes to the error stream and ends with CLI_USAGE. For doctor
// the context is made first: the running subject fills its base part, and the library and folder
// keep their defaults.
CDoctorContext DefaultDoctorContext()
{
    CDoctorContext context;
    static_cast<CDoctorSubject&>(context) = DoctorRunningSubject();
    return context;
}

int CliMain(const std::vector<std::string>& args, CCliIo& io)
{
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
    if (strCommand == "--man")
    {
        PrintManPage(io.pOut);
        return CLI_DONE;
    }
    if (strCommand == "list" || strCommand == "ping" || strCommand == "write" ||
        strCommand == "doctor" || strCommand == "report")
    {
        // Asked before the command parses rest, so a help request wins even when other arguments
        // are wrong.
        if (WantsHelp(rest))
        {
            PrintHelp(strCommand, io.pOut);
            return CLI_DONE;
        }
        if (strCommand == "list")
            return CliList(rest, io);
        if (strCommand == "ping")
            return CliPing(rest, io);
        if (strCommand == "write")
            return CliWrite(rest, io);
        if (strCommand == "report")
            return CliReport(rest, io);
        // Of the five names let in above, doctor is the one left.
        return CliDoctor(rest, io, DefaultDoctorContext());
    }
    return UsageError(io, "", "unknown command " + strCommand);
}
