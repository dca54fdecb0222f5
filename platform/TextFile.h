// The text files the tool takes as input (data.txt, ports.conf, chipwright.conf): regular files
// only, a leading UTF-8 byte-order mark skipped, LF, CR LF and a lone CR alike as line ends.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace kqplatform
{

// The bounds of a settings file (ports.conf, chipwright.conf): a line, line end not counted, and
// the file. data.txt has none: it is read as a stream.
const size_t TEXT_LINE_MAX = 4096;
const size_t CONF_FILE_MAX = 1u << 20;

// The line ends of text that comes byte by byte: LF, CR LF and a lone CR each end one line, so
// that a file saved on any system reads alike. The last line needs no line end.
class CLineEnds
{
public:
    enum EByte
    {
        BYTE_TEXT, // a byte of the current line
        BYTE_END,  // ends the current line
        BYTE_DROP, // the LF of a CR LF, whose CR ended the line already
    };
    EByte Take(char ch)
    {
        const bool bAfterCr = m_bAfterCr;
        m_bAfterCr = ch == '\r';
        if (ch == '\n')
            return bAfterCr ? BYTE_DROP : BYTE_END;
        return ch == '\r' ? BYTE_END : BYTE_TEXT;
    }

private:
    bool m_bAfterCr = false;
};

// The lines of strText, without their line ends (CLineEnds).
std::vector<std::string> SplitLines(const std::string& strText);

// Opens strPath for reading, in binary mode, when it is a regular file. Anything else (a FIFO,
// a device, a folder) is refused before it is opened, so that nothing waits for a writer and no
// device sees an open; null then, with the reason in strProblem ("no such file", "not a regular
// file (a FIFO)", ...).
std::FILE* OpenRegularFile(const std::string& strPath, std::string& strProblem);

// Reads up to nMax + 1 bytes of the open stream into strBytes, so that a file over nMax shows
// itself by its size; false on a read error.
bool ReadBounded(std::FILE* pStream, size_t nMax, std::string& strBytes);

// The whole of a regular file of at most nMaxSize bytes, its byte-order mark dropped; false with
// the reason.
bool ReadTextFile(const std::string& strPath, size_t nMaxSize, std::string& strText,
                  std::string& strProblem);

// Drops a leading UTF-8 byte-order mark (EF BB BF).
void SkipByteOrderMark(std::string& strText);

// "larger than 1 MiB" for nMax = 1 MiB, in the unit that shows it whole.
std::string SizeLimitText(size_t nMax);
} // namespace kqplatform
