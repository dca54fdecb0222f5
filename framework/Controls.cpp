// The control wrappers that do more than send one message.
#include "framework/Controls.h"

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
