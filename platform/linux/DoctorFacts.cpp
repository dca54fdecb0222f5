// The doctor's facts on Linux: ports.conf, the device nodes' owners and modes, /etc/group, /proc
// and the udev rules, all read below the subject's root.
#include "platform/DoctorFacts.h"

#include "platform/Trim.h"
#include "platform/linux/private/ComMapLinux.h"
#include "platform/linux/private/Files.h"
#include "platform/linux/private/Holders.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kqplatform
{

namespace
{
// Gathers the facts for a diagnosis of the COM ports: access rights, holders, locks, udev rules
// and the programs that may claim an adapter. DoctorGatherFacts drives it: it lists the COM map
// once and hands the same entries to the access, ModemManager, brltty and ftdi_sio steps, which
// fill one result. A subject describes who is asked about; DoctorRunningSubject builds it from
// this process, whose rights the kernel then judges, while other subjects have theirs worked out
// from owner, mode and groups. A non-empty root is put before the system paths and given to the
// COM map for the length of the run.
std::string Lower(std::string str)
{
    for (char& c : str)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return str;
}

// Chipwright's own udev rule, as the package installs it.
const char g_szRuleName[] = "70-chipwright.rules";

struct SGroup
{
    std::string strName;
    gid_t nGid = 0;
    std::vector<std::string> members;
};

// Splits each line at the colons: "dialout:x:20:ann,bob" gives the name dialout, the id 20 and the
// members ann and bob. An unreadable file gives no groups.
std::vector<SGroup> ReadGroups(const std::string& strRoot)
{
    std::vector<SGroup> groups;
    std::istringstream in(ReadWholeFile(strRoot + "/etc/group"));
    std::string strLine;
    while (std::getline(in, strLine))
    {
        std::vector<std::string> fields;
        std::string strField;
        std::istringstream line(strLine);
        while (std::getline(line, strField, ':'))
            fields.push_back(strField);
        // Without a third field there is no group id, so blank or broken lines are dropped.
        if (fields.size() < 3)
            continue;
        SGroup group;
        group.strName = fields[0];
        group.nGid = static_cast<gid_t>(std::strtoul(fields[2].c_str(), nullptr, 10));
        // A group without members ends in a colon, and getline yields no field after it, so such a
        // line has three fields and not four.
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

std::vector<std::string> RuleFiles(const std::string& strRoot);

// The path with its links resolved, itself when it cannot be.
std::string RealPath(const std::string& strPath)
{
    char szReal[PATH_MAX];
    return realpath(strPath.c_str(), szReal) ? std::string(szReal) : strPath;
}

CDoctorPortsConf PortsConfFacts()
{
    CDoctorPortsConf facts;
    facts.ignored = ComMapConfProblems(facts.strFile);
    return facts;
}

// The groups of the user by the system's databases (files, NSS), the primary one among them.
std::vector<gid_t> UserGroups(const std::string& strUser)
{
    std::vector<gid_t> groups;
    std::vector<char> buffer(16384);
    passwd pw;
    passwd* pResult = nullptr;
    // An unknown user is no error to getpwnam_r: it returns 0 with a null result, so both are
    // tested.
    if (getpwnam_r(strUser.c_str(), &pw, buffer.data(), buffer.size(), &pResult) != 0 || !pResult)
        return groups;
    int nCount = 64;
    // When the array is too small, getgrouplist returns -1 and puts the needed count in nGot. A
    // user in 100 groups fails with 64 and fits on the second try.
    for (int nTry = 0; nTry < 4; ++nTry)
    {
        groups.resize(static_cast<size_t>(nCount));
        int nGot = nCount;
        if (getgrouplist(strUser.c_str(), pw.pw_gid, groups.data(), &nGot) >= 0)
        {
            groups.resize(static_cast<size_t>(nGot));
            return groups;
        }
        // If the reported count is no larger than the one just tried, doubling still makes the
        // next try bigger.
        nCount = nGot > nCount ? nGot : nCount * 2;
    }
    // The array was sized for a try that failed, so it is emptied: the caller gets no groups
    // rather than filler values.
    groups.clear();
    return groups;
}

CDoctorAccess AccessFacts(const CDoctorSubject& subject, const std::vector<CComMapEntry>& entries,
                          const std::vector<std::string>& ruleFiles)
{
    CDoctorAccess facts;
    facts.strUser = subject.strUser;
    for (const std::string& strFile : ruleFiles)
        if (strFile.compare(strFile.rfind('/') + 1, std::string::npos, g_szRuleName) == 0)
            facts.strRuleFile = strFile;
    // udevd's control socket: without udev (a container, a chroot) no rule is applied.
    struct stat control;
    facts.bUdevRunning = lstat((subject.strRoot + "/run/udev/control").c_str(), &control) == 0;
    const std::vector<SGroup> groups = ReadGroups(subject.strRoot);
    // These come from the databases, not from the process's own credentials, and only the branch
    // for the running subject reads them.
    const std::vector<gid_t> userGroups =
        subject.bRunning ? UserGroups(subject.strUser) : std::vector<gid_t>();
    for (const CComMapEntry& entry : entries)
    {
        if (!entry.bSearched)
            continue;
        CDoctorPortAccess port;
        port.nPort = entry.nPort;
        port.strPath = entry.strPath;
        struct stat st;
        // stat follows links, so a mapping to a link yields the owner, mode and inode of the
        // device node itself. The fields of st are valid only when bExists is true.
        port.bExists = stat(entry.strPath.c_str(), &st) == 0;
        port.strVendorProduct = entry.strVendorProduct;
        if (port.bExists)
        {
            for (const SPortHolder& holder :
                 PortHolders(subject.strRoot + "/proc", entry.strPath, !subject.strRoot.empty()))
                port.holders.push_back(HolderText(holder));
            port.bLocked = FileLocked(subject.strRoot + "/proc/locks", st.st_dev, st.st_ino);
            // The rfind from position 0 is a prefix test. An empty root does not resolve and stays
            // empty, so the prefix is then plain "/dev/pts/".
            port.bPseudoTerminal =
                RealPath(entry.strPath).rfind(RealPath(subject.strRoot) + "/dev/pts/", 0) == 0;
        }
        if (port.bExists && subject.bRunning)
        {
            // As the kernel judges an open: effective ids, every group, ACLs, capabilities.
            port.bMayOpen =
                faccessat(AT_FDCWD, entry.strPath.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
            // Both bits must be set: mode 0640 leaves 0040 and fails, mode 0660 passes.
            port.bGroupMayUse = (st.st_mode & 0060) == 0060;
            port.strGroup = std::to_string(st.st_gid);
            if (const group* pGroup = getgrgid(st.st_gid))
                port.strGroup = pGroup->gr_name;
            // This can differ from bMayOpen: a user just added to the group is listed in the
            // database, but a process started before that lacks the group until a new login.
            port.bUserListed =
                std::find(userGroups.begin(), userGroups.end(), st.st_gid) != userGroups.end();
        }
        else if (port.bExists)
        {
            // The kernel cannot be asked on behalf of another subject, so the mode bits are judged
            // here. Only the first class that fits counts, as in a Unix permission check: an owner
            // facing mode 0060 is refused even when also in the group. With mode 0660, owner 0 and
            // group 20, a user in group 20 may open the port and an outsider may not.
            const bool bInGroup = std::find(subject.groups.begin(), subject.groups.end(),
                                            st.st_gid) != subject.groups.end();
            if (subject.nUid == 0)
                port.bMayOpen = true;
            else if (subject.nUid == st.st_uid)
                port.bMayOpen = (st.st_mode & 0600) == 0600;
            else if (bInGroup)
                port.bMayOpen = (st.st_mode & 0060) == 0060;
            else
                port.bMayOpen = (st.st_mode & 0006) == 0006;
            port.bGroupMayUse = (st.st_mode & 0060) == 0060;
            // The number stands in as the name unless the subject's own /etc/group has an entry
            // for it.
            port.strGroup = std::to_string(st.st_gid);
            for (const SGroup& group : groups)
                if (group.nGid == st.st_gid)
                {
                    port.strGroup = group.strName;
                    port.bUserListed = std::find(group.members.begin(), group.members.end(),
                                                 subject.strUser) != group.members.end();
                }
        }
        facts.ports.push_back(port);
    }
    return facts;
}

// The order is the precedence: a file name found in an earlier folder hides the same name in the
// later ones.
const char* const g_pszRuleDirs[] = {"/etc/udev/rules.d", "/run/udev/rules.d", "/lib/udev/rules.d",
                                     "/usr/lib/udev/rules.d"};

// The udev rule files in effect, by name: /etc first; a link to /dev/null masks a name.
std::vector<std::string> RuleFiles(const std::string& strRoot)
{
    std::vector<std::string> files;
    std::set<std::string> seen;
    for (const char* pszDir : g_pszRuleDirs)
        for (const std::string& strName : FolderNames(strRoot + pszDir))
        {
            // The name is recorded before the test for a mask, so a link to /dev/null in /etc also
            // hides the rule of that name in the later folders.
            if (!seen.insert(strName).second)
                continue;
            const std::string strPath = strRoot + pszDir + "/" + strName;
            char szLink[64];
            // readlink fails on a regular file, which is therefore kept. It writes no terminator,
            // hence the string built from the length, and a target cut off at 63 characters cannot
            // equal "/dev/null".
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
    // "0403:6001" splits into vendor 0403 and product 6001.
    const size_t nColon = strVendorProduct.find(':');
    const std::string strVendor = Lower(strVendorProduct.substr(0, nColon));
    const std::string strProduct = Lower(strVendorProduct.substr(nColon + 1));
    const std::string strLower = Lower(strLine);
    // The quoted values may stand anywhere in the line; the keys before them are not checked.
    if (strLower.find("\"" + strVendor + "\"") != std::string::npos &&
        strLower.find("\"" + strProduct + "\"") != std::string::npos)
        return true;
    auto bare = [](const std::string& str)
    {
        const size_t nFirst = str.find_first_not_of('0');
        return nFirst == std::string::npos ? std::string("0") : str.substr(nFirst);
    };
    // 0403 and 6001 are sought as "403/6001/ with the opening quote. That quote keeps 1403 from
    // matching and the last slash keeps 60010 from matching.
    return strLower.find("\"" + bare(strVendor) + "/" + bare(strProduct) + "/") !=
           std::string::npos;
}

// Compares the kernel's comm of each process, which holds at most 15 characters, so a longer
// strName would never match. Trim takes off the newline at its end.
bool ProcessRuns(const std::string& strRoot, const std::string& strName)
{
    for (const std::string& strPid : FolderNames(strRoot + "/proc"))
    {
        if (strPid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (Trim(ReadWholeFile(strRoot + "/proc/" + strPid + "/comm")) == strName)
            return true;
    }
    return false;
}

// The adapters are listed only while ModemManager runs; otherwise the list stays empty and the
// rules are not read.
CDoctorModemManager ModemManagerFacts(const std::string& strRoot,
                                      const std::vector<CComMapEntry>& entries)
{
    CDoctorModemManager facts;
    facts.bRunning = ProcessRuns(strRoot, "ModemManager");
    if (!facts.bRunning)
        return facts;
    // The rule lines that set ID_MM_DEVICE_IGNORE, comments left out.
    std::vector<std::string> ignoreLines;
    for (const std::string& strFile : RuleFiles(strRoot))
    {
        std::istringstream in(ReadWholeFile(strFile));
        std::string strLine;
        while (std::getline(in, strLine))
            if (strLine.find("ID_MM_DEVICE_IGNORE") != std::string::npos &&
                Trim(strLine).compare(0, 1, "#") != 0)
                ignoreLines.push_back(strLine);
    }
    for (const CComMapEntry& entry : entries)
    {
        if (!entry.bSearched || entry.strVendorProduct.empty())
            continue;
        CDoctorModemAdapter adapter;
        adapter.nPort = entry.nPort;
        adapter.strVendorProduct = entry.strVendorProduct;
        // One matching line is enough, whichever rule file it came from.
        for (const std::string& strLine : ignoreLines)
            adapter.bIgnored = adapter.bIgnored || LineNames(strLine, entry.strVendorProduct);
        facts.adapters.push_back(adapter);
    }
    return facts;
}

// Claims need both the program and a rule file named after it; with either one missing, the result
// returns without claims.
CDoctorBrltty BrlttyFacts(const std::string& strRoot, const std::vector<CComMapEntry>& entries)
{
    CDoctorBrltty facts;
    for (const char* pszPath : {"/usr/bin/brltty", "/bin/brltty", "/usr/sbin/brltty"})
        facts.bInstalled = facts.bInstalled || access((strRoot + pszPath).c_str(), F_OK) == 0;
    for (const std::string& strFile : RuleFiles(strRoot))
        if (strFile.find("brltty", strFile.rfind('/')) != std::string::npos)
            facts.ruleFiles.push_back(strFile);
    if (!facts.bInstalled || facts.ruleFiles.empty())
        return facts;
    // Every adapter of the map, searched or not: the first rule file that names it.
    for (const CComMapEntry& entry : entries)
    {
        if (entry.strVendorProduct.empty())
            continue;
        for (const std::string& strFile : facts.ruleFiles)
        {
            std::istringstream in(ReadWholeFile(strFile));
            std::string strLine;
            bool bNamed = false;
            while (!bNamed && std::getline(in, strLine))
                bNamed = LineNames(strLine, entry.strVendorProduct);
            if (!bNamed)
                continue;
            facts.claims.push_back({entry.nPort, entry.strVendorProduct, strFile});
            // Later files are not read for this adapter, which keeps it to one claim.
            break;
        }
    }
    return facts;
}

// An FTDI device on any USB port, bound to a driver or not (D2XX needs none).
bool FtdiConnected(const std::string& strRoot)
{
    const std::string strDevices = strRoot + "/sys/bus/usb/devices";
    // The folder also lists USB interfaces, such as 1-1:1.0, which have no idVendor; they read as
    // empty text and do not match.
    for (const std::string& strName : FolderNames(strDevices))
        if (Lower(Trim(ReadWholeFile(strDevices + "/" + strName + "/idVendor"))) == "0403")
            return true;
    return false;
}

CDoctorFtdiSio FtdiSioFacts(const std::vector<CComMapEntry>& entries)
{
    CDoctorFtdiSio facts;
    for (const CComMapEntry& entry : entries)
        if (entry.strDriver == "ftdi_sio")
            facts.ports.push_back({entry.nPort, entry.strVendorProduct});
    return facts;
}
} // namespace

// Takes the effective ids, since those decide whether an open succeeds. A user id without a passwd
// entry leaves strUser unset.
CDoctorSubject DoctorRunningSubject()
{
    CDoctorSubject subject;
    subject.bRunning = true;
    subject.nUid = geteuid();
    if (const passwd* pPw = getpwuid(subject.nUid))
        subject.strUser = pPw->pw_name;
    // A size of 0 asks only for the count. If the second call fails, the list is cut to nothing.
    const int nCount = getgroups(0, nullptr);
    if (nCount > 0)
    {
        std::vector<gid_t> groups(static_cast<size_t>(nCount));
        const int nGot = getgroups(nCount, groups.data());
        groups.resize(nGot > 0 ? static_cast<size_t>(nGot) : 0);
        subject.groups.assign(groups.begin(), groups.end());
    }
    // POSIX leaves open whether getgroups includes the effective group, so it is added here. A
    // duplicate does no harm, because the list is only searched.
    subject.groups.push_back(getegid());
    return subject;
}

CDoctorFacts DoctorGatherFacts(const CDoctorSubject& subject)
{
    // The roots must be set before the first ComMap call below, or the map would describe the
    // running system instead of the subject's tree.
    if (!subject.strRoot.empty())
        ComMapSetRoots((subject.strRoot + "/sys").c_str(), (subject.strRoot + "/dev").c_str());
    CDoctorFacts facts;
    facts.portsConf = PortsConfFacts();
    const std::vector<CComMapEntry> entries = ComMapList();
    facts.access = AccessFacts(subject, entries, RuleFiles(subject.strRoot));
    facts.modemManager = ModemManagerFacts(subject.strRoot, entries);
    facts.brltty = BrlttyFacts(subject.strRoot, entries);
    facts.ftdiSio = FtdiSioFacts(entries);
    // Either source is enough: a USB device with the vendor id 0403, or a map entry such as
    // "0403:6001".
    facts.bFtdiAdapter = FtdiConnected(subject.strRoot) ||
                         std::any_of(entries.begin(), entries.end(),
                                     [](const CComMapEntry& entry)
                                     { return entry.strVendorProduct.rfind("0403:", 0) == 0; });
    // The null roots end the override, so that later users of the COM map do not go on reading the
    // subject's tree.
    if (!subject.strRoot.empty())
        ComMapSetRoots(nullptr, nullptr);
    return facts;
}
} // namespace kqplatform
