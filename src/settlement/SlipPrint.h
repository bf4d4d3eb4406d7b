#pragma once
// The printed forms and the workbook of the bill query without a window: the bill form of
// the selected bill (打印下表: title, amount, remark, party, signature and date lines, the
// printed line columns) and the list (打印上表). EXCEL导出 writes its two grids through
// WriteGridWorkbook (common/GridWorkbook.h).

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace SlipPrint {

// The company part (CompanyTitle, common/PrintTitle.h) of the first line of the data
// folder's "Info.txt" (empty when missing).
QString ReadTitleBase(const QString& dataDir);

// The sales form's widths from "打印销售列表宽.txt": each line the width of the next field
// from field 1, text from ";" on ignored, lines then empty skipped, at most 21 fields.
// False when the file cannot be read.
bool ReadSalesWidths(const QString& path, std::vector<std::pair<int, int>>* widths);

struct BillFormInput {
    QString mode;          // the screen's mode
    QString filter;        // 入库/出库 for stock bills
    QStringList bill;      // the selected bill's cells, field 1 at index 1 (index 0 unused)
    std::function<QString(int field)> firstLine; // the first line's text of a line field
    bool onlyCredit = false;
    QString titleBase;
    QString appDir;        // for 打印销售列表宽.txt and 销售电话.txt
    std::function<QString(const QString& code)> warehouseName;
};

struct BillForm {
    QString title;
    double amount = 0;
    QString remark;
    QString signature, party, date; // the three text lines, in PrintGrid's order
    std::vector<std::pair<int, int>> widths; // line field → print width (1 automatic)
    bool nameTitle = false; // the product-name column is titled "名称" for the print
};
BillForm MakeBillForm(const BillFormInput& in);

struct ListForm {
    QString title;
    std::vector<int> columns; // upper-grid columns printed at automatic width
};
ListForm MakeListForm(const QString& mode, const QString& titleBase);

} // namespace SlipPrint
