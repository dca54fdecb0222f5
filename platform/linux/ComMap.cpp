// The COM port map of Linux: entries of ports.conf over fixed automatic series of tty devices.
#include "platform/ComMap.h"

#include "platform/Settings.h"
#include "platform/TextFile.h"
#include "platform/Trim.h"
#include "platform/UserFolders.h"
#include "platform/linux/private/ComMapLinux.h"
#include "platform/linux/private/Files.h"
#include "platform/linux/private/Sysfs.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fnmatch.h>
#include <fstream>
#include <mutex>
#include <set>
#include <strings.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace kqplatform
{

namespace
{
const int MAX_PORT = 255;
const DWORD USB_LATENCY_MS = 16;

// The parsed ports.conf, and what identifies the file it came from.
struct SConf
{
    std::string strFile;
    bool bFound = false; // something is at its path
    bool bStat = false;  // and dev to mtime identify it
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    std::string strContent;
    bool bAuto = true;
    std::string strPaths[MAX_PORT + 1];
    int nLines[MAX_PORT + 1] = {};
    // The explicit lines refused so far, each reported once a parse.
    std::set<int> refused;
    // Why the file itself is not taken ("not a regular file (a FIFO)"); empty when it is.
    std::string strFileProblem;
    // "exclude = GLOB" and "probe = GLOB" lines, with their line numbers.
    std::vector<std::pair<int, std::string>> excludes;
    std::vector<std::pair<int, std::string>> probes;
    // "exclude = COM5, COM7" lines: each number with its line number and the line's value.
    std::vector<std::pair<int, std::pair<int, std::string>>> excludedPorts;
    std::vector<CComMapProblem> problems;
};

std::mutex g_mapMutex;
SConf g_conf;
// The CComMapPass objects alive on this thread: while there is one, lookups take g_conf as it is.
thread_local int t_nPasses = 0;
std::string g_strSysfsRoot = "/sys";
std::string g_strDevRoot = "/dev";

// chipwright/ports.conf in the user's settings folder; empty when there is none.
std::string ConfFile()
{
    return UserConfigFile("ports.conf");
}

// Lines "COMn = /path", "auto = on|off", "exclude = GLOB", "exclude = COM5, COM7",
// "probe = GLOB", blank lines and
// # comments; anything else is reported on standard error with its line number and ignored. A
// later line for a number replaces an earlier one.
void Parse(SConf& conf)
{
    conf.bAuto = true;
    for (std::string& strPath : conf.strPaths)
        strPath.clear();
    conf.excludes.clear();
    conf.probes.clear();
    conf.excludedPorts.clear();
    conf.problems.clear();
    conf.refused.clear();
    if (!conf.strFileProblem.empty())
    {
        // A file that is there but cannot be read may hold auto = off or the exclude lines that
        // keep the search off a device: the series stays off until it can be read.
        conf.bAuto = false;
        conf.problems.push_back({conf.strFile, 0, "", conf.strFileProblem});
        std::fprintf(stderr,
                     "chipwright: %s: ignored: %s; no port is searched until it can be read\n",
                     conf.strFile.c_str(), conf.strFileProblem.c_str());
    }
    for (const CSettingLine& line : ParseSettings(conf.strContent))
    {
        const int nLine = line.nLine;
        if (line.bTooLong)
        {
            const std::string strWhy = "longer than " + std::to_string(TEXT_LINE_MAX) + " bytes";
            conf.problems.push_back({conf.strFile, nLine, "", strWhy});
            std::fprintf(stderr, "chipwright: %s:%d: line ignored: %s\n", conf.strFile.c_str(),
                         nLine, strWhy.c_str());
            continue;
        }
        bool bGood = false;
        if (line.bSetting)
        {
            const std::string& strKey = line.strKey;
            const std::string& strValue = line.strValue;
            if (SettingKeyIs(strKey, "auto"))
            {
                if (strcasecmp(strValue.c_str(), "on") == 0 ||
                    strcasecmp(strValue.c_str(), "off") == 0)
                {
                    conf.bAuto = strcasecmp(strValue.c_str(), "on") == 0;
                    bGood = true;
                }
            }
            else if (SettingKeyIs(strKey, "exclude") || SettingKeyIs(strKey, "probe"))
            {
                // A glob over full paths: one that begins otherwise could never match.
                if (!strValue.empty() && (strValue[0] == '/' || strValue[0] == '*'))
                {
                    (SettingKeyIs(strKey, "exclude") ? conf.excludes : conf.probes)
                        .emplace_back(nLine, strValue);
                    bGood = true;
                }
                // Or COM names, which leave those numbers out of the automatic series.
                std::vector<int> ports;
                if (SettingKeyIs(strKey, "exclude") && ComMapParseExcludeList(strValue, ports))
                {
                    for (const int nPort : ports)
                        conf.excludedPorts.push_back({nPort, {nLine, strValue}});
                    bGood = true;
                }
            }
            else if (const int nPort = ComMapParseName(strKey.c_str()))
            {
                if (!strValue.empty() && strValue[0] == '/')
                {
                    conf.strPaths[nPort] = strValue;
                    conf.nLines[nPort] = nLine;
                    bGood = true;
                }
            }
        }
        if (!bGood)
        {
            conf.problems.push_back({conf.strFile, nLine, line.strText, ""});
            std::fprintf(stderr, "chipwright: %s:%d: line ignored: %s\n", conf.strFile.c_str(),
                         nLine, line.strText.c_str());
        }
    }
}

// Brings the cached ports.conf up to date: one stat when nothing changed. A file that is not a
// regular one, or is over its bound, or is there but cannot be read (a link to nothing, a loop
// of links, no right) is taken as none, and said so once.
void Refresh()
{
    const std::string strFile = ConfFile();
    // What identifies the file: its stat, else that of the link stat cannot look through.
    struct stat st;
    bool bStat = false, bFound = false;
    if (!strFile.empty())
    {
        bStat = bFound = stat(strFile.c_str(), &st) == 0;
        if (!bStat)
        {
            const int nErrno = errno;
            bStat = lstat(strFile.c_str(), &st) == 0;
            bFound = bStat || nErrno != ENOENT;
        }
    }
    if (bFound == g_conf.bFound && bStat == g_conf.bStat && strFile == g_conf.strFile &&
        (!bStat ||
         (st.st_dev == g_conf.dev && st.st_ino == g_conf.ino && st.st_size == g_conf.size &&
          st.st_mtim.tv_sec == g_conf.mtime.tv_sec && st.st_mtim.tv_nsec == g_conf.mtime.tv_nsec)))
        return;
    const CSettingsFile file = bFound ? ReadSettingsFile(strFile) : CSettingsFile();
    const std::string strProblem = file.bExists ? file.strProblem : std::string();
    const bool bSame = strFile == g_conf.strFile && file.strText == g_conf.strContent &&
                       strProblem == g_conf.strFileProblem;
    g_conf.strFile = strFile;
    g_conf.bFound = bFound;
    g_conf.bStat = bStat;
    if (bStat)
    {
        g_conf.dev = st.st_dev;
        g_conf.ino = st.st_ino;
        g_conf.size = st.st_size;
        g_conf.mtime = st.st_mtim;
    }
    if (bSame)
        return; // touched, not changed: nothing to parse or report again
    g_conf.strContent = file.strText;
    g_conf.strFileProblem = strProblem;
    Parse(g_conf);
}

// Refresh, but once a pass: the opens of one search look at the file at the pass's start only.
void RefreshOutsidePass()
{
    if (t_nPasses == 0)
        Refresh();
}

bool Exists(const std::string& strPath)
{
    struct stat st;
    return stat(strPath.c_str(), &st) == 0;
}

bool Present(const std::string& strName)
{
    return Exists(g_strDevRoot + "/" + strName) && Exists(g_strSysfsRoot + "/class/tty/" + strName);
}

// Why the automatic part leaves out the present tty device strName, null when it lists it by
// its kind; decided from sysfs, without opening it.
const char* KindReason(const std::string& strName)
{
    const std::string strClass = g_strSysfsRoot + "/class/tty/";
    // A UART slot without hardware behind it: PORT_UNKNOWN.
    if (Trim(ReadWholeFile(strClass + strName + "/type")) == "0")
        return "placeholder UART";
    // The system console is not a free port.
    const std::string strActive = ReadWholeFile(strClass + "console/active");
    size_t nPos = 0;
    while (nPos < strActive.size())
    {
        while (nPos < strActive.size() && IsWhiteSpace(strActive[nPos]))
            ++nPos;
        size_t nEnd = nPos;
        while (nEnd < strActive.size() && !IsWhiteSpace(strActive[nEnd]))
            ++nEnd;
        if (nEnd > nPos && strActive.compare(nPos, nEnd - nPos, strName) == 0)
            return "console";
        nPos = nEnd;
    }
    return nullptr;
}

std::string RealPath(const std::string& strPath)
{
    char szReal[PATH_MAX];
    return realpath(strPath.c_str(), szReal) ? std::string(szReal) : std::string();
}

// The names in /dev/serial/by-id that lead to the device at strPath.
std::vector<std::string> ByIdNames(const std::string& strPath)
{
    std::vector<std::string> names;
    const std::string strReal = RealPath(strPath);
    if (strReal.empty())
        return names;
    const std::string strDir = g_strDevRoot + "/serial/by-id";
    for (const std::string& strName : FolderNames(strDir))
        if (RealPath(strDir + "/" + strName) == strReal)
            names.push_back("/dev/serial/by-id/" + strName);
    return names;
}

// Why the exclude and probe lines leave out the automatic device strName as COMn (empty: they
// keep it). The globs see the device as /dev/NAME and by its /dev/serial/by-id names.
std::string FilterReason(const SConf& conf, int nPort, const std::string& strName)
{
    for (const auto& excluded : conf.excludedPorts)
        if (excluded.first == nPort)
            return "excluded by ports.conf line " + std::to_string(excluded.second.first) + " (" +
                   excluded.second.second + ")";
    if (conf.excludes.empty() && conf.probes.empty())
        return std::string();
    std::vector<std::string> names = ByIdNames(g_strDevRoot + "/" + strName);
    names.insert(names.begin(), "/dev/" + strName);
    auto matches = [&names](const std::string& strGlob)
    {
        for (const std::string& strCandidate : names)
            if (fnmatch(strGlob.c_str(), strCandidate.c_str(), 0) == 0)
                return true;
        return false;
    };
    for (const auto& exclude : conf.excludes)
        if (matches(exclude.second))
            return "excluded by ports.conf line " + std::to_string(exclude.first) + " (" +
                   exclude.second + ")";
    if (conf.probes.empty())
        return std::string();
    for (const auto& probe : conf.probes)
        if (matches(probe.second))
            return std::string();
    return "not matched by a probe line";
}

// Fixed series, so that a number never shifts when other ports come and go.
std::string AutoName(int nPort)
{
    static const struct
    {
        int nFirst;
        const char* pszPrefix;
    } series[] = {{1, "ttyS"}, {33, "ttyUSB"}, {65, "ttyACM"}};
    for (const auto& entry : series)
        if (nPort >= entry.nFirst && nPort < entry.nFirst + 32)
            return entry.pszPrefix + std::to_string(nPort - entry.nFirst);
    return std::string();
}
} // namespace

DWORD ComMapLatencyTimer(unsigned nMajor, unsigned nMinor)
{
    std::string strRoot;
    {
        std::lock_guard<std::mutex> lock(g_mapMutex);
        strRoot = g_strSysfsRoot;
    }
    const std::string strNode =
        strRoot + "/dev/char/" + std::to_string(nMajor) + ":" + std::to_string(nMinor);
    char szReal[PATH_MAX];
    if (!realpath(strNode.c_str(), szReal))
        return 0;
    const std::string strReal = szReal;
    const std::string strName = strReal.substr(strReal.rfind('/') + 1);
    std::ifstream timer(strRoot + "/class/tty/" + strName + "/device/latency_timer");
    unsigned nMs = 0;
    if (timer >> nMs)
        return nMs;
    // A USB device that does not tell (a CDC ACM modem) gets the timer adapters usually have.
    return strReal.find("/usb") != std::string::npos ? USB_LATENCY_MS : 0;
}

void ComMapSetRoots(const char* pszSysfsRoot, const char* pszDevRoot)
{
    std::lock_guard<std::mutex> lock(g_mapMutex);
    g_strSysfsRoot = pszSysfsRoot ? pszSysfsRoot : "/sys";
    g_strDevRoot = pszDevRoot ? pszDevRoot : "/dev";
}

namespace
{
// USB ids, serial number and driver of tty device strName, from sysfs.
void ReadDeviceInfo(const std::string& strName, CComMapEntry& entry)
{
    const std::string strClass = g_strSysfsRoot + "/class/tty/" + strName;
    std::string strDevice = RealPath(strClass + "/device");
    if (strDevice.empty())
        return;
    const std::string strDriver = RealPath(strDevice + "/driver");
    if (!strDriver.empty())
        entry.strDriver = strDriver.substr(strDriver.rfind('/') + 1);
    // The USB device is the first parent with ids: the interface for ttyACM, one more for
    // ttyUSB.
    const std::string strTop = RealPath(g_strSysfsRoot);
    for (int nUp = 0; nUp < 4 && strDevice.size() > strTop.size(); ++nUp)
    {
        const std::string strVendor = Trim(ReadWholeFile(strDevice + "/idVendor"));
        if (!strVendor.empty())
        {
            entry.strVendorProduct =
                strVendor + ":" + Trim(ReadWholeFile(strDevice + "/idProduct"));
            entry.strSerial = Trim(ReadWholeFile(strDevice + "/serial"));
            return;
        }
        strDevice.erase(strDevice.rfind('/'));
    }
}

// The tty device name behind strPath when it is a device node of the /dev root with a sysfs
// entry (also through a link such as a by-id name); empty otherwise.
std::string TtyName(const std::string& strPath)
{
    const std::string strReal = RealPath(strPath);
    const size_t nSlash = strReal.rfind('/');
    if (strReal.empty() || nSlash == std::string::npos)
        return std::string();
    const std::string strName = strReal.substr(nSlash + 1);
    if (RealPath(g_strDevRoot + "/" + strName) != strReal ||
        !Exists(g_strSysfsRoot + "/class/tty/" + strName))
        return std::string();
    return strName;
}
} // namespace

namespace
{
// The names of the console's devices: the console itself, the controlling terminal and the
// virtual terminals.
bool IsConsoleName(const std::string& strName)
{
    if (strName == "console" || strName == "tty")
        return true;
    return strName.size() > 3 && strName.compare(0, 3, "tty") == 0 &&
           strName.find_first_not_of("0123456789", 3) == std::string::npos;
}

// Why the device of an explicit line is no port to search or open, by the checks the automatic
// part makes; empty when it is one. Decided from the path's node and sysfs, without opening it.
// A path that does not exist is kept: its adapter may come later, and the open then says why.
std::string LineReason(const std::string& strPath)
{
    struct stat st;
    if (stat(strPath.c_str(), &st) != 0)
        return std::string();
    // A device of the /dev root that sysfs lists as a tty (fixture trees have plain files).
    std::string strName = TtyName(strPath);
    if (strName.empty())
    {
        if (!S_ISCHR(st.st_mode))
            return "not a tty device";
        const unsigned nMajor = major(st.st_rdev), nMinor = minor(st.st_rdev);
        // /dev/tty, /dev/console, the virtual terminals.
        if ((nMajor == 5 && nMinor <= 1) || (nMajor == 4 && nMinor < 64))
            return "console";
        // Pseudo-terminals have no sysfs entry: the simulator's, a test's.
        if (nMajor >= 136 && nMajor <= 143)
            return std::string();
        const std::string strNode = RealPath(g_strSysfsRoot + "/dev/char/" +
                                             std::to_string(nMajor) + ":" + std::to_string(nMinor));
        const size_t nClass = strNode.rfind("/tty/");
        if (nClass == std::string::npos)
            return "not a tty device";
        strName = strNode.substr(nClass + 5);
    }
    if (IsConsoleName(strName))
        return "console";
    if (strName == "ptmx")
        return "not a tty device";
    if (const char* pszReason = KindReason(strName))
        return pszReason;
    return std::string();
}

// The explicit line's device for COMn, empty when it has none or the line is refused; a refused
// line is reported once a parse.
std::string LinePath(int nPort, std::string* pstrReason = nullptr)
{
    const std::string& strPath = g_conf.strPaths[nPort];
    if (strPath.empty())
        return std::string();
    const std::string strReason = LineReason(strPath);
    if (pstrReason)
        *pstrReason = strReason;
    if (strReason.empty())
        return strPath;
    if (g_conf.refused.insert(nPort).second)
        std::fprintf(stderr, "chipwright: %s:%d: line skipped: COM%d = %s is the %s\n",
                     g_conf.strFile.c_str(), g_conf.nLines[nPort], nPort, strPath.c_str(),
                     strReason == "console" ? "system console, no free port"
                                            : "path of no tty device");
    return std::string();
}

// The number of the explicit line that names the device strReal (resolved), 0 when none does.
int LineNaming(const std::string& strReal)
{
    if (strReal.empty())
        return 0;
    for (int nPort = 1; nPort <= MAX_PORT; ++nPort)
        if (!g_conf.strPaths[nPort].empty() && RealPath(g_conf.strPaths[nPort]) == strReal)
            return nPort;
    return 0;
}

// Why the automatic part leaves out the present device strName; empty when it searches it.
std::string AutoReason(int nPort, const std::string& strName)
{
    if (!g_conf.bAuto)
        return "auto = off in ports.conf";
    if (const char* pszReason = KindReason(strName))
        return pszReason;
    // An explicit line for the same device wins: the series does not list it twice.
    if (const int nLine = LineNaming(RealPath(g_strDevRoot + "/" + strName)))
        return "mapped by ports.conf as COM" + std::to_string(nLine);
    return FilterReason(g_conf, nPort, strName);
}

std::string PathLocked(int nPort)
{
    if (nPort < 1 || nPort > MAX_PORT)
        return std::string();
    if (!g_conf.strPaths[nPort].empty())
        return LinePath(nPort);
    // Under "auto = off" the series' devices are not looked for at all.
    const std::string strName = g_conf.bAuto ? AutoName(nPort) : std::string();
    if (strName.empty() || !Present(strName) || !AutoReason(nPort, strName).empty())
        return std::string();
    return g_strDevRoot + "/" + strName;
}
} // namespace

CComMapPass::CComMapPass()
{
    std::lock_guard<std::mutex> lock(g_mapMutex);
    Refresh();
    ++t_nPasses;
}

CComMapPass::~CComMapPass()
{
    --t_nPasses;
}

std::string ComMapPath(int nPort)
{
    std::lock_guard<std::mutex> lock(g_mapMutex);
    RefreshOutsidePass();
    return PathLocked(nPort);
}

CComMapDevice ComMapDeviceOf(int nPort)
{
    std::lock_guard<std::mutex> lock(g_mapMutex);
    RefreshOutsidePass();
    CComMapDevice device;
    if (nPort < 1 || nPort > MAX_PORT)
        return device;
    device.strPath = PathLocked(nPort);
    // The tty device as ComMapList names it for this number, and its adapter's serial.
    std::string strName;
    if (!g_conf.strPaths[nPort].empty())
        strName = TtyName(g_conf.strPaths[nPort]);
    else if (!AutoName(nPort).empty() && Present(AutoName(nPort)))
        strName = AutoName(nPort);
    if (!strName.empty())
    {
        CComMapEntry entry;
        ReadDeviceInfo(strName, entry);
        device.strSerial = entry.strSerial;
    }
    return device;
}

int ComMapFindPath(const std::string& strPath)
{
    std::lock_guard<std::mutex> lock(g_mapMutex);
    Refresh();
    const std::string strReal = RealPath(strPath);
    if (strReal.empty())
        return 0;
    if (const int nLine = LineNaming(strReal))
        return PathLocked(nLine).empty() ? 0 : nLine;
    for (int nPort = 1; nPort <= MAX_PORT; ++nPort)
    {
        const std::string strMapped = PathLocked(nPort);
        if (!strMapped.empty() && RealPath(strMapped) == strReal)
            return nPort;
    }
    return 0;
}

std::vector<CComMapEntry> ComMapList()
{
    std::lock_guard<std::mutex> lock(g_mapMutex);
    Refresh();
    std::vector<CComMapEntry> entries;
    for (int nPort = 1; nPort <= MAX_PORT; ++nPort)
    {
        CComMapEntry entry;
        entry.nPort = nPort;
        const std::string strName = AutoName(nPort);
        if (!g_conf.strPaths[nPort].empty())
        {
            entry.bFromConf = true;
            entry.strSource = "ports.conf";
            entry.strPath = g_conf.strPaths[nPort];
            entry.strDevice = TtyName(entry.strPath);
            LinePath(nPort, &entry.strReason);
            entry.bSearched = entry.strReason.empty();
        }
        else if (!strName.empty() && Present(strName))
        {
            entry.strPath = g_strDevRoot + "/" + strName;
            entry.strSource = "auto";
            entry.strDevice = strName;
            entry.strReason = AutoReason(nPort, strName);
            entry.bSearched = entry.strReason.empty();
        }
        else
            continue;
        entry.byId = ByIdNames(entry.strPath);
        if (!entry.strDevice.empty())
            ReadDeviceInfo(entry.strDevice, entry);
        entries.push_back(entry);
    }
    return entries;
}

const char* ComMapEmptyText()
{
    return "no COM port is mapped";
}

bool ComMapExcludes(int)
{
    return false;
}

std::vector<CComMapProblem> ComMapConfProblems(std::string& strFile)
{
    std::lock_guard<std::mutex> lock(g_mapMutex);
    Refresh();
    strFile = g_conf.bFound ? g_conf.strFile : std::string();
    std::vector<CComMapProblem> problems = g_conf.problems;
    for (int nPort = 1; nPort <= MAX_PORT; ++nPort)
    {
        std::string strReason;
        if (!g_conf.strPaths[nPort].empty() && LinePath(nPort, &strReason).empty())
            problems.push_back({g_conf.strFile, g_conf.nLines[nPort],
                                "COM" + std::to_string(nPort) + " = " + g_conf.strPaths[nPort],
                                strReason == "console" ? "the system console is no free port"
                                                       : "not a tty device"});
    }
    return problems;
}
} // namespace kqplatform
