/*
 * Edits one purchase or sales line, with m_bSalesMode choosing the labels, the visible fields and
 * the party list. The dialog itself is the record handed to the LineItem functions, which do the
 * arithmetic and the checks. An edit follows one path: UpdateData(true) reads the screen into the
 * members, a LineItem function changes them, and ShowNumbers writes the numbers back. The tree and
 * the pinyin field only refill the party list. OnOK reads the remaining choices, asks and checks,
 * and completes the record before closing.
 */
#include "purchasing/LineItemDlg.h"

#include "common/CommandGuard.h"
#include "common/ScreenOpeners.h"
#include "core/Utf8.h"
#include "db/ValueText.h"

#include "save/Values.h"

#include "common/CustomerFirms.h"
#include "common/DetailListDlg.h"
#include "common/DlgItem.h"
#include "common/TreeWidgetFile.h"
#include "core/MessageBox.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"
#include "save/NewParty.h"
#include "save/StockModel.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace LineItem;

namespace {

QString NumberText(double v)
{
    // Twelve significant digits hide binary noise: 0.1 + 0.2 shows as 0.3. From 1e12 on the text
    // turns to exponent form.
    return QString::number(v, 'g', 12);
}

} // namespace

// Creates the controls and connects them; texts and lists that depend on the mode or the record
// wait for OnInitDialog. The edits are connected by textEdited and the combos by activated, which
// fire for the user's input and not for setText or setCurrentIndex. Handlers can therefore write
// to the fields without calling each other in a loop.
CLineItemDlg::CLineItemDlg(QWidget* pParent) : CResizableDlg(IDD, pParent)
{
    setWindowTitle(T("进货明细"));
    auto* top = new QHBoxLayout(this);

    auto* left = new QVBoxLayout;
    m_pTree = new QTreeWidget(this);
    m_pTree->setHeaderHidden(true);
    SetDlgCtrlID(m_pTree, IDC_TREE);
    left->addWidget(m_pTree, 1);
    auto* pinyinRow = new QHBoxLayout;
    pinyinRow->addWidget(new QLabel(T("拼音码"), this));
    auto* pinyin = new QLineEdit(this);
    SetDlgCtrlID(pinyin, IDC_PINYIN);
    pinyinRow->addWidget(pinyin);
    left->addLayout(pinyinRow);
    top->addLayout(left, 2);

    auto* right = new QVBoxLayout;
    auto* grid = new QGridLayout;
    int row = 0;
    // Places a label and its edit as a pair: col 0 takes grid columns 0 and 1, col 1 takes 2 and
    // 3. The row is captured by reference, so each ++row below moves the pairs that follow. A
    // labelId of 0 leaves the label without an id, for labels that are not looked up later.
    auto addEdit = [&](int labelId, const char* label, int id, int col, bool readOnly) {
        auto* l = new QLabel(T(label), this);
        if (labelId)
            SetDlgCtrlID(l, labelId);
        auto* e = new QLineEdit(this);
        e->setReadOnly(readOnly);
        SetDlgCtrlID(e, id);
        grid->addWidget(l, row, col * 2);
        grid->addWidget(e, row, col * 2 + 1);
        return e;
    };
    auto addCombo = [&](int labelId, const char* label, int id, int col, bool editable) {
        auto* l = new QLabel(T(label), this);
        if (labelId)
            SetDlgCtrlID(l, labelId);
        auto* c = new QComboBox(this);
        c->setEditable(editable);
        SetDlgCtrlID(c, id);
        grid->addWidget(l, row, col * 2);
        grid->addWidget(c, row, col * 2 + 1);
        return c;
    };
    addEdit(0, "类    别", IDC_CATEGORY, 0, true);
    addEdit(0, "名    称", IDC_NAME, 1, true);
    ++row;
    addEdit(0, "规    格", IDC_SPEC, 0, false);
    addEdit(0, "生产厂家", IDC_MAKER, 1, true);
    ++row;
    auto* unit = addCombo(0, "单    位", IDC_UNIT, 0, false);
    addEdit(0, "数    量", IDC_QUANTITY, 1, false);
    ++row;
    addEdit(0, "单    价", IDC_PRICE, 0, false);
    addEdit(0, "金    额", IDC_AMOUNT, 1, false);
    ++row;
    addEdit(IDC_COST_LABEL, "进价/成本价", IDC_COST, 0, false);
    auto* profit = addEdit(IDC_PROFIT_LABEL, "利    润", IDC_PROFIT, 1, true);
    profit->setEnabled(false);
    ++row;
    addEdit(IDC_DISCOUNT_LABEL, "打    折", IDC_DISCOUNT, 0, false);
    addEdit(IDC_POINTS_LABEL, "积    分", IDC_POINTS, 1, true);
    ++row;
    auto* party = addCombo(IDC_PARTY_LABEL, "供 应 商", IDC_PARTY, 0, true);
    m_pPartyLabel = qobject_cast<QLabel*>(FindDlgItem(this, IDC_PARTY_LABEL));
    auto* store = addCombo(0, "存 放 地", IDC_STORE, 1, false);
    ++row;
    auto* settle = addCombo(0, "结帐情况", IDC_SETTLE, 0, false);
    addCombo(0, "员    工", IDC_EMPLOYEE, 1, true);
    ++row;
    addEdit(0, "产品编号", IDC_PRODUCT_NO, 0, false);
    auto* choice = new QComboBox(this);
    choice->setEditable(true);
    SetDlgCtrlID(choice, IDC_PRODUCT_NO_CHOICE);
    // Shares its cell with the product number edit just added; OnInitDialog shows one of the two
    // according to the mode.
    grid->addWidget(choice, row, 1);
    addEdit(0, "备    注", IDC_REMARK, 1, false);
    ++row;
    addEdit(0, "件数明细", IDC_PIECES, 0, false);
    addEdit(0, "件    数", IDC_PIECE_COUNT, 1, true);
    right->addLayout(grid);

    auto* keepRow = new QHBoxLayout;
    const char* keepTexts[3] = {"数量手动后不变", "单价手动后不变", "金额手动后不变"};
    const int keepIds[3] = {IDC_KEEP_QUANTITY, IDC_KEEP_PRICE, IDC_KEEP_AMOUNT};
    for (int i = 0; i < 3; ++i) {
        m_pKeep[i] = new QRadioButton(T(keepTexts[i]), this);
        SetDlgCtrlID(m_pKeep[i], keepIds[i]);
        keepRow->addWidget(m_pKeep[i]);
        // toggled also fires for the button being switched off, so only the one going on may set
        // the mode.
        connect(m_pKeep[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                m_nKeepMode = i;
        });
    }
    right->addLayout(keepRow);

    auto* buttons = new QHBoxLayout;
    auto* history = new QPushButton(T("查看成交记录"), this);
    SetDlgCtrlID(history, IDC_HISTORY);
    m_pNewParty = new QPushButton(T("增加新客户"), this);
    SetDlgCtrlID(m_pNewParty, IDC_NEW_PARTY);
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QDialogButtonBox* box = MakeOkCancelButtons(this, &ok, &cancel);
    // Push buttons in a QDialog are auto-default; without this, Enter could press one of these two
    // when it has the focus.
    history->setAutoDefault(false);
    m_pNewParty->setAutoDefault(false);
    buttons->addWidget(history);
    buttons->addWidget(m_pNewParty);
    buttons->addStretch();
    buttons->addWidget(box);
    right->addLayout(buttons);
    top->addLayout(right, 5);

    settle->addItems({T("现金"), T("赊帐")});
    store->addItem(T("门店"));
    unit->setInsertPolicy(QComboBox::InsertAlphabetically);

    connect(box, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(box, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });
    ConnectCommand(history, this, [this] { OnHistory(); });
    ConnectCommand(m_pNewParty, this, [this] { OnNewParty(); });
    connect(Edit(IDC_QUANTITY), &QLineEdit::textEdited, this, [this] { OnQuantityChange(); });
    connect(Edit(IDC_PRICE), &QLineEdit::textEdited, this, [this] { OnPriceChange(); });
    connect(Edit(IDC_COST), &QLineEdit::textEdited, this, [this] { OnCostChange(); });
    connect(Edit(IDC_AMOUNT), &QLineEdit::textEdited, this, [this] { OnAmountChange(); });
    connect(Edit(IDC_DISCOUNT), &QLineEdit::textEdited, this, [this] { OnDiscountChange(); });
    connect(Edit(IDC_PIECES), &QLineEdit::textEdited, this, [this] { OnPiecesChange(); });
    connect(pinyin, &QLineEdit::textEdited, this, [this] { OnPinyinChange(); });
    connect(unit, &QComboBox::activated, this, [this] { OnUnitChange(); });
    connect(store, &QComboBox::activated, this, [this] { OnStoreChange(); });
    connect(party, &QComboBox::activated, this, [this] { OnPartyChange(); });
    connect(party->lineEdit(), &QLineEdit::textEdited, this, [this] { OnPartyChange(); });
    // While OnInitDialog fills the tree, a change of the current item must not replace the party
    // list, hence m_bFilling. The item is null when the tree loses its current one.
    connect(m_pTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!m_bFilling && item)
            OnTreeSelChanging(item);
    });
    resize(760, 420);
}

