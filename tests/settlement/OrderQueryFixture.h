#pragma once
// Lines of sales, purchases and outsourced purchases for the order query, on top of the
// settlement fixture's account set.
#include "SettleFixture.h"

#include "settlement/OrderQuery.h"

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

class OrderQueryFixture : public SettleFixture {
protected:
    // A line with the given fields; returns its 序号.
    qlonglong AddLine(const char* table, std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        Insert(table, values);
        return Value(U("SELECT MAX(序号) FROM ") + U(table)).toLongLong();
    }
    // A sales line: product, quantity, price, cost price, settle state, date.
    qlonglong Sale(const char* product, double qty, double price, double cost = 0, const char* settle = "赊帐",
                   const char* date = "2024-03-05", const char* customer = "甲", const char* remark = "",
                   const char* warehouse = "001", qlonglong bill = 0)
    {
        return AddLine("销货明细", {{"销货单编码", bill},
                                   {"产品编码", 12},
                                   {"产品", U(product)},
                                   {"数量", qty},
                                   {"单价", price},
                                   {"进价", cost},
                                   {"结帐情况", U(settle)},
                                   {"日期", U(date)},
                                   {"客户名", U(customer)},
                                   {"备注", U(remark)},
                                   {"仓库代号", U(warehouse)},
                                   {"金额", qty * price}});
    }
    qlonglong Purchase(const char* table, const char* product, double qty, double price, const char* settle = "赊帐",
                       const char* date = "2024-03-05", const char* supplier = "乙", qlonglong bill = 0)
    {
        const bool outsourced = QString::fromUtf8(table) == U("外购明细");
        return AddLine(table, {{outsourced ? "外购单编码" : "进货单编码", bill},
                               {"产品编码", 7},
                               {"产品", U(product)},
                               {"数量", qty},
                               {"单价", price},
                               {"结帐情况", U(settle)},
                               {"日期", U(date)},
                               {"供应商", U(supplier)},
                               {"仓库代号", U("001")},
                               {"金额", qty * price}});
    }
    OrderQuery::ModeInfo Mode(const char* mode)
    {
        OrderQuery::ModeInfo info;
        EXPECT_TRUE(OrderQuery::ModeOf(U(mode), &info));
        return info;
    }
    // A fill with its rows' texts as the grid shows them (read back through LineTexts, the
    // grid's row source) and colours.
    struct Listed : OrderQuery::Fill {
        struct Line {
            OrderQuery::Colour colour = OrderQuery::Colour::Credit;
            QStringList cells; // columns 1 … n
        };
        std::vector<Line> rows;
    };
    // Opens a query of the mode and fills it as the screen does.
    Listed Run(const OrderQuery::ModeInfo& info, const SqlText& q, const OrderQuery::Keywords* words = nullptr)
    {
        auto rs = std::make_shared<CRecordset>();
        QString error;
        EXPECT_EQ(OrderQuery::OpenLines(*rs, Db(), q, &error, {info.lines}), OrderQuery::RunResult::Ran) << error.toStdString();
        const OrderQuery::Layout layout = LayoutOf(info);
        Listed out;
        static_cast<OrderQuery::Fill&>(out) =
            words ? OrderQuery::FilterLines(*rs, info, layout, *words) : OrderQuery::FillLines(*rs, info, layout);
        OrderQuery::LineTexts texts(rs, layout, out.records);
        for (int r = 0; r < texts.Rows(); ++r)
            out.rows.push_back({out.colours[size_t(r)], texts.Cells(r)});
        // the same lines walked row by row, as a long list is beside the window (without
        // keywords only the fields of the fill are read): the same keys, colours and totals
        const SqlText walkedQuery =
            words ? q : OrderQuery::FillFieldsQuery(q, OrderQuery::FillFields(Db().Columns(info.lines)));
        const OrderQuery::Fill walked = OrderQuery::WalkLines(Db(), info, layout, walkedQuery, words);
        EXPECT_EQ(walked.keys, out.keys);
        EXPECT_EQ(walked.colours, out.colours);
        EXPECT_EQ(walked.AmountText(), out.AmountText());
        EXPECT_EQ(walked.CostText(), out.CostText());
        return out;
    }
    OrderQuery::Layout LayoutOf(const OrderQuery::ModeInfo& info)
    {
        CRecordset shape;
        shape.OpenReadOnly(Db(), U("SELECT * FROM ") + info.lines + U(" WHERE 1=0"));
        return OrderQuery::LineLayout(info, shape, theApp.m_bTradingEdition);
    }
    // The products of the filled rows, in order.
    QStringList Products(const OrderQuery::ModeInfo& info, const Listed& fill)
    {
        const OrderQuery::Layout layout = LayoutOf(info);
        const int c = layout.ColumnOfName(U("产品"));
        QStringList out;
        for (const auto& row : fill.rows)
            out << row.cells.value(c - 1);
        return out;
    }
};
