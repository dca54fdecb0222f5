// The Qt backend's own painting: UpdateWindow paints a list's new line before the handler
// returns.
#include "framework/qt/QtTestHooks.h"
#include "tests/framework/TestDlg.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QListWidget>
#include <QTest>

namespace
{
QListWidget* ListWidget(const CWnd& dlg, int nID)
{
    return qobject_cast<QListWidget*>(AfxQtGetWidget(DlgItem(dlg, nID)));
}
} // namespace

TEST_F(DialogFramework, UpdateWindowPaintsWhileTheHandlerRuns)
{
    struct CPaintCounter : QObject
    {
        int nPaints = 0;
        bool eventFilter(QObject*, QEvent* pEvent) override
        {
            if (pEvent->type() == QEvent::Paint)
                ++nPaints;
            return false;
        }
    } counter;
    m_dlg.m_fnOnPush = [&]()
    {
        QListWidget* pList = ListWidget(m_dlg, IDC_T_LIST);
        pList->viewport()->installEventFilter(&counter);
        m_dlg.m_lbPlain.InsertString(-1, "a new line");
        int nBefore = counter.nPaints;
        // No return to the loop between the line and the check.
        m_dlg.UpdateWindow();
        EXPECT_GT(counter.nPaints, nBefore);
        EXPECT_TRUE(pList->visualItemRect(pList->item(0)).isValid());
        pList->viewport()->removeEventFilter(&counter);
    };
    RunModal(m_dlg, [&]()
             { QTest::mouseClick(AfxQtGetWidget(DlgItem(m_dlg, IDC_T_PUSH)), Qt::LeftButton); });
    EXPECT_EQ(m_dlg.m_nPushClicks, 1);
}
