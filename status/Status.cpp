// Status objects: identity, state text and the chain below.
#include "status/Status.h"

CStatus::CStatus(unsigned int nId, const char* pszName, unsigned int nCount,
                 const char* const* pszStateTexts)
    : m_nObjectId(nId), m_szObjectName(pszName), m_nStateCount(nCount),
      m_pszStateTexts(pszStateTexts), m_nState(0), m_pLow(nullptr)
{
}

CStatus::~CStatus() = default;

void CStatus::Clear()
{
    // The chain is finite and acyclic; walk it without recursion.
    for (CStatus* p = this; p; p = p->m_pLow)
        p->m_nState = 0;
}

const char* CStatus::GetStateText() const
{
    if (m_nState < m_nStateCount && m_pszStateTexts && m_pszStateTexts[m_nState])
        return m_pszStateTexts[m_nState];
    return "";
}
