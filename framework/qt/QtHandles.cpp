// Window handles over Qt: a handle is its widget's address, known while the widget lives; and
// texts between the program's code page and Qt's strings.
#include "framework/qt/private/QtHandles.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <cstring>

namespace
{
QHash<HWND, QPointer<QWidget>>& Handles()
{
    static QHash<HWND, QPointer<QWidget>> s_handles;
    return s_handles;
}
} // namespace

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
    Handles().insert(hWnd, QPointer<QWidget>(pWidget));
    return hWnd;
}

QWidget* AfxQtFromHandle(HWND hWnd)
{
    auto it = Handles().find(hWnd);
    if (it == Handles().end())
        return nullptr;
    if (it.value().isNull())
    {
        Handles().erase(it);
        return nullptr;
    }
    return it.value().data();
}
