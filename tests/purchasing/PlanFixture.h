#pragma once
// Purchase planning tests: products with stock and units, bill-of-materials files in the
// data folder (GBK), and the purchase lines read by column.
#include "support/InsertRow.h"
#include "PurchaseFixture.h"

#include "common/PlanExplosion.h"
#include "core/Gbk.h"

#include <QDir>
#include <QFile>

class PlanFixture : public PurchaseFixture {
protected:
    // A product with its stock; the stock model's counts agree (仓库数 = 库存数).
    QString Material(const char* name, double stock, const char* midUnit = "", int coef1 = 0, int coef2 = 0,
                     double price = 2)
    {
        return Insert("产品", {{"产品类别", U("材料")}, {"产品名称", U(name)}, {"单位", U("个")},
                               {"中间单位", U(midUnit)}, {"系数1", coef1}, {"系数2", coef2}, {"最后进价", price},
                               {"库存数", stock}, {"仓库数", stock}, {"门店数", 0}, {"仓库代号", U("001")},
                               {"供应商", U("甲供应商")}});
    }
    // A row of a line table (key 序号); returns its key.
    QString InsertLine(const char* table, std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        return InsertRowKey(Db(), U(table), U("序号"), values).toString();
    }
    // Writes data folder + 成本核算/<name>[<code>].txt in GBK, lines ending CR LF.
    void WriteBom(const QString& name, const QString& code, const QStringList& lines)
    {
        QDir().mkpath(theApp.m_strDataDir + U("成本核算"));
        QFile f(theApp.m_strDataDir + U("成本核算/") + name + U("[") + code + U("].txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Gbk::Encode(lines.join(U("\r\n")) + U("\r\n")));
    }
    // A cell of a line; a column the line does not have is a failure (and an empty text),
    // never a crash that would end the whole program.
    static QString CellOf(const QStringList& line, int col)
    {
        if (col < 0 || col >= line.size()) {
            ADD_FAILURE() << "no column " << col << " in a line of " << line.size();
            return {};
        }
        return line[col];
    }
    // The line of a name, or an empty list.
    static QStringList LineOf(const QVector<QStringList>& lines, const QString& name)
    {
        for (const QStringList& l : lines)
            if (PlanCol::Name < l.size() && l[PlanCol::Name] == name)
                return l;
        return {};
    }
    // Need | on hand | to buy of a line ("-" when there is none).
    static QString Figures(const QVector<QStringList>& lines, const QString& name)
    {
        const QStringList l = LineOf(lines, name);
        if (l.isEmpty())
            return U("-");
        return CellOf(l, PlanCol::Need).trimmed() + U("|") + CellOf(l, PlanCol::OnHand).trimmed() + U("|") +
               CellOf(l, PlanCol::Buy).trimmed();
    }
    // The stock of a product still available in a run; a product the run does not know is a
    // failure (and -1).
    static double AvailableOf(CPlanExplosion& run, const QString& code)
    {
        const auto product = run.Products().Find(code);
        if (!product) {
            ADD_FAILURE() << "the run does not know product " << code.toStdString();
            return -1;
        }
        return run.Available(*product);
    }
};
