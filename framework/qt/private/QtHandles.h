// Private to the Qt backend: window and device-context handles over widgets and painters, font
// and brush handles, and texts between the program's code page and Qt's strings.
#pragma once

#include "framework/WinUser.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <memory>

class QFont;
class QPainter;
class QWidget;

// A device context: the painter of a paint, or nothing outside one; the colours set on it.
struct CQtDC
{
    std::unique_ptr<QPainter> pPainter;
    QColor text; // invalid until SetTextColor
    QColor back; // invalid until SetBkColor
};

// Font and brush handles: each an object of its own until deleted.
HFONT AfxQtAddFont(const QFont& font);
HBRUSH AfxQtAddBrush(const QColor& color);
BOOL AfxQtDeleteObject(HGDIOBJ hObject);
// The font or the brush of a live handle; null for a handle that is not (or no longer) one.
const QFont* AfxQtFontOf(HFONT hFont);
const QColor* AfxQtBrushColorOf(HBRUSH hBrush);
QColor AfxQtColor(COLORREF color);

QString AfxQtFromAnsi(const char* psz);
QByteArray AfxQtToAnsi(const QString& str);
// Copies a text and its zero into a caller's buffer of nMax bytes; returns the bytes copied.
int AfxQtCopyOut(const QByteArray& bytes, char* pszBuffer, int nMax);
HWND AfxQtToHandle(QWidget* pWidget);
// The widget of a live window handle; null for a handle that is not (or no longer) a window.
QWidget* AfxQtFromHandle(HWND hWnd);
