/*
 * Passes the product list's calls on to the grid's binding, which holds the recordset and its
 * query.
 */
#include "workshop/CostListGrid.h"

#include "db/Recordset.h"
#include "workshop/GridBinding.h"

const CRecordset* CCostListGrid::Recordset() const
{
    return m_binding.m_pRecordset.get();
}

SqlText CCostListGrid::Query() const
{
    return m_binding.m_shown;
}

std::unique_ptr<CRecordset> CCostListGrid::Show(std::unique_ptr<CRecordset> rs, const SqlText& query,
                                                const QVector<int>* found)
{
    // Taken out before Adopt, so the old recordset outlives the switch and its ownership goes to
    // the caller.
    std::unique_ptr<CRecordset> before = std::move(m_binding.m_pRecordset);
    m_binding.Adopt(std::move(rs), query);
    // An empty found list differs from null: null shows every record.
    if (found)
        m_binding.FillRecords(*found);
    else
        m_binding.Fill();
    return before;
}

void CCostListGrid::ShowAgain()
{
    m_binding.Fill();
}

void CCostListGrid::SetShownText(std::function<QString(int record, int col, const QString& text)> text)
{
    m_binding.m_shownText = std::move(text);
}
