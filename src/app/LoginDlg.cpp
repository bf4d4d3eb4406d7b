// The login box.
#include "app/LoginDlg.h"

#include "app/HoverButton.h"
#include "common/CommandGuard.h"
#include "core/AccountSets.h"
#include "core/LoginService.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor kBoxColour(201, 201, 201);

// The picture beside the fields (clicking it leaves network mode).
QPixmap MakePicture(const QSize& size)
{
    // A new QPixmap holds undefined pixels until something is painted, so the gradient has to
    // cover the whole rectangle before the text goes on.
    QPixmap pm(size);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(0x3A, 0x6E, 0xA5));
    g.setColorAt(1, QColor(0x9C, 0xBC, 0xDC));
    p.fillRect(pm.rect(), g);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPointSize(15);
    f.setBold(true);
    p.setFont(f);
    // Each text is centred in an overlapping two-thirds of the picture. With the height of 146
    // used here, 146 / 3 is 48, so this line is centred in rows 0 to 98 and the smaller one below
    // in rows 48 to 146.
    p.drawText(pm.rect().adjusted(0, 0, 0, -size.height() / 3), Qt::AlignCenter, QStringLiteral("进销存"));
    f.setPointSize(9);
    f.setBold(false);
    p.setFont(f);
    p.drawText(pm.rect().adjusted(0, size.height() / 3, 0, 0), Qt::AlignCenter, QStringLiteral("Vendaron"));
    return pm;
}

} // namespace

// Builds and wires the controls but reads no data: operators, sets and the server text are filled
// in later by OnInitDialog. The service made here belongs to the dialog and is deleted in the
// destructor.
CLoginDlg::CLoginDlg(CVendaronApp& app, QWidget* parent)
    : QDialog(parent), m_app(app), m_pService(new CLoginService(app))
{
    setWindowTitle(QStringLiteral("登录"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBoxColour);
    pal.setColor(QPalette::Button, kBoxColour);
    setPalette(pal);
    setAutoFillBackground(true);

    m_pPicture = new QPushButton(this);
    m_pPicture->setFlat(true);
    // Without focus the picture stays out of the tab order, so the keyboard moves only among the
    // fields and buttons.
    m_pPicture->setFocusPolicy(Qt::NoFocus);
    m_pPicture->setFixedSize(110, 150);
    m_pPicture->setIcon(QIcon(MakePicture(QSize(106, 146))));
    m_pPicture->setIconSize(QSize(106, 146));

    m_pGroup = new QGroupBox(this);
    m_pOperator = new QComboBox(m_pGroup);
    m_pOperator->setEditable(true);
    // The operator may type a name that is not listed. NoInsert keeps such text from becoming a
    // list entry when Enter is pressed.
    m_pOperator->setInsertPolicy(QComboBox::NoInsert);
    m_pPassword = new QLineEdit(m_pGroup);
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_pServer = new QLineEdit(m_pGroup);
    // The server field and the set check box start disabled. OnInitDialog enables them only when a
    // server name was handed in, and OnLeaveNetwork disables them again.
    m_pServer->setEnabled(false);
    m_pOtherSet = new QCheckBox(QStringLiteral("使用其它套帐"), m_pGroup);
    m_pOtherSet->setEnabled(false);
    m_pSetList = new QComboBox(m_pGroup);
    m_pSetList->setEditable(true);
    m_pSetList->setInsertPolicy(QComboBox::NoInsert);

    auto* form = new QGridLayout(m_pGroup);
    form->addWidget(new QLabel(QStringLiteral("操作员"), m_pGroup), 0, 0);
    form->addWidget(m_pOperator, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("密  码"), m_pGroup), 1, 0);
    form->addWidget(m_pPassword, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("服务器"), m_pGroup), 2, 0);
    form->addWidget(m_pServer, 2, 1);
    form->addWidget(m_pOtherSet, 3, 1);
    form->addWidget(new QLabel(QStringLiteral("其它套帐"), m_pGroup), 4, 0);
    form->addWidget(m_pSetList, 4, 1);
    form->setColumnMinimumWidth(1, 170);

    m_pOK = new CHoverButton(QStringLiteral("    登录"), this);
    m_pCancel = new CHoverButton(QStringLiteral("    取消"), this);
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize);
    m_pOK->LoadBitmaps(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(icon));
    m_pCancel->LoadBitmaps(style()->standardIcon(QStyle::SP_DialogCancelButton).pixmap(icon));
    m_pOK->SetAlign(4);
    m_pCancel->SetAlign(4);
    m_pOK->setDefault(true);
    m_pOK->setMinimumWidth(90);
    m_pCancel->setMinimumWidth(90);

    auto* top = new QHBoxLayout;
    top->addWidget(m_pPicture, 0, Qt::AlignTop);
    top->addWidget(m_pGroup, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pOK);
    buttons->addWidget(m_pCancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(buttons);
    // The size hint is right only once the layouts hold all their widgets, so the size is fixed
    // after they are built.
    setFixedSize(sizeHint());

    ConnectCommand(m_pOK, this, &CLoginDlg::OnOK);
    ConnectCommand(m_pCancel, this, &QDialog::reject);
    ConnectCommand(m_pOtherSet, this, &CLoginDlg::OnOtherSet);
    connect(m_pSetList, &QComboBox::editTextChanged, this, &CLoginDlg::OnSetNameEdit);
    connect(m_pSetList, qOverload<int>(&QComboBox::activated), this, &CLoginDlg::OnSetNameSelect);
    ConnectCommand(m_pPicture, this, &CLoginDlg::OnLeaveNetwork);
}

