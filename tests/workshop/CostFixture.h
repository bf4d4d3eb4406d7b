#pragma once
// The cost screen's account set: the workshop fixture's products and wage rate, materials
// with prices and stock, and the two mode folders.
#include "WorkshopFixture.h"

#include "core/Gbk.h"

#include <QDir>

class CostFixture : public WorkshopFixture {
protected:
    void SetUp() override
    {
        WorkshopFixture::SetUp();
        QDir(m_home.Dir()).mkpath(U("成本核算"));
        QDir(m_home.Dir()).mkpath(U("产品构成"));
    }

    // A material of category 原材料面料: stock as 库存数 (仓库数 the same), its retail price and
    // units (middle unit with 系数1 middle units = 系数2 base units).
    void Material(int code, const char* name, double stock, double price, const char* mid = "", int coef1 = 0,
                  int coef2 = 0)
    {
        Insert("产品", {{"产品编码", code}, {"产品类别", U("原材料面料")}, {"产品名称", U(name)}, {"单位", U("米")},
                        {"中间单位", U(mid)}, {"系数1", coef1}, {"系数2", coef2}, {"零售价", price},
                        {"库存数", stock}, {"仓库数", stock}, {"门店数", 0.0}, {"序号", code}});
    }

    void WriteFile(const QString& name, const QString& text) { m_home.WriteBytes(name, Gbk::Encode(text)); }

    // Every product row as text, to compare before and after.
    QStringList ProductRows()
    {
        CRecordset rs;
        rs.Open(Db(), U("SELECT 产品编码, 库存数, 仓库数, 门店数, 备注, 成本价 FROM 产品 ORDER BY 产品编码"));
        QStringList rows;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QStringList cells;
            for (int i = 0; i < rs.GetFieldCount(); ++i)
                cells << rs.GetValue(i).toString();
            rows << cells.join(u'|');
        }
        return rows;
    }
};
