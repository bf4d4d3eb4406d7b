#include "production/ProdLineDlg.h"

#include "common/DlgItem.h"
#include "core/MessageBox.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

CProdLineDlg::ModalHook& Hook()
{
    static CProdLineDlg::ModalHook hook;
    return hook;
}

} // namespace

CProdLineDlg::CProdLineDlg(QWidget* pParent) : CResizableDlg(IDD, pParent)
{
    setWindowTitle(QStringLiteral("订单明细"));
    m_fields = {{"产品名称", &CProdLineDlg::m_strProductName, nullptr},
                {"规格", &CProdLineDlg::m_strSpec, nullptr},
                {"数量", &CProdLineDlg::m_strQuantity, nullptr},
                {"颜色", &CProdLineDlg::m_strColor, nullptr},
                {"面料", &CProdLineDlg::m_strFabric, nullptr},
                {"技术要求", &CProdLineDlg::m_strTechReq, nullptr},
                {"交货日期", &CProdLineDlg::m_strDeliveryDate, nullptr},
                {"完成情况", &CProdLineDlg::m_strStatus, nullptr},
                {"车间1", &CProdLineDlg::m_strWork1, nullptr},
                {"车间2", &CProdLineDlg::m_strWork2, nullptr},
                {"车间3", &CProdLineDlg::m_strWork3, nullptr},
                {"车间4", &CProdLineDlg::m_strWork4, nullptr},
                {"车间5", &CProdLineDlg::m_strWork5, nullptr},
                {"检验记录", &CProdLineDlg::m_strInspection, nullptr},
                {"客户", &CProdLineDlg::m_strCustomer, nullptr},
                {"尺寸", &CProdLineDlg::m_strSize, nullptr},
                {"备注", &CProdLineDlg::m_strRemark, nullptr}};
    auto* grid = new QGridLayout;
    int i = 0;
    for (Field& f : m_fields) {
        f.edit = new QLineEdit(this);
        f.edit->setMinimumWidth(220);
        grid->addWidget(new QLabel(QString::fromUtf8(f.label), this), i / 2, (i % 2) * 2);
        grid->addWidget(f.edit, i / 2, (i % 2) * 2 + 1);
        ++i;
    }
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QDialogButtonBox* buttons = MakeOkCancelButtons(this, &ok, &cancel);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
}

bool CProdLineDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    for (Field& f : m_fields)
        f.edit->setText(this->*f.member);
    return true;
}

void CProdLineDlg::OnOK()
{
    for (Field& f : m_fields)
        this->*f.member = f.edit->text();
    CResizableDlg::OnOK();
}

int CProdLineDlg::DoModal()
{
    if (Hook())
        return Hook()(*this);
    return CResizableDlg::DoModal();
}

CProdLineDlg::ModalHook CProdLineDlg::SetModalHook(ModalHook hook)
{
    ModalHook old = std::move(Hook());
    Hook() = std::move(hook);
    return old;
}

void CProdLineDlg::SetTexts(const PROD_LINE_TEXTS& t)
{
    m_strSpec = t.spec;
    m_strColor = t.color;
    m_strFabric = t.fabric;
    m_strTechReq = t.techReq;
    m_strDeliveryDate = t.deliveryDate;
    QString* work[] = {&m_strWork1, &m_strWork2, &m_strWork3, &m_strWork4, &m_strWork5};
    for (int i = 0; i < 5; ++i)
        *work[i] = t.work[i];
    m_strInspection = t.inspection;
    m_strProductName = t.productName;
    m_strQuantity = t.quantity;
    m_strStatus = t.status;
    m_strRemark = t.remark;
    m_strCustomer = t.customer;
    m_strSize = t.size;
}

PROD_LINE_TEXTS CProdLineDlg::Texts() const
{
    PROD_LINE_TEXTS t;
    t.spec = m_strSpec;
    t.color = m_strColor;
    t.fabric = m_strFabric;
    t.techReq = m_strTechReq;
    t.deliveryDate = m_strDeliveryDate;
    const QString* work[] = {&m_strWork1, &m_strWork2, &m_strWork3, &m_strWork4, &m_strWork5};
    for (int i = 0; i < 5; ++i)
        t.work[i] = *work[i];
    t.inspection = m_strInspection;
    t.productName = m_strProductName;
    t.quantity = m_strQuantity;
    t.status = m_strStatus;
    t.remark = m_strRemark;
    t.customer = m_strCustomer;
    t.size = m_strSize;
    return t;
}

bool RunProdLineCard(QWidget* parent, PROD_LINE_TEXTS& texts)
{
    CProdLineDlg dlg(parent);
    dlg.SetTexts(texts);
    if (dlg.DoModal() != IDOK)
        return false;
    texts = dlg.Texts();
    return true;
}
