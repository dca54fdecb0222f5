// Dialog data exchange: control attachment, check states and int text boxes.
#include "framework/DataExchange.h"

#include "framework/WinApp.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

namespace
{
// Reads a decimal int the way "%d" does: leading white space, an optional sign, digits; what
// follows the digits is ignored. A number outside the int range is refused.
bool ScanInt(const char* psz, int& nValue)
{
    while (isspace(static_cast<unsigned char>(*psz)))
        ++psz;
    bool bNegative = false;
    if (*psz == '+' || *psz == '-')
        bNegative = *psz++ == '-';
    if (!isdigit(static_cast<unsigned char>(*psz)))
        return false;
    long long llValue = 0;
    for (; isdigit(static_cast<unsigned char>(*psz)); ++psz)
    {
        llValue = llValue * 10 + (*psz - '0');
        if (llValue > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    if (bNegative)
        llValue = -llValue;
    if (llValue > INT_MAX)
        return false;
    nValue = static_cast<int>(llValue);
    return true;
}

// Replaces the text only when it differs, so an unchanged box keeps its caret and selection.
void SetWindowTextIfChanged(HWND hWnd, const char* pszNew)
{
    char szOld[64];
    int nNewLen = static_cast<int>(strlen(pszNew));
    if (::GetWindowTextLength(hWnd) != nNewLen ||
        ::GetWindowText(hWnd, szOld, sizeof szOld) != nNewLen || strcmp(szOld, pszNew) != 0)
        ::SetWindowText(hWnd, pszNew);
}
} // namespace

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd)
{
}

HWND CDataExchange::PrepareCtrl(int nIDC)
{
    // The control found last time, while it is still that dialog's control of that ID: some
    // systems (wine) make every GetDlgItem a list of all the dialog's children from their server,
    // five of them in each "Write" poll's progress line.
    static thread_local std::map<std::pair<HWND, int>, HWND> s_found;
    const std::pair<HWND, int> key(m_pDlgWnd->m_hWnd, nIDC);
    HWND hWnd = nullptr;
    const auto it = s_found.find(key);
    if (it != s_found.end() && ::IsWindow(it->second) && ::GetParent(it->second) == key.first &&
        ::GetDlgCtrlID(it->second) == nIDC)
        hWnd = it->second;
    else
    {
        hWnd = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
        if (hWnd != nullptr)
            s_found[key] = hWnd;
        else
            s_found.erase(key);
    }
    m_hWndLastControl = hWnd;
    m_bEditLastControl = FALSE;
    return hWnd;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC)
{
    HWND hWnd = PrepareCtrl(nIDC);
    m_bEditLastControl = TRUE;
    return hWnd;
}

void CDataExchange::Fail()
{
    if (m_bSaveAndValidate && m_hWndLastControl != nullptr)
    {
        ::SetFocus(m_hWndLastControl);
        if (m_bEditLastControl)
            ::SendMessage(m_hWndLastControl, EM_SETSEL, 0, -1);
    }
    m_bFailed = TRUE;
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    if (pDX->m_bFailed || rControl.m_hWnd != nullptr)
        return;
    HWND hWnd = pDX->PrepareCtrl(nIDC);
    if (hWnd != nullptr)
        rControl.SubclassWindow(hWnd);
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    if (pDX->m_bFailed)
        return;
    HWND hWnd = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
    {
        value = static_cast<int>(::SendMessage(hWnd, BM_GETCHECK, 0, 0));
    }
    else
    {
        if (value < 0 || value > 2)
            value = 0;
        // Only a change: a button that shows the value already needs no message. Some systems
        // (wine) handle every BM_SETCHECK of an auto radio button by going through its group and
        // restyling it, which costs each "Write" poll's progress line about 1.5 ms.
        if (::SendMessage(hWnd, BM_GETCHECK, 0, 0) != value)
            ::SendMessage(hWnd, BM_SETCHECK, static_cast<WPARAM>(value), 0);
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value)
{
    if (pDX->m_bFailed)
        return;
    HWND hWnd = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
    {
        char szText[64]; // the first 63 characters count
        ::GetWindowText(hWnd, szText, sizeof szText);
        int nValue = 0;
        if (!ScanInt(szText, nValue))
        {
            AfxMessageBox("Please enter an integer.");
            pDX->Fail();
            return;
        }
        value = nValue;
    }
    else
    {
        char szText[32];
        snprintf(szText, sizeof szText, "%d", value);
        SetWindowTextIfChanged(hWnd, szText);
    }
}
