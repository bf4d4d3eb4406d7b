/*
 * Collects the products that lack a distribution row and hands each one to StockWriter with
 * quantity 0, counting as it goes.
 */
#include "stock/WarehouseRows.h"

#include "core/Utf8.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/StockWriter.h"

namespace WarehouseRows {

int AddMissing(CDbConnection& conn, const QString& warehouseCode, const QString& warehouseName)
{
    int added = 0;
    // Opened ahead of the query and committed after the last insert, so an exception midway leaves
    // without a Commit and no row stays.
    CUnitOfWork work(conn);
    CRecordset products;
    products.Open(conn,
                  T("SELECT 产品编码 FROM 产品 Where 仓库代号=? AND 产品编码 NOT IN "
                    "(SELECT 产品编码 FROM 产品仓库分布 WHERE 产品编码 IS NOT NULL) ORDER BY 产品编码"),
                  {warehouseCode}, adOpenStatic, adLockReadOnly);
    for (; !products.IsEOF(); products.MoveNext()) {
        // the product's own 仓库代号 is this warehouse's code
        StockWriter::AddToWarehouseRow(conn, products.GetValue(0).toLongLong(), warehouseName, 0);
        ++added;
    }
    work.Commit();
    return added;
}

} // namespace WarehouseRows
