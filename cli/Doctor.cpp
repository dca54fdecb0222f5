// chipwright-cli doctor: what keeps a programmer from being found or opened, each with its fix.
// The facts come from the OS (platform/DoctorFacts.h, read from a root that tests point at
// fixtures); they are judged here alike on every OS.
#include "cli/Ask.h"
#include "cli/Cli.h"
#include "cli/Command.h"
#include "cli/Json.h"

#include "platform/DoctorFacts.h"
#include "platform/Settings.h"
#include "platform/TextFile.h"
#include "platform/UserFolders.h"
#include "platform/WinModule.h"
#include "table/VersionTable.h"

using namespace kqplatform;

namespace
{
// Where Chipwright's udev rule comes from, and how to put it in place by hand.
const char g_szRuleFix[] =
    "install Chipwright's udev rule (the package puts it in "
    "/usr/lib/udev/rules.d/70-chipwright.rules; from the source tree: sudo install -m 644 "
    "res/linux/70-chipwright.rules /etc/udev/rules.d/ && sudo udevadm control --reload && sudo "
    "udevadm trigger)";

// Whether Chipwright's udev rule names the adapter: FTDI's chips, as res/linux/70-chipwright.rules
// lists them.
bool RuleCovers(const std::string& strVendorProduct)
{
    for (const char* pszIds : {"0403:6001", "0403:6010", "0403:6011", "0403:6014", "0403:6015"})
        if (strVendorProduct == pszIds)
            return true;
    return false;
}

struct SFinding
{
    std::string strCheck;
    std::string strLevel; // OK, INFO, WARN or FAIL
    // Empty when the finding concerns no single port; JSON then has no "port" key. The text lines
    // do not print it, so strMessage has to name the port itself.
    std::string strPort;
    std::string strMessage;
    // Empty when there is nothing to do: null in JSON, no "fix:" line in text.
    std::string strFix;
};

// The rows of data.txt that the dialog would write as something other than they say.
void CheckData(const CDoctorContext& context, std::vector<SFinding>& findings)
{
    // The working folder by its name: the dialog looks where it was started, so the operator
    // must see which folder that is.
    std::string strFolder = context.strDataFolder;
    const std::string strWorking = strFolder == "." ? WorkingFolder() : std::string();
    if (!strWorking.empty())
        strFolder = strWorking;
    const std::string strFile = strFolder + FolderSeparator() + "data.txt";
    CConfFile file;
    if (!file.OpenConf(CString(), CString(strFile.c_str())))
    {
        if (file.Problem() == "no such file")
            findings.push_back({"data", "WARN", "",
                                "no " + strFile + ": the dialog starts with an empty list",
                                "put the version table into the folder you start the tool from"});
        else
            findings.push_back(
                {"data", "FAIL", "",
                 strFile + ": " + file.Problem() + ": the dialog starts with an empty list",
                 "make it a regular file"});
        return;
    }
    CVersion version;
    int nRows = 0;
    bool bBad = false;
    while (file.ReadVersion(version))
    {
        ++nRows;
        const std::string strAt =
            "data.txt:" + std::to_string(file.LineNumber()) + ": " + file.NameToken() + ": ";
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
        findings.push_back({"data", "OK", "", strFile + ": " + Counted(nRows, "row", "rows"), ""});
}

const char g_szUnreadableFix[] =
    "make it a regular file of at most 1 MiB that you may read, or remove it";

// The fix for a key that nothing reads: the known key it most likely misspells, and the keys
// the file takes.
std::string UnknownKeyFix(const std::string& strKey, const std::vector<std::string>& keys,
                          const std::string& strFile, bool bPortsConf = false)
{
    std::string strKeys;
    for (const std::string& strKnown : keys)
        strKeys += (strKeys.empty() ? "" : ", ") + strKnown;
    std::string strNear = NearestSettingKey(strKey, keys), strElsewhere;
    // A line that belongs to ports.conf, where this OS has one.
    if (strNear.empty() && bPortsConf)
        strNear = strElsewhere = NearestSettingKey(strKey, PortsConfKeys());
    std::string strFix = strNear.empty() || SettingKeyIs(strKey, strNear.c_str())
                             ? std::string()
                             : "did you mean " + strNear + "? ";
    strFix += strFile + " takes " + strKeys;
    if (!strElsewhere.empty())
        strFix += "; " + strElsewhere + " lines belong in ports.conf here";
    return strFix;
}

// chipwright.conf: a file that is there but cannot be read, and the lines nothing reads.
void CheckChipwrightConf(bool bPortsConf, std::vector<SFinding>& findings)
{
    const std::string strPath = UserConfigFile("chipwright.conf");
    const CSettingsFile file = strPath.empty() ? CSettingsFile() : ReadSettingsFile(strPath);
    if (!file.bExists)
    {
        findings.push_back({"chipwright.conf", "OK", "",
                            "no " + (strPath.empty() ? "chipwright.conf" : strPath) +
                                ": the settings are the defaults",
                            ""});
        return;
    }
    if (!file.strProblem.empty())
    {
        findings.push_back(
            {"chipwright.conf", "FAIL", "",
             strPath + ": cannot be read: " + file.strProblem + ": its settings do not apply",
             g_szUnreadableFix});
        return;
    }
    const std::vector<std::string>& keys = ChipwrightConfKeys();
    bool bAll = true;
    for (const CSettingLine& line : file.lines)
    {
        const std::string strAt = strPath + ":" + std::to_string(line.nLine) + ": ";
        bool bKnown = false;
        for (const std::string& strKey : keys)
            bKnown = bKnown || (line.bSetting && SettingKeyIs(line.strKey, strKey.c_str()));
        if (bKnown)
            continue;
        bAll = false;
        if (line.bTooLong)
            findings.push_back(
                {"chipwright.conf", "WARN", "",
                 strAt + "line ignored: longer than " + std::to_string(TEXT_LINE_MAX) + " bytes",
                 "shorten it"});
        else if (!line.bSetting)
            findings.push_back(
                {"chipwright.conf", "WARN", "", strAt + "line ignored: " + line.strText,
                 "write it as key = value; " + UnknownKeyFix("", keys, "chipwright.conf")});
        else
            findings.push_back(
                {"chipwright.conf", "WARN", "",
                 strAt + "unknown key " + line.strKey + ": line ignored: " + line.strText,
                 UnknownKeyFix(line.strKey, keys, "chipwright.conf", bPortsConf)});
    }
    if (bAll)
        findings.push_back({"chipwright.conf", "OK", "", strPath + ": every line is taken", ""});
}

void CheckPortsConf(const CDoctorPortsConf& facts, std::vector<SFinding>& findings)
{
    for (const CComMapProblem& problem : facts.ignored)
    {
        CSettingLine line;
        bool bKnown = !ParseSettingLine(problem.strText, problem.nLine, line) || !line.bSetting ||
                      ComMapParseName(line.strKey.c_str()) != 0;
        for (const std::string& strKey : PortsConfKeys())
            bKnown = bKnown || SettingKeyIs(line.strKey, strKey.c_str());
        if (problem.nLine == 0)
            findings.push_back({"ports.conf", "FAIL", "",
                                problem.strFile + ": ignored: " + problem.strReason +
                                    ": no port is searched until it can be read",
                                g_szUnreadableFix});
        else if (problem.strReason.empty() && !bKnown)
        {
            std::vector<std::string> keys = {"COMn"};
            keys.insert(keys.end(), PortsConfKeys().begin(), PortsConfKeys().end());
            findings.push_back({"ports.conf", "WARN", "",
                                problem.strFile + ":" + std::to_string(problem.nLine) +
                                    ": unknown key " + line.strKey +
                                    ": line ignored: " + problem.strText,
                                UnknownKeyFix(line.strKey, keys, "ports.conf")});
        }
        else if (!problem.strReason.empty() && !problem.strText.empty())
            findings.push_back({"ports.conf", "WARN", "",
                                problem.strFile + ":" + std::to_string(problem.nLine) +
                                    ": line skipped: " + problem.strText + ": " + problem.strReason,
                                "map the programmer's adapter instead, best by its "
                                "/dev/serial/by-id name ('chipwright-cli list' shows it)"});
        else
            findings.push_back({"ports.conf", "WARN", "",
                                problem.strFile + ":" + std::to_string(problem.nLine) +
                                    ": line ignored: " +
                                    (problem.strText.empty() ? problem.strReason : problem.strText),
                                "write it as COMn = /dev/..., auto = on|off, exclude = GLOB or "
                                "probe = GLOB (lines of at most 4096 bytes), or remove it"});
    }
    if (facts.ignored.empty())
        findings.push_back({"ports.conf", "OK", "",
                            facts.strFile.empty() ? "no ports.conf: the automatic part only"
                                                  : facts.strFile + ": every line is taken",
                            ""});
}

// A udev rule that gives one adapter the group dialout, for a port whose group no user should
// join or whose mode keeps its group out: a chmod would last only until the node is made again.
std::string GroupRuleFix(const CDoctorPortAccess& port)
{
    const size_t nColon = port.strVendorProduct.find(':');
    const std::string strMatch =
        nColon == std::string::npos
            ? "KERNEL==\"" + port.strPath.substr(port.strPath.rfind('/') + 1) + "\""
            : "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"" + port.strVendorProduct.substr(0, nColon) +
                  "\", ATTRS{idProduct}==\"" + port.strVendorProduct.substr(nColon + 1) + "\"";
    return "give it the group dialout for good with a udev rule: echo '" + strMatch +
           ", GROUP=\"dialout\", MODE=\"0660\"' | sudo tee /etc/udev/rules.d/"
           "71-chipwright-port.rules && sudo udevadm control --reload && sudo udevadm trigger; "
           "then join dialout if you are not a member (sudo usermod -aG dialout $USER, log out and "
           "in again)";
}

void CheckAccess(const CDoctorAccess& facts, std::vector<SFinding>& findings)
{
    const bool bRuleApplies = !facts.strRuleFile.empty() && facts.bUdevRunning;
    for (const CDoctorPortAccess& port : facts.ports)
    {
        const std::string strPort = ComName(port.nPort);
        const std::string strWhat = strPort + " (" + port.strPath + ")";
        // Seat access for an adapter the rule names, where the rule is not yet in place.
        const std::string strRule = RuleCovers(port.strVendorProduct) && !bRuleApplies
                                        ? std::string("; or ") + g_szRuleFix
                                        : "";
        std::string strHolders;
        for (const std::string& strHolder : port.holders)
            strHolders += (strHolders.empty() ? "" : ", ") + strHolder;
        // Only a lock keeps the search out: an open without one (the far side of a pty, a
        // monitor) does not.
        if (port.bLocked)
            findings.push_back({"in-use", "WARN", strPort,
                                strWhat + " is in use by " +
                                    (strHolders.empty() ? "another program" : strHolders) +
                                    ", which locks it: the search and chipwright-cli cannot open "
                                    "it meanwhile",
                                "end that program, or close the port in it"});
        else if (!port.holders.empty())
            findings.push_back({"in-use", "OK", strPort,
                                strWhat + " is also open in " + strHolders +
                                    ", without a lock: the search and chipwright-cli can open it",
                                ""});
        if (!port.bExists)
            findings.push_back({"access", "FAIL", strPort, strWhat + " does not exist",
                                "correct or remove the " + strPort + " line of ports.conf"});
        else if (port.bMayOpen)
            findings.push_back({"access", "OK", strPort, strWhat + ": you may open it", ""});
        else if (port.bPseudoTerminal)
            findings.push_back({"access", "FAIL", strPort,
                                strWhat + " is a pseudo-terminal of another user: it belongs to "
                                          "the program that made it",
                                "run that program (the simulator, say) as " + facts.strUser});
        else if (!port.bGroupMayUse || port.strGroup == "root")
            findings.push_back(
                {"access", "FAIL", strPort,
                 strWhat +
                     (port.strGroup == "root"
                          ? " belongs to group " + port.strGroup + ", which no user is to join"
                          : " is not readable and writable by its group " + port.strGroup),
                 GroupRuleFix(port) + strRule});
        else if (port.bUserListed)
            findings.push_back({"access", "FAIL", strPort,
                                strWhat + " belongs to group " + port.strGroup + "; " +
                                    facts.strUser + " is a member, but not yet in this session",
                                "log out and in again" + strRule});
        else
            findings.push_back({"access", "FAIL", strPort,
                                strWhat + " belongs to group " + port.strGroup + ", and " +
                                    facts.strUser + " is not a member",
                                "sudo usermod -aG " + port.strGroup + " " + facts.strUser +
                                    ", then log out and in again" + strRule});
    }
    if (facts.strRuleFile.empty())
        findings.push_back({"udev", "WARN", "",
                            "Chipwright's udev rule is not installed: an FTDI adapter needs the "
                            "group of its node, and ModemManager may probe it",
                            g_szRuleFix});
    else if (!facts.bUdevRunning)
        findings.push_back({"udev", "WARN", "",
                            "Chipwright's udev rule is installed (" + facts.strRuleFile +
                                "), but udev does not run here (a container or a chroot): no "
                                "rule applies to the devices",
                            "program from a system that runs udev, or give the user the "
                            "devices' group where they are made"});
    else
        findings.push_back(
            {"udev", "OK", "", "Chipwright's udev rule is in effect: " + facts.strRuleFile, ""});
    if (facts.ports.empty())
        findings.push_back({"access", "WARN", "", "no COM port would be searched",
                            "connect the programmer; 'chipwright-cli list' shows what the map "
                            "leaves out and why"});
}

// The COM ports the system knows, which the dialog's search opens one by one.
// Each port the system knows, and what it says to an identify: a silent one holds up every pass
// of the search, so the fix is the line that keeps the search off it.
void CheckSystemPorts(const CDoctorSystemPorts& facts, std::vector<SFinding>& findings)
{
    for (const CComMapEntry& entry : facts.entries)
    {
        const std::string strPort = ComName(entry.nPort);
        const std::string strName = strPort + " (" + entry.strPath + ")";
        // Ports that the search leaves out are reported with the reason and are not opened by this
        // check.
        if (!entry.bSearched)
        {
            findings.push_back(
                {"ports", "OK", strPort, strName + " is not searched: " + entry.strReason, ""});
            continue;
        }
        // The search would open this port, but it is not to be asked: it is named without any
        // claim about what is behind it.
        if (!entry.bAsk)
        {
            findings.push_back({"ports", "OK", strPort, strName, ""});
            continue;
        }
        // This opens the port and sends an identify, the one step of the check that touches a
        // device. The ports are asked one after another, so silent ones add up in the running
        // time.
        const CPortAnswer answer = AskPort(entry.nPort);
        // Three outcomes: an answer is OK with the identity words, an opened but silent port is
        // the WARN, and a port that does not open is OK with the reason from AskPort. For a silent
        // port 5 the fix quotes the line "exclude = COM5" and names the file it belongs in.
        if (answer.bAnswered)
            findings.push_back({"ports", "OK", strPort,
                                strName + ": a programmer answers (" + answer.strId + ")", ""});
        else if (answer.bOpened)
            findings.push_back({"ports", "WARN", strPort,
                                strName + " opens and stays silent, which holds up every pass of "
                                          "the search",
                                "if no programmer is meant to be there, add the line \"" +
                                    ExcludeLine(entry.nPort) + "\" to " + ExcludeFile()});
        else
            findings.push_back({"ports", "OK", strPort, strName + " " + answer.strReason, ""});
    }
    if (facts.entries.empty())
        findings.push_back({"ports", "WARN", "", ComMapEmptyText(),
                            "connect the programmer and check its driver in the Device Manager"});
}

void CheckModemManager(const CDoctorModemManager& facts, const std::string& strRuleFile,
                       std::vector<SFinding>& findings)
{
    if (!facts.bRunning)
    {
        findings.push_back({"modemmanager", "OK", "", "ModemManager is not running", ""});
        return;
    }
    for (const CDoctorModemAdapter& adapter : facts.adapters)
    {
        const std::string strPort = ComName(adapter.nPort);
        const std::string& strIds = adapter.strVendorProduct;
        const size_t nColon = strIds.find(':');
        if (adapter.bIgnored)
            findings.push_back({"modemmanager", "OK", strPort,
                                "ModemManager runs and ignores " + strPort + " (" + strIds + ")",
                                ""});
        else
            findings.push_back(
                {"modemmanager", "WARN", strPort,
                 "ModemManager runs and may send modem commands to " + strPort + " (" + strIds +
                     ")",
                 (strRuleFile.empty() && RuleCovers(strIds)
                      ? std::string(g_szRuleFix) + "; or for this adapter alone: "
                      : std::string()) +
                     "echo 'ATTRS{idVendor}==\"" + strIds.substr(0, nColon) +
                     "\", ATTRS{idProduct}==\"" + strIds.substr(nColon + 1) +
                     "\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"' | sudo tee -a "
                     "/etc/udev/rules.d/99-chipwright.rules && sudo udevadm control --reload "
                     "&& sudo udevadm trigger"});
    }
    if (facts.adapters.empty())
        findings.push_back(
            {"modemmanager", "OK", "", "ModemManager runs; no USB adapter would be searched", ""});
}

void CheckBrltty(const CDoctorBrltty& facts, std::vector<SFinding>& findings)
{
    // Both cases are harmless and end the check. Returning on an empty list also guarantees that
    // ruleFiles[0] below exists.
    if (!facts.bInstalled || facts.ruleFiles.empty())
    {
        findings.push_back({"brltty", "OK", "",
                            facts.bInstalled ? "brltty is installed without USB serial rules"
                                             : "brltty is not installed",
                            ""});
        return;
    }
    const std::string& strFirst = facts.ruleFiles[0];
    // A link to /dev/null under the same file name in /etc/udev/rules.d switches a packaged rule
    // file off, so the folder is cut from the path: "/usr/lib/udev/rules.d/85-x.rules" gives
    // "85-x.rules".
    const std::string strFix = "sudo apt-get remove brltty, or mask its rules: sudo ln -s "
                               "/dev/null /etc/udev/rules.d/" +
                               strFirst.substr(strFirst.rfind('/') + 1);
    // A claim on one of the ports is a FAIL, as the adapter is taken from it; rules that claim
    // none of them are just the WARN below.
    for (const CDoctorBrlttyClaim& claim : facts.claims)
        findings.push_back({"brltty", "FAIL", ComName(claim.nPort),
                            "brltty's rules in " + claim.strRuleFile + " claim " +
                                ComName(claim.nPort) + " (" + claim.strVendorProduct +
                                "): brltty takes the adapter away",
                            strFix});
    if (facts.claims.empty())
        findings.push_back({"brltty", "WARN", "",
                            "brltty is installed with USB serial rules (" + strFirst +
                                "): it takes the adapters it knows away from serial programs",
                            strFix});
}

// These findings are OK and still carry a fix, as it is a choice and not a repair: the port works
// as a serial port, and the command is for those who want D2XX instead. Without such ports the
// check adds nothing at all.
void CheckFtdiSio(const CDoctorFtdiSio& facts, std::vector<SFinding>& findings)
{
    for (const CDoctorFtdiSioPort& port : facts.ports)
        findings.push_back({"ftdi_sio", "OK", ComName(port.nPort),
                            "the kernel's ftdi_sio holds " + ComName(port.nPort) + " (" +
                                port.strVendorProduct +
                                "): it works as a serial port, and D2XX cannot open it "
                                "while ftdi_sio holds it",
                            "for D2XX instead: sudo rmmod ftdi_sio"});
}

void CheckD2xx(const CDoctorContext& context, bool bFtdiAdapter, std::vector<SFinding>& findings)
{
    const HMODULE hModule = LoadLibraryA(context.strD2xxLibrary.c_str());
    if (hModule)
    {
        FreeLibrary(hModule);
        findings.push_back(
            {"d2xx", "OK", "", "the D2XX library " + context.strD2xxLibrary + " loads", ""});
        return;
    }
    // Without an FTDI adapter the library has nothing to open: worth knowing, not a warning.
    findings.push_back({"d2xx", bFtdiAdapter ? "WARN" : "INFO", "",
                        "the D2XX library " + context.strD2xxLibrary +
                            " does not load: FTDI ports (PORT_FTDI) are not available; "
                            "serial ports are" +
                            (bFtdiAdapter ? "" : "; no FTDI adapter is connected"),
                        D2XX_INSTALL_FIX});
}

// Writes one JSON object a line, or for people a level line with an indented fix line below it.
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
            // "fix" is present in each object, as null when empty, while "port" is left out when
            // there is none.
            if (finding.strFix.empty())
                line.AddNull("fix");
            else
                line.Add("fix", finding.strFix);
            std::fprintf(io.pOut, "%s\n", line.Text().c_str());
            continue;
        }
        // The level is padded to four characters and followed by two spaces, so messages start in
        // column 7 for OK, WARN and FAIL alike; the six spaces before "fix:" match that.
        std::fprintf(io.pOut, "%-4s  %s\n", finding.strLevel.c_str(), finding.strMessage.c_str());
        if (!finding.strFix.empty())
            std::fprintf(io.pOut, "      fix: %s\n", finding.strFix.c_str());
    }
}
} // namespace

int CliDoctor(const CParsedArgs& parsed, CCliIo& io, const CDoctorContext& context)
{
    // Each check in its place, where this OS has it.
    const CDoctorFacts facts = DoctorGatherFacts(context);
    std::vector<SFinding> findings;
    if (facts.portsConf)
        CheckPortsConf(*facts.portsConf, findings);
    if (facts.access)
        CheckAccess(*facts.access, findings);
    if (facts.systemPorts)
        CheckSystemPorts(*facts.systemPorts, findings);
    if (facts.modemManager)
        CheckModemManager(*facts.modemManager,
                          facts.access ? facts.access->strRuleFile : std::string(), findings);
    if (facts.brltty)
        CheckBrltty(*facts.brltty, findings);
    CheckD2xx(context, facts.bFtdiAdapter, findings);
    if (facts.ftdiSio)
        CheckFtdiSio(*facts.ftdiSio, findings);
    CheckChipwrightConf(facts.portsConf.has_value(), findings);
    CheckData(context, findings);

    Print(findings, parsed.Has("--json"), io);
    for (const SFinding& finding : findings)
        if (finding.strLevel == "FAIL")
            return CLI_FAILED;
    return CLI_DONE;
}
