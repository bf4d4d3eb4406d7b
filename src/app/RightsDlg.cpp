// The rights box.
#include "app/RightsDlg.h"

#include "common/CommandGuard.h"
#include "core/AccountSets.h"
#include "core/MessageBox.h"
#include "core/Operators.h"
#include "core/VendaronApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Only builds the widgets; operators, warehouse names and ticks arrive in OnInitDialog, which exec
// runs first.
CUserRightsDlg::CUserRightsDlg(CVendaronApp& app, QWidget* parent) : QDialog(parent), m_app(app)
{
    setWindowTitle(QStringLiteral("权限设置"));
    m_pUser = new QComboBox(this);
    m_pUser->setEditable(true);
    // A typed name must not become a list entry by itself: the list mirrors the stored operators
    // and is filled in FillUserList.
    m_pUser->setInsertPolicy(QComboBox::NoInsert);
    m_pUser->setMinimumWidth(160);

    auto* ops = new QGroupBox(QStringLiteral("操作权限"), this);
    auto* opsGrid = new QGridLayout(ops);
    auto* stores = new QGroupBox(QStringLiteral("仓库权限"), this);
    auto* storeGrid = new QGridLayout(stores);
    int opCount = 0;
    for (int b = 0; b < RIGHTS_BOX_COUNT; ++b) {
        const bool warehouse = b >= BoxWarehouse1 && b <= BoxWarehouse8;
        m_pBox[b] = new QCheckBox(QString::fromUtf8(RightsBoxAt(b).caption), warehouse ? stores : ops);
        if (warehouse) {
            const int i = b - BoxWarehouse1;
            // Four boxes to a row: the sixth warehouse (i = 5) lands in row 1, column 1.
            storeGrid->addWidget(m_pBox[b], i / 4, i % 4);
            // Disabled is more than looks here: IsShown takes it as the mark of a warehouse that
            // does not exist, until OnInitDialog enables the box.
            m_pBox[b]->setEnabled(false);
        } else {
            opsGrid->addWidget(m_pBox[b], opCount / 4, opCount % 4);
            // Counted apart from b, because the warehouse boxes in the sequence would leave holes
            // in this grid.
            ++opCount;
            ConnectCommand(m_pBox[b], this,
                           b == BoxAdmin ? &CUserRightsDlg::OnAdminBox : &CUserRightsDlg::OnRightBox);
        }
    }

    auto* add = new QPushButton(QStringLiteral("增加"), this);
    auto* del = new QPushButton(QStringLiteral("删除"), this);
    auto* modify = new QPushButton(QStringLiteral("修改"), this);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    auto* back = new QPushButton(QStringLiteral("返回"), this);
    // Otherwise Enter in the editable name field could press one of these buttons.
    for (QPushButton* b : {add, del, modify, ok, back})
        b->setAutoDefault(false);

    auto* userRow = new QHBoxLayout;
    userRow->addWidget(new QLabel(QStringLiteral("用户"), this));
    userRow->addWidget(m_pUser, 1);
    userRow->addWidget(add);
    userRow->addWidget(del);
    userRow->addWidget(modify);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(back);
    auto* main = new QVBoxLayout(this);
    main->addLayout(userRow);
    main->addWidget(ops);
    main->addWidget(stores);
    main->addLayout(buttons);

    // activated comes only from a choice by the user, so the setCurrentIndex in FillUserList does
    // not run OnSelectUser.
    connect(m_pUser, qOverload<int>(&QComboBox::activated), this, &CUserRightsDlg::OnSelectUser);
    ConnectCommand(add, this, &CUserRightsDlg::OnAddUser);
    ConnectCommand(del, this, &CUserRightsDlg::OnDeleteUser);
    ConnectCommand(modify, this, &CUserRightsDlg::OnModifyUser);
    ConnectCommand(ok, this, &CUserRightsDlg::OnOK);
    ConnectCommand(back, this, &QDialog::reject);
}

int CUserRightsDlg::exec()
{
    if (!OnInitDialog())
        return QDialog::Rejected;
    return QDialog::exec();
}

