// The about box.
#include "app/AboutDlg.h"

#include "common/CommandGuard.h"
#include "common/DlgItem.h"
#include "core/MessageBox.h"
#include "core/SelfUpdate.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("关于本软件"));
    auto* layout = new QHBoxLayout(this);
    auto* icon = new QLabel(this);
    // A null icon means the application set none. The style's computer icon then stands in, so the
    // label is not left blank.
    QIcon programIcon = QApplication::windowIcon();
    if (programIcon.isNull())
        programIcon = style()->standardIcon(QStyle::SP_ComputerIcon);
    icon->setPixmap(programIcon.pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon);

    auto* texts = new QVBoxLayout;
    auto* edition = new QLabel(QStringLiteral("Melcor专版"), this);
    edition->setAlignment(Qt::AlignCenter);
    QFont big = edition->font();
    // The size is scaled from the dialog's own font, so the label follows the system setting: 10
    // pt becomes 13 pt, 9 pt becomes 11.7 pt, a fraction that the floating-point setter keeps.
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    edition->setFont(big);
    texts->addWidget(edition);
    auto* version = new QLabel(VersionText(), this);
    version->setAlignment(Qt::AlignCenter);
    // Lets the user select the version with the mouse and copy it.
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(version);
    auto* back = new QPushButton(QStringLiteral("返回"), this);
    SetDlgCtrlID(back, IDOK);
    back->setDefault(true);
    ConnectCommand(back, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(back);
    row->addStretch(1);
    texts->addLayout(row);
    // Only the text column has a stretch, so a wider window leaves the icon column at its natural
    // width.
    layout->addLayout(texts, 1);
    setMinimumWidth(300);
}

// Static, so the version line can be had without building the box.
QString CAboutDlg::VersionText()
{
    return QStringLiteral("Vendaron 进销存  版本 ") + ProgramVersion();
}
