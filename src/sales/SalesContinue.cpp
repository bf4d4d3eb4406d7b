#include "sales/SalesContinue.h"

#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "sales/SalesSave.h"
#include "stock/BillHeader.h"

#include <cmath>

namespace {

QString T(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

namespace SalesContinue {

QString NextDocNumber(const QString& mode)
{
    bool ok = false;
    const QString first = TextFile::ReadFirstLine(SalesSave::NumberFilePath(mode), &ok).trimmed();
    if (!ok || first.isEmpty() || !theApp.IsNumber(first))
        return {};
    // the integer value of the line ("12.5" → 12, "0012" → 12)
    const double v = std::trunc(first.toDouble());
    return QString::asprintf("%lld", static_cast<long long>(v) + 1);
}

SalesNextDoc PrepareNext(CDbConnection& conn, const QString& mode, const QString& user, const QString& warehouseCode)
{
    SalesSaveDoc kind;
    kind.mode = mode;
    HeaderFields fields;
    const QString today = HeaderToday();
    if (kind.IsSalesBill()) {
        fields << qMakePair(T("销货日期"), QVariant(today));
    } else {
        fields << qMakePair(T("完成情况"), QVariant(T("未下单"))) << qMakePair(T("日期"), QVariant(today));
    }
    fields << qMakePair(T("经手人"), QVariant(user)) << qMakePair(T("仓库代号"), QVariant(warehouseCode));

    SalesNextDoc next;
    next.billCode = TakeBillHeader(conn, BillHeaderKind{kind.HeaderTable(), kind.KeyField()}, fields);
    next.docNo = NextDocNumber(mode);
    bool ok = false;
    const QString customer = TextFile::ReadFirstLine(SalesSave::CustomerFilePath(mode), &ok);
    if (ok) {
        next.customerRead = true;
        next.customer = customer;
    }
    return next;
}

} // namespace SalesContinue
