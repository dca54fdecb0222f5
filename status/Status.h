// The status object of every layer: a state with its text, chained to the layer below.
#pragma once

class CStatus
{
public:
    CStatus(unsigned int nId, const char* pszName, unsigned int nCount,
            const char* const* pszStateTexts);
    CStatus(const CStatus& other) = default;
    CStatus& operator=(const CStatus& other) = default;
    virtual ~CStatus();

    const char* GetObjectName() const { return m_szObjectName; }
    unsigned int GetObjectId() const { return m_nObjectId; }
    unsigned int GetState() const { return m_nState; }
    void SetState(unsigned int nState) { m_nState = nState; }
    // Clears this state and every state below it.
    void Clear();
    CStatus* GetLowPtr() const { return m_pLow; }
    void SetLowPtr(CStatus* pLow) { m_pLow = pLow; }
    // Text of the current state; "" where the table has none, never null.
    const char* GetStateText() const;

private:
    unsigned int m_nObjectId;
    const char* m_szObjectName;
    unsigned int m_nStateCount;
    const char* const* m_pszStateTexts;
    unsigned int m_nState;
    CStatus* m_pLow;
};
