// The stock tables restarted from the products' counts (see ClearStockTables.h).
#include "admin/ClearStockTables.h"

#include "db/Connection.h"

#include <QDate>

namespace {

QString T(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

void RestartStockFromCounts(CDbConnection& conn, const QDate& today)
{
    conn.Execute(T("DELETE FROM 出入库明细"));
    conn.Execute(T("UPDATE 产品 SET 仓库数=0 WHERE 仓库数<0"));
    conn.Execute(T("UPDATE 产品 SET 门店数=0 WHERE 门店数<0"));

    // per-warehouse rows: none for a product without warehouse stock, else its first row only
    conn.Execute(T("DELETE FROM 产品仓库分布 WHERE 产品编码 IN "
                   "(SELECT 产品编码 FROM 产品 WHERE 仓库数 IS NULL OR 仓库数<=0)"));
    conn.Execute(T("DELETE FROM 产品仓库分布 WHERE 产品编码 IN (SELECT 产品编码 FROM 产品 WHERE 仓库数>0) "
                   "AND 编号 NOT IN (SELECT MIN(编号) FROM 产品仓库分布 GROUP BY 产品编码)"));
    const QString warehouseName = T("COALESCE((SELECT MIN(w.仓库名称) FROM 仓库 w WHERE w.仓库代号=p.仓库代号), '')");
    conn.Execute(T("UPDATE 产品仓库分布 SET 产品类别=p.产品类别, 排序号=p.序号, 产品名称=p.产品名称, "
                   "产品规格=p.规格型号, 仓库代号=p.仓库代号, 仓库名称=%1, 产品数量=p.仓库数, 备注='初始化' "
                   "FROM 产品 p WHERE p.产品编码=产品仓库分布.产品编码 AND p.仓库数>0")
                     .arg(warehouseName));
    conn.Execute(T("INSERT INTO 产品仓库分布 (产品编码, 产品类别, 排序号, 产品名称, 产品规格, 仓库代号, 仓库名称, "
                   "产品数量, 备注) SELECT p.产品编码, p.产品类别, p.序号, p.产品名称, p.规格型号, p.仓库代号, %1, "
                   "p.仓库数, '初始化' FROM 产品 p WHERE p.仓库数>0 AND NOT EXISTS "
                   "(SELECT 1 FROM 产品仓库分布 d WHERE d.产品编码=p.产品编码) ORDER BY p.产品编码")
                     .arg(warehouseName));

    // one opening movement per product with stock, of its warehouse count
    conn.Execute(T("INSERT INTO 出入库明细 (产品编码, 产品类别, 产品名称, 单位, 仓库代号, 仓库名称, 数量, 库存余数, "
                   "理由, 出入库, 内部调整) SELECT p.产品编码, p.产品类别, p.产品名称, p.单位, p.仓库代号, %1, "
                   "COALESCE(p.仓库数, 0), COALESCE(p.仓库数, 0), '初始化', '入库', '是' FROM 产品 p "
                   "WHERE COALESCE(p.仓库数, 0)+COALESCE(p.门店数, 0)<>0 ORDER BY p.产品编码")
                     .arg(warehouseName));
    // the table holds only the opening movements now
    conn.Execute(T("UPDATE 出入库明细 SET 日期=?"), {today});

    conn.Execute(T("UPDATE 产品 SET 库存数=COALESCE(仓库数, 0)+COALESCE(门店数, 0), 上期盘存=COALESCE(仓库数, 0), "
                   "入库数=0, 出库数=0"));
}