bool CUserRightsDlg::OnInitDialog()
{
    if (!IsAdministrator()) {
        AfxMessageBox(NoSettingRightText(), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    try {
        CDbConnection& conn = *m_app.m_pConnection;
        // Runs before the list is read, so that an operator it stores already appears in it.
        Operators::SeedAdministrator(conn, m_app.m_strAppDir);
        m_nSel = 0;
        FillUserList();
        m_strPrevUser = m_strUserName;
        CRecordset rs;
        rs.Open(conn, QStringLiteral("SELECT * FROM 仓库"));
        // Stops at the last slot or the last record; warehouses beyond the slots get no box, and
        // unused slots stay disabled.
        for (int i = 0; i < RIGHTS_WAREHOUSE_SLOTS && !rs.IsEOF(); ++i, rs.MoveNext()) {
            m_pBox[BoxWarehouse1 + i]->setText(m_app.GetFieldText(rs, QStringLiteral("仓库名称")));
            m_pBox[BoxWarehouse1 + i]->setEnabled(true);
        }
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONERROR);
        return false;
    }
    if (m_app.m_bTradingEdition)
        for (int b = 0; b < RIGHTS_BOX_COUNT; ++b)
            if (RightsBoxAt(b).production)
                m_pBox[b]->hide();
    // Needed although FillUserList has already shown the boxes: at that time the warehouse boxes
    // were still disabled, so IsShown kept them unticked. m_bBox still holds their rights.
    ShowBoxes();
    return true;
}

bool CUserRightsDlg::IsShown(int box) const
{
    // the edition's hidden boxes, and the boxes of warehouses that do not exist, are not the
    // administrator's to see or change
    if (m_app.m_bTradingEdition && RightsBoxAt(box).production)
        return false;
    return box < BoxWarehouse1 || box > BoxWarehouse8 || m_pBox[box]->isEnabled();
}

void CUserRightsDlg::ReadBoxes()
{
    // the word stored is what the box shows: a box not shown never contributes
    for (int b = 0; b < RIGHTS_BOX_COUNT; ++b)
        m_bBox[b] = IsShown(b) && m_pBox[b]->isChecked();
}

void CUserRightsDlg::ShowBoxes()
{
    for (int b = 0; b < RIGHTS_BOX_COUNT; ++b)
        m_pBox[b]->setChecked(m_bBox[b] && IsShown(b));
}

// Turns the ticks into the rights word. When that word is RIGHTS_ADMIN, the array is widened to
// all rights for the existing warehouses, so the next ShowBoxes ticks them too.
void CUserRightsDlg::EncodeRights()
{
    m_nRights = ::EncodeRights(m_bBox);
    if (m_nRights == RIGHTS_ADMIN)
        m_bBox = AllRights(g_nWarehouseCount);
}

void CUserRightsDlg::DecodeRights(int rights)
{
    m_nRights = rights;
    m_bBox = ::DecodeRights(rights, g_nWarehouseCount);
}

// The Operators calls answer with a text: empty means the change was made, anything else is the
// reason for refusing, shown here. True tells the caller to stop and leave the box as it is.
bool CUserRightsDlg::Refused(const QString& refusal)
{
    if (refusal.isEmpty())
        return false;
    AfxMessageBox(refusal);
    return true;
}

// Reads the operators again and selects row m_nSel, so callers set that index first. It also
// replaces the ticks and both name fields with the stored state, dropping unsaved edits.
void CUserRightsDlg::FillUserList()
{
    const auto rows = Operators::List(*m_app.m_pConnection);
    m_pUser->clear();
    for (const auto& r : rows)
        m_pUser->addItem(r.name);
    // After a deletion the index may lie past the end: with row 3 of four gone, three rows remain
    // and the selection returns to row 0.
    if (m_nSel >= rows.size())
        m_nSel = 0;
    // Cleared first, so an empty list leaves no ticks from the operator shown before.
    m_bBox = RightsBoxes{};
    if (m_nSel < rows.size())
        DecodeRights(rows[m_nSel].rights);
    m_pUser->setCurrentIndex(rows.isEmpty() ? -1 : m_nSel);
    m_strUserName = m_pUser->currentText();
    m_strPrevUser = m_strUserName;
    ShowBoxes();
}

void CUserRightsDlg::OnSelectUser(int index)
{
    if (index < 0)
        return;
    m_nSel = index;
    m_strUserName = m_strPrevUser = m_pUser->itemText(index);
    m_bBox = RightsBoxes{};
    // Looks the operator up by name in a fresh list, since the rows may have changed since the
    // combo box was filled. A name no longer found shows no rights.
    const auto rows = Operators::List(*m_app.m_pConnection);
    const int at = Operators::IndexOf(rows, m_strUserName);
    if (at >= 0)
        DecodeRights(rows[at].rights);
    ShowBoxes();
}

// Passes the ticks through the rights word and back, so the boxes show what would be stored,
// including the full set that comes with the administrator right.
void CUserRightsDlg::OnAdminBox()
{
    ReadBoxes();
    EncodeRights();
    ShowBoxes();
}

void CUserRightsDlg::OnRightBox()
{
    OnAdminBox();
}

void CUserRightsDlg::OnAddUser()
{
    ReadBoxes();
    EncodeRights();
    m_strUserName = AccountSets::CleanName(m_pUser->currentText());
    try {
        if (Refused(Operators::Add(*m_app.m_pConnection, m_strUserName, m_nRights, m_app.m_strAppDir)))
            return;
        // The new operator's row depends on the order List returns, so it is searched for before
        // the refill selects it.
        m_nSel = Operators::IndexOf(Operators::List(*m_app.m_pConnection), m_strUserName);
        FillUserList();
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONERROR);
    }
}

// Renames and stores the rights in one call. m_strPrevUser keeps the name as it was selected while
// the user types another into the combo box; without it the record to change could not be found.
void CUserRightsDlg::OnModifyUser()
{
    ReadBoxes();
    EncodeRights();
    m_strUserName = AccountSets::CleanName(m_pUser->currentText());
    try {
        if (Refused(Operators::Modify(*m_app.m_pConnection, m_strPrevUser, m_strUserName, m_nRights)))
            return;
        m_nSel = Operators::IndexOf(Operators::List(*m_app.m_pConnection), m_strUserName);
        FillUserList();
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONERROR);
    }
}

// Deletes the operator named in the edit field, not the selected row. m_nSel is kept, so the
// refill shows the row that now stands at that position.
void CUserRightsDlg::OnDeleteUser()
{
    m_strUserName = AccountSets::CleanName(m_pUser->currentText());
    try {
        if (Refused(Operators::Delete(*m_app.m_pConnection, m_strUserName, m_app.m_strUser)))
            return;
        FillUserList();
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONERROR);
    }
}

// Stores the rights under the name in the field and closes only on success; a refusal or database
// error leaves the box open with its ticks. Adding, renaming and deleting have their own buttons
// and do not wait for this one.
void CUserRightsDlg::OnOK()
{
    ReadBoxes();
    EncodeRights();
    m_strUserName = AccountSets::CleanName(m_pUser->currentText());
    try {
        if (Refused(Operators::SaveRights(*m_app.m_pConnection, m_strUserName, m_nRights)))
            return;
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONERROR);
        return;
    }
    accept();
}
