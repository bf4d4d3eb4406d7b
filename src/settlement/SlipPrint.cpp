/*
 * Turns the cells of a selected bill into the texts and column widths of its printed form, and
 * names the title and columns of the printed list. The caller supplies the cells, the first line's
 * fields and the warehouse names through BillFormInput, so no window is needed here. MakeBillForm
 * branches on the mode, because the same fact stands at a different cell number in each kind of
 * bill. The sales form also reads small text files from the application folder and falls back to
 * built-in values when they cannot be read. A mode that no branch knows gives a form without title
 * and columns, not an error.
 */
#include "settlement/SlipPrint.h"

#include "core/Utf8.h"
#include "db/ValueText.h"

#include "common/Spreadsheet.h"
#include "common/CustomerFirms.h"
#include "common/PrintTitle.h"
#include "core/Gbk.h"
#include "core/TextFile.h"
#include "save/StockModel.h"
#include "db/DbValues.h"

namespace SlipPrint {

namespace {

QString Trail(const QString& s)
{
    return TextFile::TrimTrailingBlanks(s);
}

// Fills with zeros on the left up to six characters, "45" → "000045"; a longer number stays whole.
QString Padded(const QString& s)
{
    return s.rightJustified(6, QLatin1Char('0'));
}

// The blanks appended first make even an empty text reach 30 bytes, so what is joined behind it
// starts at the same place. The count is in GBK bytes, where a Chinese character takes two.
QString Cut30(const QString& s)
{
    return Gbk::LeftBytes(s + QString(32, QLatin1Char(' ')), 30);
}

// A substring test: the name may stand anywhere in the title base to select the firm's own
// wording.
bool Firm(const QString& base)
{
    return base.contains(T("Ostrel"));
}

} // namespace

QString ReadTitleBase(const QString& dataDir)
{
    bool ok = false;
    const QString line = TextFile::ReadFirstLine(dataDir + T("Info.txt"), &ok);
    return ok ? CompanyTitle(Trail(line)) : QString();
}

bool ReadSalesWidths(const QString& path, std::vector<std::pair<int, int>>* widths)
{
    bool ok = false;
    const QStringList lines = TextFile::ReadLines(path, &ok);
    if (!ok)
        return false;
    // Cleared only after the file was read, so a False leaves the caller's widths as they were.
    widths->clear();
    int field = 1;
    for (QString line : lines) {
        const int semi = line.indexOf(QLatin1Char(';'));
        if (semi >= 0)
            line = line.left(semi);
        if (line.trimmed().isEmpty())
            continue;
        if (field > 21)
            break;
        // The field number advances only for lines that are kept. "200;x", an empty line and
        // "80.7" give {1, 200} and {2, 80}: the fraction is cut off.
        widths->emplace_back(field++, int(StockModel::Atof(line.trimmed())));
    }
    return true;
}

BillForm MakeBillForm(const BillFormInput& in)
{
    BillForm f;
    // value() gives an empty text for a cell the row does not have, so a short row needs no check
    // below.
    auto U = [&](int c) { return in.bill.value(c); };
    auto L = [&](int field) { return in.firstLine ? in.firstLine(field) : QString(); };
    const bool firm = Firm(in.titleBase);
    const double due = StockModel::Atof(U(3));
    const double paid = StockModel::Atof(U(4));
    // Anything but exactly 现金 in the first line, an empty text included, prints as 月结.
    const QString way = L(11) == T("现金") ? T("现金") : T("月结");
    // With onlyCredit the form shows what is still owed: due 100 and paid 30 give 70, otherwise
    // 100.
    auto money = [&] { return due - (in.onlyCredit ? paid : 0); };
    auto rest = [&] { return DbValues::CentsText(due - paid) + T("元"); };

    if (in.mode == T("进货单查询")) {
        f.title = firm ? T("山东Ostrel家具有限公司入库单") : in.titleBase + T("进货单");
        f.amount = money();
        const QString r = U(7);
        // A remark of just 电汇, or one holding both "[" and "]", stays off the receipt form.
        if (!r.isEmpty() && r != T("电汇") && !(r.contains(QLatin1Char('[')) && r.contains(QLatin1Char(']'))))
            f.remark = T("备注：") + r;
        QString no = T("№:");
        if (!L(18).isEmpty())
            no += L(18) + T("-");
        if (!Trail(U(11)).isEmpty())
            no += Trail(U(11)) + T("-");
        // The optional parts come before the padded code: "A", "7" and code "45" give
        // "№:A-7-000045".
        no += Padded(L(2));
        f.party = T("供应商:") + U(9) + T(" ") + T("结账方式:") + way + T("   ") + no;
        f.signature = T("采购：         财务：         制表人:") + U(5);
        if (paid > 0)
            f.signature += T("  已付金额:") + U(4) + T("元  余款:") + rest();
        if (firm)
            f.signature += T("\r\n") + QString(16, QLatin1Char(' ')) + T("电话：") + CustomerFirm::OstrelPhone();
        f.widths = {{5, 400}, {7, 150}, {8, 100}, {9, 150}, {17, 300}, {19, 150}};
        f.nameTitle = true;
    } else if (in.mode == T("外购单查询")) {
        f.title = in.titleBase + T("外购单");
        f.amount = money();
        f.party = Cut30(T(" 供应商:") + U(9)) + T("No:") + L(2);
        if (!Trail(U(11)).isEmpty())
            f.party += T("-") + Trail(U(11));
        f.signature = firm ? T("采购：             财务：             制表人:") + U(5) + T("\r\n") +
                                 QString(16, QLatin1Char(' ')) + T("电话：") + CustomerFirm::OstrelPhone()
                           : T("制表人:") + U(5) + T(" 复核:     批准:");
        // Width 1 leaves the column's width to the printing, so these fields need no measures.
        for (int k : {5, 6, 7, 8, 9, 13, 16, 17, 20})
            f.widths.emplace_back(k, 1);
    } else if (in.mode == T("销售单查询")) {
        f.title = in.titleBase + (firm ? T("批发送货单") : T("销售单"));
        f.amount = money();
        if (!U(7).isEmpty())
            f.remark = T("备注：") + U(7);
        QString no = T("№:");
        if (!L(19).isEmpty())
            no += L(19) + T("-");
        // The sales header has this number at cell 12 and the party at cell 10, one later than the
        // purchase headers.
        if (!Trail(U(12)).isEmpty())
            no += Trail(U(12)) + T("-");
        no += Padded(L(2));
        f.party = Cut30(T(" 客户:") + U(10)) + T("结账方式:") + way + T("   ") + no;
        if (firm) {
            bool ok = false;
            QString phone = Trail(TextFile::ReadFirstLine(in.appDir + T("销售电话.txt"), &ok));
            // The built-in phone steps in only when the file cannot be read; a readable file with
            // an empty first line prints no number.
            if (!ok)
                phone = CustomerFirm::OstrelPhone();
            f.signature = T("制单:") + U(5) + T("    财务审核:        提货人:        电话/传真:") + phone;
        } else {
            f.signature = T("制表人:") + U(5) + T(" 财务审核:        业务员:         提货人：     ");
            if (paid > 0)
                f.signature += T("已收金额:") + U(4) + T("元  余款:") + rest();
        }
        // On failure the widths are still empty, and the built-in ones are set whole; the two
        // sources are not mixed.
        if (!ReadSalesWidths(in.appDir + T("打印销售列表宽.txt"), &f.widths)) {
            if (firm)
                f.widths = {{5, 160}, {21, 130}, {7, 80}, {8, 70}, {9, 120}, {20, 135}, {18, 600}};
            else
                f.widths = {{5, 200}, {21, 200}, {7, 100}, {8, 100}, {9, 150}, {20, 150}, {18, 400}};
        }
    } else if (in.mode == T("出入库单查询")) {
        f.title = in.titleBase + in.filter + T("单");
        // Without a name lookup the warehouse code itself is printed.
        f.party = T("仓库:") + (in.warehouseName ? in.warehouseName(U(6)) : U(6)) + T(" ") + T("No:") + Padded(L(1));
        if (!Trail(U(8)).isEmpty())
            f.party += T("-") + Trail(U(8));
        f.signature = T(" 批准人：") + U(4) + T("        制表人:") + U(3) + T("       经手人：");
        f.widths = {{6, 350}, {7, 1}, {8, 100}, {13, 350}};
    } else if (in.mode == T("采购单查询")) {
        f.title = in.titleBase + T("采购单");
        if (!U(7).isEmpty())
            f.remark = T("备注：") + U(7);
        f.signature = T("制表人:") + U(4) + T("    审核:         业务员:             提货人：");
        f.widths = {{5, 400}, {6, 80}, {7, 100}, {8, 100}, {9, 100}, {11, 120}, {15, 100}, {16, 150}};
    }
    // The date is cell 2 in each of the modes, so it is set once after the branches.
    f.date = T("日期:") + U(2);
    return f;
}

// The numbers are columns of the upper grid, which differ by mode because the headers place the
// party, number and remark cells differently.
ListForm MakeListForm(const QString& mode, const QString& titleBase)
{
    ListForm f;
    if (mode == T("进货单查询")) {
        f.title = titleBase + T("进货清单");
        f.columns = {1, 2, 3, 4, 9, 11};
    } else if (mode == T("外购单查询")) {
        f.title = titleBase + T("外购清单");
        f.columns = {1, 2, 3, 4, 8, 9, 11};
    } else if (mode == T("销售单查询")) {
        f.title = titleBase + T("销售清单");
        f.columns = {1, 2, 3, 4, 10, 12};
    } else if (mode == T("出入库单查询")) {
        f.title = titleBase + T("出入库清单");
        f.columns = {1, 2, 7, 8};
    } else if (mode == T("采购单查询")) {
        f.title = titleBase + T("采购清单");
        f.columns = {1, 2, 5, 7};
    }
    return f;
}

} // namespace SlipPrint
