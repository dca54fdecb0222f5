// The standard controls over Qt widgets: their styles, their messages and their notifications.
#include "framework/qt/private/QtControls.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolButton>

#include <cstdlib>
#include <cstring>

namespace
{
// The place a sorted list gives a new item: after every item that does not sort after it.
template <typename TGetText> int SortedIndex(int nCount, const QString& str, TGetText getText)
{
    // The comparison passes equal texts too, so a duplicate goes behind its equals: adding "PEAR"
    // to "apple", "Pear" gives index 2.
    int nIndex = 0;
    while (nIndex < nCount && QString::compare(getText(nIndex), str, Qt::CaseInsensitive) <= 0)
        ++nIndex;
    return nIndex;
}

// Where an added (bAdd) or inserted string goes in a list of nCount items; -1 for a bad index.
// Adding sorts in a sorted list; inserting at an index never does, and -1 inserts at the end.
template <typename TGetText>
int InsertIndex(bool bAdd, bool bSorted, int nIndex, int nCount, const QString& str,
                TGetText getText)
{
    if (bAdd)
        return bSorted ? SortedIndex(nCount, str, getText) : nCount;
    if (nIndex == -1)
        return nCount;
    // The index equal to the count is allowed and appends. With 3 items, 3 gives 3, and 4 gives
    // -1.
    return nIndex >= 0 && nIndex <= nCount ? nIndex : -1;
}

// Marks the changes a control makes on a program's request, so that they send no notification.
class CProgrammaticScope
{
public:
    // The old value is kept, not assumed to be false: when one message causes another to the same
    // control, the end of the inner scope must leave the outer one still marked.
    explicit CProgrammaticScope(bool& bFlag) : m_bFlag(bFlag), m_bOld(bFlag) { m_bFlag = true; }
    ~CProgrammaticScope() { m_bFlag = m_bOld; }
    CProgrammaticScope(const CProgrammaticScope&) = delete;
    CProgrammaticScope& operator=(const CProgrammaticScope&) = delete;

private:
    bool& m_bFlag;
    bool m_bOld;
};

// With WS_TABSTOP both Tab and a click give the focus; without it only a click does.
Qt::FocusPolicy PolicyFor(DWORD dwStyle, bool bFocusable)
{
    if (!bFocusable)
        return Qt::NoFocus;
    return (dwStyle & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus;
}
} // namespace

CQtControl::CQtControl(CQtControlHost* pDialog, const CDialogItemTemplate& item)
    : m_nID(item.nID), m_dwStyle(item.dwStyle), m_dwExStyle(item.dwExStyle), m_pDialog(pDialog)
{
}

// The messages every kind of control answers alike. The derived classes handle their own and pass
// the rest here, where an unknown message gives 0.
LRESULT CQtControl::Message(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    switch (nMessage)
    {
    case WM_SETTEXT:
        SetText(AfxQtFromAnsi(reinterpret_cast<const char*>(lParam)));
        return TRUE;
    case WM_GETTEXT:
        return AfxQtCopyOut(AfxQtToAnsi(Text()), reinterpret_cast<char*>(lParam),
                            static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
        // The length in bytes after conversion, which can differ from the number of characters in
        // the QString.
        return AfxQtToAnsi(Text()).size();
    case WM_SETFONT:
    {
        // A handle that is no font puts the dialog's face back (the system's font, on Windows).
        const QFont* pFont = AfxQtFontOf(reinterpret_cast<HFONT>(wParam));
        m_hFont = pFont != nullptr ? reinterpret_cast<HFONT>(wParam) : nullptr;
        // The widget gets its own copy of the font, so deleting the handle later does not change
        // what is drawn.
        Widget()->setFont(pFont != nullptr ? *pFont : m_pDialog->font());
        return 0;
    }
    case WM_GETFONT:
        // Looked up again, because the font may have been deleted since WM_SETFONT stored the
        // handle; the answer is then null.
        return reinterpret_cast<LRESULT>(AfxQtFontOf(m_hFont) != nullptr ? m_hFont : nullptr);
    default:
        return 0;
    }
}

// Static, with the arguments of a window procedure, so that it fits the slot SendMessage calls
// through. It finds the object from the handle, and the virtual Message selects the control's
// class.
LRESULT CQtControl::ControlProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    CQtControl* pControl = dynamic_cast<CQtControl*>(AfxQtFromHandle(hWnd));
    return pControl != nullptr ? pControl->Message(nMessage, wParam, lParam) : 0;
}

void CQtControl::Notify(UINT nCode)
{
    m_pDialog->SendCommand(m_nID, nCode, Widget());
}

CQtPushButton::CQtPushButton(CQtControlHost* pDialog, const CDialogItemTemplate& item)
    : CQtTextControl(pDialog, item)
{
    // In a dialog Qt makes push buttons auto-default, so the focused one would take over Enter.
    // Here only the button styled BS_DEFPUSHBUTTON is the default.
    setAutoDefault(false);
    setDefault((item.dwStyle & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
    setFocusPolicy(PolicyFor(item.dwStyle, true));
    connect(this, &QPushButton::clicked, this, [this]() { Notify(BN_CLICKED); });
}

CQtRadioButton::CQtRadioButton(CQtControlHost* pDialog, const CDialogItemTemplate& item)
    : CQtTextControl(pDialog, item)
{
    // The dialog's groups decide, not the widgets' common parent.
    setAutoExclusive(false);
    setFocusPolicy(PolicyFor(item.dwStyle, true));
    // clicked is not emitted by setChecked, so BM_SETCHECK sends no BN_CLICKED and needs no
    // programmatic flag. The check box relies on the same rule.
    connect(this, &QRadioButton::clicked, this, [this]() { Notify(BN_CLICKED); });
}

// Qt calls this for a click. A plain BS_RADIOBUTTON keeps its state, and the program decides after
// BN_CLICKED. An automatic one turns itself on and the rest of its group off; the cast needs
// GroupOf to return radio buttons only.
void CQtRadioButton::nextCheckState()
{
    if ((m_dwStyle & BS_TYPEMASK) != BS_AUTORADIOBUTTON)
        return;
    setChecked(true);
    // A click sets the state without checkStateSet.
    UpdateTabStop();
    for (CQtControl* pOther : m_pDialog->GroupOf(this))
        if (pOther != this)
            static_cast<CQtRadioButton*>(pOther)->setChecked(false);
}

// Qt calls this from setChecked, so the tab stop also follows BM_SETCHECK and the buttons a click
// turns off.
void CQtRadioButton::checkStateSet()
{
    QRadioButton::checkStateSet();
    UpdateTabStop();
}

// Tab reaches the checked button of a group and passes over the others, which still take the focus
// by a click. The style bit changes together with the focus policy, so both tell the same.
void CQtRadioButton::UpdateTabStop()
{
    if (isChecked())
        m_dwStyle |= WS_TABSTOP;
    else
        m_dwStyle &= ~static_cast<DWORD>(WS_TABSTOP);
    setFocusPolicy(PolicyFor(m_dwStyle, true));
}

// BM_SETCHECK changes this button alone. Only a click clears the rest of the group, so a program
// that moves the choice must also turn the old button off.
LRESULT CQtRadioButton::Message(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    switch (nMessage)
    {
    case BM_GETCHECK:
        return isChecked() ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
        // A radio button has no third state: any non-zero state turns it on.
        setChecked(wParam != BST_UNCHECKED);
        return 0;
    default:
        return CQtControl::Message(nMessage, wParam, lParam);
    }
}

CQtCheckBox::CQtCheckBox(CQtControlHost* pDialog, const CDialogItemTemplate& item)
    : CQtTextControl(pDialog, item)
{
    DWORD dwType = item.dwStyle & BS_TYPEMASK;
    // BM_SETCHECK later asks isTristate(), so this also decides whether the box accepts the
    // indeterminate state.
    setTristate(dwType == BS_3STATE || dwType == BS_AUTO3STATE);
    setFocusPolicy(PolicyFor(item.dwStyle, true));
    connect(this, &QCheckBox::clicked, this, [this]() { Notify(BN_CLICKED); });
}

// The types that are not automatic keep their state on a click; BN_CLICKED still goes out, and the
// program sets the new state.
void CQtCheckBox::nextCheckState()
{
    DWORD dwType = m_dwStyle & BS_TYPEMASK;
    if (dwType == BS_AUTOCHECKBOX || dwType == BS_AUTO3STATE)
        QCheckBox::nextCheckState();
}

LRESULT CQtCheckBox::Message(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    switch (nMessage)
    {
    case BM_GETCHECK:
        return checkState() == Qt::Checked            ? BST_CHECKED
               : checkState() == Qt::PartiallyChecked ? BST_INDETERMINATE
                                                      : BST_UNCHECKED;
    case BM_SETCHECK:
        // The order matters: BST_INDETERMINATE counts as such only on a three-state box, and on
        // any other falls to the next test and becomes checked. Qt would turn a two-state box into
        // a three-state one if given PartiallyChecked.
        setCheckState(wParam == BST_CHECKED                         ? Qt::Checked
                      : wParam == BST_INDETERMINATE && isTristate() ? Qt::PartiallyChecked
                      : wParam != BST_UNCHECKED                     ? Qt::Checked
                                                                    : Qt::Unchecked);
        return 0;
    default:
        return CQtControl::Message(nMessage, wParam, lParam);
    }
}

CQtGroupBox::CQtGroupBox(CQtControlHost* pDialog, const CDialogItemTemplate& item)
    : CQtWidgetControl(pDialog, item), m_strText(AfxQtFromAnsi(item.strText.c_str()))
{
    // The box only frames its neighbours, so Tab and clicks must never stop at it.
    setFocusPolicy(Qt::NoFocus);
    // The buttons inside are siblings above it; the box itself takes no clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CQtGroupBox::SetText(const QString& str)
{
    m_strText = str;
    update();
}

void CQtGroupBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QFontMetrics fm(font());
    // An etched frame whose top edge runs through the middle of the title.
    int nTop = fm.height() / 2;
    // Two pixels less, because an outline covers one more than its width and the light one is
    // shifted by one. At width 100 the dark lines run from 0 to 98 and the light ones from 1 to
    // 99, the last column.
    QRect frame(0, nTop, width() - 2, height() - nTop - 2);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(frame);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.translated(1, 1));
    if (!m_strText.isEmpty())
    {
        int nIndent = fm.averageCharWidth() + 1;
        QRect text(nIndent, 0, fm.horizontalAdvance(m_strText) + 4, fm.height());
        // Wipes the top edge behind the title; the text must come after it. The 4 extra pixels
        // leave a gap of 2 on each side of the centred text.
        painter.fillRect(text, palette().window());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, m_strText);
    }
}

CQtStatic::CQtStatic(CQtControlHost* pDialog, const CDialogItemTemplate& item)
    : CQtTextControl(pDialog, item)
{
    // The low two bits hold the alignment; a value other than centre or right is drawn from the
    // left.
    DWORD dwAlign = item.dwStyle & 0x3;
    Qt::Alignment horizontal = dwAlign == SS_CENTER  ? Qt::AlignHCenter
                               : dwAlign == SS_RIGHT ? Qt::AlignRight
                                                     : Qt::AlignLeft;
    setAlignment(horizontal | Qt::AlignTop);
    // A label text with tags or an ampersand entity is shown as written, not as markup.
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::NoFocus);
}

