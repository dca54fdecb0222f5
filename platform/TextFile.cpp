// Bounded reading of the tool's input text files, alike on every OS.
#include "platform/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kqplatform
{

namespace
{
// Opens, reads and splits text files, giving the reason in words when a file is refused. A path is
// checked by name before it is opened and again through the open handle, since the name may lead
// elsewhere by then. Reading goes one byte past the limit, which is how the whole-file reader
// tells a file that is too large from one that just fits.
const char* KindText(unsigned nMode)
{
    switch (nMode & S_IFMT)
    {
    case S_IFDIR:
        return "not a regular file (a folder)";
    case S_IFCHR:
        return "not a regular file (a character device)";
#ifndef _WIN32
    case S_IFIFO:
        return "not a regular file (a FIFO)";
    case S_IFBLK:
        return "not a regular file (a block device)";
    case S_IFSOCK:
        return "not a regular file (a socket)";
#else
    case _S_IFIFO:
        return "not a regular file (a pipe)";
#endif
    default:
        return "not a regular file";
    }
}

std::string ErrnoText(int nErrno)
{
    // ENOTDIR, where a parent in the path is no folder, reads as a missing file as well.
    if (nErrno == ENOENT || nErrno == ENOTDIR)
        return "no such file";
    return std::strerror(nErrno);
}
} // namespace

std::FILE* OpenRegularFile(const std::string& strPath, std::string& strProblem)
{
    strProblem.clear();
    struct stat st;
    if (stat(strPath.c_str(), &st) != 0)
    {
        strProblem = ErrnoText(errno);
        return nullptr;
    }
    if ((st.st_mode & S_IFMT) != S_IFREG)
    {
        strProblem = KindText(static_cast<unsigned>(st.st_mode));
        return nullptr;
    }
#ifndef _WIN32
    // Non-blocking, should the name have been swapped for a FIFO since the look above.
    const int nFd = open(strPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (nFd < 0)
    {
        strProblem = ErrnoText(errno);
        return nullptr;
    }
    // Looks at the open descriptor, which stays the same file whatever happens to the name.
    if (fstat(nFd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        strProblem = KindText(static_cast<unsigned>(st.st_mode));
        close(nFd);
        return nullptr;
    }
    const int nFlags = fcntl(nFd, F_GETFL);
    // Non-blocking mode was needed only for the open; the stream's reads are to be ordinary ones.
    if (nFlags >= 0)
        fcntl(nFd, F_SETFL, nFlags & ~O_NONBLOCK);
    // On success the stream owns nFd, and fclose closes it. On failure it is still ours to close,
    // after errno has been read.
    std::FILE* pStream = fdopen(nFd, "rb");
    if (!pStream)
    {
        strProblem = ErrnoText(errno);
        close(nFd);
    }
    return pStream;
#else
    std::FILE* pStream = std::fopen(strPath.c_str(), "rb");
    if (!pStream)
    {
        strProblem = ErrnoText(errno);
        return nullptr;
    }
    if (fstat(_fileno(pStream), &st) != 0 || (st.st_mode & S_IFMT) != S_IFREG)
    {
        strProblem = KindText(static_cast<unsigned>(st.st_mode));
        std::fclose(pStream);
        return nullptr;
    }
    return pStream;
#endif
}

bool ReadBounded(std::FILE* pStream, size_t nMax, std::string& strBytes)
{
    char chunk[16384];
    while (strBytes.size() <= nMax)
    {
        // With nMax 20000 the reads ask for 16384 and then 3617 bytes, so strBytes never exceeds
        // 20001.
        const size_t nWant = std::min(sizeof chunk, nMax + 1 - strBytes.size());
        const size_t nGot = std::fread(chunk, 1, nWant, pStream);
        strBytes.append(chunk, nGot);
        // fread comes up short only at the end of the file or on an error, and ferror tells which.
        if (nGot < nWant)
            return !std::ferror(pStream);
    }
    return true;
}

bool ReadTextFile(const std::string& strPath, size_t nMaxSize, std::string& strText,
                  std::string& strProblem)
{
    strText.clear();
    std::FILE* pStream = OpenRegularFile(strPath, strProblem);
    if (!pStream)
        return false;
    const bool bRead = ReadBounded(pStream, nMaxSize, strText);
    std::fclose(pStream);
    if (!bRead)
        strProblem = "read error";
    else if (strText.size() > nMaxSize)
        strProblem = SizeLimitText(nMaxSize);
    // OpenRegularFile cleared strProblem, so text in it here comes from the two checks above. The
    // partial text is dropped, so a failed read hands none of it over.
    if (!strProblem.empty())
    {
        strText.clear();
        return false;
    }
    SkipByteOrderMark(strText);
    return true;
}

void SkipByteOrderMark(std::string& strText)
{
    // A text shorter than three bytes just compares unequal.
    if (strText.compare(0, 3, "\xEF\xBB\xBF") == 0)
        strText.erase(0, 3);
}

std::vector<std::string> SplitLines(const std::string& strText)
{
    std::vector<std::string> lines;
    CLineEnds ends;
    std::string strLine;
    bool bOpen = false; // a line has begun
    for (const char ch : strText)
    {
        switch (ends.Take(ch))
        {
        case CLineEnds::BYTE_TEXT:
            strLine += ch;
            bOpen = true;
            break;
        case CLineEnds::BYTE_END:
            // An empty line is pushed too, which keeps line numbers right: "a\r\n\nb" gives "a",
            // "" and "b".
            lines.push_back(strLine);
            strLine.clear();
            bOpen = false;
            break;
        case CLineEnds::BYTE_DROP:
            break;
        }
    }
    // Keeps a last line that has no line end, while "a\n" still gives one line, not two.
    if (bOpen)
        lines.push_back(strLine);
    return lines;
}

std::string SizeLimitText(size_t nMax)
{
    // Takes the largest unit that divides nMax evenly: 1572864 is not a whole number of MiB and
    // becomes "1536 KiB".
    if (nMax >= (1u << 20) && nMax % (1u << 20) == 0)
        return "larger than " + std::to_string(nMax >> 20) + " MiB";
    if (nMax >= 1024 && nMax % 1024 == 0)
        return "larger than " + std::to_string(nMax >> 10) + " KiB";
    return "larger than " + std::to_string(nMax) + " bytes";
}
} // namespace kqplatform
