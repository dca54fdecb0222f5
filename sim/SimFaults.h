// The simulator's faults: their kinds, and the fault options' text ("KIND[=VALUE][,cmd=C]...").
#pragma once

#include <string>

enum ESimFault
{
    FAULT_SILENCE,   // no reply at all
    FAULT_WRONG_ACK, // the first reply byte replaced by m_nValue
    FAULT_LOWER_HEX, // hexadecimal letters of the reply in lower case
    FAULT_TRUNCATE,  // only the first m_nValue reply bytes (default: all but the last)
    FAULT_DELAY,     // m_nValue ms before the reply
    FAULT_TWICE,     // the reply sent twice, back to back in one burst
    FAULT_SLOW,      // m_nValue ms between reply bytes
    FAULT_GO_AWAY,   // close the line instead of answering
    FAULT_STRAY,     // the byte m_nValue just before the reply, in its burst
    FAULT_STALE,     // the text m_strValue just before the reply, in its burst
    FAULT_PREVIOUS,  // the programmer's previous reply just before this one, in its burst
    FAULT_AGAIN,     // a copy of the reply, m_nValue us after its end
    FAULT_FOLLOW,    // a stray status reply ".00", m_nValue us after the end of the reply
    FAULT_GAP,       // a pause of m_nValue us in the middle of the reply
    FAULT_KINDS
};

// One fault, limited to a command letter and to a window of that command's occurrences.
class CSimFault
{
public:
    enum
    {
        VALUE_DEFAULT = -1
    };

    ESimFault m_eKind = FAULT_SILENCE;
    char m_cCommand = 0;           // 0: every command
    int m_nAfter = 0;              // matching commands left alone before the fault starts
    int m_nCount = 0;              // matching commands it applies to from then on; 0: all
    long m_nValue = VALUE_DEFAULT; // ms, a byte, a count; microseconds for again, follow, gap
    std::string m_strValue;        // stale's text; empty: the default
    int m_nSeen = 0;               // matching commands seen so far

    static const char* KindName(ESimFault eKind);
    // Parses "KIND[=VALUE][,cmd=C][,after=N][,count=N]"; 0 with a reason on a bad text.
    static int Parse(const std::string& strText, CSimFault& fault, std::string& strError);
    // The value in effect for this kind when none was given.
    long Value() const;
    // The text in effect for stale.
    std::string Text() const;
};

// A well-formed status reply: follow's bytes, and stale's by default.
inline constexpr char SIM_STATUS_DONE[] = ".00";