// Asks the dialog for colours on every paint. The CQtDC has no painter: it only collects what the
// handler sets. If the answer is no known brush, the label paints itself and the collected colours
// are not used.
void CQtStatic::paintEvent(QPaintEvent* pEvent)
{
    CQtDC dc;
    const LRESULT lBrush = m_pDialog->SendToDialog(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(&dc),
                                                   reinterpret_cast<LPARAM>(AfxQtToHandle(this)));
    const QColor* pBack = AfxQtBrushColorOf(reinterpret_cast<HBRUSH>(lBrush));
    if (pBack == nullptr)
    {
        QLabel::paintEvent(pEvent);
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), *pBack);
    // A handler may return a brush without setting a text colour; the palette's colour is used
    // then.
    painter.setPen(dc.text.isValid() ? dc.text : palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(contentsRect(),
                     static_cast<int>(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0), text());
}

namespace
{
// Only 0 to 9 pass; QChar::isDigit would also take the digits of other scripts. An empty text
// passes, so callers treat it as harmless to insert.
bool AllDigits(const QString& str)
{
    for (QChar c : str)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}
} // namespace

CQtEdit::CQtEdit(CQtControlHost* pDialog, const CDialogItemTemplate& item)
    : CQtTextControl(pDialog, item)
{
    setFrame((item.dwStyle & WS_BORDER) || (item.dwExStyle & WS_EX_CLIENTEDGE));
    // WS_EX_RIGHT wins: a box that also has ES_CENTER is aligned to the right.
    bool bRight = (item.dwExStyle & WS_EX_RIGHT) || (item.dwStyle & 0x3) == ES_RIGHT;
    bool bCenter = (item.dwStyle & 0x3) == ES_CENTER;
    setAlignment((bRight    ? Qt::AlignRight
                  : bCenter ? Qt::AlignHCenter
                            : Qt::AlignLeft) |
                 Qt::AlignVCenter);
    setTextMargins(1, 0, 1, 0);
    if (item.dwStyle & ES_READONLY)
    {
        setReadOnly(true);
        // A read-only box shows the dialog's background, as on the system it comes from.
        QPalette pal = palette();
        // A text field paints its background in the Base colour, so that role takes the window's
        // colour. The palette is a copy, and other controls are not affected.
        pal.setColor(QPalette::Base, pal.color(QPalette::Window));
        setPalette(pal);
    }
    setFocusPolicy(PolicyFor(item.dwStyle, true));
}