CLineItemDlg::~CLineItemDlg() = default;

QLineEdit* CLineItemDlg::Edit(int id) const
{
    return qobject_cast<QLineEdit*>(GetDlgItem(id));
}

QComboBox* CLineItemDlg::Combo(int id) const
{
    return qobject_cast<QComboBox*>(GetDlgItem(id));
}

int CLineItemDlg::DoModal()
{
    // OnOK sets m_bOk only after its question and its length check have been passed.
    return RunOkModal(*this, m_bOk);
}

// Expects the caller to have set the mode, party, product numbers, units and default store. The
// order matters: lists are filled before the values are selected in them, and StartRecord runs
// before the fields are shown.
bool CLineItemDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    m_bFilling = true;
    CDbConnection& conn = *theApp.m_pConnection;
    const bool admin = IsAdministrator();
    const bool sales = m_bSalesMode != 0;
    auto setVisible = [this](int id, bool on) {
        if (QWidget* w = GetDlgItem(id))
            w->setVisible(on);
    };
    // Cost and profit are for the administrator, and only on a sale. For other users OnStoreChange
    // can bring the cost field back. Hidden edits stay in use, because UpdateData still writes and
    // reads them.
    if (!admin || !sales) {
        for (int id : {IDC_COST_LABEL, IDC_PROFIT_LABEL, IDC_COST, IDC_PROFIT})
            setVisible(id, false);
    }
    for (int id : {IDC_POINTS_LABEL, IDC_POINTS, IDC_DISCOUNT_LABEL, IDC_DISCOUNT})
        setVisible(id, sales);
    setVisible(IDC_PRODUCT_NO, !sales);
    setVisible(IDC_PRODUCT_NO_CHOICE, sales);
    QString treeFile;
    if (sales) {
        if (m_pPartyLabel)
            m_pPartyLabel->setText(T("客    户"));
        setWindowTitle(T("销货明细"));
        m_pNewParty->setText(T("增加新客户"));
        // Splitting an empty text would give one empty entry, so it is skipped. "A1,A2" offers
        // both numbers and preselects A1.
        if (!m_strProductNo.isEmpty()) {
            const QStringList parts = m_strProductNo.split(QLatin1Char(','));
            Combo(IDC_PRODUCT_NO_CHOICE)->addItems(parts);
            m_strProductNoChoice = parts.value(0);
            Combo(IDC_PRODUCT_NO_CHOICE)->setCurrentIndex(0);
        }
        treeFile = theApp.m_strDataDir + T("客户类别.txt");
    } else {
        m_pNewParty->setText(T("增加新供应商"));
        treeFile = theApp.m_strDataDir + T("供应商类别.txt");
    }
    LoadTreeFile(m_pTree, m_hRoot, treeFile);
    if (m_hRoot)
        m_hRoot->setExpanded(true);

    // The empty path is also what GetCategoryPath gives for the root, so the opening list matches
    // a click on the root item.
    const QStringList parties = PartiesOfCategory(conn, sales, {});
    QComboBox* party = Combo(IDC_PARTY);
    party->addItems(parties);
    const int partyIndex = int(parties.indexOf(m_strParty));
    Combo(IDC_EMPLOYEE)->addItems(EmployeeNames(conn));

    // Must come before the units and UpdateData(false), so that what it sets in the record is what
    // the screen shows.
    StartRecord(*this);

    QComboBox* unit = Combo(IDC_UNIT);
    unit->addItem(m_strUnit1);
    if (!m_strUnit2.isEmpty())
        unit->addItem(m_strUnit2);
    if (!m_strUnit3.isEmpty())
        unit->addItem(m_strUnit3);
    // After sorting, a position no longer tells which of the three units an entry is, so units are
    // looked up by text from here on.
    unit->model()->sort(0);

    UpdateData(false);
    Combo(IDC_SETTLE)->setCurrentIndex(m_nSettleSel);

    QComboBox* store = Combo(IDC_STORE);
    if (g_nWarehouseCount <= 0)
        store->addItem(T("仓库"));
    // Fixes the order of the list. With warehouses it is 门店, 现进现出 and then the warehouses from
    // index 2; with none it is 门店, 仓库, 现进现出.
    store->addItem(T("现进现出"));
    int storeIndex = 0;
    for (int i = 0; i < g_nWarehouseCount; ++i) {
        store->addItem(g_strWarehouseName[i]);
        // The test for 0 keeps the first match if a name occurs twice. The first warehouse has
        // index 2, behind the two fixed entries; with no match 门店 stays selected.
        if (g_strWarehouseName[i] == m_strDefaultStore && storeIndex == 0)
            storeIndex = i + 2;
    }
    // Without warehouses the choice is 仓库 at index 1, except on a sale, where it is 门店 unless the
    // company is the named firm.
    if (g_nWarehouseCount <= 0) {
        storeIndex = 1;
        if (sales && !theApp.m_strCompany.contains(CustomerFirm::Pellor()))
            storeIndex = 0;
    }
    store->setCurrentIndex(storeIndex);
    // a party that is not in the table yet keeps its name (确定 adds it)
    if (partyIndex >= 0)
        party->setCurrentIndex(partyIndex);
    else
        party->setEditText(m_strParty);
    // From here on a click in the tree refills the party list.
    m_bFilling = false;
    Edit(IDC_QUANTITY)->selectAll();
    Edit(IDC_QUANTITY)->setFocus();
    return true;
}

