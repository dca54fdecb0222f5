// Runs chipwright-cli's commands in the test's process, with both streams caught in files.
#include "tests/cli/CliRun.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{
#ifdef _WIN32
const char kRecordFolder[] = "/Chipwright";
#else
const char kRecordFolder[] = "/chipwright";
#endif

// Takes over the stream: it is closed here, so the caller must not use it again. The rewind is
// also what lets a stream just written be read.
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

// Null removes the variable.
void SetEnv(const char* pszName, const char* pszValue)
{
#ifdef _WIN32
    // An empty value removes the variable on Windows, while setenv below keeps it, set to nothing.
    _putenv_s(pszName, pszValue ? pszValue : "");
#else
    if (pszValue)
        setenv(pszName, pszValue, 1);
    else
        unsetenv(pszName);
#endif
}
} // namespace

std::vector<std::string> CCliRun::Lines() const
{
    std::vector<std::string> lines;
    std::istringstream in(strOut);
    std::string strLine;
    // A final line end adds no empty line, but blank lines between others stay: "a\n\nb\n" gives
    // "a", "" and "b".
    while (std::getline(in, strLine))
        lines.push_back(strLine);
    return lines;
}

CCliRun RunCli(const std::vector<std::string>& args, bool bErrTerminal)
{
    // Files of a folder of its own: Windows' tmpfile writes to the root of the drive.
    CTempDir dir;
    CCliIo io;
    // Opened for reading too, since ReadBack reads through the same handle; binary keeps the bytes
    // as the command wrote them.
    io.pOut = std::fopen((dir.Path() + "/out").c_str(), "w+b");
    io.pErr = std::fopen((dir.Path() + "/err").c_str(), "w+b");
    io.bErrTerminal = bErrTerminal;
    CCliRun run;
    run.nExit = CliMain(args, io);
    run.strOut = ReadBack(io.pOut);
    run.strErr = ReadBack(io.pErr);
    return run;
}

std::vector<std::string> WriteArgs(const std::string& strPorts, std::vector<std::string> extra)
{
    std::vector<std::string> args = {"write",  "--port", strPorts,    "--type", "AT89S52",
                                     "--code", "1234",   "--release", "4",      "--screens",
                                     "2",      "--date", "2011-03-05"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

CScopedEnv::CScopedEnv(const char* pszName, const std::string& strValue) : m_strName(pszName)
{
    // The old value is copied before SetEnv, which may invalidate the pointer from getenv.
    if (const char* pszOld = std::getenv(pszName))
    {
        m_bHad = true;
        m_strOld = pszOld;
    }
    SetEnv(pszName, strValue.c_str());
}

CScopedEnv::~CScopedEnv()
{
    // A variable that was unset before is removed again, not left empty. Objects on the same name
    // must end in reverse order of their making.
    SetEnv(m_strName.c_str(), m_bHad ? m_strOld.c_str() : nullptr);
}

std::vector<std::string> CTempRecord::Rows(const char* pszPrefix) const
{
    std::vector<std::string> rows;
    // No folder yet: nothing was recorded.
    std::error_code ec;
    // With ec, a folder that cannot be opened gives the end iterator instead of throwing. The
    // order of files is unspecified, so rows of several files have no fixed order.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path() + kRecordFolder, ec))
    {
        // Searching back from position 0 can match only at the start of the name.
        if (entry.path().filename().string().rfind(pszPrefix, 0) != 0)
            continue;
        std::ifstream in(entry.path());
        std::string strLine;
        std::getline(in, strLine); // the header
        while (std::getline(in, strLine))
            rows.push_back(strLine);
    }
    return rows;
}

std::string Flat(const std::string& strText)
{
    std::string str;
    // Leading blanks go, but a trailing run leaves one: " a \n b " becomes "a b ". Tabs are kept.
    for (const char c : strText)
        if (c != ' ' && c != '\n')
            str += c;
        else if (!str.empty() && str.back() != ' ')
            str += ' ';
    return str;
}

std::string JsonField(const std::string& strLine, const std::string& strKey)
{
    // The quotes and colon keep "run" from matching "runs". The first match counts, nested objects
    // included.
    const std::string strTag = "\"" + strKey + "\":";
    const size_t nAt = strLine.find(strTag);
    if (nAt == std::string::npos)
        return "(absent)";
    size_t nPos = nAt + strTag.size();
    size_t nEnd = nPos;
    if (strLine[nPos] == '"')
    {
        // A backslash skips the character after it, so an escaped quote does not end the value.
        for (nEnd = nPos + 1; nEnd < strLine.size() && strLine[nEnd] != '"'; ++nEnd)
            if (strLine[nEnd] == '\\')
                ++nEnd;
        ++nEnd;
    }
    else
        while (nEnd < strLine.size() && strLine[nEnd] != ',' && strLine[nEnd] != '}')
            ++nEnd;
    // Strings keep their quotes and escapes. A bare value stops at the first comma or brace, so an
    // array of several items is cut short.
    return strLine.substr(nPos, nEnd - nPos);
}