void CQtEdit::focusInEvent(QFocusEvent* pEvent)
{
    QLineEdit::focusInEvent(pEvent);
    // After the base class, which may select the whole text when the focus comes by Tab. A
    // selection the handler makes is then the one that stays.
    Notify(EN_SETFOCUS);
}

void CQtEdit::keyPressEvent(QKeyEvent* pEvent)
{
    // Alt with a key goes to the dialog as a command (AltGr, which reports Ctrl too, types).
    const Qt::KeyboardModifiers modifiers = pEvent->modifiers();
    if ((modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier) &&
        !pEvent->text().isEmpty() && pEvent->text()[0].isPrint())
    {
        // An ignored key goes on to the parent widget, which is how the dialog gets it.
        pEvent->ignore();
        return;
    }
    // Must come before the digit test: the text of Ctrl+V is no printable character, so the test
    // would let it through and the line edit would paste anything.
    if ((m_dwStyle & ES_NUMBER) && !isReadOnly() && pEvent->matches(QKeySequence::Paste))
    {
        PasteDigits();
        pEvent->accept();
        return;
    }
    if ((m_dwStyle & ES_NUMBER) && !isReadOnly())
    {
        const QString strText = pEvent->text();
        // Only plain typing is tested. Backspace, the arrows and shortcuts such as Ctrl+C go on to
        // the line edit.
        bool bTyped = !strText.isEmpty() && strText[0].isPrint() &&
                      !(pEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (bTyped)
        {
            for (QChar c : strText)
            {
                if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                {
                    QApplication::beep();
                    // Accepted although refused: an ignored key would travel on to the dialog.
                    pEvent->accept();
                    return;
                }
            }
        }
    }
    QLineEdit::keyPressEvent(pEvent);
}

// All or nothing: "12a" inserts nothing and beeps, and is not cut down to "12".
void CQtEdit::PasteDigits()
{
    const QClipboard* pClipboard = QGuiApplication::clipboard();
    if (pClipboard != nullptr && !AllDigits(pClipboard->text()))
        QApplication::beep();
    else
        paste();
}

// The menu's Paste does not pass through keyPressEvent, so in a number box it is led to
// PasteDigits as well. The action is found by the object name Qt gives it.
void CQtEdit::contextMenuEvent(QContextMenuEvent* pEvent)
{
    QMenu* pMenu = createStandardContextMenu();
    if (m_dwStyle & ES_NUMBER)
        for (QAction* pAction : pMenu->actions())
            if (pAction->objectName() == QLatin1String("edit-paste"))
            {
                // The line edit's own connection must go first, or one click would paste the
                // unchecked text too.
                disconnect(pAction, &QAction::triggered, nullptr, nullptr);
                connect(pAction, &QAction::triggered, this, &CQtEdit::PasteDigits);
            }
    // popup() returns at once, while the menu is still open, so the menu has to delete itself when
    // it closes.
    pMenu->setAttribute(Qt::WA_DeleteOnClose);
    pMenu->popup(pEvent->globalPos());
}

void CQtEdit::dropEvent(QDropEvent* pEvent)
{
    // A drop is the third way in for text and follows the same rule. Data without text counts as
    // empty and is left to the line edit.
    if ((m_dwStyle & ES_NUMBER) && !AllDigits(pEvent->mimeData()->text()))
    {
        QApplication::beep();
        pEvent->ignore();
        return;
    }
    QLineEdit::dropEvent(pEvent);
}

LRESULT CQtEdit::Message(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    switch (nMessage)
    {
    case EM_SETSEL:
    {
        // The cast through the signed type keeps a start of -1 negative, although WPARAM has no
        // sign.
        int nStart = static_cast<int>(static_cast<INT_PTR>(wParam));
        int nEnd = static_cast<int>(lParam);
        int nLength = static_cast<int>(text().size());
        if (nStart < 0)
        {
            deselect();
            return 0;
        }
        // A negative or too large end means the end of the text. With "hello", 0 and -1 select
        // everything, and 2 and 99 select the last three characters. An end before the start
        // selects backwards.
        if (nEnd < 0 || nEnd > nLength)
            nEnd = nLength;
        if (nStart > nLength)
            nStart = nLength;
        if (nStart == 0 && nEnd == nLength)
            selectAll();
        else
            setSelection(nStart, nEnd - nStart);
        return 0;
    }
    case EM_GETSEL:
    {
        // Without a selection both ends are the cursor. The start goes into the low word and the
        // end into the high one: 2 to 5 gives 0x00050002. Positions are cut to 16 bits.
        int nStart = hasSelectedText() ? selectionStart() : cursorPosition();
        int nEnd = hasSelectedText() ? selectionEnd() : cursorPosition();
        return static_cast<LRESULT>(static_cast<DWORD>(nStart & 0xffff) |
                                    (static_cast<DWORD>(nEnd & 0xffff) << 16));
    }
    default:
        return CQtControl::Message(nMessage, wParam, lParam);
    }
}

// The list is flat, so an item has no rows of its own; only the invalid root index has the items.
int CQtComboModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Count();
}

