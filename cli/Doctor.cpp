// chipwright-cli doctor: what keeps a programmer from being found or opened, each with its fix,
// read from a root that tests point at fixtures.
#include "cli/Cli.h"
#include "cli/Common.h"
#include "cli/Json.h"

#include "app/ConfFile.h"
#include "platform/ComMap.h"
#include "platform/WinModule.h"

#ifndef _WIN32
#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
struct SFinding
{
    std::string strCheck;
    std::string strLevel; // OK, WARN or FAIL
    std::string strPort;
    std::string strMessage;
    std::string strFix;
};

// The rows of data.txt that the dialog would write as something other than they say.
void CheckData(const CDoctorContext& context, std::vector<SFinding>& findings)
{
    const std::string strFile = context.strDataFolder + "/data.txt";
    CConfFile file;
    if (!file.OpenConf(CString(), CString(strFile.c_str())))
    {
        findings.push_back({"data", "WARN", "",
                            "no " + strFile + ": the dialog starts with an empty list",
                            "put the version table into the folder you start the tool from"});
        return;
    }
    CVersion version;
    int* const ppnNumbers[6] = {&version.code, &version.release, &version.screens,
                                &version.day,  &version.month,   &version.year};
    CString strLine;
    int nLine = 0, nRows = 0;
    bool bBad = false;
    while (file.ReadString(strLine))
    {
        ++nLine;
        char szName[VERSION_NAME_SIZE] = {};
        ScanVersionLine(strLine, szName, ppnNumbers);
        if (szName[0] == '\0' || szName[0] == ';')
            continue;
        ++nRows;
        const std::string strAt = "data.txt:" + std::to_string(nLine) + ": " + szName + ": ";
        std::vector<std::string> problems;
        if (version.code < 0 || version.code > 16383)
            problems.push_back("code " + std::to_string(version.code) +
                               " is outside 0 to 16383: its bits 14 and 15 override the release "
                               "and screens choice");
        if (version.release != 3 && version.release != 4)
            problems.push_back("release " + std::to_string(version.release) +
                               " has no button (3 or 4)");
        if (version.screens != 1 && version.screens != 2)
            problems.push_back("screens " + std::to_string(version.screens) +
                               " has no button (1 or 2)");
        if (!IsDate(version.year, version.month, version.day))
            problems.push_back("day " + std::to_string(version.day) + ", month " +
                               std::to_string(version.month) + ", year " +
                               std::to_string(version.year) + " is not a date");
        for (const std::string& strProblem : problems)
            findings.push_back({"data", "FAIL", "", strAt + strProblem, "correct the row"});
        bBad = bBad || !problems.empty();
    }
    if (!bBad)
        findings.push_back(
            {"data", "OK", "", strFile + ": " + std::to_string(nRows) + " rows", ""});
}

#ifndef _WIN32
std::string ReadFile(const std::string& strPath)
{
    std::ifstream file(strPath, std::ios::binary);
    std::ostringstream out;
    out << file.rdbuf();
    return out.str();
}

