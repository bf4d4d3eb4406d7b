// The stock list's split, combine and reinitialisation commands: the questions and the
// list rows; the rules are in SplitCombine and Reinitialise.
#include "common/ScreenOpeners.h"
#include "core/Utf8.h"
#include "stock/StockDlg.h"

#include "common/ChoiceGridCtrl.h"
#include "core/MessageBox.h"
#include "core/Progress.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "stock/Reinitialise.h"
#include "stock/SplitCombine.h"

#include <QSet>

void CStockDlg::OnSplitProduct()
{
    SplitOrCombine(true);
}

void CStockDlg::OnCombineProduct()
{
    SplitOrCombine(false);
}

void CStockDlg::SplitOrCombine(bool split)
{
    // the condition that shows the buttons
    if (!theApp.m_strWarehouseName.contains(T("成品库")) && !IsAdministrator())
        return;
    const int row = ChosenRow();
    if (row < 1) {
        AfxMessageBox(split ? T("请选择要拆分的行！") : T("请选择要组合的行！"), MB_OK);
        return;
    }
    CDbConnection& conn = *theApp.m_pConnection;
    const QString codeText = CellText(row, SF_CODE).trimmed();
    const qlonglong code = codeText.toLongLong();
    const QString name = CellText(row, SF_NAME);
    const QString spec = CellText(row, SF_MODEL);
    auto openDefinition = [&] {
        ScreenOpeners::OpenProductSplit(this, codeText, name + T("(") + spec + T(")"));
    };
    using SplitCombine::Direction;
    const Direction dir = split ? Direction::Split : Direction::Combine;
    try {
        QList<SplitCombine::Part> parts = SplitCombine::ReadDefinition(conn, code);
        if (parts.isEmpty()) {
            openDefinition();
            parts = SplitCombine::ReadDefinition(conn, code);
            if (parts.isEmpty())
                return;
        }
        if (AfxMessageBox(SplitCombine::Question(dir, name, spec, parts), MB_YESNO | MB_ICONINFORMATION) != IDYES) {
            openDefinition();
            return;
        }
        const QString refusal =
            SplitCombine::Apply(theApp.SaveContext(), dir, code, parts,
                                QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        if (!refusal.isEmpty()) {
            AfxMessageBox(refusal, MB_OK);
            return;
        }
        QSet<qlonglong> touched{code};
        for (const SplitCombine::Part& p : parts)
            touched.insert(p.code);
        RefreshCountCells(touched);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}

// The count cells of the listed rows of these products, as the database holds them now.
void CStockDlg::RefreshCountCells(const QSet<qlonglong>& codes)
{
    CDbConnection& conn = *theApp.m_pConnection;
    for (int r = 1; r < m_nRows; ++r) {
        const qlonglong code = CellText(r, SF_CODE).trimmed().toLongLong();
        if (!codes.contains(code))
            continue;
        CRecordset rs;
        rs.Open(conn, T("SELECT 仓库数, 门店数, 库存数 FROM 产品 WHERE 产品编码=?"), {code}, adOpenStatic);
        if (rs.IsEOF())
            continue;
        SetCellText(r, SF_WAREHOUSE, StockCountText(rs.GetValue(0).toDouble()));
        SetCellText(r, SF_STORE, StockCountText(rs.GetValue(1).toDouble()));
        SetCellText(r, SF_STOCK, StockCountText(rs.GetValue(2).toDouble()));
    }
    m_grid->Invalidate();
}

void CStockDlg::OnReinitialise()
{
    if (AfxMessageBox(Reinitialise::QuestionText(), MB_YESNO | MB_ICONINFORMATION) != IDYES)
        return;
    TakeValues();
    QList<ReinitRow> rows;
    for (int r = 1; r < m_nRows; ++r) {
        ReinitRow row;
        row.code = CellText(r, SF_CODE);
        if (row.code.trimmed().isEmpty())
            continue;
        row.category = CellText(r, SF_CATEGORY);
        row.name = CellText(r, SF_NAME);
        row.spec = CellText(r, SF_MODEL);
        row.unit = CellText(r, SF_UNIT);
        row.order = CellText(r, SF_ORDER);
        row.warehouseCode = CellText(r, FieldPosition(T("仓库代号")));
        row.warehouseQty = CellText(r, SF_WAREHOUSE);
        row.costPrice = CellText(r, SF_COST);
        rows << row;
    }
    try {
        Reinitialise::Products(theApp.SaveContext(), rows, m_strTo, [](int pos) { ReportProgress(pos); });
    } catch (const CDbException& e) {
        ReportProgress(0);
        AfxMessageBox(T("初始化没有做完，已做完的产品保留，再次初始化即可做完其余的：") + e.Description(),
                      MB_OK | MB_ICONWARNING);
    }
    m_grid->Invalidate();
}
