/*
 * Shows a manufacturing sheet in a modal dialog that ends with the operator's choice. The opener
 * fills the public members and then calls DoModal; on each repaint the page widget calls back into
 * the dialog, which gathers a PREVIEW_PAGE from those members and draws it. Because the values are
 * gathered anew each time, a grid that was set must outlive the dialog's use. RenderPage takes the
 * same path onto an image.
 */
#include "production/PrintPreviewDlg.h"

#include "common/CommandGuard.h"
#include "common/GridCtrl.h"
#include "core/VendaronApp.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kPageWidth = 660;
constexpr int kPageHeight = 240;

// The client area: the page painted at its pixel positions.
class CPreviewPage : public QWidget {
public:
    explicit CPreviewPage(const CPrintPreviewDlg& dlg, QWidget* parent) : QWidget(parent), m_dlg(dlg)
    {
        setMinimumSize(kPageWidth, kPageHeight);
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Window);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_dlg.PaintPage(painter);
    }

private:
    // The dialog is also the widget's parent, so the reference stays valid as long as the page
    // exists.
    const CPrintPreviewDlg& m_dlg;
};

} // namespace

CPrintPreviewDlg::CPrintPreviewDlg(QWidget* pParent) : CResizableDlg(IDD, pParent)
{
    setWindowTitle(QStringLiteral("打印预览"));
    m_page = new CPreviewPage(*this, this);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    ConnectCommand(ok, this, [this] { OnOK(); });
    ConnectCommand(cancel, this, [this] { OnCancel(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_page);
    layout->addLayout(buttons);
}

PREVIEW_PAGE CPrintPreviewDlg::Page() const
{
    PREVIEW_PAGE page;
    page.customer = m_strCustomer;
    page.noSuffix = m_strNoSuffix;
    page.twoLines = m_bTwoLines;
    page.today = QDate::currentDate();
    for (int i = 0; i < 8; ++i)
        page.processNames[size_t(i)] = theApp.m_strProcessName[i];
    if (!m_pGrid) {
        page.line = m_fields;
        return page;
    }
    // Looks a field up through m_nColumnMap. An unmapped field has column 0 and gives an empty
    // text, as does a row outside the data rows.
    auto cell = [this](int row, int field) {
        const int col = m_nColumnMap[size_t(field)];
        if (row < 1 || row >= m_pGrid->GetRows() || col < 1 || col >= m_pGrid->GetCols())
            return QString();
        return m_pGrid->GetCellText(row, col);
    };
    for (int f = 1; f < 39; ++f)
        page.line[size_t(f)] = cell(m_nRow, f);
    // The following line is read whether or not m_bTwoLines is set; after the last row the bounds
    // check in cell makes both texts empty.
    page.nextSize = cell(m_nRow + 1, 10);
    page.nextQuantity = cell(m_nRow + 1, 7);
    return page;
}

void CPrintPreviewDlg::PaintPage(QPainter& painter) const
{
    CPainterSurface surface(painter);
    surface.UseFixedFont(font());
    DrawPreviewPage(surface, Page());
}

QImage CPrintPreviewDlg::RenderPage() const
{
    QImage page(kPageWidth, kPageHeight, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the background is filled before painting.
    page.fill(palette().color(QPalette::Window));
    QPainter painter(&page);
    PaintPage(painter);
    return page;
}

bool CPrintPreviewDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    return true;
}

int CPrintPreviewDlg::DoModal()
{
    // An installed hook replaces the modal loop, and its result is returned as the dialog's.
    if (ModalHookSet())
        return ModalHookSet()(*this);
    return CResizableDlg::DoModal();
}

