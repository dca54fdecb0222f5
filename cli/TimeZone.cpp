// CTimeZone: fixed offsets and TZif files (RFC 8536), read without setting TZ.
#include "cli/TimeZone.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace
{
// "+02:00", "-0530", "+1", after an optional "UTC" or "GMT": seconds east. False otherwise.
bool ParseFixedOffset(std::string str, long long& nOffset)
{
    // With the prefix gone, "UTC" leaves an empty text, offset 0. "GMT0" leaves "0", which has no
    // sign, so it is refused here and Load tries it as a zone name.
    if (str.compare(0, 3, "UTC") == 0 || str.compare(0, 3, "GMT") == 0)
        str.erase(0, 3);
    if (str.empty() || str == "Z")
    {
        nOffset = 0;
        return true;
    }
    if (str[0] != '+' && str[0] != '-')
        return false;
    std::string strDigits;
    for (size_t i = 1; i < str.size(); ++i)
    {
        // A colon counts only after the sign and two digits: "+01:30" passes, "+1:30" does not.
        if (str[i] == ':' && i == 3)
            continue;
        if (str[i] < '0' || str[i] > '9')
            return false;
        strDigits += str[i];
    }
    long long nHours = 0, nMinutes = 0;
    // One or two digits are hours, four are hours and minutes; three, as in "+130", are refused.
    // Only digits get this far, and at most four are converted, so stoll cannot throw.
    if (strDigits.size() == 1 || strDigits.size() == 2)
        nHours = std::stoll(strDigits);
    else if (strDigits.size() == 4 && (str.size() == 5 || str[3] == ':'))
    {
        nHours = std::stoll(strDigits.substr(0, 2));
        nMinutes = std::stoll(strDigits.substr(2));
    }
    else
        return false;
    if (nHours > 14 || nMinutes > 59)
        return false;
    // The sign covers the minutes too: "-0530" gives -(5 * 3600 + 30 * 60) = -19800.
    nOffset = (str[0] == '-' ? -1 : 1) * (nHours * 3600 + nMinutes * 60);
    return true;
}

// A zone's name as the zoneinfo folder has it: no way out of the folder.
bool IsZoneName(const std::string& str)
{
    if (str.empty() || str[0] == '/' || str.size() > 200)
        return false;
    // Explicit ranges keep the test independent of the locale, and bytes above 127 fail it whether
    // or not char is signed.
    for (char c : str)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '/' || c == '_' || c == '-' || c == '+'))
            return false;
    return str.find("..") == std::string::npos && str.find("//") == std::string::npos;
}

// Four-byte values need the cast through int32_t to keep their sign: FF FF F1 F0 becomes -3600,
// not 4294963696. The caller makes sure that nBytes can be read at p.
long long BigEndian(const unsigned char* p, int nBytes)
{
    uint64_t n = 0;
    for (int i = 0; i < nBytes; ++i)
        n = (n << 8) | p[i];
    if (nBytes == 4)
        return static_cast<int32_t>(static_cast<uint32_t>(n));
    return static_cast<long long>(n);
}
} // namespace

bool CTimeZone::Load(const std::string& strName, std::string& strError)
{
    long long nOffset = 0;
    if (ParseFixedOffset(strName, nOffset))
    {
        // A fixed offset is a zone without changes: no times and one offset, which OffsetAt then
        // returns for every time.
        m_times.clear();
        m_offsets.assign(1, nOffset);
        return true;
    }
    const std::string strFolder = TimeZoneFolder();
    if (strFolder.empty())
    {
        strError = "unknown time zone " + strName +
                   ": this system has no zoneinfo files; give UTC or an offset such as +01:00";
        return false;
    }
    if (!IsZoneName(strName))
    {
        strError = "unknown time zone " + strName;
        return false;
    }
    std::ifstream file(strFolder + "/" + strName, std::ios::binary);
    std::string strBytes;
    if (file)
    {
        char chunk[4096];
        // The last, short read fails but still delivers bytes, which gcount reports; the read
        // after it delivers none and ends the loop.
        while (file.read(chunk, sizeof chunk) || file.gcount() > 0)
        {
            strBytes.append(chunk, static_cast<size_t>(file.gcount()));
            if (strBytes.size() > (1u << 20))
                break;
        }
    }
    if (strBytes.empty())
    {
        strError = "unknown time zone " + strName + " (no file " + strFolder + "/" + strName + ")";
        return false;
    }
    if (!LoadTzif(strBytes, strError))
    {
        strError = "time zone " + strName + ": " + strError;
        return false;
    }
    return true;
}

