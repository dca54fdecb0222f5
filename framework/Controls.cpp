// The control wrappers that do more than send one message.
#include "framework/Controls.h"

#include <vector>

BOOL CMonthCalCtrl::GetCurSel(LPSYSTEMTIME pDateTime) const
{
    BOOL bResult = (BOOL)SendMessage(MCM_GETCURSEL, 0, (LPARAM)pDateTime);
    // The control keeps a time of day with the date; callers want the date alone.
    pDateTime->wHour = 0;
    pDateTime->wMinute = 0;
    pDateTime->wSecond = 0;
    pDateTime->wMilliseconds = 0;
    return bResult;
}

void CComboBox::GetLBText(int nIndex, CString& rString) const
{
    int nLength = GetLBTextLen(nIndex);
    if (nLength < 0)
    {
        rString.Empty();
        return;
    }
    std::vector<char> buffer(static_cast<size_t>(nLength) + 1);
    int nCopied = GetLBText(nIndex, buffer.data());
    rString = CString(buffer.data(), nCopied < 0 ? 0 : nCopied);
}

void CListBox::GetText(int nIndex, CString& rString) const
{
    int nLength = GetTextLen(nIndex);
    if (nLength < 0)
    {
        rString.Empty();
        return;
    }
    std::vector<char> buffer(static_cast<size_t>(nLength) + 1);
    int nCopied = GetText(nIndex, buffer.data());
    rString = CString(buffer.data(), nCopied < 0 ? 0 : nCopied);
}