QVariant CQtComboModel::data(const QModelIndex& index, int nRole) const
{
    if (!index.isValid() || index.row() >= Count() ||
        (nRole != Qt::DisplayRole && nRole != Qt::EditRole))
        return QVariant();
    return Text(index.row());
}

Qt::ItemFlags CQtComboModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// The items are kept as the program's bytes and converted on each call. The index is not tested:
// callers check it against Count() first.
QString CQtComboModel::Text(int nIndex) const
{
    return AfxQtFromAnsi(m_items[static_cast<size_t>(nIndex)].strText.c_str());
}

void CQtComboModel::SetData(int nIndex, qulonglong nData)
{
    m_items[static_cast<size_t>(nIndex)].nData = nData;
}

// nAt must be from 0 to the count. Inside a block no row signals are sent, because a model reset
// is already open and will announce everything at once. The new item's data starts at 0.
void CQtComboModel::Insert(int nAt, std::string strText)
{
    if (!m_bBlock)
        beginInsertRows(QModelIndex(), nAt, nAt);
    m_items.insert(m_items.begin() + nAt, SItem{std::move(strText), 0});
    if (!m_bBlock)
        endInsertRows();
}

// Always sends row signals, so it must not run inside a block; CQtComboBox::Message ends the block
// before it gets here.
void CQtComboModel::Remove(int nIndex)
{
    beginRemoveRows(QModelIndex(), nIndex, nIndex);
    m_items.erase(m_items.begin() + nIndex);
    endRemoveRows();
}

void CQtComboModel::Clear()
{
    beginResetModel();
    m_items.clear();
    endResetModel();
}

// Opens one model reset around many inserts, so the views rebuild once and not for each row.
// EndBlock must follow before any view reads the items again.
void CQtComboModel::BeginBlock()
{
    m_bBlock = true;
    beginResetModel();
}

void CQtComboModel::EndBlock()
{
    // Cleared before the reset ends, because the signal calls into the views at once and they must
    // find the model in its normal state.
    m_bBlock = false;
    endResetModel();
}

CQtComboBox::CQtComboBox(CQtControlHost* pDialog, const CDialogItemTemplate& item)
    : CQtWidgetControl(pDialog, item), m_pModel(new CQtComboModel(this))
{
    setModel(m_pModel);
    // The popup's lines are all one height: a long list is not measured line by line.
    if (QListView* pView = qobject_cast<QListView*>(view()))
        pView->setUniformItemSizes(true);
    // The low two bits hold the type. CBS_DROPDOWNLIST is 3, both bits together, so the whole
    // field is compared and not a single bit.
    setEditable((item.dwStyle & 0x3) == CBS_DROPDOWN || (item.dwStyle & 0x3) == CBS_SIMPLE);
    // Enter in an editable box must not add the typed text to the list; only messages add items.
    setInsertPolicy(QComboBox::NoInsert);
    setFocusPolicy(PolicyFor(item.dwStyle, true));
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int)
            {
                // The signal also comes when the program or the model changes the index; only a
                // change by the user is reported.
                if (!m_bProgrammatic)
                    Notify(CBN_SELCHANGE);
            });
}

void CQtComboBox::EndBlock()
{
    // Costs one test when no block is open, so Message can call it ahead of every message that is
    // no insert.
    if (!m_pModel->InBlock())
        return;
    m_pModel->EndBlock();
    // The widget selects the first item after a reset; the control keeps what it had.
    setCurrentIndex(m_nBlockSelection);
}

