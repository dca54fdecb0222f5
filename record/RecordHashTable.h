// CRecordHashTable: open addressing on 64-bit hashes, for the run and unit tables of a reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// 0 is the empty slot, so a hash of 0 is taken as 1; the table is kept at most half full.
template <typename TValue> class CRecordHashTable
{
public:
    // The value of key, inserted with the default value when new; bNew says which.
    TValue& Find(uint64_t nKey, bool& bNew)
    {
        if (nKey == 0)
            nKey = 1;
        if ((m_nUsed + 1) * 2 > m_keys.size())
            Grow();
        const size_t nMask = m_keys.size() - 1;
        for (size_t i = static_cast<size_t>(nKey) & nMask;; i = (i + 1) & nMask)
        {
            if (m_keys[i] == nKey)
            {
                bNew = false;
                return m_values[i];
            }
            if (m_keys[i] == 0)
            {
                m_keys[i] = nKey;
                ++m_nUsed;
                bNew = true;
                return m_values[i];
            }
        }
    }
    // The value of key, or null.
    TValue* Lookup(uint64_t nKey)
    {
        if (nKey == 0)
            nKey = 1;
        if (m_keys.empty())
            return nullptr;
        const size_t nMask = m_keys.size() - 1;
        for (size_t i = static_cast<size_t>(nKey) & nMask;; i = (i + 1) & nMask)
        {
            if (m_keys[i] == nKey)
                return &m_values[i];
            if (m_keys[i] == 0)
                return nullptr;
        }
    }
    template <typename TFn> void ForEach(TFn fn)
    {
        for (size_t i = 0; i < m_keys.size(); ++i)
            if (m_keys[i] != 0)
                fn(m_values[i]);
    }
    size_t Size() const { return m_nUsed; }
    // Bytes held, for the benchmarks.
    size_t Bytes() const { return m_keys.capacity() * (sizeof(uint64_t) + sizeof(TValue)); }

private:
    void Grow()
    {
        std::vector<uint64_t> keys(m_keys.empty() ? 1024 : m_keys.size() * 2, 0);
        std::vector<TValue> values(keys.size());
        const size_t nMask = keys.size() - 1;
        for (size_t j = 0; j < m_keys.size(); ++j)
        {
            if (m_keys[j] == 0)
                continue;
            size_t i = static_cast<size_t>(m_keys[j]) & nMask;
            while (keys[i] != 0)
                i = (i + 1) & nMask;
            keys[i] = m_keys[j];
            values[i] = m_values[j];
        }
        m_keys.swap(keys);
        m_values.swap(values);
    }

    std::vector<uint64_t> m_keys;
    std::vector<TValue> m_values;
    size_t m_nUsed = 0;
};
