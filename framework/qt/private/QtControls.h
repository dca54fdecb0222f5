// Private to the Qt backend: one widget class per standard control, with its styles, messages
// and notifications.
#pragma once

#include "framework/ResourceScript.h"
#include "framework/WinUser.h"
#include "framework/qt/private/QtControlHost.h"
#include "framework/qt/private/QtHandles.h"

#include <QAbstractListModel>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStaticText>
#include <QStyledItemDelegate>

#include <deque>
#include <string>
#include <vector>

// What every control widget has: its ID, its styles, its messages.
class CQtControl
{
public:
    CQtControl(CQtControlHost* pDialog, const CDialogItemTemplate& item);
    virtual ~CQtControl() = default;

    virtual QWidget* Widget() = 0;
    // The control's own messages; the common ones (text) are handled here.
    virtual LRESULT Message(UINT nMessage, WPARAM wParam, LPARAM lParam);
    // The window text; controls without one have an empty text and ignore a new one.
    virtual QString Text() const { return QString(); }
    virtual void SetText(const QString&) {}

    // The control's own window procedure: its messages.
    static LRESULT ControlProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam);

    int m_nID;
    DWORD m_dwStyle;
    DWORD m_dwExStyle;
    int m_nGroup = 0; // index of the WS_GROUP control that begins this control's group
    CQtControlHost* m_pDialog;
    WNDPROC m_pfnWndProc = &ControlProc; // GWLP_WNDPROC
    HFONT m_hFont = nullptr;             // WM_SETFONT's; null: the dialog's

protected:
    void Notify(UINT nCode);
};

// A control that is a widget of class TWidget, a child of the dialog.
template <typename TWidget> class CQtWidgetControl : public TWidget, public CQtControl
{
public:
    CQtWidgetControl(CQtControlHost* pDialog, const CDialogItemTemplate& item)
        : TWidget(pDialog), CQtControl(pDialog, item)
    {
    }
    QWidget* Widget() override { return this; }
};

// A control whose window text is the widget's own text, first the template's.
template <typename TWidget> class CQtTextControl : public CQtWidgetControl<TWidget>
{
public:
    CQtTextControl(CQtControlHost* pDialog, const CDialogItemTemplate& item)
        : CQtWidgetControl<TWidget>(pDialog, item)
    {
        this->setText(AfxQtFromAnsi(item.strText.c_str()));
    }
    QString Text() const override { return this->text(); }
    void SetText(const QString& str) override { this->setText(str); }
};

class CQtPushButton : public CQtTextControl<QPushButton>
{
public:
    CQtPushButton(CQtControlHost* pDialog, const CDialogItemTemplate& item);
};

// Radio buttons, in the dialog's own groups: an auto radio button turns the others of its group
// off when clicked, and a click never turns it off.
class CQtRadioButton : public CQtTextControl<QRadioButton>
{
public:
    CQtRadioButton(CQtControlHost* pDialog, const CDialogItemTemplate& item);
    LRESULT Message(UINT nMessage, WPARAM wParam, LPARAM lParam) override;

protected:
    void nextCheckState() override;
    // As the system's radio buttons: the checked one takes a tab stop, an unchecked one loses it.
    void checkStateSet() override;

private:
    void UpdateTabStop();
};

class CQtCheckBox : public CQtTextControl<QCheckBox>
{
public:
    CQtCheckBox(CQtControlHost* pDialog, const CDialogItemTemplate& item);
    LRESULT Message(UINT nMessage, WPARAM wParam, LPARAM lParam) override;

protected:
    void nextCheckState() override;
};

// A group box drawn as the system draws it: a thin frame with the title set into its top edge.
class CQtGroupBox : public CQtWidgetControl<QWidget>
{
public:
    CQtGroupBox(CQtControlHost* pDialog, const CDialogItemTemplate& item);
    QString Text() const override { return m_strText; }
    void SetText(const QString& str) override;

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    QString m_strText;
};

// Asks its dialog for its colours before each paint (WM_CTLCOLORSTATIC), as the system's does.
class CQtStatic : public CQtTextControl<QLabel>
{
public:
    CQtStatic(CQtControlHost* pDialog, const CDialogItemTemplate& item);

protected:
    void paintEvent(QPaintEvent* pEvent) override;
};