// Filling works as one block: WM_SETREDRAW off, then the first insert opens the block and later
// ones join it. The next message of another kind closes it, such as WM_SETREDRAW on or
// CB_GETCOUNT, so no caller sees a half-filled list.
LRESULT CQtComboBox::Message(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    CProgrammaticScope programmatic(m_bProgrammatic);

    const bool bInsert = nMessage == CB_ADDSTRING || nMessage == CB_INSERTSTRING;
    // Only inserts go on in a block; anything else sees the items as the views will.
    if (!bInsert)
        EndBlock();
    int nIndex = static_cast<int>(static_cast<INT_PTR>(wParam));
    const int nCount = m_pModel->Count();
    bool bValid = nIndex >= 0 && nIndex < nCount;
    switch (nMessage)
    {
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
    {
        if (lParam == 0)
            return CB_ERR;
        const char* pszText = reinterpret_cast<const char*>(lParam);
        const bool bSorted = nMessage == CB_ADDSTRING && (m_dwStyle & CBS_SORT) != 0;
        // Only a sorted add compares texts.
        const int nAt = InsertIndex(nMessage == CB_ADDSTRING, bSorted, nIndex, nCount,
                                    bSorted ? AfxQtFromAnsi(pszText) : QString(),
                                    [this](int i) { return m_pModel->Text(i); });
        if (nAt < 0)
            return CB_ERR;
        if (m_bRedrawOff)
        {
            if (!m_pModel->InBlock())
            {
                // Saved once, when the block opens, because the widget's own index is not kept up
                // while the reset is open.
                m_nBlockSelection = currentIndex();
                m_pModel->BeginBlock();
            }
            // An item put at or before the selected one moves it down: with 2 selected, an insert
            // at 1 makes it 3, and one at 3 changes nothing. No selection is -1 and stays so, as
            // nAt is never negative.
            if (m_nBlockSelection >= nAt)
                ++m_nBlockSelection;
            m_pModel->Insert(nAt, pszText);
            return nAt;
        }
        int nSelected = currentIndex();
        m_pModel->Insert(nAt, pszText);
        // The widget selects the first item put into an empty list; the control does not.
        if (nSelected < 0)
            setCurrentIndex(-1);
        return nAt;
    }
    case WM_SETREDRAW:
        // Only noted here: the block opens with the first insert, so switching the drawing off and
        // on without adding anything resets nothing.
        m_bRedrawOff = wParam == 0;
        setUpdatesEnabled(!m_bRedrawOff);
        return 0;
    case CB_DELETESTRING:
        if (!bValid)
            return CB_ERR;
        // Cleared before the removal, as the widget would otherwise move the selection to a
        // neighbour. A deleted selection leaves none.
        if (currentIndex() == nIndex)
            setCurrentIndex(-1);
        m_pModel->Remove(nIndex);
        return m_pModel->Count();
    case CB_RESETCONTENT:
        m_pModel->Clear();
        setCurrentIndex(-1);
        return TRUE;
    case CB_GETCOUNT:
        return nCount;
    case CB_GETCURSEL:
        return currentIndex();
    case CB_SETCURSEL:
        // A bad index clears the selection. That includes -1, which is the way to ask for it, and
        // still returns CB_ERR.
        setCurrentIndex(bValid ? nIndex : -1);
        return bValid ? nIndex : CB_ERR;
    case CB_GETITEMDATA:
        return bValid ? static_cast<LRESULT>(m_pModel->Data(nIndex)) : CB_ERR;
    case CB_SETITEMDATA:
        if (!bValid)
            return CB_ERR;
        m_pModel->SetData(nIndex, static_cast<qulonglong>(lParam));
        return TRUE;
    case CB_GETLBTEXTLEN:
        return bValid ? AfxQtToAnsi(m_pModel->Text(nIndex)).size() : CB_ERR;
    case CB_GETLBTEXT:
    {
        if (!bValid || lParam == 0)
            return CB_ERR;
        // The message carries no buffer size: the caller needs room for the CB_GETLBTEXTLEN result
        // plus one. The extra byte copied is the null that ends a QByteArray.
        QByteArray bytes = AfxQtToAnsi(m_pModel->Text(nIndex));
        memcpy(reinterpret_cast<char*>(lParam), bytes.constData(),
               static_cast<size_t>(bytes.size()) + 1);
        return bytes.size();
    }
    case CB_GETDROPPEDSTATE:
        return view()->isVisible() ? TRUE : FALSE;
    case CB_SHOWDROPDOWN:
        if (wParam)
            showPopup();
        else
            hidePopup();
        return TRUE;
    default:
        return CQtControl::Message(nMessage, wParam, lParam);
    }
}

