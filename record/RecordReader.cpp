// The run record read back: the files of its folders and its rows, bounded, by named columns.
#include "record/RecordReader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace
{
// Reads CSV rows of the run record into checked, hashed rows. FindRecordFiles turns the given
// paths into a sorted list of sources; Read then splits an open file into bytes, fields and rows,
// EndRow closes each row, and Settle checks it and derives its time, id, key and content hash
// before the row reaches the callback. The parser's state lives in members, so a field, a doubled
// quote or a CR LF pair may straddle two blocks. One row object is filled again and again, so its
// reset after each row matters. Stores that keep rows elsewhere enter through Assign, which shares
// Settle, or AssignKept, which restores saved results.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// 8-4-4-4-12 hexadecimal digits, either case; the 128 bits in the order the text sorts.
bool ParseUuid(const std::string& str, uint64_t& nHigh, uint64_t& nLow)
{
    if (str.size() != 36)
        return false;
    // Both halves start at zero because digits are shifted in; a text refused halfway leaves them
    // partly filled, so they count only when true is returned.
    nHigh = nLow = 0;
    int nDigits = 0;
    for (size_t i = 0; i < str.size(); ++i)
    {
        if (i == 8 || i == 13 || i == 18 || i == 23)
        {
            if (str[i] != '-')
                return false;
            continue;
        }
        const int nDigit = HexDigit(str[i]);
        if (nDigit < 0)
            return false;
        // The first 16 digits, which are the groups of 8, 4 and 4, fill the high half; the groups
        // of 4 and 12 fill the low half.
        uint64_t& nPart = nDigits < 16 ? nHigh : nLow;
        nPart = (nPart << 4) | static_cast<uint64_t>(nDigit);
        ++nDigits;
    }
    return true;
}

// "YYYY-MM-DDTHH:MM:SS.mmmZ", as the writer writes it, as a number that sorts as the times do.
bool ParseTime(const std::string& str, long long& nTime)
{
    // A d stands for a digit and any other character must match itself, so the length and the
    // separators are fixed.
    static const char s_szForm[] = "dddd-dd-ddTdd:dd:dd.dddZ";
    if (str.size() != sizeof s_szForm - 1)
        return false;
    nTime = 0;
    for (size_t i = 0; i < str.size(); ++i)
    {
        if (s_szForm[i] != 'd')
        {
            if (str[i] != s_szForm[i])
                return false;
            continue;
        }
        if (str[i] < '0' || str[i] > '9')
            return false;
        // Only digits are taken in, 17 of them, which fits a signed 64-bit number.
        nTime = nTime * 10 + (str[i] - '0');
    }
    // Reads the two digits at a position of the text, such as 5 for the month and 11 for the hour;
    // it runs only after the loop has proved them digits.
    auto part = [&](size_t nPos) { return (str[nPos] - '0') * 10 + (str[nPos + 1] - '0'); };
    const int nMonth = part(5), nDay = part(8);
    return nMonth >= 1 && nMonth <= 12 && nDay >= 1 && nDay <= 31 && part(11) < 24 &&
           part(14) < 60 && part(17) < 61;
}

// The match is exact, case included. An unknown word also gives RESULT_NONE, so the caller must
// look at bKnown to tell it from a row that has no result.
ERecordResult ResultOf(const std::string& str, bool& bKnown)
{
    bKnown = true;
    if (str == "pass")
        return RESULT_PASS;
    if (str == "fail")
        return RESULT_FAIL;
    if (str == "interrupted")
        return RESULT_INTERRUPTED;
    if (str == "started")
        return RESULT_STARTED;
    bKnown = false;
    return RESULT_NONE;
}

bool HasPrefixAndCsv(const std::string& strName, const char* pszPrefix)
{
    const size_t nPrefix = std::strlen(pszPrefix);
    // At least one character must stand between prefix and extension: "runs-.csv" has 9
    // characters, not more than 5 + 4, and is refused.
    return strName.size() > nPrefix + 4 && strName.compare(0, nPrefix, pszPrefix) == 0 &&
           strName.compare(strName.size() - 4, 4, ".csv") == 0;
}
} // namespace

