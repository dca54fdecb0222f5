// Settings files (chipwright.conf, ports.conf): one reader and one rule for keys on every OS.
#pragma once

#include <string>
#include <vector>

namespace kqplatform
{

// A line "key = value", "#" to the end of the line a comment; blank lines and comment lines say
// nothing. Keys match whatever their ASCII letter case ("Exclude" is "exclude"), as ports.conf
// always took them; values are as written.
struct CSettingLine
{
    int nLine = 0;         // from 1
    std::string strText;   // the line as written, blanks trimmed, its comment kept
    bool bTooLong = false; // longer than TEXT_LINE_MAX bytes: not parsed
    bool bSetting = false; // it holds '=': strKey and strValue are set
    std::string strKey;    // blanks trimmed
    std::string strValue;  // blanks trimmed, the comment cut off
};

// Whether the key strKey is pszKey, by the rule above.
bool SettingKeyIs(const std::string& strKey, const char* pszKey);

// Parses one line, without its line end, numbered nLine; false for a blank or comment line.
bool ParseSettingLine(const std::string& strLine, int nLine, CSettingLine& line);

// The lines of a settings text (line ends of platform/TextFile.h) that say something.
std::vector<CSettingLine> ParseSettings(const std::string& strText);

// A settings file as read.
struct CSettingsFile
{
    std::string strPath;
    // False only when nothing is at the path (ENOENT on it): a link to nothing, a loop of links,
    // a folder or a file the user may not read exists, and strProblem says why it is not read.
    bool bExists = false;
    std::string strProblem;
    std::string strText; // what was read, the byte-order mark dropped
    std::vector<CSettingLine> lines;
};

// Reads strPath: a regular file of at most CONF_FILE_MAX bytes (platform/TextFile.h).
CSettingsFile ReadSettingsFile(const std::string& strPath);

// The value of the last line of key pszKey in chipwright.conf in the user's settings folder, blanks
// trimmed, with its line number in *pnLine; empty when there is none. What keeps the file or a
// line of it from being read is said once on standard error.
std::string ConfSetting(const char* pszKey, int* pnLine = nullptr);

// The keys chipwright.conf takes on this OS, and those of ports.conf (besides COMn, any number);
// for doctor's report of the keys that nothing reads.
const std::vector<std::string>& ChipwrightConfKeys();
const std::vector<std::string>& PortsConfKeys();

// The key of keys that strKey most likely misspells (a letter left out, added, changed or two
// swapped, at most two such), empty when none is that near.
std::string NearestSettingKey(const std::string& strKey, const std::vector<std::string>& keys);
} // namespace kqplatform
