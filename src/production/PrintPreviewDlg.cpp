#include "production/PrintPreviewDlg.h"

#include "common/PrintGlobals.h"
#include "core/VendaronApp.h"
#include "production/ProductionSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

CPrintPreviewDlg::ModalHook& Hook()
{
    static CPrintPreviewDlg::ModalHook hook;
    return hook;
}

} // namespace

CPrintPreviewDlg::CPrintPreviewDlg(QWidget* pParent) : CResizableDlg(IDD, pParent)
{
    setWindowTitle(QStringLiteral("打印预览"));
    resize(900, 700);
    auto* scroll = new QScrollArea(this);
    m_page = new QLabel;
    m_page->setBackgroundRole(QPalette::Base);
    scroll->setWidget(m_page);
    scroll->setWidgetResizable(false);
    auto* print = new QPushButton(QStringLiteral("打印"), this);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    connect(print, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(close, &QPushButton::clicked, this, [this] { OnCancel(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(print);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll);
    layout->addLayout(buttons);
}

QImage CPrintPreviewDlg::RenderPage() const
{
    PRODUCTION_SHEET_REQUEST request;
    request.grid = m_pGrid;
    request.row = m_nRow;
    request.columnMap = m_nColumnMap;
    request.customer = m_strCustomer;
    request.noSuffix = m_strNoSuffix;
    request.title = m_strTitle;
    const PRODUCTION_SHEET sheet = ProductionSheetOf(request, QDate::currentDate());
    QImage page(1420, 1200, QImage::Format_RGB32);
    page.setDotsPerMeterX(int(96 / 0.0254));
    page.setDotsPerMeterY(int(96 / 0.0254));
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.translate(10, 10);
    DrawProductionSheet(painter, sheet, 96, 0, 0, g_picPrintLogo);
    return page;
}

bool CPrintPreviewDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    const QImage page = RenderPage();
    m_page->setPixmap(QPixmap::fromImage(page));
    m_page->resize(page.size());
    return true;
}

int CPrintPreviewDlg::DoModal()
{
    if (Hook())
        return Hook()(*this);
    return CResizableDlg::DoModal();
}

CPrintPreviewDlg::ModalHook CPrintPreviewDlg::SetModalHook(ModalHook hook)
{
    ModalHook old = std::move(Hook());
    Hook() = std::move(hook);
    return old;
}
