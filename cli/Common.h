// Pieces every command of chipwright-cli uses: its arguments, its output lines, COM names.
#pragma once

#include "cli/CliIo.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// A command's arguments as its options parsed them (cli/Command.h): options by their name
// ("--port", "-q"), and the rest.
struct CParsedArgs
{
    std::map<std::string, std::vector<std::string>> values; // in the order given
    std::set<std::string> flags;
    std::vector<std::string> positional;

    bool Has(const std::string& strFlag) const { return flags.count(strFlag) != 0; }
    // The option's value (its first where it repeats), or null when it was not given.
    const std::string* Value(const std::string& strName) const
    {
        auto it = values.find(strName);
        return it == values.end() ? nullptr : &it->second.front();
    }
    // Every value of an option that repeats, in order; empty when it was not given.
    std::vector<std::string> Values(const std::string& strName) const
    {
        auto it = values.find(strName);
        return it == values.end() ? std::vector<std::string>() : it->second;
    }
};

// Prints "chipwright-cli: COMMAND: reason" and the hint to --help; returns CLI_USAGE.
int UsageError(CCliIo& io, const char* pszCommand, const std::string& strReason);

// A whole decimal number within nMin..nMax, nothing else.
bool ParseNumber(const std::string& str, long long nMin, long long nMax, long long& nValue);

// Whether the numbers make a day of the calendar (years 1601 to 9999, as SYSTEMTIME).
bool IsDate(long long nYear, long long nMonth, long long nDay);

// The COM number a --port value names: "COMn" or "\\.\COMn" in any letter case, or a device
// path or /dev/serial/by-id name that the COM map leads to (links resolved). 0 with the reason.
int ResolvePort(const std::string& strName, std::string& strError);
// Whether the two texts are the same but for the letter case of A to Z.
bool SameNoCase(const std::string& strA, const std::string& strB);
std::string ComName(int nPort);

// "1 file", "2 files": the number and the word that goes with it.
std::string Counted(long long nCount, const char* pszOne, const char* pszMany);

// Repaired UTF-8 (invalid bytes as U+FFFD) with control characters (C0, C1, DEL) and the
// bidirectional overrides and isolates escaped (\x1b, \u202e); an ASCII character for which
// pfnSpecial gives a text is replaced by it.
std::string EscapedText(const std::string& strText, const char* (*pfnSpecial)(char c));
// Text for a terminal: control characters (C0, C1, DEL), bidirectional overrides and isolates,
// and backslashes escaped (\x1b, \u202e, \\), invalid UTF-8 as U+FFFD.
std::string TerminalSafe(const std::string& strText);

// The run record's folder where write puts it: the record line of chipwright.conf, else the
// user's state folder; empty when neither is known.
std::string DefaultRecordFolder();

// The working folder's full name, where the dialog looks for data.txt; empty when the system
// cannot tell.
std::string WorkingFolder();

// Four upper-case hexadecimal digits.
std::string Hex4(unsigned nWord);

// Lines to the two streams from several threads; on a terminal, a block of progress lines at
// the bottom of stderr, one per port, redrawn in place.
class COutput
{
public:
    COutput(CCliIo& io, bool bProgress);
    ~COutput();
    COutput(const COutput&) = delete;
    COutput& operator=(const COutput&) = delete;

    void Result(const std::string& strLine);
    void Message(const std::string& strLine);
    // Reserves the progress lines, one per label.
    void StartProgress(const std::vector<std::string>& labels);
    void Progress(size_t nIndex, const std::string& strText);
    // Ends the progress lines: left on screen as last drawn, with each port's outcome, where the
    // results go elsewhere; erased where the results follow on the same screen.
    void EndProgress();

private:
    void EraseBlock();
    void DrawBlock();

    CCliIo& m_io;
    bool m_bProgress;
    bool m_bDrawn = false;
    std::mutex m_mutex;
    std::vector<std::string> m_labels;
    std::vector<std::string> m_texts;
};
