// Helpers for tests of dialogs on the Qt backend.
#include "tests/support/DialogTest.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

INT_PTR RunModal(CDialog& dlg, const std::function<void()>& fnWhileOpen)
{
    QTimer::singleShot(0,
                       [&dlg, &fnWhileOpen]()
                       {
                           QWidget* pWindow = AfxQtGetWidget(dlg.m_hWnd);
                           if (pWindow == nullptr)
                               return;
                           if (!QTest::qWaitForWindowActive(pWindow))
                               pWindow->activateWindow();
                           fnWhileOpen();
                           if (dlg.m_hWnd != nullptr && pWindow->isVisible())
                               dlg.EndDialog(static_cast<int>(RUN_MODAL_LEFT_OPEN));
                       });
    return dlg.DoModal();
}

CMessageBoxTrap::CMessageBoxTrap()
{
    m_previous = AfxQtSetMessageBoxHook(
        [this](const CMessageBoxCall& call)
        {
            m_calls.push_back(call);
            if (m_fnWhileOpen)
                m_fnWhileOpen(call);
            return m_nAnswer;
        });
}

CMessageBoxTrap::~CMessageBoxTrap()
{
    AfxQtSetMessageBoxHook(m_previous);
}

std::vector<std::string> CMessageBoxTrap::Texts() const
{
    std::vector<std::string> texts;
    for (const CMessageBoxCall& call : m_calls)
        texts.push_back(call.strText);
    return texts;
}

CTempWorkDir::CTempWorkDir()
{
    char* pszCwd = getcwd(nullptr, 0);
    m_strPrevious = pszCwd != nullptr ? pszCwd : "/";
    free(pszCwd);
    if (Path().empty() || chdir(Path().c_str()) != 0)
        throw std::runtime_error("cannot enter a temporary working directory");
}

CTempWorkDir::~CTempWorkDir()
{
    if (chdir(m_strPrevious.c_str()) != 0)
        perror("chdir");
}

std::vector<std::string> ListLines(const CListBox& list)
{
    std::vector<std::string> lines;
    for (int i = 0; i < list.GetCount(); ++i)
    {
        std::string strLine(static_cast<size_t>(list.GetTextLen(i)) + 1, '\0');
        list.GetText(i, &strLine[0]);
        strLine.resize(strLine.size() - 1);
        lines.push_back(strLine);
    }
    return lines;
}

std::vector<std::string> ComboItems(const CComboBox& combo)
{
    std::vector<std::string> items;
    for (int i = 0; i < combo.GetCount(); ++i)
    {
        std::string strItem(static_cast<size_t>(combo.GetLBTextLen(i)) + 1, '\0');
        combo.GetLBText(i, &strItem[0]);
        strItem.resize(strItem.size() - 1);
        items.push_back(strItem);
    }
    return items;
}
