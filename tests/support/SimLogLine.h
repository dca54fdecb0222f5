// The simulator's log as tests and benchmarks read it: each line's time stamp, kind and text, and
// the logged bytes back from their escapes; on every OS, for logs read there and under wine.
#pragma once

#include <string>

// One line "YYYY-MM-DDTHH:MM:SS.uuuuuu KIND[ TEXT]" (sim/SimLog.h).
struct CLogLine
{
    long long nMicros = 0; // since the epoch, UTC
    std::string strKind;
    std::string strText;
};

// Days from 1970-01-01 to a day of the Gregorian calendar.
inline long long LogDaysFromCivil(long long nYear, long long nMonth, long long nDay)
{
    nYear -= nMonth <= 2;
    const long long nEra = (nYear >= 0 ? nYear : nYear - 399) / 400;
    const long long nYearOfEra = nYear - nEra * 400;
    const long long nDayOfYear = (153 * (nMonth + (nMonth > 2 ? -3 : 9)) + 2) / 5 + nDay - 1;
    const long long nDayOfEra = nYearOfEra * 365 + nYearOfEra / 4 - nYearOfEra / 100 + nDayOfYear;
    return nEra * 146097 + nDayOfEra - 719468;
}

// The time stamp at the start of s in microseconds since the epoch; -1 when s has none.
inline long long ParseLogStamp(const std::string& s)
{
    static const char szForm[] = "dddd-dd-ddTdd:dd:dd.dddddd";
    if (s.size() < sizeof szForm - 1)
        return -1;
    for (size_t i = 0; i + 1 < sizeof szForm; ++i)
        if (szForm[i] == 'd' ? s[i] < '0' || s[i] > '9' : s[i] != szForm[i])
            return -1;
    auto number = [&s](size_t nAt, size_t nDigits)
    {
        long long n = 0;
        for (size_t i = nAt; i < nAt + nDigits; ++i)
            n = n * 10 + (s[i] - '0');
        return n;
    };
    const long long nDays = LogDaysFromCivil(number(0, 4), number(5, 2), number(8, 2));
    const long long nSeconds =
        nDays * 86400 + number(11, 2) * 3600 + number(14, 2) * 60 + number(17, 2);
    return nSeconds * 1000000 + number(20, 6);
}

// False, with kind "<bad>" and the whole line as its text, for a line without a time stamp and a
// kind.
inline bool ParseLogLine(const std::string& s, CLogLine& line)
{
    line = CLogLine();
    line.nMicros = ParseLogStamp(s);
    const size_t nKind = s.find(' ');
    if (line.nMicros < 0 || nKind == std::string::npos)
    {
        line.strKind = "<bad>";
        line.strText = s;
        return false;
    }
    const size_t nText = s.find(' ', nKind + 1);
    line.strKind = s.substr(nKind + 1, nText == std::string::npos ? nText : nText - nKind - 1);
    if (nText != std::string::npos)
        line.strText = s.substr(nText + 1);
    return true;
}

// The bytes of a logged text: each \xHH back to its byte.
inline std::string UnescapeLogText(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x')
        {
            out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
            i += 3;
        }
        else
            out += s[i];
    }
    return out;
}