const char* RecordUnreadableText(ERecordUnreadable eReason)
{
    switch (eReason)
    {
    case UNREADABLE_ROW_LONG:
        return "over 64 KiB";
    case UNREADABLE_FIELD_LONG:
        return "with a field over 4 KiB";
    case UNREADABLE_FIELDS:
        return "of neither 19 nor 27 fields";
    case UNREADABLE_TIME:
        return "without a time_utc";
    case UNREADABLE_RUN_ID:
        return "without a run_id";
    case UNREADABLE_RESULT:
        return "without a known result";
    case UNREADABLE_REASONS:
        break;
    }
    return "";
}

namespace
{
// Eight bytes at a time, little-endian on every machine, so a hash is the same everywhere.
uint64_t HashBytes(const char* p, size_t n, uint64_t h)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
    // The length goes in first because the tail is padded with zeros: "a" and "a" followed by a
    // zero byte give the same word and would otherwise hash alike.
    h ^= static_cast<uint64_t>(n) * 0x9E3779B97F4A7C15ULL;
    for (; n >= 8; n -= 8, b += 8)
    {
        uint64_t w = 0;
        for (int i = 7; i >= 0; --i)
            w = (w << 8) | b[i];
        h = (h ^ (w * 0x87C37B91114253D5ULL)) * 0x4CF5AD432745937FULL;
        // A rotation by 31 bits brings the high bits, where a multiplication gathers its effect,
        // down to where the next one spreads them again.
        h = (h << 31) | (h >> 33);
    }
    // The last 0 to 7 bytes, padded with zeros; this step runs for an empty input too.
    uint64_t w = 0;
    for (size_t i = n; i-- > 0;)
        w = (w << 8) | b[i];
    return (h ^ (w * 0x87C37B91114253D5ULL)) * 0x4CF5AD432745937FULL;
}

// A final mix, so that the low bits hash tables index by depend on every byte.
uint64_t Mix(uint64_t h)
{
    // Each step can be undone (a shift folded in, a product with an odd number), so two different
    // hashes stay different.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}
} // namespace

uint64_t RecordHash(const char* p, size_t n, uint64_t nSeed)
{
    return Mix(HashBytes(p, n, nSeed));
}

bool ParseRecordRunId(const std::string& strText, uint64_t& nHigh, uint64_t& nLow)
{
    return ParseUuid(strText, nHigh, nLow);
}

CRecordCopyRank RecordCopyRank(const CRecordRow& row)
{
    CRecordCopyRank rank;
    rank.bStart = row.IsStartEntry();
    rank.nContent = row.ContentHash();
    return rank;
}

bool RecordCopyCounts(const CRecordRow& a, const CRecordRow& b)
{
    // Copies of equal rank give false both ways round, as a strict order needs.
    return RecordCopyRank(a) < RecordCopyRank(b);
}

std::string RecordUnguarded(const std::string& strField)
{
    // The apostrophe goes only where the rest looks like a formula by the writer's own test; one
    // that belongs to the text stays, as does a lone apostrophe.
    if (strField.size() >= 2 && strField[0] == '\'' &&
        CRunRecord::LooksLikeFormula(strField.substr(1)))
        return strField.substr(1);
    return strField;
}

bool IsRecordFileName(const std::string& strName)
{
    return HasPrefixAndCsv(strName, "runs-") || HasPrefixAndCsv(strName, "started-");
}

