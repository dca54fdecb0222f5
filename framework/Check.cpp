// Failed checks: report and abort.
#include "framework/Check.h"

#include <cstdio>
#include <cstdlib>

// Reports a failed index check and aborts; the range's top is nSize - 1, so size 0 prints "valid
// 0..-1".
void AfxCheckFailed(const char* pszFile, int nLine, const char* pszMessage, long long nIndex,
                    long long nSize)
{
    std::fprintf(stderr, "%s:%d: %s: index %lld, valid 0..%lld\n", pszFile, nLine, pszMessage,
                 nIndex, nSize - 1);
    std::fflush(stderr);
    std::abort();
}