std::vector<std::string> ListDir(const std::string& strDir)
{
    std::vector<std::string> names;
    if (DIR* pDir = opendir(strDir.c_str()))
    {
        while (const dirent* pEntry = readdir(pDir))
            if (pEntry->d_name[0] != '.')
                names.push_back(pEntry->d_name);
        closedir(pDir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Lower(std::string str)
{
    for (char& c : str)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return str;
}

struct SGroup
{
    std::string strName;
    gid_t nGid = 0;
    std::vector<std::string> members;
};

std::vector<SGroup> ReadGroups(const std::string& strRoot)
{
    std::vector<SGroup> groups;
    std::istringstream in(ReadFile(strRoot + "/etc/group"));
    std::string strLine;
    while (std::getline(in, strLine))
    {
        std::vector<std::string> fields;
        std::string strField;
        std::istringstream line(strLine);
        while (std::getline(line, strField, ':'))
            fields.push_back(strField);
        if (fields.size() < 3)
            continue;
        SGroup group;
        group.strName = fields[0];
        group.nGid = static_cast<gid_t>(std::strtoul(fields[2].c_str(), nullptr, 10));
        if (fields.size() > 3)
        {
            std::istringstream members(fields[3]);
            while (std::getline(members, strField, ','))
                group.members.push_back(strField);
        }
        groups.push_back(group);
    }
    return groups;
}

void CheckAccess(const CDoctorContext& context, const std::vector<CComMapEntry>& entries,
                 std::vector<SFinding>& findings)
{
    const std::vector<SGroup> groups = ReadGroups(context.strRoot);
    bool bAny = false;
    for (const CComMapEntry& entry : entries)
    {
        if (!entry.bSearched)
            continue;
        bAny = true;
        const std::string strPort = ComName(entry.nPort);
        const std::string strWhat = strPort + " (" + entry.strPath + ")";
        struct stat st;
        if (stat(entry.strPath.c_str(), &st) != 0)
        {
            findings.push_back({"access", "FAIL", strPort, strWhat + " does not exist",
                                "correct or remove the " + strPort + " line of ports.conf"});
            continue;
        }
        const bool bInGroup = std::find(context.groups.begin(), context.groups.end(), st.st_gid) !=
                              context.groups.end();
        bool bAllowed;
        if (context.nUid == 0)
            bAllowed = true;
        else if (context.nUid == st.st_uid)
            bAllowed = (st.st_mode & 0600) == 0600;
        else if (bInGroup)
            bAllowed = (st.st_mode & 0060) == 0060;
        else
            bAllowed = (st.st_mode & 0006) == 0006;
        std::string strGroup = std::to_string(st.st_gid);
        bool bListed = false;
        for (const SGroup& group : groups)
            if (group.nGid == st.st_gid)
            {
                strGroup = group.strName;
                bListed = std::find(group.members.begin(), group.members.end(), context.strUser) !=
                          group.members.end();
            }
        if (bAllowed)
            findings.push_back({"access", "OK", strPort, strWhat + ": you may open it", ""});
        else if ((st.st_mode & 0060) != 0060)
            findings.push_back({"access", "FAIL", strPort,
                                strWhat + " is not readable and writable by its group " + strGroup,
                                "sudo chmod g+rw " + entry.strPath});
        else if (bListed)
            findings.push_back({"access", "FAIL", strPort,
                                strWhat + " belongs to group " + strGroup + "; " + context.strUser +
                                    " is a member, but not yet in this session",
                                "log out and in again"});
        else
            findings.push_back({"access", "FAIL", strPort,
                                strWhat + " belongs to group " + strGroup + ", and " +
                                    context.strUser + " is not a member",
                                "sudo usermod -aG " + strGroup + " " + context.strUser +
                                    ", then log out and in again"});
    }
    if (!bAny)
        findings.push_back({"access", "WARN", "", "no COM port would be searched",
                            "connect the programmer; 'chipwright-cli list' shows what the map "
                            "leaves out and why"});
}

const char* const g_pszRuleDirs[] = {"/etc/udev/rules.d", "/run/udev/rules.d", "/lib/udev/rules.d",
                                     "/usr/lib/udev/rules.d"};

// The udev rule files in effect, by name: /etc first; a link to /dev/null masks a name.
std::vector<std::string> RuleFiles(const std::string& strRoot)
{
    std::vector<std::string> files;
    std::set<std::string> seen;
    for (const char* pszDir : g_pszRuleDirs)
        for (const std::string& strName : ListDir(strRoot + pszDir))
        {
            if (!seen.insert(strName).second)
                continue;
            const std::string strPath = strRoot + pszDir + "/" + strName;
            char szLink[64];
            const ssize_t nLink = readlink(strPath.c_str(), szLink, sizeof szLink - 1);
            if (nLink > 0 && std::string(szLink, static_cast<size_t>(nLink)) == "/dev/null")
                continue;
            files.push_back(strPath);
        }
    return files;
}

// Whether a rule line names the adapter: ATTRS{idVendor}=="vvvv" with ATTRS{idProduct}=="pppp",
// or ENV{PRODUCT}=="v/p/..." (hex without leading zeros), in any letter case.
bool LineNames(const std::string& strLine, const std::string& strVendorProduct)
{
    const size_t nColon = strVendorProduct.find(':');
    const std::string strVendor = Lower(strVendorProduct.substr(0, nColon));
    const std::string strProduct = Lower(strVendorProduct.substr(nColon + 1));
    const std::string strLower = Lower(strLine);
    if (strLower.find("\"" + strVendor + "\"") != std::string::npos &&
        strLower.find("\"" + strProduct + "\"") != std::string::npos)
        return true;
    auto bare = [](const std::string& str)
    {
        const size_t nFirst = str.find_first_not_of('0');
        return nFirst == std::string::npos ? std::string("0") : str.substr(nFirst);
    };
    return strLower.find("\"" + bare(strVendor) + "/" + bare(strProduct) + "/") !=
           std::string::npos;
}

bool ProcessRuns(const std::string& strRoot, const std::string& strName)
{
    for (const std::string& strPid : ListDir(strRoot + "/proc"))
    {
        if (strPid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string strComm = ReadFile(strRoot + "/proc/" + strPid + "/comm");
        while (!strComm.empty() && (strComm.back() == '\n' || strComm.back() == ' '))
            strComm.pop_back();
        if (strComm == strName)
            return true;
    }
    return false;
}

void CheckModemManager(const CDoctorContext& context, const std::vector<CComMapEntry>& entries,
                       std::vector<SFinding>& findings)
{
    if (!ProcessRuns(context.strRoot, "ModemManager"))
    {
        findings.push_back({"modemmanager", "OK", "", "ModemManager is not running", ""});
        return;
    }
    std::vector<std::string> ignoreLines;
    for (const std::string& strFile : RuleFiles(context.strRoot))
    {
        std::istringstream in(ReadFile(strFile));
        std::string strLine;
        while (std::getline(in, strLine))
            if (strLine.find("ID_MM_DEVICE_IGNORE") != std::string::npos &&
                strLine.compare(strLine.find_first_not_of(" \t") == std::string::npos
                                    ? 0
                                    : strLine.find_first_not_of(" \t"),
                                1, "#") != 0)
                ignoreLines.push_back(strLine);
    }
    bool bAny = false;
    for (const CComMapEntry& entry : entries)
    {
        if (!entry.bSearched || entry.strVendorProduct.empty())
            continue;
        bAny = true;
        const std::string strPort = ComName(entry.nPort);
        bool bIgnored = false;
        for (const std::string& strLine : ignoreLines)
            bIgnored = bIgnored || LineNames(strLine, entry.strVendorProduct);
        const size_t nColon = entry.strVendorProduct.find(':');
        if (bIgnored)
            findings.push_back(
                {"modemmanager", "OK", strPort,
                 "ModemManager runs and ignores " + strPort + " (" + entry.strVendorProduct + ")",
                 ""});
        else
            findings.push_back(
                {"modemmanager", "WARN", strPort,
                 "ModemManager runs and may send modem commands to " + strPort + " (" +
                     entry.strVendorProduct + ")",
                 "echo 'ATTRS{idVendor}==\"" + entry.strVendorProduct.substr(0, nColon) +
                     "\", ATTRS{idProduct}==\"" + entry.strVendorProduct.substr(nColon + 1) +
                     "\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"' | sudo tee -a "
                     "/etc/udev/rules.d/99-chipwright.rules && sudo udevadm control --reload "
                     "&& sudo udevadm trigger"});
    }
    if (!bAny)
        findings.push_back(
            {"modemmanager", "OK", "", "ModemManager runs; no USB adapter would be searched", ""});
}

void CheckBrltty(const CDoctorContext& context, const std::vector<CComMapEntry>& entries,
                 std::vector<SFinding>& findings)
{
    bool bInstalled = false;
    for (const char* pszPath : {"/usr/bin/brltty", "/bin/brltty", "/usr/sbin/brltty"})
        bInstalled = bInstalled || access((context.strRoot + pszPath).c_str(), F_OK) == 0;
    std::vector<std::string> rules;
    for (const std::string& strFile : RuleFiles(context.strRoot))
        if (strFile.find("brltty", strFile.rfind('/')) != std::string::npos)
            rules.push_back(strFile);
    if (!bInstalled || rules.empty())
    {
        findings.push_back({"brltty", "OK", "",
                            bInstalled ? "brltty is installed without USB serial rules"
                                       : "brltty is not installed",
                            ""});
        return;
    }
    const std::string strFix = "sudo apt-get remove brltty, or mask its rules: sudo ln -s "
                               "/dev/null /etc/udev/rules.d/" +
                               rules[0].substr(rules[0].rfind('/') + 1);
    bool bClaimed = false;
    for (const CComMapEntry& entry : entries)
    {
        if (entry.strVendorProduct.empty())
            continue;
        for (const std::string& strFile : rules)
        {
            std::istringstream in(ReadFile(strFile));
            std::string strLine;
            bool bNamed = false;
            while (!bNamed && std::getline(in, strLine))
                bNamed = LineNames(strLine, entry.strVendorProduct);
            if (!bNamed)
                continue;
            bClaimed = true;
            findings.push_back({"brltty", "FAIL", ComName(entry.nPort),
                                "brltty's rules in " + strFile + " claim " + ComName(entry.nPort) +
                                    " (" + entry.strVendorProduct +
                                    "): brltty takes the adapter away",
                                strFix});
            break;
        }
    }
    if (!bClaimed)
        findings.push_back({"brltty", "WARN", "",
                            "brltty is installed with USB serial rules (" + rules[0] +
                                "): it takes the adapters it knows away from serial programs",
                            strFix});
}

void CheckFtdiSio(const std::vector<CComMapEntry>& entries, std::vector<SFinding>& findings)
{
    for (const CComMapEntry& entry : entries)
        if (entry.strDriver == "ftdi_sio")
            findings.push_back({"ftdi_sio", "OK", ComName(entry.nPort),
                                "the kernel's ftdi_sio holds " + ComName(entry.nPort) + " (" +
                                    entry.strVendorProduct +
                                    "): it works as a serial port, and D2XX cannot open it "
                                    "while ftdi_sio holds it",
                                "for D2XX instead: sudo rmmod ftdi_sio"});
}
#else
// The COM ports the system knows, which the dialog's search opens one by one.
void CheckPorts(const std::vector<CComMapEntry>& entries, std::vector<SFinding>& findings)
{
    for (const CComMapEntry& entry : entries)
        findings.push_back({"ports", "OK", ComName(entry.nPort),
                            ComName(entry.nPort) + " (" + entry.strPath + ")", ""});
    if (entries.empty())
        findings.push_back({"ports", "WARN", "", "the system knows no COM port",
                            "connect the programmer and check its driver in the Device Manager"});
}
#endif

void CheckD2xx(const CDoctorContext& context, std::vector<SFinding>& findings)
{
    const HMODULE hModule = LoadLibraryA(context.strD2xxLibrary.c_str());
    if (hModule)
    {
        FreeLibrary(hModule);
        findings.push_back(
            {"d2xx", "OK", "", "the D2XX library " + context.strD2xxLibrary + " loads", ""});
        return;
    }
#ifdef _WIN32
    const char* pszFix = "install FTDI's D2XX driver, or put Ftd2xx.dll beside the program";
#else
    const char* pszFix = "install FTDI's D2XX library (it goes to /usr/local/lib), then "
                         "sudo ldconfig";
#endif
    findings.push_back({"d2xx", "WARN", "",
                        "the D2XX library " + context.strD2xxLibrary +
                            " does not load: FTDI ports (PORT_FTDI) are not available; "
                            "serial ports are",
                        pszFix});
}

void Print(const std::vector<SFinding>& findings, bool bJson, CCliIo& io)
{
    for (const SFinding& finding : findings)
    {
        if (bJson)
        {
            CJsonLine line;
            line.Add("check", finding.strCheck).Add("level", finding.strLevel);
            if (!finding.strPort.empty())
                line.Add("port", finding.strPort);
            line.Add("message", finding.strMessage);
            if (finding.strFix.empty())
                line.AddNull("fix");
            else
                line.Add("fix", finding.strFix);
            std::fprintf(io.pOut, "%s\n", line.Text().c_str());
            continue;
        }
        std::fprintf(io.pOut, "%-4s  %s\n", finding.strLevel.c_str(), finding.strMessage.c_str());
        if (!finding.strFix.empty())
            std::fprintf(io.pOut, "      fix: %s\n", finding.strFix.c_str());
    }
}
} // namespace

int CliDoctor(const std::vector<std::string>& args, CCliIo& io, const CDoctorContext& context)
{
    CParsedArgs parsed;
    std::string strError;
    if (!ParseArgs(args, {"--json"}, {}, parsed, strError))
        return UsageError(io, "doctor", strError);
    if (!parsed.positional.empty())
        return UsageError(io, "doctor", "unexpected argument " + parsed.positional[0]);

    std::vector<SFinding> findings;
#ifndef _WIN32
    if (!context.strRoot.empty())
        ComMapSetRoots((context.strRoot + "/sys").c_str(), (context.strRoot + "/dev").c_str());
    std::string strConf;
    const std::vector<CComMapProblem> problems = ComMapConfProblems(strConf);
    for (const CComMapProblem& problem : problems)
        findings.push_back({"ports.conf", "WARN", "",
                            problem.strFile + ":" + std::to_string(problem.nLine) +
                                ": line ignored: " + problem.strText,
                            "write it as COMn = /dev/..., auto = on|off, exclude = GLOB or "
                            "probe = GLOB, or remove it"});
    if (problems.empty())
        findings.push_back({"ports.conf", "OK", "",
                            strConf.empty() ? "no ports.conf: the automatic part only"
                                            : strConf + ": every line is taken",
                            ""});
    const std::vector<CComMapEntry> entries = ComMapList();
    CheckAccess(context, entries, findings);
    CheckModemManager(context, entries, findings);
    CheckBrltty(context, entries, findings);
    CheckD2xx(context, findings);
    CheckFtdiSio(entries, findings);
    if (!context.strRoot.empty())
        ComMapSetRoots(nullptr, nullptr);
#else
    CheckPorts(ComMapList(), findings);
    CheckD2xx(context, findings);
#endif
    CheckData(context, findings);

    Print(findings, parsed.Has("--json"), io);
    for (const SFinding& finding : findings)
        if (finding.strLevel == "FAIL")
            return CLI_FAILED;
    return CLI_DONE;
}
