// The replaced global allocator behind CAllocCount and AllocFailNextNothrow.
#include "tests/support/AllocCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// Replaces the global operator new and delete with malloc and free, with a per-thread tally and a
// process-wide budget of failures. Both live outside the CAllocCount objects, which only switch
// counting on and subtract a start value. Only the nothrow forms of new consult the failure
// budget.
thread_local long t_nAllocations = 0;
thread_local bool t_bCounting = false;
std::atomic<int> g_nFailNothrow{0};

void* Allocate(std::size_t n)
{
    if (t_bCounting)
        ++t_nAllocations;
    // malloc(0) may return null, which would look like a failed allocation, so zero bytes become
    // one.
    return std::malloc(n ? n : 1);
}

bool ShouldFail()
{
    int n = g_nFailNothrow.load();
    // A lost exchange reloads n, so with one failure left and two threads here, one takes it from
    // 1 to 0 and the other returns false.
    while (n > 0)
        if (g_nFailNothrow.compare_exchange_weak(n, n - 1))
            return true;
    return false;
}
} // namespace

CAllocCount::CAllocCount() : m_nStart(t_nAllocations), m_bWasCounting(t_bCounting)
{
    t_bCounting = true;
}

CAllocCount::~CAllocCount()
{
    // Putting back the old flag lets an enclosing counter keep counting after a nested one ends.
    t_bCounting = m_bWasCounting;
}

long CAllocCount::Count() const
{
    return t_nAllocations - m_nStart;
}

void AllocFailNextNothrow(int n)
{
    g_nFailNothrow = n;
}

void* operator new(std::size_t n)
{
    if (void* p = Allocate(n))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n)
{
    return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    return ShouldFail() ? nullptr : Allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    return ShouldFail() ? nullptr : Allocate(n);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
