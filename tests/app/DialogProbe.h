// What dialog tests of the search and the programming run look at: the COM box, the Write button,
// and every status line shown, also those deleted at once.
#pragma once

#include "app/ChipwrightDlg.h"
#include "tests/support/DialogTest.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <string>
#include <vector>

inline std::string ComBox(const CWnd& dlg)
{
    return DlgWidget<QLineEdit>(dlg, IDC_COM_PORT)->text().toStdString();
}

inline void PressWrite(const CWnd& dlg)
{
    DlgWidget<QPushButton>(dlg, IDC_WRITE)->click();
}

inline void Tick(const CWnd& dlg)
{
    AfxQtFireTimer(dlg.m_hWnd, 1);
}

// Records the text of every line inserted into the status list while it lives.
class CShownLines
{
public:
    explicit CShownLines(const CWnd& dlg) : m_pList(DlgWidget<QListWidget>(dlg, IDC_STATUS))
    {
        m_connection =
            QObject::connect(m_pList->model(), &QAbstractItemModel::rowsInserted,
                             [this](const QModelIndex&, int nFirst, int nLast)
                             {
                                 for (int i = nFirst; i <= nLast; ++i)
                                     m_lines.push_back(m_pList->item(i)->text().toStdString());
                             });
    }
    ~CShownLines() { QObject::disconnect(m_connection); }
    CShownLines(const CShownLines&) = delete;
    CShownLines& operator=(const CShownLines&) = delete;

    std::vector<std::string> m_lines;

private:
    QListWidget* m_pList;
    QMetaObject::Connection m_connection;
};
