// chipwright-cli forward: the stations' record folders into the plant's database, remembering
// what was sent so that nothing is lost or doubled when the server is away or the tool restarts.
#include "cli/DbStore.h"
#include "cli/Interrupt.h"
#include "platform/Clock.h"
#include "record/PgRecord.h"
#include "record/RecordReader.h"
#include "record/RunRecord.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace kqplatform;

namespace
{
// A 64-bit hash of a stream of bytes, eight at a time; a copy of it holds the hash of the bytes
// so far, so that one pass gives the hash up to any row's end.
class CStreamHash
{
public:
    // Takes the bytes in three steps: it fills a word left part-full by the last call, then eats
    // whole words, then keeps the rest for later. So the hash does not depend on how the stream
    // was cut: 3 bytes and then 13 give one word from 3 + 5 and one from the other 8, as 16 at
    // once do.
    void Add(const char* p, size_t n)
    {
        m_nTotal += n;
        while (n > 0 && m_nBytes != 0)
        {
            AddByte(static_cast<unsigned char>(*p++));
            --n;
        }
        for (; n >= 8; n -= 8, p += 8)
        {
            uint64_t w = 0;
            // Puts p[0] in the lowest byte, the same order as AddByte, so a word has one value
            // whichever path built it.
            for (int i = 7; i >= 0; --i)
                w = (w << 8) | static_cast<unsigned char>(p[i]);
            Word(w);
        }
        while (n-- > 0)
            AddByte(static_cast<unsigned char>(*p++));
    }
    // Mixes in the pending bytes and the total without changing the object, so adding can go on
    // afterwards. The total tells apart streams that differ just in zero bytes at the end, which
    // leave the pending word the same.
    uint64_t Value() const
    {
        uint64_t h = m_nHash ^ (m_nWord * 0x87C37B91114253D5ULL) ^ m_nTotal;
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ULL;
        return h ^ (h >> 33);
    }

private:
    void AddByte(unsigned char c)
    {
        // m_nBytes is 0 to 7 here, so the shift is at most 56 bits.
        m_nWord |= static_cast<uint64_t>(c) << (8 * m_nBytes);
        if (++m_nBytes == 8)
        {
            Word(m_nWord);
            m_nWord = 0;
            m_nBytes = 0;
        }
    }
    void Word(uint64_t w)
    {
        m_nHash = (m_nHash ^ (w * 0x87C37B91114253D5ULL)) * 0x4CF5AD432745937FULL;
        m_nHash = (m_nHash << 31) | (m_nHash >> 33);
    }
    uint64_t m_nHash = 0x9E3779B97F4A7C15ULL;
    // The bytes not yet making up a full word, lowest first; unused high bytes must stay 0, since
    // AddByte ORs into them.
    uint64_t m_nWord = 0;
    unsigned m_nBytes = 0;
    uint64_t m_nTotal = 0;
};

// What was sent of a file: which file it was, the end of the last whole row sent, the hash of
// the bytes up to there; and how it looked then, so that a file that did not change is not read.
struct SFileState
{
    CRecordFileIdentity identity;
    // 0 means that no row of the file was sent yet.
    long long nOffset = 0;
    uint64_t nHash = 0;
    // -1 matches no size a real file has, so a fresh state never makes a file look unchanged.
    long long nSize = -1;
    long long nMtimeNs = -1;
};

// LoadState compares the first line with this text exactly. A change to it makes existing state
// files count as none, and their rows go again.
const char g_szStateHeader[] = "chipwright-forward-state 1";

// The state file holds one path per line, so line breaks in a name must not reach it, and '%' is
// escaped too so that the way back is unambiguous: "a%b" becomes "a%25b". Spaces stay, as the path
// is the last field of its line.
std::string EscapePath(const std::string& str)
{
    std::string strOut;
    for (char c : str)
    {
        if (c == '%' || c == '\n' || c == '\r')
        {
            char sz[4];
            std::snprintf(sz, sizeof sz, "%%%02X", static_cast<unsigned char>(c));
            strOut += sz;
        }
        else
            strOut += c;
    }
    return strOut;
}

std::string UnescapePath(const std::string& str)
{
    std::string strOut;
    for (size_t i = 0; i < str.size(); ++i)
    {
        // Needs two characters after the '%'; a '%' nearer the end is kept as it stands. In
        // "a%25b" the '%' at 1 takes "25", gives back '%', and the loop goes on at 'b'.
        if (str[i] == '%' && i + 2 < str.size())
        {
            strOut += static_cast<char>(std::strtol(str.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        }
        else
            strOut += str[i];
    }
    return strOut;
}

std::string ErrnoText()
{
    return std::strerror(errno);
}

// Writes the whole text to the file, synced.
bool WriteAll(int fd, const std::string& str)
{
    // write may take fewer bytes than asked, so the loop goes on from nDone. A signal is no
    // failure, but a result of 0 is, or the loop could spin for ever.
    size_t nDone = 0;
    while (nDone < str.size())
    {
        const ssize_t n = write(fd, str.data() + nDone, str.size() - nDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        nDone += static_cast<size_t>(n);
    }
    return fsync(fd) == 0;
}

// Holds what was sent of each file, by path. LoadState comes first, then ForwardFile for each file
// on every pass; a caller must also save when StateChanged says so, since not every change is
// saved by ForwardFile itself.
class CForwarder
{
public:
    CForwarder(CCliIo& io, std::string strStatePath)
        : m_io(io), m_strStatePath(std::move(strStatePath))
    {
    }

    // The state file; a missing one is a first run. A file that cannot be read is said and
    // taken as none: rows are sent again, and the database's key takes them once.
    void LoadState()
    {
        FILE* pFile = std::fopen(m_strStatePath.c_str(), "rb");
        if (!pFile)
        {
            if (errno != ENOENT)
                Warn(m_strStatePath + ": " + ErrnoText() + "; every row is sent again");
            return;
        }
        std::string strText;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pFile)) > 0;)
            strText.append(buffer, n);
        std::fclose(pFile);
        size_t nPos = 0;
        auto nextLine = [&](std::string& strLine)
        {
            if (nPos >= strText.size())
                return false;
            // A last line without a LF still counts: find gives npos and min turns it into the end
            // of the text. nPos then lies past the end, and the next call returns false.
            const size_t nEnd = std::min(strText.find('\n', nPos), strText.size());
            strLine = strText.substr(nPos, nEnd - nPos);
            nPos = nEnd + 1;
            return true;
        };
        std::string strLine;
        if (!nextLine(strLine) || strLine != g_szStateHeader)
        {
            Warn(m_strStatePath + ": not a state file of forward; every row is sent again");
            return;
        }
        while (nextLine(strLine))
        {
            unsigned long long nVolume = 0, nFile = 0, nHash = 0;
            long long nOffset = 0, nSize = 0, nMtime = 0;
            int nUsed = 0;
            // %n is not counted in the result, so 6 means all numbers were read, and nUsed is
            // where the path begins. A damaged line or one without a path is passed over; its file
            // then counts as never sent.
            if (std::sscanf(strLine.c_str(), "%llu %llu %lld %llx %lld %lld %n", &nVolume, &nFile,
                            &nOffset, &nHash, &nSize, &nMtime, &nUsed) < 6 ||
                nUsed <= 0 || static_cast<size_t>(nUsed) >= strLine.size())
                continue;
            SFileState state;
            state.identity.nVolume = nVolume;
            state.identity.nFile = nFile;
            state.nOffset = nOffset;
            state.nHash = nHash;
            state.nSize = nSize;
            state.nMtimeNs = nMtime;
            m_state[UnescapePath(strLine.substr(static_cast<size_t>(nUsed)))] = state;
        }
    }

    // Written whole beside itself, synced, then renamed over the old one: a crash leaves the old
    // or the new state, never a mix.
    bool SaveState()
    {
        std::string strText = std::string(g_szStateHeader) + "\n";
        for (const auto& item : m_state)
        {
            // Room for the longest case: five numbers of up to 20 characters, 16 hex digits, six
            // spaces and the end mark make 123.
            char sz[160];
            std::snprintf(sz, sizeof sz, "%llu %llu %lld %016llx %lld %lld ",
                          static_cast<unsigned long long>(item.second.identity.nVolume),
                          static_cast<unsigned long long>(item.second.identity.nFile),
                          item.second.nOffset, static_cast<unsigned long long>(item.second.nHash),
                          item.second.nSize, item.second.nMtimeNs);
            strText += sz + EscapePath(item.first) + "\n";
        }
        const std::filesystem::path path(m_strStatePath);
        std::error_code ec;
        // The error is not looked at here: if the folder is still missing, the open below fails
        // and that is reported.
        if (path.has_parent_path())
            std::filesystem::create_directories(path.parent_path(), ec);
        // In the same folder as the state file, so that the rename stays within one file system
        // and replaces the old file in one step.
        const std::string strTemp = m_strStatePath + ".new";
        const int fd = open(strTemp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        bool bOk = fd >= 0 && WriteAll(fd, strText);
        // A write error can show up as late as close, so a failed close keeps the new file from
        // replacing the old one.
        if (fd >= 0 && close(fd) != 0)
            bOk = false;
        if (bOk && std::rename(strTemp.c_str(), m_strStatePath.c_str()) != 0)
            bOk = false;
        if (!bOk)
        {
            Warn(m_strStatePath + ": cannot be written: " + ErrnoText());
            unlink(strTemp.c_str());
            return false;
        }
        // The rename is an entry in the folder, so the folder is synced as well for it to outlast
        // a power loss. A failure here is let go, as the new state is already in place.
        const std::string strFolder =
            path.has_parent_path() ? path.parent_path().string() : std::string(".");
        const int dirFd = open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0)
        {
            fsync(dirFd);
            close(dirFd);
        }
        return true;
    }

    enum EResult
    {
        SENT,        // sent, or nothing new
        FILE_FAILED, // the file could not be read, or the server refused its rows
        DB_AWAY,     // the connection is gone: later
    };

    // Sends the rows of the file not sent before, in one transaction; the state moves on only
    // once the server committed them.
    EResult ForwardFile(CPgRecordDb& db, const CRecordSource& source, const std::string& strFolder)
    {
        const std::string& strPath = source.strPath;
        // For a source with bNamed set a link is followed; otherwise lstat looks at the link
        // itself.
        struct stat st;
        if ((source.bNamed ? stat(strPath.c_str(), &st) : lstat(strPath.c_str(), &st)) != 0)
            return Failed(strPath + ": " + ErrnoText());
        auto it = m_state.find(strPath);
        const long long nMtime =
            static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        // Device, inode, size and time must all agree before the file is passed over unread. A new
        // file under an old path differs in its inode, a grown one in its size.
        if (it != m_state.end() &&
            it->second.identity.nVolume == static_cast<uint64_t>(st.st_dev) &&
            it->second.identity.nFile == static_cast<uint64_t>(st.st_ino) &&
            it->second.nSize == static_cast<long long>(st.st_size) && it->second.nMtimeNs == nMtime)
            return SENT; // as it was when it was last read

        SFileState before;
        if (it != m_state.end())
            before = it->second;
        long long nStart = 0, nEnd = 0;
        uint64_t nEndHash = 0;
        CRecordFileIdentity identity;
        std::string strError;
        if (!Scan(source, before, nStart, nEnd, nEndHash, identity, strError))
            return Failed(strPath + ": " + strError);

        SFileState after;
        after.identity = identity;
        after.nOffset = nEnd;
        after.nHash = nEndHash;
        // Size and time come from before the scan. If the file grows in between, the next look
        // finds other values than these and reads it again instead of passing it over.
        after.nSize = static_cast<long long>(st.st_size);
        after.nMtimeNs = nMtime;
        // No new whole row, but the size and time are still kept so that the next pass need not
        // read the file. With the last row end at 100 and 30 bytes of an unfinished row, nOffset
        // is 100 and nSize 130. Saving is left to the caller.
        if (nEnd == nStart)
        {
            m_state[strPath] = after;
            m_bStateChanged = true;
            return SENT;
        }

        // The new rows, read from where the last whole row sent ended.
        CRecordInput input;
        if (!input.Open(strPath, source.bNamed, strError))
            return Failed(strPath + ": " + strError);
        // nStart, nEnd and the hash belong to the file that was scanned; used on another file put
        // in its place, they could cut a row in half.
        if (!(input.Identity() == identity))
            return Failed(strPath + ": replaced while it was read; sent at the next look");
        if (!Skip(input, nStart, strError))
            return Failed(strPath + ": " + strError);
        if (!db.Begin(strError))
            return DbFailed(db, strPath, strError);
        CRecordReader reader;
        long long nRows = 0, nRead = 0;
        std::string strDbError;
        bool bDbFailed = false;
        const std::atomic<int>& stop = CInterruptCatch::Flag();
        // The reader takes the input on from where Skip left it.
        const bool bRead = reader.Read(
            input, nEnd - nStart,
            [&](const CRecordRow& row)
            {
                // The reader goes on calling this after a failure or a signal, so the remaining
                // rows are dropped here. strDbError thus keeps the text of the first failure.
                if (bDbFailed || stop.load())
                    return;
                ++nRows;
                if (!db.Insert(row, strFolder, strPath, strDbError))
                    bDbFailed = true;
            },
            nRead, strError);
        // Looked at before the commit: rows that came after the signal were not inserted, and a
        // commit with the new state would mark them as sent. SENT is no claim here, as the state
        // stays and the rows go at the next run.
        if (stop.load())
        {
            db.Rollback();
            return SENT;
        }
        if (!bRead)
        {
            db.Rollback();
            return Failed(strPath + ": " + strError);
        }
        std::vector<std::string> conflicts;
        // The order matters: after a failed insert neither call is made, and the conflicts are
        // asked for while the transaction is still open. DbFailed rolls back whichever step
        // failed.
        if (bDbFailed || !db.NewConflicts(conflicts, strDbError) || !db.Commit(strDbError))
            return DbFailed(db, strPath, strDbError);
        // After the commit, never before: a crash between the two sends the rows again, which the
        // database's key absorbs, while the other order could lose them. It is saved per file, so
        // a crash later in the pass does not resend this one.
        m_state[strPath] = after;
        m_bStateChanged = true;
        SaveState();
        m_bStateChanged = false;
        // With 12 rows handed to Insert, 2 of them left out and 3 inserted, this says 10 rows
        // sent, 3 new.
        std::fprintf(m_io.pOut, "%s: %s sent, %lld new\n", TerminalSafe(strPath).c_str(),
                     Counted(nRows - db.LeftOut(), "row", "rows").c_str(), db.Inserted());
        std::fflush(m_io.pOut);
        if (reader.UnreadableTotal())
            Warn(strPath + ": " +
                 Counted(reader.UnreadableTotal(), "unreadable row", "unreadable rows") +
                 " left out");
        if (db.LeftOut())
            Warn(strPath + ": " + Counted(db.LeftOut(), "row", "rows") +
                 " left out: a field is no UTF-8 text");
        for (const std::string& strRunId : conflicts)
            Warn("conflict: the copies of run " + strRunId + " differ (" + strPath +
                 " brought one)");
        return SENT;
    }

    bool StateChanged() const { return m_bStateChanged; }
    // Goes to the error stream, apart from the lines on sent rows, and through TerminalSafe, since
    // paths and server texts can hold control characters.
    void Warn(const std::string& strText)
    {
        std::fprintf(m_io.pErr, "chipwright-cli: forward: %s\n", TerminalSafe(strText).c_str());
        std::fflush(m_io.pErr);
    }
    void Note(const std::string& strText) { Warn(strText); }

private:
    EResult Failed(const std::string& strText)
    {
        Warn(strText);
        return FILE_FAILED;
    }
    // The connection's state after the rollback tells the two cases apart: still open, the server
    // refused these rows and other files can go on; closed, the whole pass must stop. The second
    // is not reported here, because CliForward does so.
    EResult DbFailed(CPgRecordDb& db, const std::string& strPath, const std::string& strError)
    {
        db.Rollback();
        if (!db.IsOpen())
            return DB_AWAY;
        return Failed(strPath + ": the database refused its rows: " + MaskedDbUrl(strError));
    }

    // One pass over the file as it is now: whether it begins with the bytes sent before (else
    // it is read from its start), and the end of its last whole row with the hash up to there.
    bool Scan(const CRecordSource& source, const SFileState& before, long long& nStart,
              long long& nEnd, uint64_t& nEndHash, CRecordFileIdentity& identity,
              std::string& strError)
    {
        // The first try checks the bytes sent before; if they differ, the second opens the file
        // afresh and starts at 0, where there is nothing to compare.
        for (int nTry = 0; nTry < 2; ++nTry)
        {
            CRecordInput input;
            if (!input.Open(source.strPath, source.bNamed, strError))
                return false;
            identity = input.Identity();
            const long long nSize = input.Size();
            // Another file under the path, or one now shorter than what was sent, cannot hold the
            // old rows at the old place, so it is read from 0 without hashing first.
            nStart = nTry == 0 && before.identity == identity && before.nOffset <= nSize
                         ? before.nOffset
                         : 0;
            CStreamHash hash;
            std::vector<char> buffer(RECORD_BLOCK);
            long long nPos = 0;
            // The bytes sent before: the same, or the file was rewritten.
            while (nPos < nStart)
            {
                const long long n =
                    input.Read(buffer.data(),
                               static_cast<size_t>(std::min<long long>(
                                   static_cast<long long>(buffer.size()), nStart - nPos)),
                               strError);
                if (n < 0)
                    return false;
                if (n == 0)
                    break;
                hash.Add(buffer.data(), static_cast<size_t>(n));
                nPos += n;
            }
            // The hash is compared just when there was something to check; at 0 the stored one
            // says nothing about this read.
            if (nPos != nStart || (nStart > 0 && hash.Value() != before.nHash))
            {
                if (before.nOffset > 0)
                    Note(source.strPath + ": rewritten or shortened; read again from its start");
                continue;
            }
            // Says the same for a file that was ruled out by identity or size, which never reaches
            // the hash check. On the second try the note above was already given.
            if (nStart == 0 && before.nOffset > 0 && nTry == 0)
                Note(source.strPath + ": rewritten or shortened; read again from its start");
            // Row ends: a LF outside quotes (a doubled quote closes and opens again).
            nEnd = nStart;
            // The hash as it was at nEnd. It begins as the one at nStart, so a file without a new
            // row end keeps its old offset and hash together.
            CStreamHash endHash = hash;
            // Kept across blocks, since a quoted field can run from one into the next. It begins
            // false because nStart is the file's start or a row's end. In x,"a LF b" LF without
            // the blanks, the LF at 4 is inside quotes and the one at 7 makes nEnd 8.
            bool bQuoted = false;
            // Stops at the size seen on opening; what is appended meanwhile waits for a later
            // look.
            while (nPos < nSize)
            {
                const long long n =
                    input.Read(buffer.data(),
                               static_cast<size_t>(std::min<long long>(
                                   static_cast<long long>(buffer.size()), nSize - nPos)),
                               strError);
                if (n < 0)
                    return false;
                if (n == 0)
                    break;
                size_t nFrom = 0;
                for (size_t i = 0; i < static_cast<size_t>(n); ++i)
                {
                    const char c = buffer[i];
                    if (c == '"')
                        bQuoted = !bQuoted;
                    else if (c == '\n' && !bQuoted)
                    {
                        // The hash must take the row up to and including its LF before it is
                        // copied, so that endHash and nEnd stand for the same bytes. nPos is still
                        // the block's start here, hence the i + 1.
                        hash.Add(buffer.data() + nFrom, i + 1 - nFrom);
                        nFrom = i + 1;
                        endHash = hash;
                        nEnd = nPos + static_cast<long long>(i) + 1;
                    }
                }
                // The block's tail after its last row end goes into the running hash alone; it
                // counts for endHash once a later block ends that row.
                hash.Add(buffer.data() + nFrom, static_cast<size_t>(n) - nFrom);
                nPos += n;
            }
            nEndHash = endHash.Value();
            return true;
        }
        strError = "changed while it was read";
        return false;
    }

    // Moves the input on by reading, so that the reader starts exactly at a row's start. An early
    // end is an error, since the offsets no longer fit the file.
    static bool Skip(CRecordInput& input, long long nBytes, std::string& strError)
    {
        std::vector<char> buffer(RECORD_BLOCK);
        while (nBytes > 0)
        {
            const long long n = input.Read(buffer.data(),
                                           static_cast<size_t>(std::min<long long>(
                                               static_cast<long long>(buffer.size()), nBytes)),
                                           strError);
            if (n < 0)
                return false;
            if (n == 0)
            {
                strError = "shortened while it was read";
                return false;
            }
            nBytes -= n;
        }
        return true;
    }

    CCliIo& m_io;
    std::string m_strStatePath;
    std::map<std::string, SFileState> m_state;
    // Set when m_state holds a change that was not yet written, such as a new size and time
    // without new rows.
    bool m_bStateChanged = false;
};

// Waits on the system's one clock, in short steps, until the time is up or a signal came.
void Wait(unsigned nMs)
{
    const std::atomic<int>& stop = CInterruptCatch::Flag();
    const uint64_t nStart = CClock::Ticks();
    while (!stop.load())
    {
        const uint64_t nPassed = CClock::Ticks() - nStart;
        if (nPassed >= nMs)
            break;
        // Steps of at most 100 ms let a signal be noticed soon: 250 ms are slept as 100, 100 and
        // 50. The check above keeps nMs - nPassed, which is unsigned, from wrapping round.
        CClock::Sleep(static_cast<DWORD>(std::min<uint64_t>(100, nMs - nPassed)));
    }
}

// The URL of --db-file: the file's first line, the file the user's alone (mode 0600 or
// stricter), since it may hold the password.
bool ReadDbFile(const std::string& strPath, std::string& strUrl, std::string& strError)
{
    // O_NONBLOCK keeps the open from hanging on a pipe that nobody writes to. The checks use fstat
    // on the open file, so they hold for the very file that is read, even if the path is changed
    // meanwhile.
    const int fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
    {
        // The text is made before close, which may set errno anew.
        strError = strPath + ": " + ErrnoText();
        if (fd >= 0)
            close(fd);
        return false;
    }
    // Any right for group or others refuses the file: 0640 & 077 leaves 040, while 0600 and 0400
    // leave 0.
    if (!S_ISREG(st.st_mode) || (st.st_mode & 077) != 0)
    {
        close(fd);
        char sz[16];
        std::snprintf(sz, sizeof sz, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        strError = strPath + (S_ISREG(st.st_mode) ? std::string(": others may read it (mode ") +
                                                        sz + "); chmod 600 it"
                                                  : std::string(": not a regular file"));
        return false;
    }
    std::string strText;
    char buffer[4096];
    // Reading ends at about 64 KiB, as just the first line is wanted.
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0 && strText.size() < 65536;)
        strText.append(buffer, static_cast<size_t>(n));
    close(fd);
    strUrl = strText.substr(0, strText.find_first_of("\r\n"));
    while (!strUrl.empty() && (strUrl.back() == ' ' || strUrl.back() == '\t'))
        strUrl.pop_back();
    return true;
}

int CliForward(const CParsedArgs& parsed, CCliIo& io)
{
    const std::vector<std::string>& folders = parsed.positional;
    if (folders.empty())
        return UsageError(io, "forward", "no record folder given");
    const std::string* pDb = parsed.Value("--db");
    const std::string* pDbFile = parsed.Value("--db-file");
    // True when both are given and when neither is.
    if (!pDb == !pDbFile)
        return UsageError(io, "forward", "give the database with --db or --db-file, one of them");
    std::string strUrl, strError;
    if (pDb)
    {
        if (DbUrlHasPassword(*pDb))
            return UsageError(io, "forward",
                              "--db holds a password, which every user sees on the command line; "
                              "put it in ~/.pgpass, a service file or --db-file");
        strUrl = *pDb;
    }
    else if (!ReadDbFile(*pDbFile, strUrl, strError))
        return UsageError(io, "forward", strError);
    long long nEvery = 10;
    if (const std::string* pEvery = parsed.Value("--every"))
        if (!ParseNumber(*pEvery, 1, 86400, nEvery))
            return UsageError(io, "forward", "--every takes 1 to 86400 seconds");
    std::string strState;
    if (const std::string* pState = parsed.Value("--state"))
        strState = *pState;
    else
    {
        const std::string strFolder = CRunRecord::DefaultDirectory();
        if (strFolder.empty())
            return UsageError(io, "forward", "no --state given, and no state folder is known");
        strState = strFolder + "/forward.state";
    }
    if (strState.empty())
        return UsageError(io, "forward", "--state needs a file");
    const bool bOnce = parsed.Has("--once");

    CInterruptCatch interrupt;
    const std::atomic<int>& stop = CInterruptCatch::Flag();
    CForwarder forwarder(io, strState);
    forwarder.LoadState();
    CPgRecordDb db;
    // The server away: tried again after 1 s, then twice as long each time, at most a minute.
    const unsigned nBackoffFirst = 1000, nBackoffMost = 60000;
    // The waits run 1, 2, 4, 8, 16, 32 and then 60 s, as 64 is cut to the most. A successful open
    // sets it back to the first.
    unsigned nBackoff = nBackoffFirst;
    bool bAway = false;
    // Outlives the passes; without it each pass would repeat the same warnings.
    std::set<std::string> warnedSkipped;
    const std::string strMasked = MaskedDbUrl(strUrl);
    while (!stop.load())
    {
        // The connection is kept from pass to pass and opened again here once it is lost.
        if (!db.IsOpen())
        {
            if (!db.Open(strUrl, true, strError))
            {
                forwarder.Warn(
                    "the database " + strMasked + " cannot be used: " + strError +
                    (bOnce ? "" : "; trying again in " + std::to_string(nBackoff / 1000) + " s"));
                if (bOnce)
                    return CLI_FAILED;
                bAway = true;
                Wait(nBackoff);
                nBackoff = std::min(nBackoff * 2, nBackoffMost);
                continue;
            }
            if (bAway)
                forwarder.Warn("the database " + strMasked + " is reachable again");
            bAway = false;
            nBackoff = nBackoffFirst;
        }
        bool bFailed = false, bDbAway = false;
        for (const std::string& strFolder : folders)
        {
            std::vector<CRecordSource> sources;
            std::vector<CRecordSkipped> skipped;
            // Searched anew on each pass, so new files are found, and one folder at a time, so one
            // that fails does not hold up the others and each row goes with the folder it came
            // from.
            if (!FindRecordFiles({strFolder}, sources, skipped, strError))
            {
                forwarder.Warn(strError);
                bFailed = true;
                continue;
            }
            // Links and other entries of a record file's name: said once each.
            for (const CRecordSkipped& entry : skipped)
                if (warnedSkipped.insert(entry.strPath).second)
                    forwarder.Warn("skipped " + entry.strPath + " (" + entry.strReason + ")");
            for (const CRecordSource& source : sources)
            {
                if (stop.load())
                    break;
                const CForwarder::EResult eResult = forwarder.ForwardFile(db, source, strFolder);
                // A failed file does not end the pass; it just makes a --once run end with
                // CLI_FAILED.
                bFailed = bFailed || eResult != CForwarder::SENT;
                if (eResult == CForwarder::DB_AWAY)
                {
                    bDbAway = true;
                    break;
                }
            }
            if (bDbAway || stop.load())
                break;
        }
        // Writes the changes of files without new rows, once for the whole pass, and before any of
        // the returns below.
        if (forwarder.StateChanged())
            forwarder.SaveState();
        if (bDbAway)
        {
            db.Close();
            forwarder.Warn("the database " + strMasked + " went away" +
                           (bOnce ? "; the rows not sent go at the next run"
                                  : "; the rows not sent go when it is back"));
            if (bOnce)
                return CLI_FAILED;
            bAway = true;
            // Goes straight to the open above without a wait; the backoff starts if that fails.
            continue;
        }
        if (bOnce)
            return bFailed ? CLI_FAILED : CLI_DONE;
        // At most 86400 s, or 86400000 ms, which fits an unsigned of 32 bits.
        Wait(static_cast<unsigned>(nEvery * 1000));
    }
    forwarder.Warn(std::string("stopped by ") + CInterruptCatch::Name());
    return CLI_DONE;
}
} // namespace

PFNCLICOMMAND CliForwardCommand()
{
    return CliForward;
}

bool OpenDbStore(const std::string& strUrl, std::unique_ptr<CRecordStore>& store,
                 std::string& strError)
{
    std::unique_ptr<CPgRecordStore> pStore(new CPgRecordStore(strUrl));
    if (!pStore->Open(strError))
        return false;
    // Handed over after a successful open; on failure the caller's store stays as it was.
    store = std::move(pStore);
    return true;
}

// Has no parser of its own: a URL holds a password if masking changes it, so the answer follows
// whatever MaskedDbUrl recognises.
bool DbUrlHasPassword(const std::string& strUrl)
{
    return MaskedDbUrl(strUrl) != strUrl;
}
