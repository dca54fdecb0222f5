// Checks that stop the process with a message instead of corrupting memory.
#pragma once

// Writes "file:line: message" to stderr and aborts; never returns.
[[noreturn]] void AfxCheckFailed(const char* pszFile, int nLine, const char* pszMessage,
                                 long long nIndex, long long nSize);

// Aborts unless 0 <= nIndex < nSize.
#define AFX_CHECK_INDEX(nIndex, nSize)                                                             \
    do                                                                                             \
    {                                                                                              \
        if ((nIndex) < 0 || (nIndex) >= (nSize))                                                   \
            AfxCheckFailed(__FILE__, __LINE__, "index out of range", (long long)(nIndex),          \
                           (long long)(nSize));                                                    \
    } while (0)