CLoginDlg::~CLoginDlg()
{
    delete m_pService;
}

// Fills the box on its first showing only. If OnInitDialog was already called directly, showing
// the box does not fill it a second time.
void CLoginDlg::showEvent(QShowEvent* event)
{
    if (!m_bInitialised)
        OnInitDialog();
    QDialog::showEvent(event);
    const QString shot = qEnvironmentVariable("VENDARON_SCREENSHOT");
    // With the environment variable set, the box saves a picture of itself after half a second and
    // closes as cancelled, so RunLoginDialog then returns false.
    if (!shot.isEmpty())
        QTimer::singleShot(500, this, [this, shot] {
            grab().save(shot, "PNG");
            reject();
        });
}

// QDialog sends both accept() and reject() through here, so the password leaves the member and the
// field whether the login succeeded or was cancelled. Callers must not expect it after exec()
// returns.
void CLoginDlg::done(int result)
{
    m_strPassword.clear();
    m_pPassword->clear();
    QDialog::done(result);
}

// Moves all five values at once between controls and members: true reads the controls, false
// writes them. A handler that changes one member must read first, otherwise writing back replaces
// what the operator has typed since with older values.
void CLoginDlg::UpdateData(bool fromControls)
{
    if (fromControls) {
        m_strOperator = m_pOperator->currentText();
        m_strPassword = m_pPassword->text();
        m_strServer = m_pServer->text();
        m_bOtherSet = m_pOtherSet->isChecked();
        m_strSetName = m_pSetList->currentText();
        return;
    }
    m_pOperator->setEditText(m_strOperator);
    m_pPassword->setText(m_strPassword);
    m_pServer->setText(m_strServer);
    m_pOtherSet->setChecked(m_bOtherSet);
    // setEditText would emit editTextChanged and run OnSetNameEdit in the middle of the transfer,
    // so the list's signals are held until the function ends.
    const QSignalBlocker block(m_pSetList);
    m_pSetList->setEditText(m_strSetName);
}

// Reloads the names from the open database and replaces m_strOperator with the service's
// preselection, so a name typed before the call is lost unless the caller keeps it. After a
// database error the list is simply empty.
void CLoginDlg::FillOperators()
{
    m_pOperator->clear();
    QStringList names;
    try {
        names = m_pService->OperatorNames();
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONERROR);
    }
    m_pOperator->addItems(names);
    m_strOperator = CLoginService::Preselect(names, m_strLastUser);
    // indexOf gives -1 for a name that is not in the list, which for a combo box means no
    // selection.
    m_pOperator->setCurrentIndex(int(names.indexOf(m_strOperator)));
}