// Moves values between members and controls, with both tables serving both directions. The store
// and the settlement are not read here; OnOK takes them itself.
void CLineItemDlg::UpdateData(bool bSaveAndValidate)
{
    struct {
        int id;
        double* value;
    } numbers[] = {{IDC_QUANTITY, &m_dQuantity}, {IDC_PRICE, &m_dPrice},   {IDC_AMOUNT, &m_dAmount},
                   {IDC_COST, &m_dCost},         {IDC_PROFIT, &m_dProfit}, {IDC_DISCOUNT, &m_dDiscount},
                   {IDC_POINTS, &m_dPoints}};
    struct {
        int id;
        QString* text;
    } texts[] = {{IDC_CATEGORY, &m_strCategory}, {IDC_NAME, &m_strName},     {IDC_SPEC, &m_strSpec},
                 {IDC_MAKER, &m_strMaker},       {IDC_PRODUCT_NO, &m_strProductNo}, {IDC_REMARK, &m_strRemark},
                 {IDC_PIECES, &m_strPieces},     {IDC_PINYIN, &m_strPinyinFind}};
    if (bSaveAndValidate) {
        // Every number is read from its text, so a member loses what the text did not show: 1/3 is
        // displayed as 0.333333333333 and comes back as exactly that.
        for (auto& n : numbers)
            *n.value = Values::Lenient(Edit(n.id)->text());
        for (auto& t : texts)
            *t.text = Edit(t.id)->text();
        m_nPieces = int(ValueText::LeadingInteger(Edit(IDC_PIECE_COUNT)->text()));
        m_strParty = Combo(IDC_PARTY)->currentText();
        m_strEmployee = Combo(IDC_EMPLOYEE)->currentText();
        m_strProductNoChoice = Combo(IDC_PRODUCT_NO_CHOICE)->currentText();
        m_strUnit = Combo(IDC_UNIT)->currentText();
        for (int i = 0; i < 3; ++i)
            if (m_pKeep[i]->isChecked())
                m_nKeepMode = i;
        return;
    }
    // 0 stands for no exception, so every number field is written.
    ShowNumbers(0);
    for (auto& t : texts)
        Edit(t.id)->setText(*t.text);
    Edit(IDC_PIECE_COUNT)->setText(QString::number(m_nPieces));
    Combo(IDC_PARTY)->setEditText(m_strParty);
    Combo(IDC_EMPLOYEE)->setEditText(m_strEmployee);
    // The unit combo is not editable, so the unit has to be in the list; a text not found leaves
    // the current choice alone.
    const int u = Combo(IDC_UNIT)->findText(m_strUnit);
    if (u >= 0)
        Combo(IDC_UNIT)->setCurrentIndex(u);
    // A mode outside 0 to 2 checks no button and stays in the member until the user picks one.
    if (m_nKeepMode >= 0 && m_nKeepMode < 3)
        m_pKeep[m_nKeepMode]->setChecked(true);
}

