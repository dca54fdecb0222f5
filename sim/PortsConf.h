// Registers a simulator's pseudo-terminal under a COM number in a ports.conf, and removes it again.
#pragma once

#include <string>
#include <vector>

// The file holds lines "COMn = /dev/pts/X", "# comments" and "auto = off". Changes take a lock
// on FILE.lock (flock) and replace FILE atomically (rename), so that several simulators may
// register at once and a reader sees either the old or the new file.
class CPortsConf
{
public:
    // Writes "COMn = strDevice", in place of any line for COMn, keeping every other line.
    static int Register(const std::string& strFile, int nCom, const std::string& strDevice,
                        std::string& strError);
    // Removes the line for COMn when it still names strDevice.
    static int Unregister(const std::string& strFile, int nCom, const std::string& strDevice,
                          std::string& strError);

    // The COM number of a "COMn = ..." line (the settings reader's, any letter case), or -1;
    // strValue gets its value, blanks trimmed and the comment cut off.
    static int ParseLine(const std::string& strLine, std::string& strValue);
    // Pure text changes, for the two above.
    static std::vector<std::string> Replace(const std::vector<std::string>& lines, int nCom,
                                            const std::string& strDevice);
    static std::vector<std::string> Remove(const std::vector<std::string>& lines, int nCom,
                                           const std::string& strDevice);
};
