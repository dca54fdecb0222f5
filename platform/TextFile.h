// The text files the tool takes as input (data.txt, ports.conf, chipwright.conf): regular files
// only, within bounds, a leading UTF-8 byte-order mark skipped.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// The bounds: a line of any of these files, line end not counted; data.txt; a settings file.
const size_t TEXT_LINE_MAX = 4096;
const size_t DATA_FILE_MAX = 4u << 20;
const size_t CONF_FILE_MAX = 1u << 20;

// Opens strPath for reading, in binary mode, when it is a regular file. Anything else (a FIFO,
// a device, a folder) is refused before it is opened, so that nothing waits for a writer and no
// device sees an open; null then, with the reason in strProblem ("no such file", "not a regular
// file (a FIFO)", ...).
std::FILE* OpenRegularFile(const std::string& strPath, std::string& strProblem);

// Reads up to nMax + 1 bytes of the open stream into strBytes, so that a file over nMax shows
// itself by its size; false on a read error.
bool ReadBounded(std::FILE* pStream, size_t nMax, std::string& strBytes);

// The whole of a regular file of at most nMaxSize bytes, its byte-order mark dropped; false with
// the reason.
bool ReadTextFile(const std::string& strPath, size_t nMaxSize, std::string& strText,
                  std::string& strProblem);

// Drops a leading UTF-8 byte-order mark (EF BB BF).
void SkipByteOrderMark(std::string& strText);

// The number, from 1, of the first line longer than nMaxLine bytes (LF ends a line, a CR before
// it is not counted); 0 when there is none.
size_t FirstLongLine(const std::string& strText, size_t nMaxLine);

// "larger than 4 MiB" for nMax = 4 MiB, in the unit that shows it whole.
std::string SizeLimitText(size_t nMax);
