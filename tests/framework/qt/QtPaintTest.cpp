// The Qt backend's own painting: UpdateWindow paints a list's new line before the handler
// returns; a list box paints each line's text in its own line.
#include "tests/framework/TestDlg.h"
#include "tests/support/qt/QtTestHooks.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QImage>
#include <QListWidget>
#include <QTest>

namespace
{
QListWidget* ListWidget(const CWnd& dlg, int nID)
{
    return qobject_cast<QListWidget*>(AfxQtGetWidget(DlgItem(dlg, nID)));
}

// Pixels of rc in image nearer to colour ink than to colour paper.
int Inked(const QImage& image, const QRect& rc, QColor ink, QColor paper)
{
    auto distance = [](QColor a, QColor b)
    {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue());
    };
    int n = 0;
    for (int y = rc.top(); y <= rc.bottom(); ++y)
        for (int x = rc.left(); x <= rc.right(); ++x)
        {
            const QColor c = image.pixelColor(x, y);
            n += distance(c, ink) < distance(c, paper) ? 1 : 0;
        }
    return n;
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

TEST_F(DialogFramework, ListBoxPaintsEachLinesTextInItsLine)
{
    m_dlg.m_fnOnPush = [&]()
    {
        QListWidget* pList = ListWidget(m_dlg, IDC_T_LIST);
        m_dlg.m_lbPlain.InsertString(-1, "Start programming...");
        m_dlg.m_lbPlain.InsertString(-1, "");
        m_dlg.m_lbPlain.InsertString(-1, "***");
        m_dlg.m_lbPlain.SetCurSel(2);
        m_dlg.UpdateWindow();
        const QImage image = pList->viewport()->grab().toImage();
        const QPalette palette = pList->palette();
        auto line = [&](int nRow) { return pList->visualItemRect(pList->item(nRow)); };
        const int nHeight = line(0).height();
        EXPECT_GT(nHeight, 0);
        EXPECT_EQ(line(1).top(), line(0).bottom() + 1); // lines of one height, one under another
        EXPECT_EQ(line(1).height(), nHeight);
        const QColor text = palette.color(QPalette::Active, QPalette::Text);
        const QColor base = palette.color(QPalette::Active, QPalette::Base);
        EXPECT_GT(Inked(image, line(0), text, base), 20);
        EXPECT_EQ(Inked(image, line(1), text, base), 0);
        // The selected line: highlight across the whole line, its text in the highlight's text
        // colour.
        const QColor highlight = palette.color(QPalette::Inactive, QPalette::Highlight);
        const QColor highlighted = palette.color(QPalette::Inactive, QPalette::HighlightedText);
        const QRect rcSelected = line(2);
        const QRect rcEnd(rcSelected.right() - 3, rcSelected.top() + 2, 3, nHeight - 4);
        EXPECT_EQ(Inked(image, rcEnd, highlight, base), rcEnd.width() * rcEnd.height());
        EXPECT_GT(Inked(image, rcSelected, highlighted, highlight), 5);
    };
    RunModal(m_dlg, [&]()
             { QTest::mouseClick(AfxQtGetWidget(DlgItem(m_dlg, IDC_T_PUSH)), Qt::LeftButton); });
}
