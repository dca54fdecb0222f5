// The main dialog on the Qt backend's own terms: the window manager's hints, the place on the
// screen, and the picture of the minimised dialog.
#include "tests/app/ChipwrightDlgFixture.h"
#include "tests/support/qt/QtTestHooks.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <cstdlib>

TEST_F(ChipwrightDlgWithTable, OnQtWindowIsCentredWithTheButtonsOfItsStyles)
{
    RunModal(m_dlg,
             [&]()
             {
                 QWidget* pWindow = AfxQtGetWidget(m_dlg.m_hWnd);
                 ASSERT_NE(pWindow, nullptr);
                 EXPECT_FALSE(pWindow->windowFlags() &
                              (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
                 EXPECT_TRUE(pWindow->windowFlags() & Qt::WindowCloseButtonHint);
                 QRect area = pWindow->screen()->availableGeometry();
                 // The window with its frame, as the system centres it, within 2 pixels: the frame
                 // the platform adds once the window shows is not known before.
                 const QRect frame = pWindow->frameGeometry();
                 const QPoint offset = frame.topLeft() - area.topLeft();
                 EXPECT_LE(std::abs(2 * offset.x() + frame.width() - area.width()), 4);
                 EXPECT_LE(std::abs(2 * offset.y() + frame.height() - area.height()), 4);
                 // Every control lies inside the window.
                 for (QWidget* pChild :
                      pWindow->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                     EXPECT_TRUE(pWindow->rect().contains(pChild->geometry()))
                         << pChild->metaObject()->className();
                 EXPECT_FALSE(pWindow->windowIcon().isNull());
             });
}

TEST_F(ChipwrightDlgWithTable, OnQtMinimisedDialogPaintsItsIconInTheMiddle)
{
    RunModal(m_dlg,
             [&]()
             {
                 QWidget* pWindow = AfxQtGetWidget(m_dlg.m_hWnd);
                 pWindow->setWindowState(Qt::WindowMinimized);
                 ASSERT_TRUE(m_dlg.IsIconic());
                 // The dialog's own painting, without the controls drawn over it.
                 QImage picture(pWindow->size(), QImage::Format_ARGB32);
                 picture.fill(Qt::black);
                 pWindow->render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground);
                 QImage icon = reinterpret_cast<QIcon*>(m_dlg.m_hIcon)->pixmap(32, 32).toImage();
                 int x = (pWindow->width() - 32 + 1) / 2, y = (pWindow->height() - 32 + 1) / 2;
                 int nSame = 0;
                 for (int i = 0; i < 32; ++i)
                     for (int j = 0; j < 32; ++j)
                         if (icon.pixelColor(i, j).alpha() == 255 &&
                             picture.pixelColor(x + i, y + j) == icon.pixelColor(i, j))
                             ++nSame;
                 EXPECT_GT(nSame, 100);
                 pWindow->setWindowState(Qt::WindowNoState);
             });
}
