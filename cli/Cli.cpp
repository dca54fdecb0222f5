// chipwright-cli: picks the command and hands it the rest of the arguments.
#include "cli/Cli.h"

#include "cli/Common.h"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

CDoctorContext DefaultDoctorContext()
{
    CDoctorContext context;
#ifndef _WIN32
    context.nUid = getuid();
    if (const passwd* pPw = getpwuid(context.nUid))
        context.strUser = pPw->pw_name;
    const int nCount = getgroups(0, nullptr);
    if (nCount > 0)
    {
        context.groups.resize(static_cast<size_t>(nCount));
        context.groups.resize(static_cast<size_t>(getgroups(nCount, context.groups.data())));
    }
    context.groups.push_back(getgid());
#endif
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
    if (strCommand == "--man")
    {
        PrintManPage(io.pOut);
        return CLI_DONE;
    }
    if (strCommand == "list" || strCommand == "ping" || strCommand == "write" ||
        strCommand == "doctor")
    {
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
        return CliDoctor(rest, io, DefaultDoctorContext());
    }
    return UsageError(io, "", "unknown command " + strCommand);
}
