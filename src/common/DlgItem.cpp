/*
 * Stores a numeric id on a widget as a dynamic property and finds widgets by that id.
 */
#include "common/DlgItem.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVariant>
#include <QWidget>

namespace {
constexpr const char* kIdProperty = "dlgCtrlId";
}

void SetDlgCtrlID(QWidget* widget, int id)
{
    if (widget)
        widget->setProperty(kIdProperty, id);
}

int GetDlgCtrlID(const QWidget* widget)
{
    if (!widget)
        return 0;
    // A widget without the property yields an invalid QVariant, which converts to 0, the value for
    // no id.
    return widget->property(kIdProperty).toInt();
}

QWidget* FindDlgItem(const QWidget* parent, int id)
{
    // Id 0 is turned away because every widget without an id would match it.
    if (!parent || id == 0)
        return nullptr;
    // The search covers all levels below parent; if an id occurs twice, the first widget in Qt's
    // child order is returned.
    const auto children = parent->findChildren<QWidget*>();
    for (QWidget* w : children)
        if (GetDlgCtrlID(w) == id)
            return w;
    return nullptr;
}

QDialogButtonBox* MakeOkCancelButtons(QWidget* parent, QPushButton** ok, QPushButton** cancel)
{
    auto* buttons = new QDialogButtonBox(parent);
    QPushButton* okButton = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    QPushButton* cancelButton = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    SetDlgCtrlID(okButton, 1);
    SetDlgCtrlID(cancelButton, 2);
    okButton->setDefault(true);
    if (ok)
        *ok = okButton;
    if (cancel)
        *cancel = cancelButton;
    return buttons;
}
