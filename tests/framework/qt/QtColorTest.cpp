// The Qt backend's static controls take their colours from their dialog (WM_CTLCOLORSTATIC) and
// their font from WM_SETFONT, as the system's do.
#include "tests/framework/TestIds.h"
#include "tests/support/DialogTest.h"
#include "tests/support/qt/QtTestHooks.h"

#include <QImage>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace
{
class CColorDlg : public CDialog
{
public:
    CColorDlg() : CDialog(IDD_TEST) {}
    HBRUSH m_hBrush = nullptr;
    int m_nAsked = 0;

protected:
    afx_msg LRESULT OnCtlColorStatic(WPARAM wParam, LPARAM lParam)
    {
        if (reinterpret_cast<HWND>(lParam) != ::GetDlgItem(m_hWnd, IDC_T_LABEL))
            return 0;
        ++m_nAsked;
        if (m_hBrush == nullptr)
            return 0;
        ::SetTextColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
        return reinterpret_cast<LRESULT>(m_hBrush);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CColorDlg, CDialog)
ON_MESSAGE(WM_CTLCOLORSTATIC, &CColorDlg::OnCtlColorStatic)
END_MESSAGE_MAP()

int Count(const QImage& image, QColor color)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == color ? 1 : 0;
    return n;
}
} // namespace

TEST(QtStatic, PaintsInTheBrushAndTextColourItsDialogGives)
{
    CColorDlg dlg;
    RunModal(dlg,
             [&]()
             {
                 QWidget* pLabel = AfxQtGetWidget(::GetDlgItem(dlg.m_hWnd, IDC_T_LABEL));
                 ASSERT_NE(pLabel, nullptr);
                 const QColor green(0, 120, 0);
                 // No brush: the default colours, and the dialog was asked.
                 QImage plain = pLabel->grab().toImage();
                 EXPECT_GT(dlg.m_nAsked, 0);
                 EXPECT_EQ(Count(plain, green), 0);

                 dlg.m_hBrush = ::CreateSolidBrush(RGB(0, 120, 0));
                 QImage coloured = pLabel->grab().toImage();
                 const int nPixels = coloured.width() * coloured.height();
                 // The background is the brush's, the text white on it.
                 EXPECT_GT(Count(coloured, green), nPixels / 2);
                 int nLight = 0;
                 for (int y = 0; y < coloured.height(); ++y)
                     for (int x = 0; x < coloured.width(); ++x)
                         nLight += coloured.pixelColor(x, y).red() > 160 ? 1 : 0;
                 EXPECT_GT(nLight, 0);

                 LOGFONT lf = {};
                 lf.lfHeight = -24;
                 lf.lfWeight = FW_BOLD;
                 HFONT hFont = ::CreateFontIndirect(&lf);
                 ::SendMessage(::GetDlgItem(dlg.m_hWnd, IDC_T_LABEL), WM_SETFONT,
                               reinterpret_cast<WPARAM>(hFont), TRUE);
                 EXPECT_EQ(pLabel->font().pixelSize(), 24);
                 EXPECT_TRUE(pLabel->font().bold());
                 ::SendMessage(::GetDlgItem(dlg.m_hWnd, IDC_T_LABEL), WM_SETFONT, 0, TRUE);
                 EXPECT_FALSE(pLabel->font().bold());
                 ::DeleteObject(hFont);
                 ::DeleteObject(dlg.m_hBrush);
                 dlg.m_hBrush = nullptr;
             });
}
