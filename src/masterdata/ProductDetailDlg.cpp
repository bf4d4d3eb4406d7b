/*
 * Builds and runs a modal editor for one product record. An opener's data is copied into the
 * inherited members, OnInitDialog puts them in the controls, and the operator's texts come back
 * through UpdateData(true) when a command needs them. Two field tables drive both the layout and
 * that exchange, so members and controls stay paired by control id. OnOK hands the members to
 * CheckProductDetail and closes only when it passes. Some edits update other members at once
 * through signal handlers, which is why UpdateData blocks signals while it fills the fields.
 */
#include "masterdata/ProductDetailDlg.h"

#include "common/CommandGuard.h"
#include "common/DlgItem.h"
#include "common/SaveBoxes.h"
#include "core/Utf8.h"
#include "masterdata/CatalogWrite.h"
#include "core/LoginService.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Pairs a control id with the record member it edits through a pointer to member. The constructor
// and UpdateData both loop over these entries, so a new entry gets its control and its exchange
// without further code.
struct FieldDef {
    int id;
    const char* label;
    QString CProductDetailData::*member;
};

// The labelled fields in two columns, as the template places them.
const FieldDef kFields[] = {
    {1050, "类    别", &CProductDetailData::m_strCategory},   {1051, "编    码", &CProductDetailData::m_strCode},
    {1052, "名    称", &CProductDetailData::m_strName},       {1053, "型    号", &CProductDetailData::m_strModel},
    {1060, "产品代号", &CProductDetailData::m_strAlias},       {1054, "生产厂家", &CProductDetailData::m_strMaker},
    {1055, "最后进价", &CProductDetailData::m_strLastCost},    {1056, "零售价", &CProductDetailData::m_strRetailPrice},
    {1058, "仓 库 数", &CProductDetailData::m_strWarehouseQty}, {1057, "门店数", &CProductDetailData::m_strStoreQty},
    {1165, "供 应 商", &CProductDetailData::m_strSupplier},    {1035, "产品编号", &CProductDetailData::m_strProductNo},
    {1136, "颜    色", &CProductDetailData::m_strColor},       {1143, "成本价", &CProductDetailData::m_strCostPrice},
    {1034, "备    注", &CProductDetailData::m_strRemark},      {1163, "仓库代号", &CProductDetailData::m_strWarehouseCode},
    {1225, "门店基数", &CProductDetailData::m_strStoreBase},   {1059, "拼音码", &CProductDetailData::m_strPinyin},
};

// In reading order, these make the line of the group title's example: 1, 箱, =, 10, 盒, =, 100, 支.
// The larger unit comes before the count of the next smaller one, so the order of the entries is
// the order on screen.
const FieldDef kUnitFields[] = {
    {1061, "", &CProductDetailData::m_strUnitOne},    {1064, "", &CProductDetailData::m_strUnitMax},
    {1062, "", &CProductDetailData::m_strUnitMidQty}, {1065, "", &CProductDetailData::m_strUnitMid},
    {1063, "", &CProductDetailData::m_strUnitBaseQty}, {1049, "", &CProductDetailData::m_strUnit},
};

} // namespace

