// CTimeZone: the offsets from UTC by which the report tells its days: UTC, a fixed offset, or a
// zone of the system's zoneinfo where the system has one.
#pragma once

#include <string>
#include <vector>

class CTimeZone
{
public:
    // "UTC", a fixed offset ("+02:00", "-0530", "UTC+1"), or a zone's name ("Europe/Berlin"),
    // read from the zoneinfo folder (TimeZoneFolder) without touching the process's TZ. False
    // with the reason.
    bool Load(const std::string& strName, std::string& strError);
    // Parses a TZif file's bytes (versions 1 to 4). False with the reason.
    bool LoadTzif(const std::string& strBytes, std::string& strError);

    // Seconds east of UTC at a time (seconds since 1970, UTC). Past the file's last change the
    // last offset holds.
    long long OffsetAt(long long nUtc) const;
    // The UTC time of a local time (both seconds since 1970): where the clocks were set back, the
    // earlier one; in a gap where they were put forward, the time the gap ends.
    long long UtcOf(long long nLocal) const;

private:
    std::vector<long long> m_times;   // the UTC times of the changes, ascending
    std::vector<long long> m_offsets; // the offset before the first change, then after each
};

// The folder of the system's zoneinfo files (TZif), or "" where the system has none (Windows:
// fixed offsets only).
std::string TimeZoneFolder();
