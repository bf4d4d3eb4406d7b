// Bank-account lookup and posting of one finance journal row with its totals.
#include "core/VendaronApp.h"

#include "db/ValueText.h"

namespace {
const char* const kBankColumns[5] = {"活期", "定期", "信用卡", "银行1", "银行2"};

double NumberOf(const QVariant& v)
{
    return v.isNull() ? 0.0 : v.toDouble();
}

double AmountOf(const QString& text)
{
    return ValueText::ReadStored(text).value_or(0.0);
}
} // namespace

QString CVendaronApp::GetBankColumn(const QString& bankName)
{
    if (bankName == QStringLiteral("债权") || bankName == QStringLiteral("债务"))
        return bankName;
    for (int i = 0; i < 5; ++i) {
        if (m_strBankName[i] == bankName) {
            m_strLastBankColumn = QString::fromUtf8(kBankColumns[i]);
            m_strLastBankName = bankName;
            m_nLastBankIndex = i;
            return m_strLastBankColumn;
        }
    }
    return QStringLiteral("现金");
}

void CVendaronApp::PostJournalEntry(const QString& date, const QString& category, const QString& description,
                                    const QString& income, const QString& expense, const QString& payment,
                                    const QString& bank, const QString& bankAmount, const QString& remark,
                                    const QString& branch, const QString& originKey)
{
    CDbConnection& conn = *m_pConnection;
    // The totals row and the journal row are written together or not at all.
    CUnitOfWork work(conn);

    CRecordset totals;
    totals.Open(conn, QStringLiteral("SELECT * FROM 收支明细表0 where 收支类别='合计项'"));
    if (totals.IsEOF())
        throw CDbException(QStringLiteral("收支明细表0中没有合计项"));
    double cash = NumberOf(totals.GetValue(QStringLiteral("现金")));
    const double net = NumberOf(totals.GetValue(QStringLiteral("净资产")));
    const double in = AmountOf(income);
    const double out = AmountOf(expense);
    totals.SetValue(QStringLiteral("净资产"), net + in - out);
    if (payment == QStringLiteral("现金")) {
        cash = cash + in - out;
        totals.SetValue(QStringLiteral("现金"), cash);
    }
    // The bank column only when the name is a known account (or claims/debts).
    QString bankColumn;
    double balance = 0;
    if (!bank.isEmpty()) {
        const QString col = GetBankColumn(bank);
        if (col != QStringLiteral("现金")) {
            bankColumn = col;
            balance = NumberOf(totals.GetValue(bankColumn));
        }
    }
    totals.Update();

    double total = 0;
    for (const char* col : {"现金", "信用卡", "活期", "定期", "银行1", "银行2"})
        total += NumberOf(totals.GetValue(QString::fromUtf8(col)));
    total = ValueText::ReadStored(QString::asprintf("%.2f", total)).value_or(total);

    CRecordset row;
    row.Open(conn, QStringLiteral("SELECT * FROM 收支明细表 where false"));
    row.AddNew();
    QString when = date;
    const QDateTime now = QDateTime::currentDateTime();
    if (when.isEmpty())
        when = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    else if (!when.contains(QLatin1Char(':')))
        when = when.trimmed() + now.toString(QStringLiteral(" HH:mm:ss"));
    row.SetValue(QStringLiteral("日期"), when);
    row.SetValue(QStringLiteral("收支类别"), category);
    row.SetValue(QStringLiteral("收支名称"), description);
    if (!income.isEmpty())
        row.SetValue(QStringLiteral("收"), income);
    if (!expense.isEmpty())
        row.SetValue(QStringLiteral("支"), expense);
    row.SetValue(QStringLiteral("支付方式"), payment);
    row.SetValue(QStringLiteral("现金"), cash);
    row.SetValue(QStringLiteral("净资产"), total);
    if (!remark.isEmpty())
        row.SetValue(QStringLiteral("备注"), remark);
    if (!bankColumn.isEmpty() && !bankAmount.isEmpty()) {
        double amount = AmountOf(bankAmount);
        if (!expense.isEmpty())
            amount = -amount;
        row.SetValue(bankColumn, amount);
        row.SetValue(QStringLiteral("备注"), QString::asprintf("%s余额：%.2f,%s", bank.toUtf8().constData(), balance,
                                                            remark.toUtf8().constData()));
    }
    if (!branch.isEmpty())
        row.SetValue(QStringLiteral("分店名称"), branch);
    if (!originKey.isEmpty())
        row.SetValue(QStringLiteral("原编码"), originKey);
    row.Update();
    work.Commit();
}
