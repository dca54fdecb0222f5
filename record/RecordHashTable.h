// CRecordHashTable: open addressing on 64-bit hashes, for the run and unit tables of a reading.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// 0 is the empty slot, so a hash of 0 is taken as 1; the table is kept at most nMaxLoad per cent
// full (half by default: short probes; a fuller table for the many small values of a big one). A
// key and its value share a slot, so that a lookup waits for memory once.
template <typename TValue, unsigned nMaxLoad = 50> class CRecordHashTable
{
public:
    // The value of key, inserted with the default value when new; bNew says which.
    TValue& Find(uint64_t nKey, bool& bNew)
    {
        if (nKey == 0)
            nKey = 1;
        if ((m_nUsed + 1) * 100 > m_slots.size() * nMaxLoad)
            Grow();
        const size_t nMask = m_slots.size() - 1;
        for (size_t i = static_cast<size_t>(nKey) & nMask;; i = (i + 1) & nMask)
        {
            SSlot& slot = m_slots[i];
            if (slot.nKey == nKey)
            {
                bNew = false;
                return slot.value;
            }
            if (slot.nKey == 0)
            {
                slot.nKey = nKey;
                ++m_nUsed;
                bNew = true;
                return slot.value;
            }
        }
    }
    // The value of key, or null.
    TValue* Lookup(uint64_t nKey)
    {
        if (nKey == 0)
            nKey = 1;
        if (m_slots.empty())
            return nullptr;
        const size_t nMask = m_slots.size() - 1;
        for (size_t i = static_cast<size_t>(nKey) & nMask;; i = (i + 1) & nMask)
        {
            if (m_slots[i].nKey == nKey)
                return &m_slots[i].value;
            if (m_slots[i].nKey == 0)
                return nullptr;
        }
    }
    template <typename TFn> void ForEach(TFn fn)
    {
        for (SSlot& slot : m_slots)
            if (slot.nKey != 0)
                fn(slot.value);
    }
    size_t Size() const { return m_nUsed; }
    // Empty, its slots kept for what comes next.
    void Clear()
    {
        std::fill(m_slots.begin(), m_slots.end(), SSlot());
        m_nUsed = 0;
    }

private:
    struct SSlot
    {
        uint64_t nKey = 0;
        TValue value = TValue();
    };

    void Grow()
    {
        std::vector<SSlot> slots(m_slots.empty() ? 1024 : m_slots.size() * 2);
        const size_t nMask = slots.size() - 1;
        for (const SSlot& slot : m_slots)
        {
            if (slot.nKey == 0)
                continue;
            size_t i = static_cast<size_t>(slot.nKey) & nMask;
            while (slots[i].nKey != 0)
                i = (i + 1) & nMask;
            slots[i] = slot;
        }
        m_slots.swap(slots);
    }

    std::vector<SSlot> m_slots;
    size_t m_nUsed = 0;
};