CProductDetailDlg::CProductDetailDlg(QWidget* pParent) : QDialog(pParent)
{
    setWindowTitle(T("产品详情"));
    auto* fields = new QGridLayout;
    int i = 0;
    for (const FieldDef& f : kFields) {
        auto* label = new QLabel(T(f.label), this);
        auto* edit = new QLineEdit(this);
        SetDlgCtrlID(edit, f.id);
        // Two fields share a row and each takes three columns: label, edit, and a suffix that may
        // stay empty. Entry 9 (门店数) lands in row 4 with its label in column 3, its edit in 4 and
        // the unit in 5.
        const int row = i / 2, col = (i % 2) * 3;
        fields->addWidget(label, row, col);
        fields->addWidget(edit, row, col + 1);
        if (f.id == 1057) {
            m_unitLabel = new QLabel(T("个"), this);
            m_unitLabel->setTextFormat(Qt::PlainText); // the product's unit
            SetDlgCtrlID(m_unitLabel, 1083);
            fields->addWidget(m_unitLabel, row, col + 2);
            SetDlgCtrlID(label, 1020);
        }
        if (f.id == 1143)
            fields->addWidget(new QLabel(T("元"), this), row, col + 2);
        // The hidden edit must still exist, since UpdateData exchanges m_strPinyin through it like
        // the other fields.
        if (f.id == 1059) {
            label->hide();
            edit->hide();
        }
        ++i;
    }
    Edit(1051)->setReadOnly(true);
    // Stays disabled until OnInitDialog knows whether the trading edition is running.
    Edit(1057)->setEnabled(false);

    m_cbWarehouse = new QComboBox(this);
    SetDlgCtrlID(m_cbWarehouse, 1038);
    // i is now 18, the number of entries, so (18 + 1) / 2 gives row 9, the first free one after
    // rows 0 to 8. Rounding up keeps this free for an odd count too.
    fields->addWidget(new QLabel(T("仓    库"), this), (i + 1) / 2, 0);
    fields->addWidget(m_cbWarehouse, (i + 1) / 2, 1);

    auto* unitBox = new QGroupBox(T("计算单位(例:1箱=10盒=100支)"), this);
    auto* unitRow = new QHBoxLayout(unitBox);
    for (const FieldDef& f : kUnitFields) {
        auto* edit = new QLineEdit(unitBox);
        SetDlgCtrlID(edit, f.id);
        edit->setMaximumWidth(70);
        unitRow->addWidget(edit);
        if (f.id == 1064 || f.id == 1065)
            unitRow->addWidget(new QLabel(T("="), unitBox));
    }
    m_cbUnit = new QComboBox(unitBox);
    m_cbUnit->setEditable(true);
    SetDlgCtrlID(m_cbUnit, 1232);
    unitRow->addWidget(m_cbUnit);
    Edit(1061)->setReadOnly(true);
    // These open step by step as the operator types: a middle unit (1065) enables both counts, and
    // then its count (1062) enables the larger unit (1064).
    for (int id : {1062, 1063, 1064})
        Edit(id)->setEnabled(false);

    m_pictureFrame = new QLabel(this);
    SetDlgCtrlID(m_pictureFrame, 1016);
    m_pictureFrame->setFixedSize(180, 150);
    m_pictureFrame->setFrameShape(QFrame::Box);
    auto* changePicture = new QPushButton(T("更换图片"), this);
    SetDlgCtrlID(changePicture, 1029);
    auto* setDefault = new QPushButton(T("设为默认单位"), this);
    SetDlgCtrlID(setDefault, 1168);
    auto* ok = new QPushButton(T("确定"), this);
    SetDlgCtrlID(ok, IDOK);
    auto* cancel = new QPushButton(T("取消"), this);
    SetDlgCtrlID(cancel, IDCANCEL);
    // Enter in a field does not confirm the dialog
    for (QPushButton* b : {changePicture, setDefault, ok, cancel})
        b->setAutoDefault(false);

    auto* right = new QVBoxLayout;
    right->addWidget(m_pictureFrame);
    right->addWidget(changePicture);
    right->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addLayout(fields, 1);
    top->addLayout(right);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(setDefault);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(unitBox);
    layout->addLayout(buttons);

    ConnectCommand(changePicture, this, &CProductDetailDlg::OnChangePicture);
    ConnectCommand(setDefault, this, &CProductDetailDlg::OnSetDefaultUnit);
    ConnectCommand(ok, this, &CProductDetailDlg::OnOK);
    ConnectCommand(cancel, this, &QDialog::reject);
    connect(Edit(1065), &QLineEdit::textChanged, this, [this] {
        Edit(1062)->setEnabled(true);
        Edit(1063)->setEnabled(true);
    });
    connect(Edit(1062), &QLineEdit::textChanged, this, [this] { Edit(1064)->setEnabled(true); });
    connect(Edit(1049), &QLineEdit::textChanged, this, [this](const QString& text) {
        m_strUnit = text;
        m_unitLabel->setText(text);
    });
    // Typing a name replaces the pinyin code. The hidden field has to follow, because the next
    // UpdateData(true) copies its text over m_strPinyin and would bring the old code back.
    connect(Edit(1052), &QLineEdit::textChanged, this, [this](const QString& text) {
        m_strName = text;
        m_strPinyin = theApp.GetPinyinCode(text);
        QSignalBlocker block(Edit(1059));
        Edit(1059)->setText(m_strPinyin);
    });
    // activated comes only from the operator's choice, so the preselection in OnInitDialog does
    // not overwrite the record's warehouse code.
    connect(m_cbWarehouse, &QComboBox::activated, this, [this] {
        m_strWarehouseCode = theApp.GetWarehouseCode(m_cbWarehouse->currentText());
        Edit(1163)->setText(m_strWarehouseCode);
    });
    connect(m_cbUnit, &QComboBox::activated, this, [this] { Edit(1049)->setText(m_cbUnit->currentText()); });
    // Edit 1049 holds the unit that is saved, and the combo only feeds it. The focus test lets
    // typed text through and keeps out changes made by code.
    connect(m_cbUnit, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (m_cbUnit->hasFocus())
            Edit(1049)->setText(text);
    });
    resize(620, 420);
}

