// The line trace: every byte the ports write and read, their purges and settings, each with a
// time stamp, for a bug report.
#pragma once

#include <cstdio>

// Traces every port created from now on to pOut, null for none (the default). When it is off a
// port costs nothing more than a look at this pointer when it is created.
void SetPortTrace(std::FILE* pOut);
std::FILE* PortTrace();

// The trace on pOut for the life of the object; null leaves it as it is.
class CPortTraceScope
{
public:
    explicit CPortTraceScope(std::FILE* pOut) : m_bSet(pOut != nullptr)
    {
        if (m_bSet)
            SetPortTrace(pOut);
    }
    ~CPortTraceScope()
    {
        if (m_bSet)
            SetPortTrace(nullptr);
    }
    CPortTraceScope(const CPortTraceScope&) = delete;
    CPortTraceScope& operator=(const CPortTraceScope&) = delete;

private:
    bool m_bSet;
};