void CLoginDlg::OnInitDialog()
{
    // Set before anything else, because the message boxes below run an event loop and a show event
    // arriving there must not start the filling again.
    m_bInitialised = true;
    try {
        m_pService->PrepareOpening();
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONERROR);
    }
    m_pGroup->setTitle(QStringLiteral("操作员登录(默认密码%1)").arg(m_pService->DefaultPassword()));
    m_strLastUser = m_pService->LastUser();
    FillOperators();
    // Records which server the open connection belongs to. CheckServerChanged and OnOK later
    // compare the field with this text to see whether the operator changed it.
    m_strConnectedServer = m_strServer;
    if (!m_strServer.isEmpty()) {
        m_pServer->setEnabled(true);
        m_pOtherSet->setEnabled(true);
    }
    const QSignalBlocker block(m_pSetList);
    m_pSetList->clear();
    m_pSetList->addItems(m_pService->SetList());
    // the list offers its entries; the field names a set only while one is used
    m_bOtherSet = !m_app.m_strSetPrefix.isEmpty();
    m_strSetName = m_bOtherSet ? m_app.m_strSetPrefix : QString();
    UpdateData(false);
    m_pPassword->setFocus();
}

// Typing only records the name. The set itself is opened by the check box, by a choice from the
// list or by OnOK.
void CLoginDlg::OnSetNameEdit(const QString& text)
{
    m_strSetName = text;
}

// Choosing a list entry counts as ticking the box and naming that set. The controls are read first
// so that writing back keeps the typed operator and password, and OnOtherSet then does the switch
// from the controls.
void CLoginDlg::OnSetNameSelect(int index)
{
    if (index < 0)
        return;
    UpdateData(true);
    m_strSetName = AccountSets::CleanName(m_pSetList->itemText(index));
    m_bOtherSet = true;
    UpdateData(false);
    OnOtherSet();
}

// Switches the application to the set the controls describe, or back to the main one when the box
// is not ticked. After Switched or Created the set list and the operators are reloaded, since both
// may differ in the new set; on other results the open set stays.
void CLoginDlg::OnOtherSet()
{
    UpdateData(true);
    QStringList entries;
    for (int i = 0; i < m_pSetList->count(); ++i)
        entries << m_pSetList->itemText(i);
    QString lastUser;
    const auto result = AccountSets::SwitchSet(m_app, m_bOtherSet, m_strSetName, entries, &lastUser);
    if (result != AccountSets::SwitchResult::Switched && result != AccountSets::SwitchResult::Created) {
        // the box shows the set that is open
        m_bOtherSet = !m_app.m_strSetPrefix.isEmpty();
        UpdateData(false);
        return;
    }
    // Has to be stored before FillOperators, which preselects the operator from it.
    m_strLastUser = lastUser;
    const QString chosen = m_strSetName;
    {
        const QSignalBlocker block(m_pSetList);
        m_pSetList->clear();
        m_pSetList->addItems(m_pService->SetList());
    }
    m_strSetName = chosen;
    FillOperators();
    UpdateData(false);
    m_pPassword->setFocus();
}

void CLoginDlg::OnLeaveNetwork()
{
    UpdateData(true);
    // With no server in the field and none connected there is no network to leave, so the click
    // only returns the focus to the password.
    if (m_strServer.isEmpty() && m_strConnectedServer.isEmpty()) {
        m_pPassword->setFocus();
        return;
    }
    // the picture carries no caption: what a click on it does is asked first
    if (AfxMessageBox(LeaveNetworkQuestion(), MB_YESNO | MB_ICONQUESTION) != IDYES) {
        // After a refusal the field shows the connected server again, even if the operator had
        // emptied or changed it.
        m_strServer = m_strConnectedServer;
        UpdateData(false);
        m_pPassword->setFocus();
        return;
    }
    if (!AccountSets::LeaveNetwork(m_app))
        return;
    m_strServer.clear();
    m_strConnectedServer.clear();
    m_bOtherSet = !m_app.m_strSetPrefix.isEmpty();
    m_pServer->setEnabled(false);
    m_pOtherSet->setEnabled(false);
    FillOperators();
    UpdateData(false);
    m_pPassword->setFocus();
}

QString CLoginDlg::LeaveNetworkQuestion()
{
    return QStringLiteral("离开网络：改用本机的数据，并删除服务器IP.txt，以后启动也使用本机的数据。\r\n\r\n确实要离开网络吗？");
}

