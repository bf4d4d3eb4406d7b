#pragma once
// The cost screen's product grid as the rows of its product list (CostProductList.h): the
// list's recordsets are shown through the grid's binding.

#include "workshop/CostProductList.h"

class CGridBinding;

class CCostListGrid : public CCostProductList::CRows {
public:
    explicit CCostListGrid(CGridBinding& binding) : m_binding(binding) {}

    const CRecordset* Recordset() const override;
    SqlText Query() const override;
    std::unique_ptr<CRecordset> Show(std::unique_ptr<CRecordset> rs, const SqlText& query,
                                     const QVector<int>* found) override;
    void ShowAgain() override;
    void SetShownText(std::function<QString(int record, int col, const QString& text)> text) override;

private:
    CGridBinding& m_binding;
};
