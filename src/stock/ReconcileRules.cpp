// 补平 (reconcile) and 盘点(初始化) (stocktake) of the product the movement query shows.
#include "common/GridCtrl.h"
#include "core/MessageBox.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "save/StockWriter.h"
#include "save/StockModel.h"
#include "stock/StockQueryModel.h"
#include "db/DbValues.h"

#include <vector>

namespace {

// A stock bill header without a warehouse, and what its movement says of it.
struct HeaderRepair {
    qlonglong key = 0;
    QString direction, warehouseCode;
};

void WriteRepairs(CDbConnection& conn, const std::vector<HeaderRepair>& repairs)
{
    for (const HeaderRepair& r : repairs)
        conn.Execute(T("UPDATE 出入库单 SET 出入库=?, 仓库代号=? WHERE 出入库单编码=?"),
                     {r.direction, r.warehouseCode, r.key});
}

} // namespace

bool CStockQueryModel::Reconcile()
{
    if (!OneProduct() || !CheckWriteRight())
        return false;
    CDbConnection& conn = *theApp.m_pConnection;
    try {
        // every listed movement's header first: a missing one stops before any question
        std::vector<HeaderRepair> repairs;
        for (int i = 1; i < m_nRowCount; ++i) {
            const QString c = CellText(i, MS_BILL).trimmed();
            if (c.isEmpty() || c == T("0"))
                continue;
            bool ok = false;
            const qlonglong key = c.toLongLong(&ok);
            if (ok && conn.QueryValue(T("SELECT COUNT(*) FROM 出入库单 WHERE 出入库单编码=? AND 仓库代号<>''"),
                                      {key}).toInt() > 0)
                continue;
            if (!ok || conn.QueryValue(T("SELECT COUNT(*) FROM 出入库单 WHERE 出入库单编码=?"), {key}).toInt() == 0) {
                AfxMessageBox(QString::asprintf("第%d行，出入库单编码为", i) + c + T("的记录有问题(建议删除)！"));
                return false;
            }
            repairs.push_back({key, CellText(i, MS_DIRECTION), CellText(i, MS_WAREHOUSE_CODE)});
        }
        auto repairOnly = [&] {
            if (repairs.empty())
                return;
            CUnitOfWork work(conn);
            WriteRepairs(conn, repairs);
            work.Commit();
        };
        const double balance = m_dInQty - m_dOutQty;
        const double d = (m_dWarehouseCount + m_dShopCount) - balance;
        if (d == 0) {
            repairOnly();
            m_ctl.reconcileEnabled = false;
            AfxMessageBox(T("不需要补平"));
            return true;
        }
        if (m_bInOnly || m_bOutOnly) {
            repairOnly();
            AfxMessageBox(T("请去掉出库入库选择后再补平"));
            return false;
        }
        const double newWarehouse = balance - m_dShopCount;
        if (AfxMessageBox(QString::asprintf("把仓库数改成%8.2f吗？", DbValues::RoundCents(newWarehouse)), MB_YESNO | MB_ICONINFORMATION)
            == IDYES) {
            CUnitOfWork work(conn);
            WriteRepairs(conn, repairs);
            StockWriter::CountValues counts;
            counts.warehouse = newWarehouse;
            counts.totalFollows = true;
            const int n = StockWriter::SetProductCounts(conn, ProductCodeParam().toLongLong(), counts);
            work.Commit();
            if (n > 0) {
                m_ctl.reconcileEnabled = false;
                m_dWarehouseCount = newWarehouse; // the box shows what is stored
            }
            return n > 0;
        }
        const QString question = d > 0 ? QString::asprintf("增加一条入库%8.2f的记录吗？", DbValues::RoundCents(d))
                                       : QString::asprintf("增加一条出库%8.2f的记录吗？", DbValues::RoundCents(-d));
        if (AfxMessageBox(question, MB_YESNO | MB_ICONINFORMATION) != IDYES) {
            repairOnly();
            return false;
        }
        StockWriter::MovementRow row;
        row.productCode = ProductCodeParam().toLongLong();
        row.category = m_strCategory;
        row.name = m_strProductName;
        row.unit = m_strUnit;
        row.warehouse = theApp.GetWarehouseName(m_strWarehouseCode);
        row.warehouseCode = m_strWarehouseCode;
        row.reason = StockModel::Reason::ReconcileFill;
        row.qty = d > 0 ? d : -d;
        row.direction = d > 0 ? StockModel::kIn : StockModel::kOut;
        row.internal = StockModel::kYes;
        row.date = m_today.toString(QStringLiteral("yyyy-MM-dd"));
        {
            CUnitOfWork work(conn);
            WriteRepairs(conn, repairs);
            StockWriter::WriteMovementRow(conn, row);
            work.Commit();
        }
        OpenList(QString()); // the product's movements in table order
        FillGrid();
        return true;
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return false;
    }
}

bool CStockQueryModel::Stocktake()
{
    if (!OneProduct() || !CheckWriteRight())
        return false;
    if (m_dWarehouseCount == 0 && m_nRowCount <= 1) {
        m_ctl.stocktakeVisible = false;
        return false;
    }
    if (AfxMessageBox(T("盘点后将删除现有的出入库记录，确定吗？"), MB_YESNO | MB_ICONINFORMATION) != IDYES)
        return false;
    if (m_bInOnly || m_bOutOnly) {
        AfxMessageBox(T("请去掉出库入库选择后再盘点"));
        return false;
    }
    CDbConnection& conn = *theApp.m_pConnection;
    try {
        CUnitOfWork work(conn);
        // every movement of the product, in every warehouse and of every date
        StockWriter::DeleteMovementsOf(conn, ProductCodeParam().toLongLong());
        if (m_dWarehouseCount > 0) {
            StockWriter::MovementRow row;
            row.productCode = ProductCodeParam().toLongLong();
            row.category = m_strCategory;
            row.name = m_strProductName;
            row.unit = m_strUnit;
            row.warehouse = theApp.GetWarehouseName(m_strWarehouseCode);
            row.warehouseCode = m_strWarehouseCode;
            row.reason = StockModel::Reason::Stocktake;
            row.qty = m_dWarehouseCount;
            row.balance = m_dWarehouseCount;
            row.direction = StockModel::kIn;
            row.internal = StockModel::kYes;
            row.date = m_today.toString(QStringLiteral("yyyy-MM-dd"));
            StockWriter::WriteMovementRow(conn, row);
        }
        work.Commit();
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return false;
    }
    OpenList(QString());
    FillGrid();
    m_ctl.stocktakeVisible = false;
    return true;
}
