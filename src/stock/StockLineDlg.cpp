/*
 * Asks for the details of one bill line and refuses texts too long for their fields. The caller
 * fills in the product members and m_nMode, runs DoModal and reads the members back after IDOK.
 * OnInitDialog sets the starting quantity, stores and reason itself, replacing whatever a caller
 * put there. UpdateData carries the values between members and controls; the reason buttons and
 * the piece list change other fields while the dialog is open, and OnOK closes it only when
 * CheckStockLine has no objection.
 */
#include "stock/StockLineDlg.h"

#include "core/Utf8.h"
#include "db/ValueText.h"

#include "common/CommandGuard.h"
#include "common/DlgItem.h"
#include "core/Gbk.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "save/StockModel.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Returns the message for the first field over its limit, in table order, or an empty string when
// all fit. Lengths are counted in GBK bytes, where a Chinese character takes two: a unit of three
// characters is 6 bytes and passes, one of four is 8 and is refused.
QString CheckStockLine(const QString& location, const QString& category, const QString& name, const QString& unit,
                       const QString& reason, const QString& remark, const QString& productNo)
{
    // The entries refer to the arguments, which outlive the table. Each limit stands both as a
    // number and inside its message, so the two must be changed together.
    const struct {
        const QString& text;
        int limit;
        const char* message;
    } checks[] = {
        {location, 10, "货位号长度不能大于10！"}, {category, 50, "类别长度不能大于50！"},
        {name, 50, "名称长度不能大于50！"},       {unit, 6, "单位长度不能大于6！"},
        {reason, 50, "理由长度不能大于50！"},     {remark, 20, "备注长度不能大于20！"},
        {productNo, 250, "产品编号长度不能大于250！"},
    };
    for (const auto& c : checks)
        if (Gbk::ByteLength(c.text) > c.limit)
            return T(c.message);
    return {};
}

// The shop comes first, then the warehouses, so two warehouses give three entries. The loop stops
// at MAX_WAREHOUSES even if the count is larger. With no warehouse set up, a general 仓库 takes
// their place.
QStringList StockStoreChoices()
{
    QStringList list{StockModel::kShop};
    for (int i = 0; i < g_nWarehouseCount && i < MAX_WAREHOUSES; ++i)
        list << g_strWarehouseName[i];
    if (g_nWarehouseCount == 0)
        list << T("仓库");
    return list;
}

// Returns a name, not a code, because the store boxes are set by text. The product's own warehouse
// wins over the program's current one, and the shop is the last resort: with the product in B and
// the program in A, the answer is B.
QString StockStorePreselection(const QString& productStore)
{
    for (int i = 0; i < g_nWarehouseCount && i < MAX_WAREHOUSES; ++i)
        if (g_strWarehouseCode[i] == productStore)
            return g_strWarehouseName[i];
    for (int i = 0; i < g_nWarehouseCount && i < MAX_WAREHOUSES; ++i)
        if (g_strWarehouseCode[i] == theApp.m_strWarehouseCode)
            return g_strWarehouseName[i];
    return StockModel::kShop;
}

