// The network settings box.
#include "app/NetworkSetupDlg.h"

#include "common/CommandGuard.h"
#include "common/DlgItem.h"
#include "common/TreeTextEditDlg.h"
#include "core/MessageBox.h"
#include "core/NetworkSettings.h"
#include "core/OutbarLayout.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CNetworkSetupDlg::CNetworkSetupDlg(QWidget* parent)
    : QDialog(parent)
    , m_bStartup(theApp.m_strUser.isEmpty())
{
    setWindowTitle(QStringLiteral("网络设置"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("数据库所在机器IP地址:"), this));
    m_pServer = new QLineEdit(this);
    m_pServer->setMinimumWidth(200);
    SetDlgCtrlID(m_pServer, 1133);
    row->addWidget(m_pServer, 1);
    layout->addLayout(row);
    layout->addWidget(new QLabel(QStringLiteral("注：数据库在本机上请不要填写"), this));

    auto* buttons = new QHBoxLayout;
    m_pLayout = new QPushButton(QStringLiteral("界面设置"), this);
    m_pLayout->setAutoDefault(false);
    m_pLayout->hide(); // hidden until the administrator opens the box
    SetDlgCtrlID(m_pLayout, 1162);
    buttons->addWidget(m_pLayout);
    buttons->addStretch(1);
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    buttons->addWidget(MakeOkCancelButtons(this, &ok, &cancel));
    layout->addLayout(buttons);
    ConnectCommand(ok, this, &CNetworkSetupDlg::OnOK);
    ConnectCommand(cancel, this, &QDialog::reject);
    ConnectCommand(m_pLayout, this, &CNetworkSetupDlg::OnLayoutSetup);
}

bool CNetworkSetupDlg::OnInitDialog()
{
    m_bInitDone = true;
    m_strServerIP = NetworkSettings::ReadServerText(theApp.m_strAppDir);
    m_strShownIP = m_strServerIP;
    m_pServer->setText(m_strServerIP);
    m_pLayout->setVisible(IsAdministrator());
    m_pServer->setFocus();
    return true;
}

int CNetworkSetupDlg::exec()
{
    if (!m_bInitDone)
        OnInitDialog();
    return QDialog::exec();
}

void CNetworkSetupDlg::OnOK()
{
    m_strServerIP = m_pServer->text();
    const QString refusal = NetworkSettings::SaveNetworkSettings(theApp.m_strAppDir, m_strServerIP, g_nRights,
                                                                m_bStartup);
    if (!refusal.isEmpty()) {
        AfxMessageBox(refusal, MB_OK | MB_ICONINFORMATION);
        m_pServer->setFocus();
        return;
    }
    // the running program keeps its connection: a changed address is taken at the next
    // start (at start-up the address is tried at once, so nothing is said then)
    if (!m_bStartup && m_strServerIP.trimmed() != m_strShownIP.trimmed())
        AfxMessageBox(NextStartText(), MB_OK | MB_ICONINFORMATION);
    accept();
}

QString CNetworkSetupDlg::NextStartText()
{
    return QStringLiteral("网络设置已保存，程序下次启动时生效。");
}

namespace {

// The tree-file editor on the common layout; without the file it starts on the layout the
// operators' bars show then, the edition's built-in one, so that an item added keeps the rest.
class CLayoutEditDlg : public CTreeTextEditDlg {
public:
    using CTreeTextEditDlg::CTreeTextEditDlg;
    bool OnInitDialog() override
    {
        if (!CTreeTextEditDlg::OnInitDialog())
            return false;
        if (!QFileInfo::exists(m_strFilePath))
            SetEditText(CNetworkSetupDlg::BuiltInLayoutText());
        return true;
    }
};

} // namespace

QString CNetworkSetupDlg::BuiltInLayoutText()
{
    const OutbarLayout layout = OutbarLayoutRules::BuiltInLayout(theApp.m_bTradingEdition != 0, theApp.m_strCompany);
    QStringList lines;
    for (const OutbarLayoutFolder& folder : layout.folders) {
        lines << folder.name;
        for (const OutbarLayoutItem& item : folder.items)
            lines << QStringLiteral(" ") + item.text;
    }
    return lines.join(QLatin1Char('\n'));
}

void CNetworkSetupDlg::OnLayoutSetup()
{
    if (!CheckRight(0))
        return;
    CLayoutEditDlg dlg(this);
    dlg.m_strFilePath = theApp.m_strAppDir + QStringLiteral("Config.txt");
    dlg.m_roots = TreeText::Roots::Several; // every folder of the bar is a root
    dlg.DoModal();
}