CProductDetailDlg::~CProductDetailDlg() = default;

// Gives null when the id is missing or is not a line edit. Callers use the result unchecked, so
// pass only ids from the two field tables.
QLineEdit* CProductDetailDlg::Edit(int id) const
{
    return qobject_cast<QLineEdit*>(FindDlgItem(this, id));
}

// Blocked signals matter when filling: the name comes before the pinyin code in kFields, so its
// textChanged handler would replace a stored code before that code reached its field. Fields whose
// text already matches are skipped, since setText moves the cursor to the end and clears the undo
// history.
void CProductDetailDlg::UpdateData(bool bSaveAndValidate)
{
    auto exchange = [&](const FieldDef& f) {
        QLineEdit* edit = Edit(f.id);
        if (bSaveAndValidate) {
            this->*(f.member) = edit->text();
        } else if (edit->text() != this->*(f.member)) {
            QSignalBlocker block(edit);
            edit->setText(this->*(f.member));
        }
    };
    for (const FieldDef& f : kFields)
        exchange(f);
    for (const FieldDef& f : kUnitFields)
        exchange(f);
    // The handler that keeps the unit label in step is blocked above, so the label is set here.
    if (bSaveAndValidate)
        m_strUnitChoice = m_cbUnit->currentText();
    else
        m_unitLabel->setText(m_strUnit);
}

// Expects the members to be filled already. A stored pinyin code is kept and only an empty one is
// derived from the name. The false result goes with the focus having been set here, on the name.
bool CProductDetailDlg::OnInitDialog()
{
    m_strUnitOne = T("1");
    if (m_strPinyin.isEmpty())
        m_strPinyin = theApp.GetPinyinCode(m_strName);
    UpdateData(false);
    if (!m_baPicture.isEmpty())
        m_picture.loadFromData(m_baPicture);
    ShowPicture();
    m_unitLabel->setText(m_strUnit);
    Edit(1057)->setEnabled(theApp.m_bTradingEdition != 0);
    // The first UpdateData(false) blocked the signals that enable the counts, so a record that
    // already has a middle unit enables them here.
    if (!m_strUnitMid.isEmpty()) {
        Edit(1062)->setEnabled(true);
        Edit(1063)->setEnabled(true);
    }
    if (m_strWarehouseCode.isEmpty() && g_nWarehouseCount > 0)
        m_strWarehouseCode = theApp.m_strWarehouseCode;
    // If no code matches, the first warehouse is shown while m_strWarehouseCode keeps its value.
    int selected = 0;
    for (int i = 0; i < g_nWarehouseCount; ++i) {
        m_cbWarehouse->addItem(g_strWarehouseName[i]);
        if (g_strWarehouseCode[i] == m_strWarehouseCode)
            selected = i;
    }
    if (m_cbWarehouse->count() > 0)
        m_cbWarehouse->setCurrentIndex(selected);
    {
        QSignalBlocker block(m_cbUnit);
        m_cbUnit->addItems(UnitChoices(ReadUnitList(theApp.m_strDataDir + T("计量单位.txt")), m_strUnit));
        m_strUnitChoice = m_strUnit;
        m_cbUnit->setEditText(m_strUnit);
    }
    // Run a second time because the warehouse code may have been given its default since the first
    // fill.
    UpdateData(false);
    Edit(1052)->setFocus();
    return false;
}