// Writes the numbers to their fields except the one being typed in. Rewriting that one would move
// the cursor to the end and change the text under the user's hands: with 2.5 as the value, a typed
// "2.50" would become "2.5".
void CLineItemDlg::ShowNumbers(int exceptId)
{
    const struct {
        int id;
        double value;
    } numbers[] = {{IDC_QUANTITY, m_dQuantity}, {IDC_PRICE, m_dPrice},   {IDC_AMOUNT, m_dAmount},
                   {IDC_COST, m_dCost},         {IDC_PROFIT, m_dProfit}, {IDC_DISCOUNT, m_dDiscount},
                   {IDC_POINTS, m_dPoints}};
    for (const auto& n : numbers)
        if (n.id != exceptId)
            Edit(n.id)->setText(NumberText(n.value));
}

// The common path of the five number edits. All fields are read first, because the recalculation
// starts from the whole record and not just from the edited value.
void CLineItemDlg::Changed(Edited field, int id)
{
    UpdateData(true);
    // If the text does not call for a recalculation, the members already hold the new input but
    // the other fields stay as they are.
    if (!TextTriggersRecalc(field, Edit(id)->text().trimmed()))
        return;
    Recalc(*this, field);
    ShowNumbers(id);
}

void CLineItemDlg::OnQuantityChange()
{
    Changed(Edited::Quantity, IDC_QUANTITY);
}
void CLineItemDlg::OnPriceChange()
{
    Changed(Edited::Price, IDC_PRICE);
}
void CLineItemDlg::OnCostChange()
{
    Changed(Edited::Cost, IDC_COST);
}
void CLineItemDlg::OnAmountChange()
{
    Changed(Edited::Amount, IDC_AMOUNT);
}
void CLineItemDlg::OnDiscountChange()
{
    Changed(Edited::Discount, IDC_DISCOUNT);
}

