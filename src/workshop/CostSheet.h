#pragma once
// The cost sheet (生成EXCEL表 of the cost screen): the composition in the screen's box priced
// at the materials' 零售价, written into the template "成本核算表.xlsx" of the program folder
// (sheet "Sheet1"), saved where the operator chooses (the product's name is proposed; the
// template itself is refused), which is then shown (ShowSavedWorkbook).
//
// Cells: C3 the product's name, K3 its 规格型号; one block of lines per category line of
// the composition (B5, B18, B26, J5, J19; a block that runs long pushes the next one of
// its column down below its 小计; a sixth category writes block 5 again); each item line
// name, 规格型号, unit, quantity, unit price, amount, with "小计" and the subtotal on the
// row after; G46 人工费用; L41 material total, L42 人工费用, L43 制造费用, L44 其它费用,
// L45 成本价. For the firm Ostrel 制造费用 is 3 % of the other three; it is always kept to
// two decimals.

#include "common/XlsxTemplate.h"

#include <QString>
#include <QVector>

#include <optional>

class CDbConnection;

namespace CostSheet {

inline QString TemplateName() { return QStringLiteral("成本核算表.xlsx"); }
// The template in the program folder appDir (with its trailing "/").
QString TemplatePath(const QString& appDir);
// "模板文件“path”不存在！"
QString MissingTemplateText(const QString& path);
// The workbook could not be written or opened.
inline QString WriterFailureText() { return QStringLiteral("创建Excel服务失败! "); }

struct Input {
    QString composition; // the composition box as typed (CR LF between lines)
    double labour = 0;   // 人工费用
    double overhead = 0; // 制造费用
    double other = 0;    // 其它费用
    QString company;     // the firm's title
};

struct Sheet {
    QVector<CTemplateCell> cells;
    double material = 0;  // the material total
    double overhead = 0;  // 制造费用 as the sheet shows it (two decimals)
    double costPrice = 0; // 成本价
};

// The name the file dialog proposes: the product's (C3) + ".xlsx"; "成本核算.xlsx" when it
// has none that can be a file name. Never the template's.
QString SuggestedName(const Sheet& sheet);

// The cells of the sheet; the materials are looked up by their codes (bound). Throws
// CDbException when a lookup fails.
Sheet Build(CDbConnection& conn, const Input& input);

// Fills the template into outPath; false with the message to show (the missing template
// named, or WriterFailureText()).
bool Write(const QString& templatePath, const QString& outPath, const QVector<CTemplateCell>& cells,
           QString* message = nullptr);

} // namespace CostSheet
