// What chipwright-cli doctor looks at, as this OS gathers it: one struct of facts per check.
#pragma once

#include "platform/ComMap.h"

#include <optional>
#include <string>
#include <vector>

namespace kqplatform
{

// Whose machine: its system files below strRoot ("" for the machine itself; tests point it at
// fixture trees), for the user strUser (user id nUid) with the groups the running session has.
// For the running process (bRunning) access is asked of the kernel, as an open would be judged
// (ACLs such as the desktop's uaccess, capabilities), and the user's groups of the system's
// databases (NSS too); otherwise it is judged from the mode bits and strRoot's /etc/group.
// Windows looks at none of them.
struct CDoctorSubject
{
    std::string strRoot;
    unsigned nUid = 0;
    std::string strUser;
    std::vector<unsigned> groups;
    bool bRunning = false;
};
// The running user and session.
CDoctorSubject DoctorRunningSubject();

struct CDoctorPortsConf
{
    std::string strFile; // empty when there is none
    std::vector<CComMapProblem> ignored;
};

// Whether the user may open a port the search opens, and if not, why not.
struct CDoctorPortAccess
{
    int nPort = 0;
    std::string strPath;
    bool bExists = false;
    bool bMayOpen = false;        // in this session, by its owner, group and mode
    bool bGroupMayUse = false;    // its group may read and write it
    std::string strGroup;         // its group's name, its number when the system has no name
    bool bUserListed = false;     // the user is a listed member of that group
    std::string strVendorProduct; // USB "vvvv:pppp", empty when it is no USB device
    // The processes that hold it open, as "PID 1234 (minicom)"; only those the user may see.
    std::vector<std::string> holders;
    // A lock (flock, fcntl) is held on it, as a serial program such as Chipwright takes one: an
    // open of the search fails then. A holder without one does not keep the search out.
    bool bLocked = false;
    bool bPseudoTerminal = false; // a pty (/dev/pts/N): it belongs to the program that made it
};
struct CDoctorAccess
{
    std::string strUser;
    std::string strRuleFile;   // Chipwright's udev rule installed, empty when there is none
    bool bUdevRunning = false; // udev runs here (its control socket exists), so rules apply
    std::vector<CDoctorPortAccess> ports; // those the search opens
};

// The COM ports the system knows, which the search opens one by one.
struct CDoctorSystemPorts
{
    std::vector<CComMapEntry> entries;
};

// A USB adapter the search opens, and whether a udev rule has ModemManager leave it alone.
struct CDoctorModemAdapter
{
    int nPort = 0;
    std::string strVendorProduct;
    bool bIgnored = false;
};
struct CDoctorModemManager
{
    bool bRunning = false;
    std::vector<CDoctorModemAdapter> adapters; // gathered only while it runs
};

// A USB adapter that a rule file of brltty names.
struct CDoctorBrlttyClaim
{
    int nPort = 0;
    std::string strVendorProduct;
    std::string strRuleFile;
};
struct CDoctorBrltty
{
    bool bInstalled = false;
    std::vector<std::string> ruleFiles;     // its udev rule files in effect
    std::vector<CDoctorBrlttyClaim> claims; // gathered only when installed with rules
};

// A port held by the kernel's ftdi_sio driver.
struct CDoctorFtdiSioPort
{
    int nPort = 0;
    std::string strVendorProduct;
};
struct CDoctorFtdiSio
{
    std::vector<CDoctorFtdiSioPort> ports;
};

// The facts of the checks this OS has; a check it does not have stays empty.
struct CDoctorFacts
{
    std::optional<CDoctorPortsConf> portsConf;
    std::optional<CDoctorAccess> access;
    std::optional<CDoctorSystemPorts> systemPorts;
    std::optional<CDoctorModemManager> modemManager;
    std::optional<CDoctorBrltty> brltty;
    std::optional<CDoctorFtdiSio> ftdiSio;
    bool bFtdiAdapter = false; // an FTDI USB device (vendor 0403) is connected
};
// Linux: ports.conf, access, ModemManager, brltty and ftdi_sio, below the subject's root.
// Windows: the system's COM ports.
CDoctorFacts DoctorGatherFacts(const CDoctorSubject& subject);
} // namespace kqplatform
