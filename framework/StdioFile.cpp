// CStdioFile: opening, line reading with CR LF handling, closing.
#include "framework/StdioFile.h"

#include "platform/TextFile.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace kqplatform;

namespace
{
// Reads a text file line by line through one buffer, whose unread bytes lie between m_nPos and
// m_nEnd. ReadString takes bytes from there and calls Fill for the next block when they run out.
// ReadRest and ReplaceRest put the remaining text in the buffer and set m_bInMemory, which cuts
// off the stream until SeekToBegin, Open or Close resets it.
const size_t kBufferSize = 64 * 1024;
}

CStdioFile::CStdioFile() : m_pStream(nullptr), m_nPos(0), m_nEnd(0) {}

CStdioFile::~CStdioFile()
{
    Close();
}

BOOL CStdioFile::Open(LPCTSTR pszFileName, UINT nOpenFlags)
{
    Close();
    m_strOpenProblem = "not opened";
    if (!pszFileName || (nOpenFlags & ~static_cast<UINT>(modeRead | typeText)) != 0)
        return FALSE;
    std::string path(pszFileName);
#ifndef _WIN32
    for (char& ch : path)
        if (ch == '\\')
            ch = '/';
#endif
    // Binary mode: the line ends are handled here, alike on every system.
    std::FILE* pStream = OpenRegularFile(path, m_strOpenProblem);
    if (!pStream)
        return FALSE;
    m_pStream = pStream;
    m_buffer.resize(kBufferSize);
    m_nPos = m_nEnd = 0;
    return TRUE;
}

void CStdioFile::SeekToBegin()
{
    if (!m_pStream)
        return;
    std::fseek(m_pStream, 0, SEEK_SET);
    std::clearerr(m_pStream);
    m_nPos = m_nEnd = 0;
}

size_t CStdioFile::ReadBytes(char* p, size_t nMax)
{
    if (m_nPos == m_nEnd && !Fill())
        return 0;
    const size_t nTake = std::min(nMax, m_nEnd - m_nPos);
    std::memcpy(p, m_buffer.data() + m_nPos, nTake);
    m_nPos += nTake;
    return nTake;
}

bool CStdioFile::Fill()
{
    if (!m_pStream)
        return false;
    m_nPos = 0;
    m_nEnd = std::fread(m_buffer.data(), 1, m_buffer.size(), m_pStream);
    return m_nEnd > 0;
}

BOOL CStdioFile::ReadString(CString& rString)
{
    std::string line;
    bool bAny = false;
    bool bLineEnd = false;
    while (!bLineEnd)
    {
        if (m_nPos == m_nEnd && !Fill())
            break;
        // Tells an empty line from the end of the file: "a\n\n" gives "a", then "", then FALSE. A
        // last line without LF is still returned.
        bAny = true;
        const char* pBegin = m_buffer.data() + m_nPos;
        size_t nAvail = m_nEnd - m_nPos;
        const void* pLF = std::memchr(pBegin, '\n', nAvail);
        size_t nTake = pLF ? static_cast<size_t>(static_cast<const char*>(pLF) - pBegin) : nAvail;
        line.append(pBegin, nTake);
        m_nPos += nTake;
        if (pLF)
        {
            ++m_nPos;
            bLineEnd = true;
        }
    }
    if (!bAny)
    {
        rString.Empty();
        return FALSE;
    }
    // Tested on the collected line, so a CR and LF split between two blocks are still recognised.
    // A final CR without LF stays.
    if (bLineEnd && !line.empty() && line.back() == '\r')
        line.pop_back();
    rString = CString(line.data(), static_cast<int>(line.size()));
    return TRUE;
}

void CStdioFile::Close()
{
    if (m_pStream)
    {
        std::fclose(m_pStream);
        m_pStream = nullptr;
    }
    m_nPos = m_nEnd = 0;
}