bool CTimeZone::LoadTzif(const std::string& strBytes, std::string& strError)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(strBytes.data());
    size_t nSize = strBytes.size();
    auto header = [&](size_t nAt, long long counts[6]) -> bool
    {
        // The size test comes first, so the counts at bytes 20 to 43 can be read. Bounding each
        // count keeps the size sums below small and the casts to size_t free of negative values.
        if (nAt + 44 > nSize || strBytes.compare(nAt, 4, "TZif") != 0)
            return false;
        for (int i = 0; i < 6; ++i)
        {
            counts[i] = BigEndian(p + nAt + 20 + 4 * i, 4);
            if (counts[i] < 0 || counts[i] > 100000)
                return false;
        }
        return true;
    };
    long long counts[6]; // isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt
    if (!header(0, counts))
    {
        strError = "not a TZif file";
        return false;
    }
    size_t nAt = 44;
    int nTimeBytes = 4;
    if (p[4] >= '2')
    {
        // Version 2 on: the 32-bit block first, then the whole file again with 64-bit times.
        nAt += static_cast<size_t>(counts[3] * 5 + counts[4] * 6 + counts[5] + counts[2] * 8 +
                                   counts[1] + counts[0]);
        // header overwrites counts, so the first block's length has to be summed before this call.
        // With 1 time, 2 types and 8 name characters it is 5 + 12 + 8 = 25 bytes, which puts the
        // second header at 69.
        if (!header(nAt, counts))
        {
            strError = "a cut TZif file";
            return false;
        }
        nAt += 44;
        nTimeBytes = 8;
    }
    const size_t nTimes = static_cast<size_t>(counts[3]), nTypes = static_cast<size_t>(counts[4]);
    // Covers just the three tables read below: times, one index byte per time, and six-byte types.
    // At least one type is needed because offsets[0] is read unconditionally.
    if (nTypes == 0 || nAt + nTimes * static_cast<size_t>(nTimeBytes + 1) + nTypes * 6 > nSize)
    {
        strError = "a cut TZif file";
        return false;
    }
    const unsigned char* pTimes = p + nAt;
    const unsigned char* pIndexes = pTimes + nTimes * static_cast<size_t>(nTimeBytes);
    const unsigned char* pTypes = pIndexes + nTimes;
    std::vector<long long> offsets(nTypes);
    for (size_t i = 0; i < nTypes; ++i)
        offsets[i] = BigEndian(pTypes + 6 * i, 4);
    m_times.clear();
    m_offsets.assign(1, offsets[0]); // before the first change: type 0
    for (size_t i = 0; i < nTimes; ++i)
    {
        const long long nTime = BigEndian(pTimes + i * static_cast<size_t>(nTimeBytes), nTimeBytes);
        // OffsetAt searches m_times by bisection, so the times must rise strictly; the index is
        // checked before it is used on offsets.
        if (pIndexes[i] >= nTypes || (!m_times.empty() && nTime <= m_times.back()))
        {
            strError = "a damaged TZif file";
            return false;
        }
        m_times.push_back(nTime);
        m_offsets.push_back(offsets[pIndexes[i]]);
    }
    return true;
}

// m_offsets holds one entry more than m_times: entry 0 applies before the first change, entry i +
// 1 from change i on. The search counts the changes at or before nUtc: with changes at 100 and
// 200, time 99 takes entry 0 and time 100 entry 1.
long long CTimeZone::OffsetAt(long long nUtc) const
{
    if (m_offsets.empty())
        return 0;
    const size_t n = static_cast<size_t>(std::upper_bound(m_times.begin(), m_times.end(), nUtc) -
                                         m_times.begin());
    return m_offsets[n];
}

long long CTimeZone::UtcOf(long long nLocal) const
{
    // The offsets in force around the local time: the earliest UTC time that maps to it.
    long long nBest = 0;
    bool bFound = false;
    // The offset depends on the UTC time being sought, so offsets from both sides of nLocal are
    // tried and a candidate counts only if it maps back to nLocal. When clocks go back from 7200
    // to 3600 at T, local T + 5400 fits both T - 1800 and T + 1800, and the earlier wins.
    for (long long nProbe : {nLocal - 26 * 3600, nLocal - 14 * 3600, nLocal, nLocal + 14 * 3600})
    {
        const long long nUtc = nLocal - OffsetAt(nProbe);
        if (nUtc + OffsetAt(nUtc) == nLocal && (!bFound || nUtc < nBest))
        {
            nBest = nUtc;
            bFound = true;
        }
    }
    if (bFound)
        return nBest;
    // In a gap: the change that made it, read back with the offset after it.
    const long long nUtc = nLocal - OffsetAt(nLocal + 26 * 3600);
    // The larger offset after the gap puts nUtc just before the change, so the next change is the
    // one sought. From 3600 to 7200 at T, local T + 5400 gives T - 1800, and T is returned.
    auto it = std::upper_bound(m_times.begin(), m_times.end(), nUtc);
    return it == m_times.end() ? nUtc : *it;
}
