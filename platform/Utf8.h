// UTF-8 checks: the well-formed sequences of the Unicode standard, nothing more lenient.
#pragma once

#include <cstddef>
#include <string>

namespace kqplatform
{

// The length of the well-formed sequence at the start of p (n bytes there); 0 when there is none.
size_t Utf8SequenceLength(const unsigned char* p, size_t n);
bool IsValidUtf8(const char* p, size_t n);
// The text with every byte that begins no well-formed sequence replaced by U+FFFD.
std::string Utf8Repaired(const std::string& strText);

// The check of IsValidUtf8 over text that comes in pieces, a sequence may span two of them: for a
// file read as a stream.
class CUtf8Check
{
public:
    void Take(const char* p, size_t n);
    // Whether all the text taken is well-formed, the last sequence complete.
    bool Valid() const { return m_bValid && m_nNeed == 0; }

private:
    bool m_bValid = true;
    size_t m_nNeed = 0;        // continuation bytes still to come
    unsigned char m_lo = 0x80; // the range of the next one
    unsigned char m_hi = 0xBF;
};
} // namespace kqplatform
