#pragma once
// The grid of the screens: a grid whose columns can carry a list of choices. The owner
// fills m_strChoices[c][1..49] (entry 0 is not used) for the columns that take a fixed
// set of values; editing a cell of such a column opens an editable drop-down list of
// the entries up to the first empty one, every other cell a right-aligned edit box.

#include "common/GridCtrl.h"

#include <QStringList>

constexpr int CHOICE_COLUMNS = 50;
constexpr int CHOICE_ENTRIES = 50;

enum class CellEditorKind { EditBox, DropDown };

// Which editor a cell of column nCol gets, and (for a drop-down) its items: the entries
// [nCol][1], [nCol][2] … up to the first empty one. Only columns 1..49 carry lists.
CellEditorKind ChooseCellEditor(const QString (&choices)[CHOICE_COLUMNS][CHOICE_ENTRIES], int nCol,
                                QStringList* items);

class CChoiceGridCtrl : public CGridCtrl {
    Q_OBJECT
public:
    explicit CChoiceGridCtrl(QWidget* parent = nullptr);
    ~CChoiceGridCtrl() override;

    QWidget* CreateCellEditor(QWidget* parent, int nRow, int nCol, const QString& text) override;

    QString m_strChoices[CHOICE_COLUMNS][CHOICE_ENTRIES];
};
