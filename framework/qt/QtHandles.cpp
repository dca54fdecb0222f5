// Window handles over Qt: a handle is its widget's address, known while the widget lives; font
// and brush handles, the addresses of their objects; and texts between the program's code page
// and Qt's strings.
#include "framework/qt/private/QtHandles.h"

#include <QFont>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <cstring>
#include <map>
#include <memory>

namespace
{
// Each entry pairs a widget's address with a QPointer, which Qt sets to null when the widget is
// destroyed, so a stale handle can be told from a live one without touching freed memory.
QHash<HWND, QPointer<QWidget>>& Handles()
{
    static QHash<HWND, QPointer<QWidget>> s_handles;
    return s_handles;
}

// A font or a brush.
struct CQtGdiObject
{
    bool bFont = false;
    QFont font;
    QColor color;
};

std::map<HGDIOBJ, std::unique_ptr<CQtGdiObject>>& GdiObjects()
{
    static std::map<HGDIOBJ, std::unique_ptr<CQtGdiObject>> s_objects;
    return s_objects;
}

const CQtGdiObject* GdiObjectOf(HGDIOBJ hObject)
{
    auto it = GdiObjects().find(hObject);
    return it == GdiObjects().end() ? nullptr : it->second.get();
}

HGDIOBJ AddGdiObject(std::unique_ptr<CQtGdiObject> pObject)
{
    // The address is taken before the move, which leaves pObject null. The map then owns the
    // object, which stays at that address until it is erased.
    HGDIOBJ hObject = pObject.get();
    GdiObjects()[hObject] = std::move(pObject);
    return hObject;
}
} // namespace

HFONT AfxQtAddFont(const QFont& font)
{
    auto pObject = std::make_unique<CQtGdiObject>();
    pObject->bFont = true;
    pObject->font = font;
    return static_cast<HFONT>(AddGdiObject(std::move(pObject)));
}

HBRUSH AfxQtAddBrush(const QColor& color)
{
    auto pObject = std::make_unique<CQtGdiObject>();
    pObject->color = color;
    return static_cast<HBRUSH>(AddGdiObject(std::move(pObject)));
}

// Erasing frees the object, so pointers got earlier from AfxQtFontOf or AfxQtBrushColorOf dangle
// afterwards. A null, unknown or already deleted handle gives FALSE.
BOOL AfxQtDeleteObject(HGDIOBJ hObject)
{
    return GdiObjects().erase(hObject) != 0;
}

const QFont* AfxQtFontOf(HFONT hFont)
{
    const CQtGdiObject* pObject = GdiObjectOf(hFont);
    // Fonts and brushes share one table, so the flag keeps a brush handle from being read as a
    // font.
    return pObject != nullptr && pObject->bFont ? &pObject->font : nullptr;
}

const QColor* AfxQtBrushColorOf(HBRUSH hBrush)
{
    const CQtGdiObject* pObject = GdiObjectOf(hBrush);
    return pObject != nullptr && !pObject->bFont ? &pObject->color : nullptr;
}

QColor AfxQtColor(COLORREF color)
{
    // Red is the lowest byte: 0x000080FF gives red 255, green 128, blue 0.
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

QString AfxQtFromAnsi(const char* psz)
{
    return psz != nullptr ? QString::fromLocal8Bit(psz) : QString();
}

QByteArray AfxQtToAnsi(const QString& str)
{
    return str.toLocal8Bit();
}

int AfxQtCopyOut(const QByteArray& bytes, char* pszBuffer, int nMax)
{
    if (pszBuffer == nullptr || nMax <= 0)
        return 0;
    // One byte is kept for the zero, which the result doesn't count: five bytes into a buffer of 4
    // copy three and return 3.
    int nCopy = bytes.size() < nMax - 1 ? static_cast<int>(bytes.size()) : nMax - 1;
    memcpy(pszBuffer, bytes.constData(), static_cast<size_t>(nCopy));
    pszBuffer[nCopy] = '\0';
    return nCopy;
}

HWND AfxQtToHandle(QWidget* pWidget)
{
    if (pWidget == nullptr)
        return nullptr;
    HWND hWnd = reinterpret_cast<HWND>(pWidget);
    // Inserting again replaces the entry, so a new widget at a dead one's address gets a live
    // pointer in place of the null one.
    Handles().insert(hWnd, QPointer<QWidget>(pWidget));
    return hWnd;
}

QWidget* AfxQtFromHandle(HWND hWnd)
{
    auto it = Handles().find(hWnd);
    if (it == Handles().end())
        return nullptr;
    // Destroying a widget leaves its entry behind; the first lookup afterwards removes it.
    if (it.value().isNull())
    {
        Handles().erase(it);
        return nullptr;
    }
    return it.value().data();
}