bool FindRecordFiles(const std::vector<std::string>& paths, std::vector<CRecordSource>& sources,
                     std::vector<CRecordSkipped>& skipped, std::string& strError)
{
    for (const std::string& strPath : paths)
    {
        std::error_code ec;
        const std::filesystem::path path = std::filesystem::u8path(strPath);
        // A folder given may be a link (a share mounted elsewhere); what is in it is not followed.
        if (!std::filesystem::is_directory(path, ec))
        {
            // A path that does not exist lands here too, since it is no folder; it is listed as a
            // named file and not reported at this point.
            CRecordSource source;
            source.strPath = strPath;
            source.bNamed = true;
            sources.push_back(source);
            continue;
        }
        for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end;
             it.increment(ec))
        {
            if (!IsRecordFileName(it->path().filename().u8string()))
                continue;
            CRecordSource source;
            source.strPath = it->path().u8string();
            switch (CRecordInput::EntryKind(source.strPath))
            {
            case ENTRY_REGULAR:
                sources.push_back(source);
                break;
            case ENTRY_LINK:
                skipped.push_back({source.strPath, "a symbolic link"});
                break;
            case ENTRY_OTHER:
                skipped.push_back({source.strPath, "not a regular file"});
                break;
            case ENTRY_ABSENT: // gone since the listing
                break;
            }
        }
        // A listing that breaks off fails the whole call, so a partly read folder does not pass
        // for a complete one. What was gathered so far stays in the lists, unsorted.
        if (ec)
        {
            strError = strPath + ": " + ec.message();
            return false;
        }
    }
    // Folder listings come in no set order; sorting makes the result the same each time. The same
    // path given twice stays twice, the one found in a folder before the named one.
    std::sort(sources.begin(), sources.end(),
              [](const CRecordSource& a, const CRecordSource& b)
              { return a.strPath != b.strPath ? a.strPath < b.strPath : a.bNamed < b.bNamed; });
    std::sort(skipped.begin(), skipped.end(),
              [](const CRecordSkipped& a, const CRecordSkipped& b)
              { return a.strPath < b.strPath; });
    return true;
}

long long CRecordReader::UnreadableTotal() const
{
    long long n = 0;
    for (long long nReason : m_nUnreadable)
        n += nReason;
    return n;
}

// Bytes are counted even when they are not kept, so EndRow can still tell that a row was too long
// while memory stays bounded.
void CRecordReader::Append(const char* p, size_t n)
{
    m_nRowBytes += n;
    m_bAny = true;
    if (m_nField >= RUN_RECORD_COLUMNS || m_nRowBytes > RECORD_ROW_MAX)
        return;
    std::string& strField = m_row.m_fields[m_nField];
    if (strField.size() + n > RECORD_FIELD_MAX)
    {
        // The piece is dropped whole: with 4000 bytes held, 100 more would make 4100, over 4096.
        // The flag makes EndRow refuse the row, so the shortened field is not handed out.
        m_bFieldLong = true;
        return;
    }
    strField.append(p, n);
}

void CRecordReader::AddByte(char c)
{
    Append(&c, 1);
}

void CRecordReader::EndField()
{
    // Counts on past the last column, so that a row of 30 fields is seen as 30 and refused, not
    // taken for one of 27.
    ++m_nField;
    ++m_nRowBytes; // the comma
    m_bAfterQuote = false;
}

// Needs the first nFields fields in place. UNREADABLE_REASONS serves as "no reason"; the checks
// run in turn and the first failure wins. On failure the time, ids or result may already be
// overwritten, so the row must not be used.
bool CRecordRow::Settle(size_t nFields, ERecordUnreadable& eReason)
{
    bool bKnown = true;
    eReason = UNREADABLE_REASONS;
    if (nFields != RUN_RECORD_COLUMNS_V1 && nFields != RUN_RECORD_COLUMNS)
        eReason = UNREADABLE_FIELDS;
    else if (!ParseTime(m_fields[COLUMN_TIME_UTC], m_nTime))
        eReason = UNREADABLE_TIME;
    else if (nFields == RUN_RECORD_COLUMNS &&
             !ParseUuid(m_fields[COLUMN_RUN_ID], m_nIdHigh, m_nIdLow))
        eReason = UNREADABLE_RUN_ID;
    else if (nFields == RUN_RECORD_COLUMNS &&
             (m_eResult = ResultOf(m_fields[COLUMN_RESULT], bKnown), !bKnown))
        eReason = UNREADABLE_RESULT;
    if (eReason != UNREADABLE_REASONS)
        return false;
    // Each field's hash seeds the next together with the column's number, so the same texts in
    // other columns give another hash. Only the fields the version has are hashed.
    uint64_t nContent = 0;
    for (size_t i = 0; i < nFields; ++i)
        nContent = HashBytes(m_fields[i].data(), m_fields[i].size(), nContent ^ (i + 1));
    m_nContent = Mix(nContent);
    if (nFields == RUN_RECORD_COLUMNS)
    {
        m_nSchema = 2;
        // By the id's bits, so that its case does not make another run.
        const uint64_t parts[2] = {m_nIdHigh, m_nIdLow};
        m_nKey = RecordHash(reinterpret_cast<const char*>(parts), sizeof parts);
    }
    else
    {
        // Set explicitly because the row object is reused: the result and id of an earlier version
        // 2 row would otherwise remain.
        m_nSchema = 1;
        m_eResult = RESULT_NONE;
        m_nIdHigh = m_nIdLow = 0;
        m_nKey = nContent;
    }
    return true;
}