CStockLineDlg::CStockLineDlg(QWidget* pParent) : QDialog(pParent)
{
    setWindowTitle(T("出入库明细"));
    auto edit = [&](int id, bool readOnly = false) {
        auto* e = new QLineEdit(this);
        SetDlgCtrlID(e, id);
        e->setReadOnly(readOnly);
        return e;
    };
    auto combo = [&](int id) {
        auto* c = new QComboBox(this);
        SetDlgCtrlID(c, id);
        // Editable, so a unit or store outside the list can be typed; UpdateData therefore works
        // with the text and not with an index.
        c->setEditable(true);
        return c;
    };
    auto label = [&](const char* text, int id = 0) {
        auto* l = new QLabel(T(text), this);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (id)
            SetDlgCtrlID(l, id);
        return l;
    };
    auto* grid = new QGridLayout;
    grid->addWidget(label("产品类别"), 0, 0);
    grid->addWidget(edit(1007, true), 0, 1, 1, 3);
    grid->addWidget(label("产品名称"), 1, 0);
    grid->addWidget(edit(1008, true), 1, 1, 1, 3);
    grid->addWidget(label("产品编号"), 2, 0);
    grid->addWidget(edit(1107), 2, 1);
    grid->addWidget(label("货 位 号"), 2, 2);
    grid->addWidget(edit(1121), 2, 3);
    grid->addWidget(label("数    量"), 3, 0);
    auto* qtyRow = new QHBoxLayout;
    qtyRow->addWidget(edit(1009));
    qtyRow->addWidget(combo(1048));
    grid->addLayout(qtyRow, 3, 1);
    m_lblRecovered = label("回收数量", 1287);
    grid->addWidget(m_lblRecovered, 3, 2);
    grid->addWidget(edit(1010), 3, 3);
    m_lblStore = label("存 放 地", 1280);
    grid->addWidget(m_lblStore, 4, 0);
    grid->addWidget(combo(1014), 4, 1);
    m_lblOther = label("对方仓库", 1256);
    grid->addWidget(m_lblOther, 4, 2);
    grid->addWidget(combo(1015), 4, 3);
    m_group = new QGroupBox(T("入库理由"), this);
    SetDlgCtrlID(m_group, 1109);
    auto* gl = new QVBoxLayout(m_group);
    auto* radios = new QHBoxLayout;
    m_rbTransfer = new QRadioButton(T("调库"), m_group);
    SetDlgCtrlID(m_rbTransfer, 1077);
    m_rbPlain = new QRadioButton(T("出入库"), m_group);
    SetDlgCtrlID(m_rbPlain, 1078);
    radios->addWidget(m_rbTransfer);
    radios->addWidget(m_rbPlain);
    gl->addLayout(radios);
    auto* reason = new QLineEdit(m_group);
    SetDlgCtrlID(reason, 1104);
    gl->addWidget(reason);
    grid->addWidget(m_group, 5, 0, 1, 4);
    grid->addWidget(label("备    注"), 6, 0);
    grid->addWidget(edit(1066), 6, 1, 1, 3);
    grid->addWidget(label("件数明细"), 7, 0);
    auto* pieceRow = new QHBoxLayout;
    pieceRow->addWidget(edit(1254), 1);
    auto* count = edit(1255, true);
    count->setMaximumWidth(40);
    pieceRow->addWidget(count);
    grid->addLayout(pieceRow, 7, 1, 1, 3);

    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    auto* box = MakeOkCancelButtons(this, &ok, &cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(box);
    ConnectCommand(ok, this, &CStockLineDlg::OnOK);
    ConnectCommand(cancel, this, &QDialog::reject);
    ConnectCommand(m_rbTransfer, this, &CStockLineDlg::OnReasonKindClicked);
    ConnectCommand(m_rbPlain, this, &CStockLineDlg::OnReasonKindClicked);
    // Reacts to typing only, so UpdateData(false) can rewrite box 1254 without parsing the pieces
    // again.
    connect(Edit(1254), &QLineEdit::textEdited, this, &CStockLineDlg::OnPiecesChange);

    // Hidden until they apply: the recovered quantity appears for 出库 in OnInitDialog, the other
    // store once 调库 is clicked.
    m_lblRecovered->hide();
    Edit(1010)->hide();
    m_lblOther->hide();
    Combo(1015)->hide();
}

QLineEdit* CStockLineDlg::Edit(int id) const
{
    return qobject_cast<QLineEdit*>(FindDlgItem(this, id));
}

QComboBox* CStockLineDlg::Combo(int id) const
{
    return qobject_cast<QComboBox*>(FindDlgItem(this, id));
}

int CStockLineDlg::DoModal()
{
    return RunOkModal(*this, m_bOk);
}

// Fills the lists before UpdateData(false) selects in them, and starts each line as a plain
// movement of quantity 1 with the shop as the other store.
bool CStockLineDlg::OnInitDialog()
{
    const QStringList stores = StockStoreChoices();
    Combo(1014)->clear();
    Combo(1014)->addItems(stores);
    Combo(1015)->clear();
    Combo(1015)->addItems(stores);
    m_strStore = StockStorePreselection(m_strProductStore);
    m_strOtherStore = StockModel::kShop;
    const bool out = m_nMode == 2;
    setWindowTitle(out ? T("出库明细") : T("入库明细"));
    m_group->setTitle(out ? T("出库理由") : T("入库理由"));
    m_rbPlain->setText(out ? T("出库") : T("入库"));
    m_lblRecovered->setVisible(out);
    Edit(1010)->setVisible(out);
    m_dQty = 1;
    QStringList units{m_strUnitBase};
    if (!m_strUnitMid.isEmpty())
        units << m_strUnitMid;
    if (!m_strUnitMax.isEmpty())
        units << m_strUnitMax;
    // Sorting means the base unit need not come first, yet the box still opens on m_strUnit,
    // because UpdateData sets it by text.
    units.sort();
    Combo(1048)->clear();
    Combo(1048)->addItems(units);
    m_nReasonKind = 1;
    // Taken from the button's caption, so the caption must already read 出库 or 入库 at this point.
    m_strReason = m_rbPlain->text();
    UpdateData(false);
    Edit(1009)->setFocus();
    return true;
}

void CStockLineDlg::UpdateData(bool save)
{
    if (save) {
        m_strCategory = Edit(1007)->text();
        m_strName = Edit(1008)->text();
        m_strProductNo = Edit(1107)->text();
        m_strLocation = Edit(1121)->text();
        m_dQty = StockModel::Atof(Edit(1009)->text());
        m_strUnit = Combo(1048)->currentText();
        m_dRecovered = StockModel::Atof(Edit(1010)->text());
        m_strStore = Combo(1014)->currentText();
        m_strOtherStore = Combo(1015)->currentText();
        m_strReason = Edit(1104)->text();
        // 0 is 调库, 1 the plain movement, -1 neither button ticked.
        m_nReasonKind = m_rbTransfer->isChecked() ? 0 : (m_rbPlain->isChecked() ? 1 : -1);
        m_strRemark = Edit(1066)->text();
        m_strPieces = Edit(1254)->text();
        m_nPieces = int(ValueText::LeadingInteger(Edit(1255)->text()));
        return;
    }
    Edit(1007)->setText(m_strCategory);
    Edit(1008)->setText(m_strName);
    Edit(1107)->setText(m_strProductNo);
    Edit(1121)->setText(m_strLocation);
    Edit(1009)->setText(StockModel::TrimNumber(m_dQty));
    Combo(1048)->setCurrentText(m_strUnit);
    Edit(1010)->setText(StockModel::TrimNumber(m_dRecovered));
    Combo(1014)->setCurrentText(m_strStore);
    Combo(1015)->setCurrentText(m_strOtherStore);
    Edit(1104)->setText(m_strReason);
    m_rbTransfer->setChecked(m_nReasonKind == 0);
    m_rbPlain->setChecked(m_nReasonKind == 1);
    Edit(1066)->setText(m_strRemark);
    Edit(1254)->setText(m_strPieces);
    Edit(1255)->setText(QString::number(m_nPieces));
}

void CStockLineDlg::OnReasonKindClicked()
{
    // Reading first keeps the quantity, remark and other entries through the write-back below. The
    // reason text is the exception: the clicked button's caption replaces whatever was typed
    // there.
    UpdateData(true);
    if (m_nReasonKind == 0) {
        m_strReason = m_rbTransfer->text();
        m_lblOther->show();
        Combo(1015)->show();
        // In a transfer box 1014 is this bill's side: goods leave it on 出库 (调出) and enter it on 入库
        // (调入). Box 1015 names the opposite side.
        m_lblStore->setText(m_nMode == 2 ? T("调    出") : T("调    入"));
    } else {
        m_strReason = m_rbPlain->text();
        m_lblOther->hide();
        Combo(1015)->hide();
        m_lblStore->setText(T("存 放 地"));
    }
    UpdateData(false);
}

void CStockLineDlg::OnPiecesChange()
{
    UpdateData(true);
    const StockModel::Pieces p = StockModel::ParsePieces(m_strPieces);
    // Runs at every typed change. A list that can't be read leaves the quantity, count and remark
    // boxes as they were.
    if (!p.ok) {
        AfxMessageBox(StockModel::BadPieceText(p.badToken), MB_OK);
        return;
    }
    // Written straight to the boxes; the members follow at the next UpdateData(true). A full
    // UpdateData(false) would also reset box 1254 and throw the cursor to its end in the middle of
    // typing. A remark typed by hand is replaced here.
    Edit(1255)->setText(QString::number(p.count));
    Edit(1009)->setText(p.QtyText());
    Edit(1066)->setText(p.remark);
}

void CStockLineDlg::OnOK()
{
    UpdateData(true);
    if (Combo(1048)->currentIndex() >= 0 && Combo(1048)->currentText() == Combo(1048)->itemText(Combo(1048)->currentIndex()))
        m_strUnit = Combo(1048)->currentText();
    const QString refusal =
        CheckStockLine(m_strLocation, m_strCategory, m_strName, m_strUnit, m_strReason, m_strRemark, m_strProductNo);
    // A refusal keeps the dialog open with the entries in place, so just the long field needs
    // shortening.
    if (!refusal.isEmpty()) {
        AfxMessageBox(refusal, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Set only after the check has passed; DoModal hands this flag to RunOkModal.
    m_bOk = true;
    done(QDialog::Accepted);
}
