// CConfFile: reads the version table file (data.txt) row by row.
#pragma once

#include "framework/StdioFile.h"
#include "platform/TextFile.h"
#include "table/Version.h"

#include <string>
#include <vector>

// Size of the name buffer: a name keeps at most VERSION_NAME_SIZE - 1 characters.
enum
{
    VERSION_NAME_SIZE = 100
};

// Scans pszLine as sscanf(pszLine, "%s %d %d %d %d %d %d", pszName, ...) does, with the numbers
// going to *ppnNumbers[0..5]; a number the line does not supply is not written. Differences from
// sscanf, where its behaviour is undefined: a name token longer than VERSION_NAME_SIZE - 1
// characters keeps its first VERSION_NAME_SIZE - 1 (pszName is always terminated) and the
// numbers are scanned after the whole token; a number beyond the range of int saturates to
// INT_MIN or INT_MAX. White space is the C locale's, whatever the current locale.
// Returns the number of fields written, or -1 when the line holds only white space.
int ScanVersionLine(const char* pszLine, char* pszName, int* const ppnNumbers[6]);

class CConfFile : public CStdioFile
{
public:
    CConfFile() = default;
    ~CConfFile() override;

    // Opens strFolder followed by strName ("\data.txt") for reading: a regular file of any size
    // (platform/TextFile.h); a leading UTF-8 byte-order mark is skipped. Anything else is
    // refused, as a file that cannot be opened is, and Problem says why.
    BOOL OpenConf(const CString& strFolder, const CString& strName);
    // Why the last OpenConf failed: "no such file", "not a regular file (a FIFO)"; empty after
    // one that succeeded.
    const std::string& Problem() const { return m_strProblem; }
    // Reads on to the next row: TRUE with the row in version, FALSE at the end of the file.
    // Every line scanned, rows or not, writes its numbers into the same record. LF, CR LF and a
    // lone CR end a line; a line of any length is scanned as it is read, and what lies beyond
    // its sixth number is never kept.
    BOOL ReadVersion(CVersion& version);
    // Turns every "_" of psz into a blank, in place.
    void ReplaceUnderscores(char* psz);

    // The number, from 1, of the line of the row ReadVersion gave last, and its name token as
    // written (its "_" kept); for doctor's report of rows.
    int LineNumber() const { return m_nLine; }
    const std::string& NameToken() const { return m_strToken; }

    CString m_strFolder; // the folder of the last OpenConf

private:
    // Scans the next line into szName and the numbers; false at the end of the file.
    bool ScanNextLine(char* pszName, int* const ppnNumbers[6]);

    std::string m_strProblem;
    std::string m_strEncoding; // the code page the file is converted from; empty: as it is
    std::vector<char> m_chunk;
    size_t m_nPos = 0, m_nEnd = 0;
    kqplatform::CLineEnds m_ends;
    int m_nLine = 0;
    std::string m_strToken;
};