// No number is being typed at this point, so all of them can be rewritten with the result of the
// switch.
void CLineItemDlg::OnUnitChange()
{
    UpdateData(true);
    SwitchUnit(*this, Combo(IDC_UNIT)->currentText());
    ShowNumbers(0);
}

// Runs for a pick from the list and also for every keystroke in the party field, each time with a
// lookup in the database. An empty name ends it before the lookup.
void CLineItemDlg::OnPartyChange()
{
    QComboBox* party = Combo(IDC_PARTY);
    UpdateData(true);
    m_strParty = party->currentText();
    if (m_strParty.isEmpty())
        return;
    double points = 0, discount = 0;
    // When no terms are found, for instance while a name is half typed, the points and discount
    // shown before are kept.
    if (LoadPartyTerms(*theApp.m_pConnection, m_bSalesMode != 0, m_strParty, &points, &discount)) {
        m_dPoints = points;
        m_dDiscount = discount;
        Edit(IDC_POINTS)->setText(NumberText(m_dPoints));
        Edit(IDC_DISCOUNT)->setText(NumberText(m_dDiscount));
    }
}

// For users other than the administrator the cost can be seen only while 现进现出 is chosen. The
// administrator's fields were settled in OnInitDialog and stay; leaving early loses nothing, as
// OnOK reads the store again.
void CLineItemDlg::OnStoreChange()
{
    if (IsAdministrator())
        return;
    m_strStore = Combo(IDC_STORE)->currentText();
    const bool show = m_strStore == T("现进现出");
    GetDlgItem(IDC_COST_LABEL)->setVisible(show);
    GetDlgItem(IDC_COST)->setVisible(show);
}

// Derives quantity and piece count from the list of pieces and then recalculates as if the
// quantity had been typed. setText does not fire textEdited, so OnQuantityChange will not run and
// Recalc has to be called here.
void CLineItemDlg::OnPiecesChange()
{
    UpdateData(true);
    const StockModel::Pieces p = StockModel::ParsePieces(m_strPieces);
    // A piece that cannot be read is reported and the quantity and count stay at their last
    // values.
    if (!p.ok) {
        AfxMessageBox(BadPiecesText(p.badToken), MB_OK);
        return;
    }
    m_dQuantity = p.total;
    m_nPieces = p.count;
    Edit(IDC_PIECE_COUNT)->setText(QString::asprintf("%d", m_nPieces));
    Edit(IDC_QUANTITY)->setText(QString::asprintf("%f", m_dQuantity));
    Recalc(*this, Edited::Quantity);
    // The quantity field is left out because it has just been written with six decimals: a total
    // of 7.5 stands there as "7.500000".
    ShowNumbers(IDC_QUANTITY);
}

