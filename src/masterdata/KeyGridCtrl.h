#pragma once
// The grid of the base-data editor and the warehouse screen. Column 1 shows the row's key,
// which the table assigns: it is never edited in place, since a key typed over another
// record's would make 存盘 write the row into that record.

#include "common/ChoiceGridCtrl.h"

class CKeyGridCtrl : public CChoiceGridCtrl {
public:
    static constexpr int kKeyColumn = 1;

    using CChoiceGridCtrl::CChoiceGridCtrl;

    QWidget* CreateCellEditor(QWidget* parent, int nRow, int nCol, const QString& text) override
    {
        if (nCol == kKeyColumn)
            return nullptr;
        return CChoiceGridCtrl::CreateCellEditor(parent, nRow, nCol, text);
    }
};