int CProductDetailDlg::DoModal()
{
    return RunOkModal(*this, m_bOk);
}

// A refused check leaves the dialog open and writes the members back, so the operator sees the
// trimmed name. An emptied warehouse code is looked up again from the combo before the check.
void CProductDetailDlg::OnOK()
{
    UpdateData(true);
    if (m_strWarehouseCode.isEmpty())
        m_strWarehouseCode = theApp.GetWarehouseCode(m_cbWarehouse->currentText());
    CBoxQuestions ask;
    const CSaveOutcome checked = CheckProductDetail(*this, theApp.m_bTradingEdition != 0, ask);
    if (!checked) {
        SaveOutcomeIcons icons;
        icons.refused = MB_ICONINFORMATION;
        ShowSaveOutcome(checked, icons);
        UpdateData(false);
        return;
    }
    UpdateData(false);
    // Compared with the combo's entries, not the file. The combo also holds the unit the record
    // came with, so that one is not added to the file. A failed write only warns, and the edit is
    // still confirmed.
    bool listed = false;
    for (int i = 0; i < m_cbUnit->count(); ++i)
        listed = listed || m_cbUnit->itemText(i) == m_strUnit;
    if (!listed && !AppendUnit(theApp.m_strDataDir + T("计量单位.txt"), m_strUnit))
        AfxMessageBox(T("计量单位.txt无法写入，新单位没有加入单位表"), MB_OK | MB_ICONWARNING);
    m_bOk = true;
    // The base class is named because accept() is overridden to call OnOK, and a plain call would
    // recurse. When the dialog is not shown, m_bOk alone carries the result.
    if (isVisible())
        QDialog::accept();
}

// Only the path and the displayed image change here, and m_baPicture keeps the bytes it had.
// Cancelling the file dialog changes nothing.
void CProductDetailDlg::OnChangePicture()
{
    const QString path = QFileDialog::getOpenFileName(this, QString(), QString(), T("(*.jpg) (*.jpg)"));
    if (path.isEmpty())
        return;
    UpdateData(true);
    m_strPicturePath = path;
    m_picture = QImage(path);
    ShowPicture();
}

// Reads the fields first so that a unit just typed is the one that becomes the default.
void CProductDetailDlg::OnSetDefaultUnit()
{
    UpdateData(true);
    if (!SetDefaultUnit(theApp.m_strAppDir, m_strUnit))
        AfxMessageBox(T("默认单位.txt无法写入，默认单位只在本次运行中有效"), MB_OK | MB_ICONWARNING);
}

// The logo is loaded into m_picture itself, so a non-null m_picture does not prove that the
// product has a picture. The flag limits the logo to one attempt per dialog; after that a null
// image clears the frame.
void CProductDetailDlg::ShowPicture()
{
    if (m_picture.isNull() && !m_bLogoTried) {
        // a product without a picture shows the logo
        m_bLogoTried = true;
        m_picture = QImage(theApp.m_strAppDir + T("logo.bmp"));
    }
    if (m_picture.isNull()) {
        m_pictureFrame->clear();
        return;
    }
    m_pictureFrame->setPixmap(QPixmap::fromImage(m_picture.scaled(m_pictureFrame->size(), Qt::IgnoreAspectRatio,
                                                                   Qt::SmoothTransformation)));
}

// The dialog works on its own copy, and only the CProductDetailData part is copied in and out, so
// data is unchanged after a cancel.
bool RunProductDetailEditor(CProductDetailData& data, QWidget* parent)
{
    CProductDetailDlg dlg(parent);
    static_cast<CProductDetailData&>(dlg) = data;
    if (dlg.DoModal() != IDOK)
        return false;
    data = static_cast<CProductDetailData&>(dlg);
    return true;
}