class CQtEdit : public CQtTextControl<QLineEdit>
{
public:
    CQtEdit(CQtControlHost* pDialog, const CDialogItemTemplate& item);
    LRESULT Message(UINT nMessage, WPARAM wParam, LPARAM lParam) override;

protected:
    // ES_NUMBER: typed characters other than digits are refused, and so is a paste or a drop of
    // text with any. Alt with a key is a command, never typed.
    void keyPressEvent(QKeyEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    void dropEvent(QDropEvent* pEvent) override;
    // EN_SETFOCUS, however the focus came.
    void focusInEvent(QFocusEvent* pEvent) override;

private:
    void PasteDigits();
};

// A combo box's items: each text as the program gave it, with its item data. The box's one model
// for its life; a block of inserts (redraw off) tells the views once, at its end.
class CQtComboModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int nRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int Count() const { return static_cast<int>(m_items.size()); }
    QString Text(int nIndex) const;
    qulonglong Data(int nIndex) const { return m_items[static_cast<size_t>(nIndex)].nData; }
    void SetData(int nIndex, qulonglong nData);
    // Inside a block the views hear nothing until EndBlock.
    void Insert(int nAt, std::string strText);
    void Remove(int nIndex);
    void Clear();
    bool InBlock() const { return m_bBlock; }
    void BeginBlock();
    void EndBlock();

private:
    struct SItem
    {
        std::string strText; // code-page bytes, as the messages carry them
        qulonglong nData = 0;
    };
    // A deque: a long list grows without copying itself, nor holding twice its size meanwhile.
    std::deque<SItem> m_items;
    bool m_bBlock = false;
};

class CQtComboBox : public CQtWidgetControl<QComboBox>
{
public:
    CQtComboBox(CQtControlHost* pDialog, const CDialogItemTemplate& item);
    LRESULT Message(UINT nMessage, WPARAM wParam, LPARAM lParam) override;
    QString Text() const override { return currentText(); }

private:
    // Ends a block of inserts: the views learn the items, the selection is the control's.
    void EndBlock();

    CQtComboModel* m_pModel;
    bool m_bProgrammatic = false; // changes made through messages send no notification
    bool m_bRedrawOff = false;    // WM_SETREDRAW FALSE: inserts go in as one block
    int m_nBlockSelection = -1;   // the selection while a block is open
};

// Paints a list box's lines as the system's list box does: one line of text each, all of one
// height, clipped at the box's edge. Each text is laid out once, not at every layout and paint:
// a "Write" run adds a line to the status list at every poll.
class CQtListBoxDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* pPainter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The height of a line of text in the font the option gives.
    int LineHeight(const QStyleOptionViewItem& option) const;

private:
    // Forgets the line height and the laid-out texts when the font is another.
    void UseFont(const QFont& font) const;

    mutable QFont m_font; // the font of the line height and the texts
    mutable int m_nLineHeight = 0;
    mutable QHash<QString, QStaticText> m_texts;
};

class CQtListBox : public CQtWidgetControl<QListWidget>
{
public:
    CQtListBox(CQtControlHost* pDialog, const CDialogItemTemplate& item);
    // Lays out the rows changed since the last layout, which the view would do later.
    void LayOutChanges() { executeDelayedItemsLayout(); }
    LRESULT Message(UINT nMessage, WPARAM wParam, LPARAM lParam) override;
    // The height of one line in the control's font.
    int ItemHeight();
    // Without LBS_NOINTEGRALHEIGHT the box is only as high as its whole lines (at least one).
    QRect IntegralRect(const QRect& rect);

private:
    bool m_bProgrammatic = false;
    CQtListBoxDelegate m_delegate;
};

// The month calendar: a compact calendar in a frame, selecting one date.
class CQtMonthCal : public CQtWidgetControl<QFrame>
{
public:
    CQtMonthCal(CQtControlHost* pDialog, const CDialogItemTemplate& item);
    LRESULT Message(UINT nMessage, WPARAM wParam, LPARAM lParam) override;
    QCalendarWidget* Calendar() const { return m_pCalendar; }

protected:
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    QCalendarWidget* m_pCalendar;
    SYSTEMTIME m_time; // the time of day that goes with the selection
};
