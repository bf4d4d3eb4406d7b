/*
 * Picks the editor for a grid cell from the choice table: ChooseCellEditor decides by column and
 * collects the entries, and CreateCellEditor builds the matching widget around the cell's present
 * text.
 */
#include "common/ChoiceGridCtrl.h"

#include <QComboBox>
#include <QLineEdit>

CellEditorKind ChooseCellEditor(const QString (&choices)[CHOICE_COLUMNS][CHOICE_ENTRIES], int nCol,
                                QStringList* items)
{
    if (items)
        items->clear();
    // The range test comes first because it guards the index. An empty entry 1 means no list, even
    // if later entries are filled.
    if (nCol < 1 || nCol >= CHOICE_COLUMNS || choices[nCol][1].isEmpty())
        return CellEditorKind::EditBox;
    // With entries "a", "b", "", "d" from 1 on, the items are "a" and "b".
    if (items)
        for (int i = 1; i < CHOICE_ENTRIES && !choices[nCol][i].isEmpty(); ++i)
            items->append(choices[nCol][i]);
    return CellEditorKind::DropDown;
}

CChoiceGridCtrl::CChoiceGridCtrl(QWidget* parent) : CGridCtrl(parent) {}

CChoiceGridCtrl::~CChoiceGridCtrl() = default;

QWidget* CChoiceGridCtrl::CreateCellEditor(QWidget* parent, int, int nCol, const QString& text)
{
    QStringList items;
    if (ChooseCellEditor(m_strChoices, nCol, &items) == CellEditorKind::DropDown) {
        auto* combo = new QComboBox(parent);
        combo->setEditable(true); // the user may also type a value that is not listed
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItems(items);
        // Set after addItems, since filling an empty combo box selects its first item and would
        // replace the cell's text.
        combo->setEditText(text);
        return combo;
    }
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setText(text);
    return edit;
}
