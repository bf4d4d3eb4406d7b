/*
 * Gives unfinished dialogs and commands one shared notice: SetUpPlaceholderDialog lays it out with
 * a closing button, ShowNotYetAvailable puts it in a message box.
 */
#include "common/Placeholder.h"

#include "core/MessageBox.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

void SetUpPlaceholderDialog(QDialog* dlg, const QString& title)
{
    dlg->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dlg);
    auto* label = new QLabel(NotYetAvailableText(), dlg);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumSize(240, 80);
    layout->addWidget(label);
    auto* buttons = new QDialogButtonBox(dlg);
    QPushButton* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    close->setDefault(true);
    // The button has the reject role, so pressing it ends the dialog as rejected, like Escape.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    layout->addWidget(buttons);
}

void ShowNotYetAvailable()
{
    AfxMessageBox(NotYetAvailableText(), MB_OK | MB_ICONINFORMATION);
}