bool CRecordRow::Assign(std::vector<std::string> fields, ERecordUnreadable& eReason)
{
    const size_t nFields = fields.size();
    // Columns beyond those given are cleared, as the object may hold an earlier row; fields past
    // the last column are dropped here, and Settle refuses the row by its count.
    for (size_t i = 0; i < RUN_RECORD_COLUMNS; ++i)
    {
        if (i < nFields)
            m_fields[i] = std::move(fields[i]);
        else
            m_fields[i].clear();
    }
    for (const std::string& strField : m_fields)
        if (strField.size() > RECORD_FIELD_MAX)
        {
            eReason = UNREADABLE_FIELD_LONG;
            return false;
        }
    return Settle(nFields, eReason);
}

CRecordRowParts CRecordRow::Parts() const
{
    CRecordRowParts parts;
    parts.nSchema = m_nSchema;
    parts.eResult = m_eResult;
    parts.nTime = m_nTime;
    parts.nIdHigh = m_nIdHigh;
    parts.nIdLow = m_nIdLow;
    parts.nKey = m_nKey;
    parts.nContent = m_nContent;
    return parts;
}

// Nothing is checked or hashed again, since with some columns absent the hashes could not be
// worked out. Afterwards the caller's strings hold this row's former texts and must be overwritten
// before their next use.
void CRecordRow::AssignKept(const CRecordRowParts& parts, std::vector<std::string>& fields,
                            uint64_t nColumns)
{
    fields.resize(RUN_RECORD_COLUMNS);
    for (size_t i = 0; i < RUN_RECORD_COLUMNS; ++i)
        if ((nColumns >> i) & 1)
            m_fields[i].swap(fields[i]);
        else
            m_fields[i].clear();
    m_nSchema = parts.nSchema;
    m_eResult = parts.eResult;
    m_nTime = parts.nTime;
    m_nIdHigh = parts.nIdHigh;
    m_nIdLow = parts.nIdLow;
    m_nKey = parts.nKey;
    m_nContent = parts.nContent;
}

void CRecordReader::EndRow(const FNROW& onRow)
{
    // The last field has no comma after it, so there is one field more than commas counted.
    const size_t nFields = m_nField + 1;
    const size_t nKept = std::min<size_t>(nFields, RUN_RECORD_COLUMNS);
    const bool bFirst = m_bFirstRow;
    m_bFirstRow = false;
    // Runs on every way out, or the next row would be appended to this one's fields. The
    // unreadable counts are left alone and add up over all files read with this reader.
    auto reset = [&]()
    {
        for (size_t i = 0; i < nKept; ++i)
            m_row.m_fields[i].clear();
        m_nField = 0;
        m_nRowBytes = 0;
        m_bQuoted = m_bAfterQuote = m_bCr = m_bAny = m_bFieldLong = false;
    };
    // A blank line is no row; the header line (of either version) names columns.
    if (!m_bAny || (bFirst && m_row.m_fields[COLUMN_TIME_UTC] == "time_utc"))
    {
        reset();
        return;
    }
    ERecordUnreadable eReason = UNREADABLE_REASONS;
    // Length comes before Settle, because an overlong row or field was stored only in part and its
    // contents cannot be judged.
    if (m_nRowBytes > RECORD_ROW_MAX)
        eReason = UNREADABLE_ROW_LONG;
    else if (m_bFieldLong)
        eReason = UNREADABLE_FIELD_LONG;
    else
        m_row.Settle(nFields, eReason);
    if (eReason != UNREADABLE_REASONS)
    {
        ++m_nUnreadable[eReason];
        reset();
        return;
    }
    const CRecordRow& row = m_row;
    // The callback gets the reader's own row, emptied right after the call; whoever needs it
    // longer must copy it.
    onRow(row);
    reset();
}

