#pragma once
// A fresh account set for the sales and order saves: products, a warehouse, the journal
// totals, reserved headers and documents filled line by line as the entry screen fills them.
#include "sales/OrderSave.h"
#include "sales/SalesContinue.h"
#include "sales/SalesSave.h"
#include "support/InsertRow.h"
#include "support/AppFixture.h"
#include "support/Utf8Text.h"

#include "common/SaveBoxes.h"

#include "core/Rights.h"
#include "core/TextFile.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/StockModel.h"

#include <QFile>
#include <QStringList>
#include <initializer_list>
#include <utility>

class SalesSaveFixture : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        g_nRights = RIGHTS_ADMIN;
        theApp.m_strUser = U("张三");
        theApp.m_strWarehouseCode.clear();
        theApp.m_strWarehouseName.clear();
        Db().Execute(U("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('001', '仓库1')"));
        theApp.LoadWarehouseTables();
        Db().Execute(U("UPDATE 收支明细表0 SET 现金=1000, 活期=500, 净资产=1500, 债权=0, 债务=0 WHERE 收支类别='合计项'"));
        m_messages.clear();
    }
    void TearDown() override
    {
        SalesSave::SetWriteProbe({});
        AppFixture::TearDown();
    }

    QString Insert(const char* table, const char* key, std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        return InsertRowKey(Db(), U(table), U(key), values).toString();
    }
    // A product with its unit system, counts and prices.
    QString Product(const char* name, std::initializer_list<std::pair<const char*, QVariant>> more = {})
    {
        const QString code = Insert("产品", "产品编码",
                                    {{"产品类别", U("床")}, {"产品名称", U(name)}, {"单位", U("个")},
                                     {"仓库代号", U("001")}, {"门店数", 100}, {"仓库数", 100}, {"库存数", 200},
                                     {"出库数", 0}, {"零售价", 10}, {"最后进价", 4}, {"序号", 7}});
        for (const auto& [field, value] : more)
            Db().Execute(U("UPDATE 产品 SET ") + U(field) + U("=? WHERE 产品编码=?"), {value, code.toLongLong()});
        return code;
    }
    QVariant Value(const QString& sql, const QVariantList& params = {}) { return Db().QueryValue(sql, params); }
    double Num(const QString& sql, const QVariantList& params = {}) { return Value(sql, params).toDouble(); }
    int Count(const QString& table, const QString& where = {}, const QVariantList& params = {})
    {
        return Value(U("SELECT COUNT(*) FROM ") + table + (where.isEmpty() ? QString() : U(" WHERE ") + where), params)
            .toInt();
    }
    double Field(const QString& code, const char* field)
    {
        return Num(U("SELECT ") + U(field) + U(" FROM 产品 WHERE 产品编码=?"), {code.toLongLong()});
    }
    QString Text(const QString& sql, const QVariantList& params = {}) { return Value(sql, params).toString(); }

    // A reserved header and an empty document of the kind, as the screen holds it.
    SalesSaveDoc NewDoc(const QString& mode = U("销售单"))
    {
        SalesSaveDoc doc;
        doc.mode = mode;
        doc.billCode = SalesContinue::PrepareNext(Db(), mode, theApp.m_strUser, theApp.m_strWarehouseCode).billCode;
        doc.billDate = U("2026-12-14");
        doc.now = QDateTime(QDate(2026, 12, 14), QTime(10, 30, 0));
        doc.heldCategory = U("床");
        return doc;
    }
    // A sales line: product, quantity, unit, price, place, customer.
    SalesSaveLine& AddLine(SalesSaveDoc& doc, const QString& code, const QString& qty, const QString& price,
                           const QString& place = U("仓库1"), const QString& customer = U("老王"),
                           const QString& unit = U("个"))
    {
        SalesSaveLine line;
        line.SetCell(SalesField::Link, doc.billCode);
        line.SetCell(SalesField::Code, code);
        line.SetCell(SalesField::Name, U("产品") + code);
        line.SetCell(SalesField::Qty, qty);
        line.SetCell(SalesField::Unit, unit);
        line.SetCell(SalesField::Price, price);
        line.SetCell(SalesField::Place, place);
        line.SetCell(SalesField::Settle, doc.credit ? U("赊帐") : U("现金"));
        line.SetCell(SalesField::Customer, customer);
        line.SetCell(SalesField::Employee, U("小李"));
        line.SetCell(SalesField::WarehouseCode, theApp.GetWarehouseCode(place));
        line.SetCell(SalesField::Amount,
                     QString::number(StockModel::Atof(qty) * StockModel::Atof(price), 'f', 2));
        doc.lines << line;
        doc.total += StockModel::Atof(qty) * StockModel::Atof(price);
        return doc.lines.back();
    }
    // The save as the screen runs it: questions and notices through the message boxes (the
    // fixture's hook), the outcome's message shown after the save; 1 when saved.
    int Save(SalesSaveDoc& doc)
    {
        CBoxQuestions ask;
        m_outcome = SalesSave::Save(theApp.SaveContext(), doc, ask);
        ShowSaveOutcome(m_outcome);
        return m_outcome.Saved() ? 1 : 0;
    }
    CSaveOutcome m_outcome;

    // Answers No to the first question that contains text, Yes to every other.
    void AnswerNoAt(const QString& text)
    {
        SetMessageBoxHook([this, text](const QString& t, unsigned type) {
            m_messages << t;
            if ((type & MB_YESNO) == MB_YESNO)
                return !text.isEmpty() && t.contains(text) ? IDNO : IDYES;
            return IDOK;
        });
    }
    // Everything a save may write, to compare before and after a refusal or a failure.
    QString Snapshot()
    {
        QStringList s;
        for (const char* t : {"销货明细", "生产明细", "配件明细", "门窗尺寸", "客户", "员工", "出入库明细", "产品仓库分布",
                              "收支明细表", "产品类别月销售统计", "操作记录"})
            s << QString::number(Count(U(t)));
        for (const char* q : {"SELECT SUM(仓库数) FROM 产品", "SELECT SUM(门店数) FROM 产品", "SELECT SUM(出库数) FROM 产品",
                              "SELECT SUM(零售价) FROM 产品", "SELECT 现金 FROM 收支明细表0", "SELECT 债权 FROM 收支明细表0",
                              "SELECT 活期 FROM 收支明细表0", "SELECT COUNT(*) FROM 销货单 WHERE 应收金额 IS NOT NULL",
                              "SELECT COUNT(*) FROM 生产单 WHERE 客户 IS NOT NULL", "SELECT SUM(积分) FROM 客户"})
            s << Value(U(q)).toString();
        for (const char* m : {"销售单", "生产单", "装修单", "配件单"})
            s << QString::number(QFile::exists(SalesSave::NumberFilePath(theApp.m_strAppDir, U(m)))) +
                     QString::number(QFile::exists(SalesSave::CustomerFilePath(theApp.m_strAppDir, U(m))));
        return s.join(U("|"));
    }
};
