// chipwright-cli: the program, called with the arguments and streams of one run.
#pragma once

#include "cli/CliIo.h"
#include "platform/DoctorFacts.h"
#include "port/D2xxFile.h"

#include <cstdio>
#include <string>
#include <vector>

// What doctor looks at: the machine and user of its system checks (platform/DoctorFacts.h), the
// D2XX library it loads and the folder of data.txt.
struct CDoctorContext : kqplatform::CDoctorSubject
{
    std::string strD2xxLibrary = D2XX_FILE;
    std::string strDataFolder = "."; // where data.txt is looked for
};
// The running user and machine.
CDoctorContext DefaultDoctorContext();

// args without the program name; the exit status.
int CliMain(const std::vector<std::string>& args, CCliIo& io);
// "doctor" with args, on the machine and user that context gives.
int CliDoctor(const std::vector<std::string>& args, CCliIo& io, const CDoctorContext& context);

// The help of a command ("" for the program), and the manual page in roff, from the command
// table.
void PrintHelp(const std::string& strCommand, FILE* pOut);
void PrintManPage(FILE* pOut);
