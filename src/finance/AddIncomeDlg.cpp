/*
 * Builds the entry window in code and hands the operator's input to m_form, which decides the
 * resulting texts, captions and visibility. The tree, kind, account and loan handlers make the
 * same round trip: UpdateData(true) copies the boxes into the form, one form method changes its
 * state, and UpdateData(false) shows the result. m_bUpdating is held while the code itself fills
 * controls, so that signals raised by this are not taken for the operator's input. The opener has
 * to set m_nMode before OnInitDialog runs, and OnOK closes the window only once the form's Accept
 * has succeeded; nothing is written to the database here.
 */
#include "finance/AddIncomeDlg.h"

#include "common/CommandGuard.h"
#include "common/DlgItem.h"
#include "common/SaveBoxes.h"
#include "common/TreeCtrlEx.h"
#include "common/TreeTextEditDlg.h"
#include "common/TreeWidgetFile.h"
#include "core/MessageBox.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Sets the checked button of an exclusive group; -1 clears them all.
void CheckOne(QButtonGroup* group, int index)
{
    const QList<QAbstractButton*> buttons = group->buttons();
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // during the loop; otherwise index -1 would leave the old choice standing.
    group->setExclusive(false);
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setChecked(i == index);
    group->setExclusive(true);
}

// Returns the position of the checked button, or -1 when none is checked. The constructor adds the
// buttons in index order, so the position serves directly as the form's kind or loan number.
int CheckedOne(QButtonGroup* group)
{
    const QList<QAbstractButton*> buttons = group->buttons();
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i]->isChecked())
            return i;
    return -1;
}

// Selects the matching entry first and then sets the edit text, so a name that is not in the list
// is still shown. The current index then stays on the earlier entry, which is why the box is read
// by currentText and not by index.
void SetComboText(QComboBox* combo, const QString& text)
{
    const int i = combo->findText(text);
    if (i >= 0)
        combo->setCurrentIndex(i);
    combo->setEditText(text);
}

} // namespace