// The style draws only the background. The text comes from a cache of prepared layouts, so
// scrolling and repainting need not lay out each line again, and the focus frame is added last.
void CQtListBoxDelegate::paint(QPainter* pPainter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* pWidget = opt.widget;
    QStyle* pStyle = pWidget ? pWidget->style() : QApplication::style();
    pStyle->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, pPainter, pWidget);

    // Before the lookup, because a new font empties the cache and would leave the iterator
    // invalid.
    UseFont(opt.font);
    auto it = m_texts.find(opt.text);
    if (it == m_texts.end())
    {
        // Keeps the cache small for long lists. It is emptied as a whole before the insert, and
        // the visible lines fill it again as they are painted.
        if (m_texts.size() >= 256)
            m_texts.clear();
        it = m_texts.insert(opt.text, QStaticText(opt.text));
        it->setTextFormat(Qt::PlainText);
        it->prepare(QTransform(), opt.font);
    }
    const int nMargin = pStyle->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, pWidget) + 1;
    const QRect rcText = opt.rect.adjusted(nMargin, 0, -nMargin, 0);
    QPalette::ColorGroup eGroup =
        (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    // An enabled list in a window that is not active takes the inactive colours; a disabled list
    // stays disabled either way.
    if (eGroup == QPalette::Normal && !(opt.state & QStyle::State_Active))
        eGroup = QPalette::Inactive;
    // The view uses one painter for all its lines, so the clip, font and pen must not reach the
    // next one.
    pPainter->save();
    pPainter->setClipRect(rcText, Qt::IntersectClip);
    pPainter->setFont(opt.font);
    pPainter->setPen(opt.palette.color(
        eGroup, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
    // Centres the text in its line: a line of 20 and a text of 14 leave 3 pixels above.
    const int nTop = rcText.top() + (rcText.height() - qRound(it->size().height())) / 2;
    pPainter->drawStaticText(rcText.left(), nTop, *it);
    pPainter->restore();

    if (opt.state & QStyle::State_HasFocus)
    {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(opt);
        // Fusion, the style AfxBackendInit sets, draws the frame only with this flag, so it is set
        // even when the focus came by a click.
        focus.state |= QStyle::State_KeyboardFocusChange;
        focus.backgroundColor = opt.palette.color(
            eGroup, (opt.state & QStyle::State_Selected) ? QPalette::Highlight : QPalette::Window);
        pStyle->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, pPainter, pWidget);
    }
}

QSize CQtListBoxDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& /*index*/) const
{
    // As wide as the box: a list box's line is, whatever its text.
    const QAbstractItemView* pView = qobject_cast<const QAbstractItemView*>(option.widget);
    return QSize(pView ? pView->viewport()->width() : 0, LineHeight(option));
}

// The text layouts and the line height belong to one font, so both are dropped when it changes. A
// height of 0 means not measured yet.
void CQtListBoxDelegate::UseFont(const QFont& font) const
{
    if (font == m_font)
        return;
    m_font = font;
    m_nLineHeight = 0;
    m_texts.clear();
}

int CQtListBoxDelegate::LineHeight(const QStyleOptionViewItem& option) const
{
    UseFont(option.font);
    if (m_nLineHeight == 0)
    {
        // What the style gives a line of text in this font.
        QStyleOptionViewItem opt = option;
        opt.features |= QStyleOptionViewItem::HasDisplay;
        // A capital and a letter with a tail stand for any text, so one measurement serves every
        // line. HasDisplay tells the style that there is text to measure.
        opt.text = QStringLiteral("Xg");
        const QWidget* pWidget = opt.widget;
        QStyle* pStyle = pWidget ? pWidget->style() : QApplication::style();
        // Never below 1, because IntegralRect divides by this height and 0 marks an unmeasured
        // one.
        m_nLineHeight = std::max(
            1, pStyle->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), pWidget).height());
    }
    return m_nLineHeight;
}

