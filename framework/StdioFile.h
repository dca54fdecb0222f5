// CFile and CStdioFile: the framework's file classes, as far as reading text files line by line.
#pragma once

#include "framework/String.h"
#include "platform/WinTypes.h"

#include <cstdio>
#include <string>
#include <vector>

class CFile
{
public:
    // Open flags: read only, text mode. Other flags are not supported.
    enum OpenFlags : UINT
    {
        modeRead = 0x0000,
        typeText = 0x4000,
    };

    virtual ~CFile() = default;
};

// Buffered text file, read line by line. A line ends at LF; a CR right before the LF belongs to
// the line end. Bytes are taken as they are (no byte-order mark, no end-of-file character).
class CStdioFile : public CFile
{
public:
    CStdioFile();
    CStdioFile(const CStdioFile&) = delete;
    CStdioFile& operator=(const CStdioFile&) = delete;
    ~CStdioFile() override; // closes the file if it is open

    // Opens an existing file for reading; a file open before is closed first. Failure (absent,
    // no access, not a regular file) is reported by the result, and its reason by OpenProblem.
    // A FIFO or a device is refused without being opened, so that Open never waits. Outside
    // Windows a backslash in the path is a folder separator, as it is for the Windows file calls.
    BOOL Open(LPCTSTR pszFileName, UINT nOpenFlags);
    // Why the last Open failed ("no such file", "not a regular file (a FIFO)"); empty after one
    // that succeeded.
    const std::string& OpenProblem() const { return m_strOpenProblem; }
    void SeekToBegin();
    // The next line without its line end, of any length. FALSE at the end of the file (a read
    // error ends the file as well); rString is then empty.
    BOOL ReadString(CString& rString);
    // Closes the file; nothing happens when none is open.
    void Close();

    BOOL IsOpen() const { return m_pStream != nullptr; }

protected:
    // Up to nMax bytes of the file from where ReadString would go on, as they are; 0 at the end
    // of the file (a read error ends it as well). For readers that scan a stream.
    size_t ReadBytes(char* p, size_t nMax);

private:
    bool Fill();

    std::FILE* m_pStream;
    std::vector<char> m_buffer;
    size_t m_nPos;
    size_t m_nEnd;
    std::string m_strOpenProblem;
};