CAddIncomeDlg::CAddIncomeDlg(QWidget* pParent) : CResizableDlg(IDD, pParent)
{
    m_bShowGrip = false;
    setWindowTitle(T("增加收支"));
    auto* top = new QHBoxLayout(this);

    // the category tree and its editor button
    auto* left = new QVBoxLayout;
    m_wndTree = new CTreeCtrlEx(this);
    m_wndTree->setHeaderHidden(true);
    m_wndTree->SetDragEnabled(false);
    SetDlgCtrlID(m_wndTree, IDC_TREE);
    left->addWidget(m_wndTree, 1);
    m_pEditCategories = new QPushButton(T("编辑收支类别"), this);
    m_pEditCategories->setAutoDefault(false);
    SetDlgCtrlID(m_pEditCategories, IDC_EDIT_CATEGORIES);
    left->addWidget(m_pEditCategories);
    top->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    auto* kindBox = new QGroupBox(T("收支类别"), this);
    auto* kindGrid = new QGridLayout(kindBox);
    m_pKindGroup = new QButtonGroup(this);
    const char* kinds[3] = {"收入", "支出", "有收有支"};
    const int kindIds[3] = {IDC_INCOME, IDC_EXPENSE, IDC_BOTH};
    auto* kindRow = new QHBoxLayout;
    // The index ties together the caption, the control id, the m_pKind slot and the kind number
    // that UpdateData(true) stores in the form. Changing the order here without the form's kind
    // values would save one kind as another.
    for (int i = 0; i < 3; ++i) {
        m_pKind[i] = new QRadioButton(T(kinds[i]), kindBox);
        SetDlgCtrlID(m_pKind[i], kindIds[i]);
        m_pKindGroup->addButton(m_pKind[i], i);
        kindRow->addWidget(m_pKind[i]);
    }
    kindGrid->addLayout(kindRow, 0, 0, 1, 2);
    auto* categoryLabel = new QLabel(T("收支类别"), kindBox);
    SetDlgCtrlID(categoryLabel, 1012);
    m_pCategory = new QLineEdit(kindBox);
    SetDlgCtrlID(m_pCategory, IDC_CATEGORY);
    kindGrid->addWidget(categoryLabel, 1, 0);
    kindGrid->addWidget(m_pCategory, 1, 1);
    auto* nameLabel = new QLabel(T("收支名称"), kindBox);
    SetDlgCtrlID(nameLabel, 1013);
    m_pName = new QLineEdit(kindBox);
    SetDlgCtrlID(m_pName, IDC_NAME);
    kindGrid->addWidget(nameLabel, 2, 0);
    kindGrid->addWidget(m_pName, 2, 1);
    right->addWidget(kindBox);

    auto* moneyBox = new QGroupBox(T("资金"), this);
    auto* money = new QGridLayout(moneyBox);
    // label refers to the member pointer itself, so the call fills the member and the row's
    // caption can be changed or hidden later.
    auto addRow = [&](int row, QLabel*& label, int labelId, const QString& caption, QWidget* box, int boxId) {
        label = new QLabel(caption, moneyBox);
        label->setTextFormat(Qt::PlainText); // the captions carry bank names
        SetDlgCtrlID(label, labelId);
        SetDlgCtrlID(box, boxId);
        money->addWidget(label, row, 0);
        money->addWidget(box, row, 1);
    };
    m_cbPayWay = new QComboBox(moneyBox);
    m_cbPayWay->setEditable(true);
    m_pAmount = new QLineEdit(moneyBox);
    m_cbSpendWay = new QComboBox(moneyBox);
    m_cbSpendWay->setEditable(true);
    m_pAmount2 = new QLineEdit(moneyBox);
    addRow(0, m_pPayLabel, IDC_PAY_LABEL, m_form.m_strPayLabel, m_cbPayWay, IDC_PAY_WAY);
    addRow(1, m_pAmountLabel, IDC_AMOUNT_LABEL, m_form.m_strAmountLabel, m_pAmount, IDC_AMOUNT);
    addRow(2, m_pSpendLabel, IDC_SPEND_LABEL, m_form.m_strSpendLabel, m_cbSpendWay, IDC_SPEND_WAY);
    addRow(3, m_pAmount2Label, IDC_AMOUNT2_LABEL, T("支出金额"), m_pAmount2, IDC_AMOUNT2);
    m_pFixedAsset = new QCheckBox(T("加入固定资产"), moneyBox);
    SetDlgCtrlID(m_pFixedAsset, IDC_FIXED_ASSET);
    money->addWidget(m_pFixedAsset, 4, 0, 1, 2);
    m_pLoanGroup = new QButtonGroup(this);
    auto* loanRow = new QHBoxLayout;
    const int loanIds[2] = {IDC_LOAN1, IDC_LOAN2};
    for (int i = 0; i < 2; ++i) {
        m_pLoan[i] = new QRadioButton(m_form.m_strLoanCaption[i], moneyBox);
        SetDlgCtrlID(m_pLoan[i], loanIds[i]);
        m_pLoanGroup->addButton(m_pLoan[i], i);
        loanRow->addWidget(m_pLoan[i]);
    }
    money->addLayout(loanRow, 5, 0, 1, 2);
    right->addWidget(moneyBox);

    auto* rest = new QGridLayout;
    m_pNoteLabel = new QLabel(m_form.m_strNoteLabel, this);
    m_pNoteLabel->setTextFormat(Qt::PlainText);
    SetDlgCtrlID(m_pNoteLabel, IDC_NOTE_LABEL);
    m_pNote = new QLineEdit(this);
    SetDlgCtrlID(m_pNote, IDC_NOTE);
    rest->addWidget(m_pNoteLabel, 0, 0);
    rest->addWidget(m_pNote, 0, 1);
    auto* dateLabel = new QLabel(T("日   期"), this);
    m_pDate = new QLineEdit(this);
    SetDlgCtrlID(m_pDate, IDC_DATE);
    rest->addWidget(dateLabel, 1, 0);
    rest->addWidget(m_pDate, 1, 1);
    right->addLayout(rest);

    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QDialogButtonBox* buttons = MakeOkCancelButtons(this, &ok, &cancel);
    right->addWidget(buttons);
    right->addStretch(1);
    top->addLayout(right, 1);

    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });
    ConnectCommand(m_pEditCategories, this, [this] { OnEditCategories(); });
    // Refilling the tree can move the current item; without the flag a reload would overwrite the
    // category and name already entered.
    connect(m_wndTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
        if (!m_bUpdating)
            OnTreeSelChanging(item);
    });
    for (QRadioButton* r : m_pKind)
        ConnectCommand(r, this, [this] { OnKindChanged(); });
    for (QRadioButton* r : m_pLoan)
        ConnectCommand(r, this, [this] { OnLoanKindChanged(); });
    // textEdited reports typing only, not setText, so filling the box from the form does not copy
    // the amount into the second box.
    connect(m_pAmount, &QLineEdit::textEdited, this, [this] { OnAmountChanged(); });
    for (QComboBox* c : {m_cbPayWay, m_cbSpendWay})
        connect(c, &QComboBox::activated, this, [this] { OnAccountChanged(); });

    ShowSpendControls(false);
    m_pFixedAsset->hide();
    for (QRadioButton* r : m_pLoan)
        r->hide();
    resize(560, 420);
}