// Joins the texts from the level below the root down to the item, with no separator: item B under
// A gives "AB". The root and a null item give an empty path. The recursion stops below the root,
// so the root's own text never enters the path.
QString CLineItemDlg::GetCategoryPath(QTreeWidgetItem* item) const
{
    if (!item || item == m_hRoot)
        return {};
    QTreeWidgetItem* parent = item->parent();
    if (parent && parent != m_hRoot)
        return GetCategoryPath(parent) + item->text(0);
    return item->text(0);
}

// Replaces the list and selects its first name, or nothing when it is empty. This does not fire
// activated, so OnPartyChange is not run; m_strParty follows at the next UpdateData(true).
void CLineItemDlg::FillParties(const QStringList& names)
{
    QComboBox* party = Combo(IDC_PARTY);
    party->clear();
    party->addItems(names);
    party->setCurrentIndex(names.isEmpty() ? -1 : 0);
}

void CLineItemDlg::OnTreeSelChanging(QTreeWidgetItem* item)
{
    FillParties(PartiesOfCategory(*theApp.m_pConnection, m_bSalesMode != 0, GetCategoryPath(item)));
}

void CLineItemDlg::OnPinyinChange()
{
    m_strPinyinFind = Edit(IDC_PINYIN)->text();
    FillParties(PartiesOfPinyin(*theApp.m_pConnection, m_bSalesMode != 0, m_strPinyinFind));
}

// Shows the past deals for this party and product, in mode 9 for sales and 8 for purchases.
void CLineItemDlg::OnHistory()
{
    UpdateData(true);
    CDetailListDlg dlg(this);
    dlg.m_nMode = m_bSalesMode ? 9 : 8;
    dlg.m_strName = m_strParty;
    dlg.m_strCode = m_strProductCode;
    // m_strCode works both ways: it goes in as the product code and comes back after OK as the
    // text of the chosen price. On a purchase the result is not used.
    if (dlg.DoModal() == IDOK && m_bSalesMode) {
        m_dPrice = Values::Lenient(dlg.m_strCode);
        ShowNumbers(0);
    }
}

void CLineItemDlg::OnNewParty()
{
    const bool sales = m_bSalesMode != 0;
    const QString mode = sales ? T("客户") : T("供应商");
    BaseData::NewParty added;
    if (!ScreenOpeners::EditNewParty(this, mode, sales ? T("新客户") : T("新供应商"), added))
        return;
    // The party is added at once, whether or not the line is accepted later.
    BaseData::AddParty(theApp.SaveContext(), mode, added);
    QComboBox* party = Combo(IDC_PARTY);
    // The list shrinks to the new name; a choice in the tree or a pinyin entry fills it again.
    party->clear();
    party->addItem(added.name);
    party->setCurrentIndex(0);
    m_strParty = added.name;
}

// Each refusal returns with the dialog still open and the input in place. The record counts as
// finished only when the last step has set m_bOk.
void CLineItemDlg::OnOK()
{
    UpdateData(true);
    m_strStore = Combo(IDC_STORE)->currentText();
    m_strSettle = Combo(IDC_SETTLE)->currentText();
    // An empty question means there is nothing to ask. Otherwise only an explicit yes goes on.
    const QString question = PassThroughQuestion(*this);
    if (!question.isEmpty() && AfxMessageBox(question, MB_YESNO | MB_ICONINFORMATION) != IDYES)
        return;
    const QString refusal = CheckLengths(*this);
    if (!refusal.isEmpty()) {
        AfxMessageBox(refusal, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Comes after the last UpdateData(true), which would overwrite the sum with the text of the
    // field: 100 points and an amount of 250 leave 350. MakeCredit follows and so sees the new
    // total.
    m_dPoints += m_dAmount;
    m_credit = MakeCredit(*this);
    m_bOk = true;
    EndDialog(IDOK);
}
