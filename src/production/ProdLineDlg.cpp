/*
 * Edits the texts of one order line in a two-column card. The table m_fields ties each edit box to
 * a string member, and the loops that load and store the boxes run over it. Texts travel from
 * PROD_LINE_TEXTS through SetTexts into the members, through OnInitDialog into the boxes, and back
 * through OnOK and Texts. RunProdLineCard performs the whole round for a caller.
 */
#include "production/ProdLineDlg.h"

#include "common/CommandGuard.h"
#include "common/DlgItem.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

CProdLineDlg::CProdLineDlg(QWidget* pParent) : CResizableDlg(IDD, pParent)
{
    setWindowTitle(QStringLiteral("生产明细"));
    // in the order the boxes exchange their texts; labelId: the label of a workshop box
    m_fields = {{1020, 0, "规    格", &CProdLineDlg::m_strSpec, nullptr, nullptr},
                {1009, 0, "颜    色", &CProdLineDlg::m_strColor, nullptr, nullptr},
                {1011, 0, "配件/色板面料", &CProdLineDlg::m_strFabric, nullptr, nullptr},
                {1017, 0, "技术要求", &CProdLineDlg::m_strTechReq, nullptr, nullptr},
                {1010, 0, "交货日期", &CProdLineDlg::m_strDeliveryDate, nullptr, nullptr},
                {1013, 1267, "扪    工", &CProdLineDlg::m_strWork1, nullptr, nullptr},
                {1015, 1266, "车    工", &CProdLineDlg::m_strWork2, nullptr, nullptr},
                {1016, 1268, "裁    工", &CProdLineDlg::m_strWork3, nullptr, nullptr},
                {1022, 1269, "海    绵", &CProdLineDlg::m_strWork4, nullptr, nullptr},
                {1023, 1270, "木    工", &CProdLineDlg::m_strWork5, nullptr, nullptr},
                {1019, 0, "检验记录", &CProdLineDlg::m_strInspection, nullptr, nullptr},
                {1183, 0, "产品名称", &CProdLineDlg::m_strProductName, nullptr, nullptr},
                {1008, 0, "数    量", &CProdLineDlg::m_strQuantity, nullptr, nullptr},
                {1018, 0, "完成情况", &CProdLineDlg::m_strStatus, nullptr, nullptr},
                {1012, 0, "备    注", &CProdLineDlg::m_strRemark, nullptr, nullptr},
                {1024, 0, "客    户", &CProdLineDlg::m_strCustomer, nullptr, nullptr},
                {1286, 0, "尺    寸", &CProdLineDlg::m_strSize, nullptr, nullptr}};
    // shown as the card is laid out: name, quantity, status and customer first
    static const int shown[] = {1183, 1008, 1018, 1024, 1020, 1009, 1011, 1010, 1017, 1012,
                                1013, 1015, 1016, 1022, 1023, 1019, 1286};
    auto* grid = new QGridLayout;
    int i = 0;
    for (int id : shown) {
        // The search result is used without a check, so each id in shown must also stand in
        // m_fields. The reference matters: the new box and label are stored in the table entry
        // itself, where OnInitDialog and OnOK look for them.
        Field& f = *std::find_if(m_fields.begin(), m_fields.end(), [id](const Field& x) { return x.editId == id; });
        f.edit = new QLineEdit(this);
        f.edit->setMinimumWidth(220);
        SetDlgCtrlID(f.edit, f.editId);
        f.label = new QLabel(QString::fromUtf8(f.caption), this);
        f.label->setTextFormat(Qt::PlainText); // some carry the process names of the settings
        if (f.labelId)
            SetDlgCtrlID(f.label, f.labelId);
        // Each entry takes two grid cells, label then box, and two entries share a row: the fourth
        // (i = 3) goes to row 1, columns 2 and 3.
        grid->addWidget(f.label, i / 2, (i % 2) * 2);
        grid->addWidget(f.edit, i / 2, (i % 2) * 2 + 1);
        ++i;
    }
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QDialogButtonBox* buttons = MakeOkCancelButtons(this, &ok, &cancel);
    ConnectCommand(ok, this, [this] { OnOK(); });
    ConnectCommand(cancel, this, [this] { OnCancel(); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
}

bool CProdLineDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    // the workshop boxes are named by the first five configured processes
    int slot = 0;
    // Names are dealt out in table order, not screen order: box 1013 gets process name 0, box 1015
    // name 1, and so on to 1023 with name 4. Moving a workshop entry within m_fields would put it
    // under another name.
    for (Field& f : m_fields)
        if (f.labelId)
            f.label->setText(theApp.m_strProcessName[slot++]);
    for (Field& f : m_fields)
        f.edit->setText(this->*f.member);
    return true;
}

void CProdLineDlg::OnOK()
{
    // The members take the typed texts before the base class handles OK. Cancelling does not pass
    // through here, so the members then keep what SetTexts gave them.
    for (Field& f : m_fields)
        this->*f.member = f.edit->text();
    CResizableDlg::OnOK();
}

int CProdLineDlg::DoModal()
{
    if (ModalHookSet())
        return ModalHookSet()(*this);
    return CResizableDlg::DoModal();
}

// Fills the members only. It has to come before OnInitDialog, which copies them into the boxes.
void CProdLineDlg::SetTexts(const PROD_LINE_TEXTS& t)
{
    m_strSpec = t.spec;
    m_strColor = t.color;
    m_strFabric = t.fabric;
    m_strTechReq = t.techReq;
    m_strDeliveryDate = t.deliveryDate;
    // Entry i of the work texts belongs to process i, the same order in which OnInitDialog names
    // the workshop boxes.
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

// Reads the members, not the boxes, so typed changes appear here only after OnOK has stored them.
// The order of the work texts mirrors SetTexts.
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

// The caller's texts are replaced only after IDOK; any other result returns false and leaves them
// as they were.
bool RunProdLineCard(QWidget* parent, PROD_LINE_TEXTS& texts)
{
    CProdLineDlg dlg(parent);
    dlg.SetTexts(texts);
    if (dlg.DoModal() != IDOK)
        return false;
    texts = dlg.Texts();
    return true;
}
