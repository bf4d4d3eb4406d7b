#pragma once
// An account set with warehouses W1 (001) and W2 (002) beside the shop, and helpers that
// put products into 产品 and read them back.
#include "support/InsertRow.h"
#include "support/AppFixture.h"
#include "support/Utf8Text.h"

#include "common/SaveBoxes.h"
#include "stock/StockBill.h"

#include <initializer_list>
#include <memory>
#include <utility>

class StockFixture : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Db().Execute(U("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('001','W1')"));
        Db().Execute(U("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('002','W2')"));
        theApp.LoadWarehouseTables();
        theApp.m_strUser = U("张三");
        g_nRights = RIGHTS_ADMIN;
    }

    // The stock bill save as the screen runs it: the questions and notices through the
    // message boxes (the fixture's hook), the outcome's message shown after; 1 when saved.
    int SaveStock(StockBillData& bill)
    {
        CBoxQuestions ask;
        m_outcome = StockBill::Save(theApp.SaveContext(), bill, ask);
        ShowSaveOutcome(m_outcome);
        return m_outcome.Saved() ? 1 : 0;
    }
    CSaveOutcome m_outcome;

    // Adds a product; returns its code.
    qlonglong Insert(std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        return InsertRowKey(Db(), U("产品"), U("产品编码"), values).toLongLong();
    }
    // A plain product of warehouse W1 with the counts given.
    qlonglong Product(double store = 0, double warehouse = 0, const char* name = "椅子")
    {
        return Insert({{"产品名称", U(name)}, {"产品类别", U("家具")}, {"规格型号", U("A1")}, {"单位", U("个")},
                       {"仓库代号", U("001")}, {"序号", 7}, {"门店数", store}, {"仓库数", warehouse},
                       {"库存数", store + warehouse}});
    }
    QVariant Field(qlonglong code, const char* field)
    {
        return Db().QueryValue(U("SELECT ") + U(field) + U(" FROM 产品 WHERE 产品编码=?"), {code});
    }
    double Num(qlonglong code, const char* field) { return Field(code, field).toDouble(); }
    int Count(const char* table, const char* where = "1=1")
    {
        return Db().QueryValue(U("SELECT COUNT(*) FROM ") + U(table) + U(" WHERE ") + U(where)).toInt();
    }
    std::unique_ptr<CDbConnection> OtherWorkstation()
    {
        auto conn = std::make_unique<CDbConnection>();
        conn->Open(Db().Path());
        return conn;
    }
};