CQtListBox::CQtListBox(CQtControlHost* pDialog, const CDialogItemTemplate& item)
    : CQtWidgetControl(pDialog, item)
{
    // The view does not take ownership of a delegate, so a member can be used.
    setItemDelegate(&m_delegate);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setFrameShape((item.dwStyle & WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
    setVerticalScrollBarPolicy((item.dwStyle & WS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                           : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(PolicyFor(item.dwStyle, true));
    connect(this, &QListWidget::itemSelectionChanged, this,
            [this]()
            {
                if (!m_bProgrammatic && (m_dwStyle & LBS_NOTIFY))
                    Notify(LBN_SELCHANGE);
            });
}

// Takes the height from the delegate that sizes the lines, so LB_GETITEMHEIGHT and IntegralRect
// agree with what is on the screen.
int CQtListBox::ItemHeight()
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return m_delegate.LineHeight(option);
}

QRect CQtListBox::IntegralRect(const QRect& rect)
{
    if (m_dwStyle & LBS_NOINTEGRALHEIGHT)
        return rect;
    int nFrame = 2 * frameWidth();
    // Rounds down to whole lines: a height of 100 with a frame of 2 in all and lines of 15 holds
    // 98 / 15 = 6 lines, so the box becomes 6 * 15 + 2 = 92 high. At least one line stays, even if
    // the result is taller than the given rectangle.
    int nLines = std::max(1, (rect.height() - nFrame) / ItemHeight());
    return QRect(rect.x(), rect.y(), rect.width(), nLines * ItemHeight() + nFrame);
}

// wParam is read as an index for every message, and bValid is used only where it is one. The scope
// at the top keeps selection changes made by any of these messages from sending LBN_SELCHANGE.
LRESULT CQtListBox::Message(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    CProgrammaticScope programmatic(m_bProgrammatic);

    int nIndex = static_cast<int>(static_cast<INT_PTR>(wParam));
    bool bValid = nIndex >= 0 && nIndex < count();
    switch (nMessage)
    {
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
    {
        if (lParam == 0)
            return LB_ERR;
        QString str = AfxQtFromAnsi(reinterpret_cast<const char*>(lParam));
        const int nAt = InsertIndex(nMessage == LB_ADDSTRING, (m_dwStyle & LBS_SORT) != 0, nIndex,
                                    count(), str, [this](int i) { return item(i)->text(); });
        if (nAt < 0)
            return LB_ERR;
        insertItem(nAt, str);
        return nAt;
    }
    case LB_DELETESTRING:
        if (!bValid)
            return LB_ERR;
        // takeItem hands the item over to the caller, so it has to be deleted here.
        delete takeItem(nIndex);
        return count();
    case LB_RESETCONTENT:
        clear();
        return 0;
    case LB_GETCOUNT:
        return count();
    case LB_GETCURSEL:
    {
        // Asks for the selection and not for the current row, which can stay on a line after the
        // selection has been cleared.
        QList<QListWidgetItem*> selected = selectedItems();
        return selected.isEmpty() ? LB_ERR : row(selected.first());
    }
    case LB_SETCURSEL:
        if (!bValid)
        {
            // Any bad index clears the selection, but only -1 asks for that and gets 0; the others
            // get LB_ERR.
            clearSelection();
            return nIndex == -1 ? 0 : LB_ERR;
        }
        setCurrentRow(nIndex, QItemSelectionModel::ClearAndSelect);
        return nIndex;
    case LB_GETITEMDATA:
        // An item whose data was never set gives 0, the value of an empty variant.
        return bValid ? static_cast<LRESULT>(item(nIndex)->data(Qt::UserRole).toULongLong())
                      : LB_ERR;
    case LB_SETITEMDATA:
        if (!bValid)
            return LB_ERR;
        item(nIndex)->setData(Qt::UserRole,
                              QVariant::fromValue<qulonglong>(static_cast<qulonglong>(lParam)));
        return TRUE;
    case LB_GETTEXTLEN:
        return bValid ? AfxQtToAnsi(item(nIndex)->text()).size() : LB_ERR;
    case LB_GETITEMHEIGHT:
        return ItemHeight();
    case LB_GETTEXT:
    {
        if (!bValid || lParam == 0)
            return LB_ERR;
        // As with the combo box, the caller's buffer must hold the LB_GETTEXTLEN result plus one
        // for the null.
        QByteArray bytes = AfxQtToAnsi(item(nIndex)->text());
        memcpy(reinterpret_cast<char*>(lParam), bytes.constData(),
               static_cast<size_t>(bytes.size()) + 1);
        return bytes.size();
    }
    default:
        return CQtControl::Message(nMessage, wParam, lParam);
    }
}

namespace
{
// The range of dates the control takes.
const QDate g_minDate(1601, 1, 1);
const QDate g_maxDate(9999, 12, 31);

void NowLocal(SYSTEMTIME& st)
{
    // Date and time come from one reading, so they fit together even at midnight.
    QDateTime now = QDateTime::currentDateTime();
    st.wYear = static_cast<WORD>(now.date().year());
    st.wMonth = static_cast<WORD>(now.date().month());
    st.wDay = static_cast<WORD>(now.date().day());
    // Qt counts Monday as 1 to Sunday as 7, SYSTEMTIME counts Sunday as 0; the remainder changes
    // only Sunday.
    st.wDayOfWeek = static_cast<WORD>(now.date().dayOfWeek() % 7);
    st.wHour = static_cast<WORD>(now.time().hour());
    st.wMinute = static_cast<WORD>(now.time().minute());
    st.wSecond = static_cast<WORD>(now.time().second());
    st.wMilliseconds = static_cast<WORD>(now.time().msec());
}
} // namespace

namespace
{
// The first day of the week where the user lives: the locale of dates (LC_TIME), as the system's
// calendar takes the user's regional settings; the locale's data is Qt's own, so that a locale the
// C library lacks still counts.
Qt::DayOfWeek LocaleFirstDay()
{
    // In the order of precedence of the C library: the first variable that is not empty decides,
    // and the later ones are not read.
    for (const char* pszName : {"LC_ALL", "LC_TIME", "LANG"})
    {
        const char* pszValue = getenv(pszName);
        if (pszValue == nullptr || *pszValue == '\0')
            continue;
        // Drops the encoding: "de_DE.UTF-8" becomes "de_DE".
        const QString strName = QString::fromLocal8Bit(pszValue).section(QLatin1Char('.'), 0, 0);
        // These names stand for no region, so the search stops and the system's locale answers. A
        // later variable must not override them.
        if (strName == QLatin1String("C") || strName == QLatin1String("POSIX"))
            break;
        return QLocale(strName).firstDayOfWeek();
    }
    return QLocale::system().firstDayOfWeek();
}
} // namespace

CQtMonthCal::CQtMonthCal(CQtControlHost* pDialog, const CDialogItemTemplate& item)
    : CQtWidgetControl(pDialog, item), m_pCalendar(new QCalendarWidget(this))
{
    if (item.dwExStyle & (WS_EX_STATICEDGE | WS_EX_DLGMODALFRAME | WS_EX_CLIENTEDGE))
    {
        setFrameShape(QFrame::StyledPanel);
        setFrameShadow(QFrame::Sunken);
    }
    m_pCalendar->setGridVisible(false);
    m_pCalendar->setVerticalHeaderFormat((item.dwStyle & MCS_WEEKNUMBERS)
                                             ? QCalendarWidget::ISOWeekNumbers
                                             : QCalendarWidget::NoVerticalHeader);
    m_pCalendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    // Otherwise typing a digit would open Qt's small date editor over the calendar.
    m_pCalendar->setDateEditEnabled(false);
    m_pCalendar->setSelectionMode(QCalendarWidget::SingleSelection);
    // The same limits MCM_SETCURSEL tests, so the user cannot go to a date a program could not
    // set.
    m_pCalendar->setDateRange(g_minDate, g_maxDate);
    // Weekends look like the other days, and the header row has no shading.
    QTextCharFormat plain;
    plain.setForeground(palette().color(QPalette::WindowText));
    m_pCalendar->setWeekdayTextFormat(Qt::Saturday, plain);
    m_pCalendar->setWeekdayTextFormat(Qt::Sunday, plain);
    QTextCharFormat header;
    header.setForeground(palette().color(QPalette::WindowText));
    header.setBackground(palette().color(QPalette::Base));
    m_pCalendar->setHeaderTextFormat(header);
    // A plain navigation bar with small arrows, as the system's calendar has.
    if (QWidget* pBar =
            m_pCalendar->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar")))
    {
        QPalette pal = pBar->palette();
        // The bar paints itself in the highlight colours.
        pal.setColor(QPalette::Highlight, palette().color(QPalette::Base));
        pal.setColor(QPalette::HighlightedText, palette().color(QPalette::WindowText));
        pal.setColor(QPalette::Window, palette().color(QPalette::Base));
        pal.setColor(QPalette::ButtonText, palette().color(QPalette::WindowText));
        pal.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
        pBar->setPalette(pal);
        for (QToolButton* pButton : pBar->findChildren<QToolButton*>())
            pButton->setPalette(pal);
    }
    const std::pair<const char*, Qt::ArrowType> arrows[] = {
        {"qt_calendar_prevmonth", Qt::LeftArrow}, {"qt_calendar_nextmonth", Qt::RightArrow}};
    // The buttons are found by the object names Qt gives them inside its calendar; one that is not
    // found is skipped and the calendar still works.
    for (const auto& arrow : arrows)
    {
        if (QToolButton* pButton = m_pCalendar->findChild<QToolButton*>(QLatin1String(arrow.first)))
        {
            pButton->setIcon(QIcon());
            pButton->setArrowType(arrow.second);
            pButton->setAutoRaise(true);
        }
    }
    m_pCalendar->setFirstDayOfWeek(LocaleFirstDay());
    // The calendar widget knows only a date. m_time keeps the time of day beside it, from now
    // until MCM_SETCURSEL replaces it.
    NowLocal(m_time);
    m_pCalendar->setSelectedDate(QDate(m_time.wYear, m_time.wMonth, m_time.wDay));
    setFocusPolicy(PolicyFor(item.dwStyle, true));
    m_pCalendar->setFocusPolicy(PolicyFor(item.dwStyle, true));
    // Focus given to the control goes on to the calendar inside it; GetFocus walks up from there
    // and reports this control again.
    setFocusProxy(m_pCalendar);
}

void CQtMonthCal::resizeEvent(QResizeEvent*)
{
    m_pCalendar->setGeometry(contentsRect());
    // Short day names where they fit their column, else single letters.
    QFontMetrics fm(m_pCalendar->font());
    // With a widest name of 24 pixels and an average character of 6, a column needs 24 + 18 = 42,
    // so short names appear from a content width of 294. The names are measured because their
    // width depends on language and font.
    int nWidest = 0;
    for (int nDay = 1; nDay <= 7; ++nDay)
        nWidest =
            std::max(nWidest, fm.horizontalAdvance(locale().dayName(nDay, QLocale::ShortFormat)));
    // The header cells keep a margin on each side, and elide what does not fit.
    bool bShort = nWidest + 3 * fm.averageCharWidth() <= contentsRect().width() / 7;
    m_pCalendar->setHorizontalHeaderFormat(bShort ? QCalendarWidget::ShortDayNames
                                                  : QCalendarWidget::SingleLetterDayNames);
}

LRESULT CQtMonthCal::Message(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    switch (nMessage)
    {
    case MCM_GETCURSEL:
    {
        SYSTEMTIME* pTime = reinterpret_cast<SYSTEMTIME*>(lParam);
        if (pTime == nullptr)
            return FALSE;
        // Date and weekday come from the calendar, because the user may have moved the selection
        // since m_time was stored; the time of day comes from m_time.
        QDate date = m_pCalendar->selectedDate();
        *pTime = m_time;
        pTime->wYear = static_cast<WORD>(date.year());
        pTime->wMonth = static_cast<WORD>(date.month());
        pTime->wDay = static_cast<WORD>(date.day());
        pTime->wDayOfWeek = static_cast<WORD>(date.dayOfWeek() % 7);
        return TRUE;
    }
    case MCM_GETFIRSTDAYOFWEEK:
    {
        // The low word counts from Monday as 0 to Sunday as 6, and the high word is 1 when the day
        // is not the locale's. Sunday, where the locale starts on Monday, gives 0x10006.
        const Qt::DayOfWeek eFirst = m_pCalendar->firstDayOfWeek();
        const LRESULT lNotLocale = eFirst != LocaleFirstDay() ? 1 : 0;
        return static_cast<LRESULT>(eFirst - Qt::Monday) | (lNotLocale << 16);
    }
    case MCM_SETCURSEL:
    {
        const SYSTEMTIME* pTime = reinterpret_cast<const SYSTEMTIME*>(lParam);
        if (pTime == nullptr)
            return FALSE;
        // Everything is tested before anything is stored, so a refused value such as 30 February
        // leaves both the selection and the time as they were. The weekday passed in is not
        // tested: MCM_GETCURSEL works it out from the date.
        QDate date(pTime->wYear, pTime->wMonth, pTime->wDay);
        if (!date.isValid() || date < g_minDate || date > g_maxDate || pTime->wHour > 23 ||
            pTime->wMinute > 59 || pTime->wSecond > 59 || pTime->wMilliseconds > 999)
            return FALSE;
        m_time = *pTime;
        m_pCalendar->setSelectedDate(date);
        return TRUE;
    }
    default:
        return CQtControl::Message(nMessage, wParam, lParam);
    }
}
