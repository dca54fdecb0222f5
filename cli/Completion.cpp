// The bash completion's lists, printed from the command table for the build to put into
// res/linux/chipwright-cli.bash.in.
#include "cli/Command.h"

#include "run/WriteRun.h"

namespace
{
const char* KindName(ECliComplete eComplete)
{
    switch (eComplete)
    {
    case COMPLETE_NONE:
        break;
    case COMPLETE_FILE:
        return "file";
    case COMPLETE_FOLDER:
        return "folder";
    case COMPLETE_PORT:
        return "port";
    case COMPLETE_PORTS:
        return "ports";
    case COMPLETE_TYPE:
        return "type";
    case COMPLETE_VERSION:
        return "version";
    case COMPLETE_TABLE:
        return "table";
    case COMPLETE_CHOICES:
        return "choices";
    }
    return "none";
}

// The names an option is given by: its own, and its short one.
std::vector<std::string> Names(const CCliOption& option)
{
    std::vector<std::string> names = {option.pszName};
    if (option.chShort)
        names.push_back(std::string("-") + option.chShort);
    return names;
}

std::string Variable(const char* pszCommand)
{
    std::string str = std::string("_chipwright_cli_") + pszCommand + "_options";
    for (char& c : str)
        if (c == '-')
            c = '_';
    return str;
}
} // namespace

// The table's words hold no quote or blank, but for the choices, which are quoted whole.
void PrintCompletionTable(FILE* pOut)
{
    std::fprintf(pOut, "_chipwright_cli_commands=(");
    for (const CCliCommand& command : CliCommands())
        std::fprintf(pOut, "%s ", command.pszName);
    std::fprintf(pOut, "help)\n_chipwright_cli_program_options=(--help --version)\n");
    for (const CCliCommand& command : CliCommands())
    {
        std::fprintf(pOut, "%s=(", Variable(command.pszName).c_str());
        for (const CCliOption& option : command.options)
            for (const std::string& strName : Names(option))
                std::fprintf(pOut, "%s ", strName.c_str());
        std::fprintf(pOut, "--help)\n");
    }
    std::fprintf(pOut, "_chipwright_cli_types=(");
    for (size_t i = 0; i < sizeof g_pszControllers / sizeof g_pszControllers[0]; ++i)
        std::fprintf(pOut, "%s%s", i ? " " : "", g_pszControllers[i]);
    // -g: bash-completion sources this file inside a function.
    std::fprintf(pOut, ")\n# What the value of \"COMMAND OPTION\" is; only options that take one.\n"
                       "declare -gA _chipwright_cli_values=(\n");
    for (const CCliCommand& command : CliCommands())
        for (const CCliOption& option : command.options)
            if (option.pszValue)
                for (const std::string& strName : Names(option))
                    std::fprintf(pOut, "    ['%s %s']=%s\n", command.pszName, strName.c_str(),
                                 KindName(option.eComplete));
    std::fprintf(pOut, ")\ndeclare -gA _chipwright_cli_choices=(\n");
    for (const CCliCommand& command : CliCommands())
        for (const CCliOption& option : command.options)
            if (option.pszValue && option.eComplete == COMPLETE_CHOICES)
                for (const std::string& strName : Names(option))
                    std::fprintf(pOut, "    ['%s %s']='%s'\n", command.pszName, strName.c_str(),
                                 option.pszChoices ? option.pszChoices : "");
    std::fprintf(pOut, ")\n# What the arguments of a command are; only commands that take any.\n"
                       "declare -gA _chipwright_cli_arguments=(");
    const char* pszSeparator = "";
    for (const CCliCommand& command : CliCommands())
        if (command.bArguments)
        {
            std::fprintf(pOut, "%s[%s]=%s", pszSeparator, command.pszName,
                         KindName(command.eArguments));
            pszSeparator = " ";
        }
    std::fprintf(pOut, ")\n");
}
