#pragma once
// A stock list on a fresh account set: the administrator, a bare grid, and helpers that put
// products and stock movements into the tables.
#include "common/ChoiceGridCtrl.h"
#include "stock/StockList.h"
#include "support/InsertRow.h"
#include "support/AppFixture.h"
#include "support/Utf8Text.h"

#include <QDateTime>
#include <QStringList>
#include <initializer_list>
#include <memory>
#include <utility>

class StockListFixture : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        g_nRights = RIGHTS_ADMIN;
        theApp.m_strUser = U("管理员");
        SetUpList(RIGHTS_ADMIN);
    }
    void SetUpList(int rights)
    {
        list.SetGrid(&grid);
        list.InitRights(rights);
        list.BuildBaseQuery(rights);
        list.LoadFields();
        list.ReadWidthFile(m_home.File(U("库存产品列表宽.txt")), false, true);
        list.SetUpGrid();
    }

    // Adds a row to a table; returns the new key.
    qlonglong InsertInto(const char* table, std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        return InsertRowKey(Db(), U(table), QString(), values).toLongLong();
    }
    QString Insert(std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        return QString::number(InsertInto("产品", values));
    }
    // A stock movement of a product.
    qlonglong Move(const QString& code, const char* date, const char* direction, double qty, double price = 0,
                   const char* reason = "入库")
    {
        return InsertInto("出入库明细", {{"产品编码", code.toLongLong()},
                                         {"日期", U(date)},
                                         {"出入库", U(direction)},
                                         {"数量", qty},
                                         {"单价", price},
                                         {"理由", U(reason)},
                                         {"内部调整", U("否")}});
    }
    QVariant Value(const char* table, const char* field, const char* keyField, qlonglong key)
    {
        return Db().QueryValue(U("SELECT ") + U(field) + U(" FROM ") + U(table) + U(" WHERE ") + U(keyField)
                                   + U("=?"),
                               {key});
    }
    QString Product(const QString& code, const char* field)
    {
        return Value("产品", field, "产品编码", code.toLongLong()).toString();
    }
    int Count(const QString& sql, const QVariantList& params = {})
    {
        return Db().QueryValue(sql, params).toInt();
    }
    // Lists the products through the filter query (category and switches).
    void ListAll()
    {
        list.OpenList(list.FilterQuery());
        list.FillGrid();
    }
    // The row of a product in the grid, 0 when it is not listed.
    int RowOf(const QString& code)
    {
        for (int r = 1; r < list.m_nRows; ++r)
            if (list.CellText(r, SF_CODE) == code)
                return r;
        return 0;
    }
    QStringList Names()
    {
        QStringList names;
        for (int r = 1; r < list.m_nRows; ++r)
            names << list.CellText(r, SF_NAME);
        return names;
    }
    // Edits a cell as the operator would (text, then the end-of-edit notification).
    void EditCell(int row, int field, const QString& text)
    {
        list.SetCellText(row, field, text);
        list.MarkEdited(row, list.m_nFieldCol[field]);
    }
    std::unique_ptr<CDbConnection> OtherWorkstation()
    {
        auto conn = std::make_unique<CDbConnection>();
        conn->Open(Db().Path());
        return conn;
    }

    CChoiceGridCtrl grid;
    CStockList list;
};
