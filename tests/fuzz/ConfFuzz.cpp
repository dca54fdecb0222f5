// Fuzz target for the input readers: the version table's rows of any file against its lines
// scanned whole, the line scanner against sscanf, the settings reader, the UTF-8 check in pieces.
#include "framework/Array.h"
#include "platform/Settings.h"
#include "platform/Utf8.h"
#include "table/VersionTable.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace kqplatform;

namespace
{
bool IsSpaceC(char ch)
{
    // strchr also finds the zero that ends its set, so without the first test the end of a string
    // would count as a space and the skipping loop in WithinSscanf would run past it.
    return ch != '\0' && std::strchr(" \t\v\f\r\n", ch) != nullptr;
}

// True when sscanf defines the result: a name token of at most 99 characters, numbers in int.
bool WithinSscanf(const char* psz)
{
    const char* p = psz;
    while (IsSpaceC(*p))
        ++p;
    const char* pEnd = p;
    while (*pEnd != '\0' && !IsSpaceC(*pEnd))
        ++pEnd;
    if (pEnd - p > 99)
        return false;
    for (p = psz; *p != '\0';)
    {
        long long nValue = 0;
        bool bDigits = false;
        for (; *p >= '0' && *p <= '9'; ++p, bDigits = true)
        {
            nValue = nValue * 10 + (*p - '0');
            // Tested after each digit, so nValue is at most INT_MAX before the next multiplication
            // and cannot overflow a long long. 2147483647 passes and 2147483648 does not; a minus
            // sign is not looked at, so -2147483648 is turned down too.
            if (nValue > INT_MAX)
                return false;
        }
        // After digits p already stands on the first character behind them, which may be the final
        // zero; stepping on regardless would jump over it.
        if (!bDigits)
            ++p;
    }
    return true;
}

void Check(bool bOk, const char* pszWhat)
{
    if (!bOk)
    {
        // The abort is what makes the fuzzer report the input and keep it.
        std::fprintf(stderr, "check failed: %s\n", pszWhat);
        std::abort();
    }
}

void CompareWithSscanf(const std::string& line)
{
    // Has to come before the sscanf call: its %s has no width, and a number outside int has no
    // defined result.
    if (!WithinSscanf(line.c_str()))
        return;
    char szOurs[VERSION_NAME_SIZE] = {};
    char szTheirs[VERSION_NAME_SIZE] = {};
    // Both arrays start with the same distinct values, so slots neither scanner fills still match
    // and a number stored in the wrong slot shows. "X 1 2" gives 3 and leaves the last four at -3
    // to -6.
    int anOurs[6] = {-1, -2, -3, -4, -5, -6};
    int anTheirs[6] = {-1, -2, -3, -4, -5, -6};
    int* const ppn[6] = {&anOurs[0], &anOurs[1], &anOurs[2], &anOurs[3], &anOurs[4], &anOurs[5]};
    int nOurs = ScanVersionLine(line.c_str(), szOurs, ppn);
    int* a = anTheirs;
    int nTheirs = std::sscanf(line.c_str(), "%s %d %d %d %d %d %d", szTheirs, &a[0], &a[1], &a[2],
                              &a[3], &a[4], &a[5]);
    Check(nOurs == nTheirs, "result as sscanf");
    Check(std::strcmp(szOurs, szTheirs) == 0, "name as sscanf");
    Check(std::memcmp(anOurs, anTheirs, sizeof anOurs) == 0, "numbers as sscanf");
}

// Declared ahead because Folder registers it for exit and it calls Folder in turn.
void RemoveFolder();

// One temporary folder per process, holding the data.txt of the current input.
const char* Folder()
{
    // mkdtemp writes the final name over the X's, so this must be a writable array that lasts as
    // long as the process.
    static char szFolder[] = "/tmp/chipwright-fuzz-XXXXXX";
    static bool bMade = false;
    if (!bMade)
    {
        Check(mkdtemp(szFolder) != nullptr, "temporary folder");
        bMade = true;
        std::atexit(RemoveFolder);
    }
    return szFolder;
}

void RemoveFolder()
{
    // rmdir takes only an empty folder, so the file goes first.
    std::remove((std::string(Folder()) + "/data.txt").c_str());
    rmdir(Folder());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string folder = Folder();
    // "wb" empties the file, so nothing of a longer earlier input stays behind.
    std::FILE* pFile = std::fopen((folder + "/data.txt").c_str(), "wb");
    Check(pFile != nullptr, "write data.txt");
    std::fwrite(pData, 1, nSize, pFile);
    std::fclose(pFile);

    std::string strTable(reinterpret_cast<const char*>(pData), nSize);
    if (strTable.compare(0, 3, "\xEF\xBB\xBF") == 0)
        strTable.erase(0, 3);
    const std::vector<std::string> lines = SplitLines(strTable);

    // Any regular file opens; its rows are those of its lines scanned whole, one record for all.
    CConfFile file;
    Check(file.OpenConf(folder.c_str(), "\\data.txt") != FALSE, "open data.txt");
    const bool bAsItIs = IsValidUtf8(strTable.data(), strTable.size());
    CVersion expected;
    int* const ppnExpected[6] = {&expected.code, &expected.release, &expected.screens,
                                 &expected.day,  &expected.month,   &expected.year};
    size_t nLine = 0;
    CArray<CVersion, CVersion&> versions;
    CVersion record;
    while (file.ReadVersion(record))
    {
        Check(!record.name.IsEmpty() && record.name[0] != ';', "a row has a name");
        Check(record.name.GetLength() < VERSION_NAME_SIZE, "name fits its buffer");
        Check(std::strchr(record.name, '_') == nullptr, "no underscore in a name");
        // This also keeps the index into lines below within bounds.
        Check(file.LineNumber() >= 1 && static_cast<size_t>(file.LineNumber()) <= lines.size(),
              "the row's line is a line of the file");
        if (bAsItIs)
        {
            char szName[VERSION_NAME_SIZE] = {};
            while (nLine < static_cast<size_t>(file.LineNumber()))
            {
                // Names, unlike numbers, do not carry over from one line to the next.
                std::memset(szName, 0, sizeof szName);
                ScanVersionLine(lines[nLine++].c_str(), szName, ppnExpected);
            }
            file.ReplaceUnderscores(szName);
            Check(std::strcmp(szName, record.name) == 0, "the row's name as its line's");
            Check(expected.code == record.code && expected.release == record.release &&
                      expected.screens == record.screens && expected.day == record.day &&
                      expected.month == record.month && expected.year == record.year,
                  "the row's numbers as its line's, the lines before it carried over");
        }
        versions.Add(record);
    }
    file.Close();
    // Looked at only now, after record has been reused for later rows and the file closed.
    for (INT_PTR i = 0; i < versions.GetSize(); ++i)
        Check(versions[i].name.GetLength() > 0, "rows kept");

    // Each line, up to its first zero byte, against sscanf.
    for (const std::string& line : lines)
        CompareWithSscanf(line.c_str());

    // The settings reader: numbered lines, keys and values trimmed, no line end inside.
    int nLast = 0;
    for (const CSettingLine& setting : ParseSettings(strTable))
    {
        // Strictly rising, so no line gives two settings; the upper bound guards the index below.
        Check(setting.nLine > nLast && static_cast<size_t>(setting.nLine) <= lines.size(),
              "settings lines in order");
        nLast = setting.nLine;
        // Counted in bytes; a line of exactly TEXT_LINE_MAX is not too long.
        Check(setting.bTooLong == (lines[static_cast<size_t>(nLast - 1)].size() > TEXT_LINE_MAX),
              "a line over the bound, and only that, is too long");
        for (const std::string* pstr : {&setting.strKey, &setting.strValue, &setting.strText})
            Check(pstr->find_first_of("\r\n") == std::string::npos &&
                      (pstr->empty() || (!IsSpaceC(pstr->front()) && !IsSpaceC(pstr->back()))),
                  "trimmed, no line end inside");
        Check(setting.strValue.find('#') == std::string::npos, "no comment in a value");
    }

    // The UTF-8 check over two pieces, cut where the input says, as over the whole.
    CUtf8Check check;
    // Modulo nSize + 1 lets either piece be empty: a first byte of 200 with 6 bytes cuts at 200 %
    // 7 = 4. A character may straddle the cut, so the check has to carry its state from one Take
    // to the next.
    const size_t nCut = nSize > 0 ? pData[0] % (nSize + 1) : 0;
    check.Take(reinterpret_cast<const char*>(pData), nCut);
    check.Take(reinterpret_cast<const char*>(pData) + nCut, nSize - nCut);
    Check(check.Valid() == IsValidUtf8(reinterpret_cast<const char*>(pData), nSize),
          "the check in pieces as over the whole");
    return 0;
}