// Compares without surrounding blanks: "SRV " against a connected "SRV" is no change. An emptied
// field means leaving the network, with its question. m_strConnectedServer moves on only after a
// successful change, which is how OnOK notices a failed one.
void CLoginDlg::CheckServerChanged()
{
    const QString server = m_strServer.trimmed();
    if (server == m_strConnectedServer)
        return;
    if (server.isEmpty()) {
        OnLeaveNetwork();
        return;
    }
    if (AccountSets::ChangeServer(m_app, server)) {
        m_strConnectedServer = server;
        FillOperators();
    }
}

// Works in a fixed order: check the name, settle the server, settle the account set, then log in,
// because the login has to run against the database the box names. Each step that fails returns
// and leaves the box open.
void CLoginDlg::OnOK()
{
    UpdateData(true);
    if (AccountSets::CleanName(m_strOperator).isEmpty()) {
        AfxMessageBox(QStringLiteral("用户名不能为空!"));
        m_pOperator->setFocus();
        return;
    }
    CheckServerChanged();
    // Still different means the change of server, or leaving the network, did not succeed. Logging
    // in now would use another server than the one shown.
    if (m_strServer.trimmed() != m_strConnectedServer)
        return;
    // log in on the set that the box names
    const QString wanted = m_bOtherSet ? AccountSets::CleanName(m_strSetName) : QString();
    // An unticked box gives an empty name. With set "A" open and the box unticked, "" differs from
    // "A", so OnOtherSet switches back before the login.
    if (wanted != m_app.m_strSetPrefix) {
        const QString typedOperator = m_strOperator;
        const QString typedPassword = m_strPassword;
        OnOtherSet();
        // The prefix is compared again because OnOtherSet returns nothing; a refused switch shows
        // only in the prefix not having changed.
        if (wanted != m_app.m_strSetPrefix)
            return;
        // OnOtherSet reloaded the operators and preselected one, so the typed values are put back
        // and read into the members that Login uses.
        m_pOperator->setEditText(typedOperator);
        m_pPassword->setText(typedPassword);
        UpdateData(true);
    }

    CLoginService::Result r;
    try {
        r = m_pService->Login(m_strOperator, m_strPassword);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONERROR);
        return;
    }
    if (r.status != CLoginService::Status::Ok) {
        AfxMessageBox(r.message);
        if (r.waitMs > 0) {
            // the wait of repeated wrong passwords: the button rests, the window goes on
            m_pOK->setEnabled(false);
            QPointer<CHoverButton> ok(m_pOK);
            // The dialog as context drops the timer when the dialog is destroyed before the wait
            // is over.
            QTimer::singleShot(r.waitMs, this, [ok] {
                if (ok)
                    ok->setEnabled(true);
            });
        }
        // For a password problem the field is emptied and focused for another try; any other
        // refusal sends the operator to the name field.
        if (r.status == CLoginService::Status::WrongPassword || r.status == CLoginService::Status::Throttled) {
            m_pPassword->clear();
            m_pPassword->setFocus();
        } else {
            m_pOperator->setFocus();
        }
        return;
    }
    // The results come from the service and the application rather than from the typed text, since
    // RunLoginDialog passes these members on.
    m_nRights = r.rights;
    m_strOperator = r.operatorName;
    m_strSetName = m_app.m_strSetPrefix;
    m_bOtherSet = !m_strSetName.isEmpty();
    accept();
}

bool RunLoginDialog(CVendaronApp& app)
{
    CLoginDlg dlg(app);
    // Must be set before exec(), because OnInitDialog takes it as the connected server and enables
    // the network controls by it.
    if (app.m_bNetwork)
        dlg.m_strServer = app.m_strServer;
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // An empty server name means local data, so the data folder is then the program's own folder.
    app.m_strDataDir = dlg.m_strServer.isEmpty() ? app.m_strAppDir : CVendaronApp::NetworkDataDir(dlg.m_strServer);
    app.m_strSetPrefix = dlg.m_bOtherSet ? dlg.m_strSetName : QString();
    g_nRights = dlg.m_nRights;
    app.m_strUser = dlg.m_strOperator;
    app.m_strPassword.clear();
    return !app.m_strUser.isEmpty();
}