CAddIncomeDlg::~CAddIncomeDlg() = default;

int CAddIncomeDlg::DoModal()
{
    return RunOkModal(*this, m_bOk);
}

// The account lists are filled before the form is shown, because SetComboText looks the form's
// account up in them. Open comes before the transfer test and the final UpdateData(false), which
// need the mode and the starting values it sets.
bool CAddIncomeDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    LoadCategories(AddIncome::CategoryFilePath(theApp.m_strDataDir, theApp.m_strSetPrefix));
    m_bUpdating = true;
    for (QComboBox* c : {m_cbPayWay, m_cbSpendWay}) {
        c->clear();
        c->addItem(T("现金"));
        for (const QString& name : theApp.m_strBankName)
            c->addItem(name);
        c->setCurrentIndex(0);
    }
    m_bUpdating = false;
    m_form.Open(m_nMode, theApp.m_strBankName, theApp.m_strUser, QDate::currentDate());
    // In a transfer the form derives these values itself: the kind is fixed, category and name
    // follow the accounts, and the second amount follows the first. The disabled boxes are still
    // read by UpdateData(true), so they have to keep showing the form's values.
    if (m_form.IsTransfer()) {
        for (QWidget* w : std::initializer_list<QWidget*>{m_wndTree, m_pKind[0], m_pKind[1], m_pKind[2], m_pAmount2,
                                                          m_pEditCategories, m_pCategory, m_pName})
            w->setEnabled(false);
    }
    UpdateData(false);
    return true;
}

// Changes visibility only. A hidden second amount keeps its text and is still read into the form;
// Entry puts 0 in its place when the kind is not Both.
void CAddIncomeDlg::ShowSpendControls(bool show)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_pSpendLabel, m_pAmount2Label, m_cbSpendWay, m_pAmount2})
        w->setVisible(show);
}

void CAddIncomeDlg::UpdateData(bool save)
{
    // Only what the operator can enter is read back; captions and the shown flags travel from the
    // form to the window alone.
    if (save) {
        m_form.m_strPayWay = m_cbPayWay->currentText();
        m_form.m_strSpendWay = m_cbSpendWay->currentText();
        m_form.m_strAmount = m_pAmount->text();
        m_form.m_strAmount2 = m_pAmount2->text();
        m_form.m_strCategory = m_pCategory->text();
        m_form.m_strName = m_pName->text();
        m_form.m_strNote = m_pNote->text();
        m_form.m_strDate = m_pDate->text();
        m_form.m_nKind = CheckedOne(m_pKindGroup);
        m_form.m_nLoanKind = CheckedOne(m_pLoanGroup);
        m_form.m_bFixedAsset = m_pFixedAsset->isChecked();
        return;
    }
    // The flag is a plain bool, not a counter: a call made while the caller holds it would release
    // it too early. OnInitDialog therefore clears it before calling here.
    m_bUpdating = true;
    SetComboText(m_cbPayWay, m_form.m_strPayWay);
    SetComboText(m_cbSpendWay, m_form.m_strSpendWay);
    m_pAmount->setText(m_form.m_strAmount);
    m_pAmount2->setText(m_form.m_strAmount2);
    m_pCategory->setText(m_form.m_strCategory);
    m_pName->setText(m_form.m_strName);
    m_pNote->setText(m_form.m_strNote);
    m_pDate->setText(m_form.m_strDate);
    CheckOne(m_pKindGroup, m_form.m_nKind);
    CheckOne(m_pLoanGroup, m_form.m_nLoanKind);
    m_pFixedAsset->setChecked(m_form.m_bFixedAsset);
    m_pFixedAsset->setVisible(m_form.m_bFixedAssetShown);
    for (int i = 0; i < 2; ++i) {
        m_pLoan[i]->setText(m_form.m_strLoanCaption[i]);
        m_pLoan[i]->setVisible(m_form.m_bLoanShown);
    }
    ShowSpendControls(m_form.m_bSpendShown);
    m_pPayLabel->setText(m_form.m_strPayLabel);
    m_pSpendLabel->setText(m_form.m_strSpendLabel);
    m_pAmountLabel->setText(m_form.m_strAmountLabel);
    m_pNoteLabel->setText(m_form.m_strNoteLabel);
    m_bUpdating = false;
}

