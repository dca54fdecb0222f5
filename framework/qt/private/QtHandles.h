// Private to the Qt backend: window and device-context handles over widgets and painters, and
// texts between the program's code page and Qt's strings.
#pragma once

#include "framework/WinUser.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QPainter;
class QWidget;

// A device context: the painter of a paint, or nothing outside one.
struct CQtDC
{
    std::unique_ptr<QPainter> pPainter;
};

QString AfxQtFromAnsi(const char* psz);
QByteArray AfxQtToAnsi(const QString& str);
// Copies a text and its zero into a caller's buffer of nMax bytes; returns the bytes copied.
int AfxQtCopyOut(const QByteArray& bytes, char* pszBuffer, int nMax);
HWND AfxQtToHandle(QWidget* pWidget);
// The widget of a live window handle; null for a handle that is not (or no longer) a window.
QWidget* AfxQtFromHandle(HWND hWnd);
