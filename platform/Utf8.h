// UTF-8 checks: the well-formed sequences of the Unicode standard, nothing more lenient.
#pragma once

#include <cstddef>
#include <string>

// The length of the well-formed sequence at the start of p (n bytes there); 0 when there is none.
size_t Utf8SequenceLength(const unsigned char* p, size_t n);
bool IsValidUtf8(const char* p, size_t n);
// The text with every byte that begins no well-formed sequence replaced by U+FFFD.
std::string Utf8Repaired(const std::string& strText);