void CAddIncomeDlg::LoadCategories(const QString& path)
{
    m_bUpdating = true;
    LoadTreeFile(m_wndTree, m_hRoot, path);
    // The root can be null after loading, and then there is nothing to expand.
    if (m_hRoot)
        ExpandAll(m_hRoot);
    m_bUpdating = false;
}

void CAddIncomeDlg::ExpandAll(QTreeWidgetItem* item)
{
    item->setExpanded(true);
    for (int i = 0; i < item->childCount(); ++i)
        ExpandAll(item->child(i));
}

// Climbs from the item to the root and puts each text in front, so the result reads top down: an
// item 买菜 under 生活 under 支出 gives {支出, 生活, 买菜}. A null item gives an empty list.
QStringList CAddIncomeDlg::GetItemPath(QTreeWidgetItem* item) const
{
    QStringList path;
    for (QTreeWidgetItem* i = item; i && i != m_hRoot; i = i->parent())
        path.prepend(i->text(0));
    return path;
}

// Edits the account set's own category file, which is first created from the shared one if it does
// not exist. The tree is reloaded only after IDOK; the category and name in the boxes stay as they
// are.
void CAddIncomeDlg::OnEditCategories()
{
    const QString path = AddIncome::PrepareCategoryFile(theApp.m_strDataDir, theApp.m_strSetPrefix);
    CTreeTextEditDlg dlg(this);
    dlg.m_strFilePath = path;
    if (dlg.DoModal() == IDOK)
        LoadCategories(path);
}

void CAddIncomeDlg::OnTreeSelChanging(QTreeWidgetItem* item)
{
    if (!item || item == m_hRoot)
        return;
    // The boxes are saved first because UpdateData(false) rewrites all of them; without this an
    // amount or note typed before the click would be lost.
    UpdateData(true);
    m_form.SelectCategory(GetItemPath(item));
    UpdateData(false);
}

void CAddIncomeDlg::OnKindChanged()
{
    UpdateData(true);
    // UpdateData(true) has already stored the newly checked button in m_nKind; ChangeKind then
    // brings the labels, category and name into line with it.
    m_form.ChangeKind(m_form.m_nKind);
    UpdateData(false);
}

void CAddIncomeDlg::OnAmountChanged()
{
    if (m_bUpdating)
        return;
    UpdateData(true);
    m_form.ChangeAmount(m_form.m_strAmount);
    // Only the second box is written. A full UpdateData(false) would also set the text of the box
    // being typed in and throw its cursor to the end. The second amount can be changed afterwards,
    // until the first is edited again.
    m_bUpdating = true;
    m_pAmount2->setText(m_form.m_strAmount2);
    m_bUpdating = false;
}

void CAddIncomeDlg::OnAccountChanged()
{
    if (m_bUpdating)
        return;
    UpdateData(true);
    m_form.ChangeAccounts(m_form.m_strPayWay, m_form.m_strSpendWay);
    UpdateData(false);
}

void CAddIncomeDlg::OnLoanKindChanged()
{
    UpdateData(true);
    // Choosing a loan option replaces the note with the option's caption, including a note typed
    // earlier.
    m_form.ChooseLoan(m_form.m_nLoanKind);
    UpdateData(false);
}

void CAddIncomeDlg::OnOK()
{
    // Reads the boxes once more, since typing in the name, note or date has no handler of its own.
    UpdateData(true);
    CBoxQuestions ask;
    const CSaveOutcome outcome = m_form.Accept(ask);
    if (outcome.status == SaveStatus::Refused) {
        AfxMessageBox(outcome.message, m_form.IsTransfer() && m_form.m_strPayWay == m_form.m_strSpendWay
                                           ? MB_OK
                                           : MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The operator answered no to the question: the window stays open with the entry unchanged.
    if (!outcome)
        return;
    // Accept may have changed the name, as it appends the amount in a transfer, so the boxes are
    // brought up to date before closing.
    UpdateData(false);
    m_bOk = true;
    EndDialog(IDOK);
}
