// A file of the run record opened for reading, one backend per OS: only a regular file is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Which file it is (device and inode; volume and file index on Windows), so that one file
// reached by two paths is read once.
struct CRecordFileIdentity
{
    uint64_t nVolume = 0;
    uint64_t nFile = 0;
    bool operator==(const CRecordFileIdentity& other) const
    {
        return nVolume == other.nVolume && nFile == other.nFile;
    }
    bool operator<(const CRecordFileIdentity& other) const
    {
        return nVolume != other.nVolume ? nVolume < other.nVolume : nFile < other.nFile;
    }
};

// What a folder entry is, looked at without following a link and without opening it.
enum ERecordEntry
{
    ENTRY_REGULAR,
    ENTRY_LINK,
    ENTRY_OTHER, // a folder, FIFO, device, socket
    ENTRY_ABSENT,
};

class CRecordInput
{
public:
    CRecordInput() = default;
    ~CRecordInput();
    CRecordInput(const CRecordInput&) = delete;
    CRecordInput& operator=(const CRecordInput&) = delete;

    // Opens a regular file, never a FIFO, device or /proc file, without waiting on it; with
    // bFollowLink false a link in the path's last place is refused. Looks before it opens, so that
    // a device is never opened, and again at the open file. False with the reason.
    bool Open(const std::string& strPath, bool bFollowLink, std::string& strError);
    // Up to nMax bytes; 0 at the end, -1 with the reason on an error.
    long long Read(char* pBuffer, size_t nMax, std::string& strError);
    // The size when it was opened: the reader takes no more, so a file that grows is read as it
    // was.
    long long Size() const { return m_nSize; }
    const CRecordFileIdentity& Identity() const { return m_identity; }
    // When the file last changed, in nanoseconds since 1970 (UTC): the inode's change time on
    // Linux, which no one can set back; the last write on Windows.
    long long ChangeTime() const { return m_nChanged; }
    // Reads on from nOffset; false with the reason.
    bool Seek(long long nOffset, std::string& strError);

    static ERecordEntry EntryKind(const std::string& strPath);
    // Which file a path leads to, looked at without opening it (closing a file of the process
    // would let go of every lock the process holds on it, a database's among them). False when
    // there is none.
    static bool IdentityOf(const std::string& strPath, CRecordFileIdentity& identity);

private:
    void Close();
    intptr_t m_hFile = -1;
    long long m_nSize = 0;
    long long m_nChanged = 0;
    CRecordFileIdentity m_identity;
};
