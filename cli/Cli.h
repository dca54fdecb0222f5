// chipwright-cli: its commands, called with the arguments and streams of one run.
#pragma once

#include "platform/DoctorFacts.h"
#include "port/D2xxFile.h"

#include <cstdio>
#include <string>
#include <vector>

enum ECliExit
{
    CLI_DONE = 0,   // every unit programmed; ping answered; doctor found no FAIL
    CLI_FAILED = 1, // a unit not programmed, no answer, or a FAIL
    CLI_USAGE = 2,  // usage or bad input: nothing was sent
};

// Where a run writes: results to pOut, messages to pErr.
struct CCliIo
{
    FILE* pOut = stdout;
    FILE* pErr = stderr;
    bool bErrTerminal = false; // progress lines are drawn only on a terminal
};

// What doctor looks at: the machine and user of its system checks (platform/DoctorFacts.h), the
// D2XX library it loads and the folder of data.txt.
struct CDoctorContext : CDoctorSubject
{
    std::string strD2xxLibrary = D2XX_FILE;
    std::string strDataFolder = "."; // where data.txt is looked for
};
// The running user and machine.
CDoctorContext DefaultDoctorContext();

// args without the program name; the exit status.
int CliMain(const std::vector<std::string>& args, CCliIo& io);
int CliList(const std::vector<std::string>& args, CCliIo& io);
int CliPing(const std::vector<std::string>& args, CCliIo& io);
int CliWrite(const std::vector<std::string>& args, CCliIo& io);
int CliReport(const std::vector<std::string>& args, CCliIo& io);
int CliDoctor(const std::vector<std::string>& args, CCliIo& io, const CDoctorContext& context);

// The help of a command ("" for the program), and the manual page in roff, from one text.
void PrintHelp(const std::string& strCommand, FILE* pOut);
void PrintManPage(FILE* pOut);
// Whether args asks for the command's help.
bool WantsHelp(const std::vector<std::string>& args);
