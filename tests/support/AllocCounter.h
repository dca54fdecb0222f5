// Heap allocation counting for tests and benchmarks: a replaced global allocator, linked in by
// the kqalloccounter object library.
#pragma once

// Counts the heap allocations of the calling thread for its life.
class CAllocCount
{
public:
    CAllocCount();
    ~CAllocCount();
    CAllocCount(const CAllocCount&) = delete;
    CAllocCount& operator=(const CAllocCount&) = delete;

    long Count() const;

private:
    long m_nStart;
    bool m_bWasCounting;
};

// The next n nothrow allocations of any thread return null.
void AllocFailNextNothrow(int n);
