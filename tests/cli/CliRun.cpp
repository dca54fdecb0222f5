// Runs chipwright-cli's commands in the test's process, with both streams caught in files.
#include "tests/cli/CliRun.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{
std::string ReadBack(FILE* pFile)
{
    std::fflush(pFile);
    std::rewind(pFile);
    std::string str;
    char chunk[4096];
    size_t nGot;
    while ((nGot = std::fread(chunk, 1, sizeof chunk, pFile)) > 0)
        str.append(chunk, nGot);
    std::fclose(pFile);
    return str;
}
} // namespace

std::vector<std::string> CCliRun::Lines() const
{
    std::vector<std::string> lines;
    std::istringstream in(strOut);
    std::string strLine;
    while (std::getline(in, strLine))
        lines.push_back(strLine);
    return lines;
}

CCliRun RunCli(const std::vector<std::string>& args, bool bErrTerminal)
{
    CCliIo io;
    io.pOut = std::tmpfile();
    io.pErr = std::tmpfile();
    io.bErrTerminal = bErrTerminal;
    CCliRun run;
    run.nExit = CliMain(args, io);
    run.strOut = ReadBack(io.pOut);
    run.strErr = ReadBack(io.pErr);
    return run;
}

CScopedEnv::CScopedEnv(const char* pszName, const std::string& strValue) : m_strName(pszName)
{
    if (const char* pszOld = std::getenv(pszName))
    {
        m_bHad = true;
        m_strOld = pszOld;
    }
    setenv(pszName, strValue.c_str(), 1);
}

CScopedEnv::~CScopedEnv()
{
    if (m_bHad)
        setenv(m_strName.c_str(), m_strOld.c_str(), 1);
    else
        unsetenv(m_strName.c_str());
}

std::vector<std::string> CTempRecord::Rows() const
{
    std::vector<std::string> rows;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path() + "/chipwright"))
    {
        std::ifstream in(entry.path());
        std::string strLine;
        std::getline(in, strLine); // the header
        while (std::getline(in, strLine))
            rows.push_back(strLine);
    }
    return rows;
}

std::string JsonField(const std::string& strLine, const std::string& strKey)
{
    const std::string strTag = "\"" + strKey + "\":";
    const size_t nAt = strLine.find(strTag);
    if (nAt == std::string::npos)
        return "(absent)";
    size_t nPos = nAt + strTag.size();
    size_t nEnd = nPos;
    if (strLine[nPos] == '"')
    {
        for (nEnd = nPos + 1; nEnd < strLine.size() && strLine[nEnd] != '"'; ++nEnd)
            if (strLine[nEnd] == '\\')
                ++nEnd;
        ++nEnd;
    }
    else
        while (nEnd < strLine.size() && strLine[nEnd] != ',' && strLine[nEnd] != '}')
            ++nEnd;
    return strLine.substr(nPos, nEnd - nPos);
}
