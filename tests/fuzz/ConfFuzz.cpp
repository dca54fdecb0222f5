// Fuzz target for the version table reader: rows of any file, and the line scanner against sscanf.
#include "framework/Array.h"
#include "table/VersionTable.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
bool IsSpaceC(char ch)
{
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
            if (nValue > INT_MAX)
                return false;
        }
        if (!bDigits)
            ++p;
    }
    return true;
}

void Check(bool bOk, const char* pszWhat)
{
    if (!bOk)
    {
        std::fprintf(stderr, "check failed: %s\n", pszWhat);
        std::abort();
    }
}

void CompareWithSscanf(const std::string& line)
{
    if (!WithinSscanf(line.c_str()))
        return;
    char szOurs[VERSION_NAME_SIZE] = {};
    char szTheirs[VERSION_NAME_SIZE] = {};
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

void RemoveFolder();

// One temporary folder per process, holding the data.txt of the current input.
const char* Folder()
{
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
    std::remove((std::string(Folder()) + "/data.txt").c_str());
    rmdir(Folder());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string folder = Folder();
    std::FILE* pFile = std::fopen((folder + "/data.txt").c_str(), "wb");
    Check(pFile != nullptr, "write data.txt");
    std::fwrite(pData, 1, nSize, pFile);
    std::fclose(pFile);

    // A table with a line over the bound is refused as a whole, with the line's number.
    std::string strTable(reinterpret_cast<const char*>(pData), nSize);
    SkipByteOrderMark(strTable);
    const size_t nLong = FirstLongLine(strTable, TEXT_LINE_MAX);
    CConfFile file;
    const BOOL bOpen = file.OpenConf(folder.c_str(), "\\data.txt");
    Check((bOpen != FALSE) == (nLong == 0), "open data.txt unless a line is over the bound");
    if (!bOpen)
    {
        Check(file.Problem() == "line " + std::to_string(nLong) + " is longer than 4096 bytes",
              "the reason names the line");
        return 0;
    }
    CArray<CVersion, CVersion&> versions;
    CVersion record;
    while (file.ReadVersion(record))
    {
        Check(!record.name.IsEmpty() && record.name[0] != ';', "a row has a name");
        Check(record.name.GetLength() < VERSION_NAME_SIZE, "name fits its buffer");
        Check(std::strchr(record.name, '_') == nullptr, "no underscore in a name");
        versions.Add(record);
    }
    file.Close();
    for (INT_PTR i = 0; i < versions.GetSize(); ++i)
        Check(versions[i].name.GetLength() > 0, "rows kept");

    // Each line as ReadString gives it, up to its first zero byte.
    std::string text(reinterpret_cast<const char*>(pData), nSize);
    for (size_t nBegin = 0; nBegin <= text.size();)
    {
        size_t nEnd = text.find('\n', nBegin);
        bool bLineEnd = nEnd != std::string::npos;
        std::string line = text.substr(nBegin, bLineEnd ? nEnd - nBegin : std::string::npos);
        if (bLineEnd && !line.empty() && line.back() == '\r')
            line.pop_back();
        CompareWithSscanf(line.c_str());
        if (!bLineEnd)
            break;
        nBegin = nEnd + 1;
    }
    return 0;
}
