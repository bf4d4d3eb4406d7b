#pragma once
// The movement query on the stock fixture: a bare grid for the model, movements put in
// directly, and message boxes answered from a queue.
#include "StockFixture.h"

#include "common/ChoiceGridCtrl.h"
#include "save/StockModel.h"
#include "stock/StockQueryModel.h"

#include <QQueue>

class StockQueryFixture : public StockFixture {
protected:
    void SetUp() override
    {
        StockFixture::SetUp();
        m_old = SetMessageBoxHook([this](const QString& text, unsigned) {
            m_messages << text;
            return m_answers.isEmpty() ? IDOK : m_answers.dequeue();
        });
        m_model.SetGrid(&m_grid);
        m_model.m_today = QDate(2024, 3, 9);
    }
    void TearDown() override
    {
        SetMessageBoxHook(m_old);
        StockFixture::TearDown();
    }

    // A movement of product code; an empty date stores NULL. Returns its 序号.
    qlonglong Move(qlonglong code, const char* date, const char* direction, double qty, double price = 0,
                   const char* name = "椅子", const char* warehouseCode = "001", qlonglong bill = 0)
    {
        if (!*date) {
            Db().Execute(U("INSERT INTO 出入库明细 (出入库单编码, 产品编码, 产品名称, 数量, 单价, 出入库, 仓库代号) "
                           "VALUES (?,?,?,?,?,?,?)"),
                         {bill, code, U(name), qty, price, U(direction), U(warehouseCode)});
            return Db().QueryValue(U("SELECT MAX(序号) FROM 出入库明细")).toLongLong();
        }
        StockModel::MovementRow r;
        r.billKey = bill;
        r.date = U(date);
        r.productCode = code;
        r.category = U("家具");
        r.name = U(name);
        r.qty = qty;
        r.unit = U("个");
        r.direction = U(direction);
        r.warehouse = U("W1");
        r.warehouseCode = U(warehouseCode);
        r.price = price;
        r.reason = U("测试");
        return StockModel::WriteMovementRow(Db(), r);
    }
    // Opens the model for one product with its counts.
    bool OpenProduct(qlonglong code, double warehouse, double shop = 0)
    {
        m_model.m_strProductCode = QString::number(code);
        m_model.m_strCategory = U("家具");
        m_model.m_strProductName = U("椅子");
        m_model.m_strUnit = U("个");
        m_model.m_strWarehouseCode = U("001");
        m_model.m_dWarehouseCount = warehouse;
        m_model.m_dShopCount = shop;
        return m_model.Open();
    }
    // The listed texts of a slot, row by row.
    QStringList Column(int slot)
    {
        QStringList out;
        for (int r = 1; r < m_model.m_nRowCount; ++r)
            out << m_model.CellText(r, slot);
        return out;
    }
    void Answer(std::initializer_list<int> answers)
    {
        for (int a : answers)
            m_answers.enqueue(a);
    }

    CChoiceGridCtrl m_grid;
    CStockQueryModel m_model;
    QQueue<int> m_answers;

private:
    MessageBoxHook m_old;
};