bool CRecordReader::Read(CRecordInput& input, long long nLimit, const FNROW& onRow,
                         long long& nRead, std::string& strError)
{
    // A negative limit means the whole file.
    if (nLimit < 0 || nLimit > input.Size())
        nLimit = input.Size();
    nRead = 0;
    m_buffer.resize(RECORD_BLOCK);
    m_bFirstRow = true;
    bool bStart = true;
    while (nRead < nLimit)
    {
        const size_t nWant = static_cast<size_t>(
            std::min<long long>(static_cast<long long>(m_buffer.size()), nLimit - nRead));
        size_t nGot = 0;
        // The first block whole enough to see a byte order mark.
        while (nGot < nWant && (nGot == 0 || (bStart && nGot < 3)))
        {
            const long long n = input.Read(m_buffer.data() + nGot, nWant - nGot, strError);
            if (n < 0)
                return false;
            if (n == 0)
                break;
            nGot += static_cast<size_t>(n);
        }
        if (nGot == 0)
            break; // shorter than it was
        // Counts bytes taken from the file, a byte order mark included.
        nRead += static_cast<long long>(nGot);
        const char* p = m_buffer.data();
        const char* const pEnd = p + nGot;
        if (bStart && nGot >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
            p += 3;
        bStart = false;
        while (p < pEnd)
        {
            if (m_bQuoted)
            {
                // Inside quotes only a quote has meaning, so commas and line ends up to it are
                // text.
                const char* pQuote =
                    static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(pEnd - p)));
                const char* pStop = pQuote ? pQuote : pEnd;
                Append(p, static_cast<size_t>(pStop - p));
                p = pStop;
                if (pQuote)
                {
                    ++p;
                    ++m_nRowBytes;
                    // This quote may close the field or be the first of a doubled pair; the next
                    // byte decides. For "a""b" the second quote adds one quote character and
                    // reopens the quotes, giving a"b.
                    m_bQuoted = false;
                    m_bAfterQuote = true;
                }
                continue;
            }
            if (m_bCr)
            {
                m_bCr = false;
                if (*p == '\n')
                {
                    ++p;
                    EndRow(onRow);
                    continue;
                }
                // The CR held back was not part of a line end, so it becomes text of the field;
                // the byte now at p is then handled as usual.
                AddByte('\r');
            }
            // The run of plain bytes up to the next comma, quote or line end.
            const char* q = p;
            while (q < pEnd && *q != ',' && *q != '\n' && *q != '"' && *q != '\r')
                ++q;
            if (q > p)
                Append(p, static_cast<size_t>(q - p));
            // The block ended within a field; the next block's bytes are appended to the same
            // field.
            if (q == pEnd)
                break;
            const char c = *q;
            p = q + 1;
            if (c == '"')
            {
                // A quote after a closing one is a doubled quote within the field.
                if (m_bAfterQuote)
                    AddByte('"');
                else
                    ++m_nRowBytes, m_bAny = true;
                m_bQuoted = true;
                m_bAfterQuote = false;
            }
            else if (c == ',')
            {
                // A comma alone makes a row, so a line of nothing but commas is judged by its
                // field count and not skipped as blank.
                m_bAny = true;
                EndField();
            }
            else if (c == '\r')
                m_bCr = true;
            else
                EndRow(onRow);
        }
    }
    // The last row without its line end.
    m_bCr = false;
    // A limit that falls within a row ends the row there and has it judged as it stands, so a
    // caller reading in parts should stop at a row's end. An unclosed quote ends here too, and the
    // reset keeps it out of the next file.
    if (m_bAny || m_nField > 0)
        EndRow(onRow);
    return true;
}
