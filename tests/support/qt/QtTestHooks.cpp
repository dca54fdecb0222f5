// The Qt backend's seams for tests and tools: the widget behind a handle, a window's picture.
#include "tests/support/qt/QtTestHooks.h"

#include "framework/qt/private/QtHandles.h"

#include <QPixmap>
#include <QWidget>

QWidget* AfxQtGetWidget(HWND hWnd)
{
    return AfxQtFromHandle(hWnd);
}

bool AfxQtSaveWindowImage(HWND hWnd, const char* pszPath)
{
    QWidget* pWidget = AfxQtFromHandle(hWnd);
    if (pWidget == nullptr || pszPath == nullptr)
        return false;
    UpdateWindow(hWnd);
    return pWidget->grab().save(QString::fromLocal8Bit(pszPath));
}
