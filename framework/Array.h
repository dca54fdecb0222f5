// CArray: the framework's growable array of copies.
#pragma once

#include "framework/Check.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <deque>

// Holds copies of the elements in the order they were added; destroying the array destroys them.
// Every access by index is checked against 0..GetSize()-1: a bad index reports itself on stderr
// and aborts the process (framework/Check.h), it never reads or writes outside the elements.
// References returned by GetAt/ElementAt/operator[] stay valid only until the next Add.
template <class TYPE, class ARG_TYPE = const TYPE&> class CArray
{
public:
    CArray() = default;
    CArray(const CArray&) = delete;
    CArray& operator=(const CArray&) = delete;
    ~CArray() = default;

    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_elements.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    BOOL IsEmpty() const { return m_elements.empty(); }
    INT_PTR GetUpperBound() const { return GetSize() - 1; }

    // Appends a copy of newElement (which may be an element of this array) and returns its index.
    INT_PTR Add(ARG_TYPE newElement)
    {
        m_elements.push_back(newElement);
        return GetSize() - 1;
    }

    const TYPE& GetAt(INT_PTR nIndex) const { return m_elements[Checked(nIndex)]; }
    TYPE& GetAt(INT_PTR nIndex) { return m_elements[Checked(nIndex)]; }
    TYPE& ElementAt(INT_PTR nIndex) { return m_elements[Checked(nIndex)]; }
    const TYPE& ElementAt(INT_PTR nIndex) const { return m_elements[Checked(nIndex)]; }
    const TYPE& operator[](INT_PTR nIndex) const { return m_elements[Checked(nIndex)]; }
    TYPE& operator[](INT_PTR nIndex) { return m_elements[Checked(nIndex)]; }

private:
    size_t Checked(INT_PTR nIndex) const
    {
        AFX_CHECK_INDEX(nIndex, GetSize());
        return static_cast<size_t>(nIndex);
    }

    // A deque: a large table grows without copying itself, nor holding twice its size meanwhile.
    std::deque<TYPE> m_elements;
};
