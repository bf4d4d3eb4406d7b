#pragma once
// The dispatch sheet 派工单: one block per work record, up to four one below the other on a
// page, each with the title, the date, the worker, the ordered product of its order line, a
// header row, the record's figures and the signature footer. Drawn on a form surface in its
// device units: one form unit u is 1 device pixel below 600 dots per inch, else dpi / 180;
// every position is cut to whole pixels as it is computed.
//
//   DispatchSheet sheet;
//   sheet.title = DispatchSheetTitle();      // the company part + "派工单"
//   sheet.blocks = {{job, line}, …};
//   Forms::Run(parent, sheet.title, [&](CFormSurface& s) { DrawDispatchSheet(s, sheet); });

#include "workshop/WorkRecord.h"

#include <QDate>
#include <QImage>
#include <QString>
#include <QStringList>

#include <vector>

class CFormSurface;

struct DispatchBlock {
    JobRow job;       // the work record (index = field position); empty cells print empty
    QStringList line; // the order line of the same offset (index = position); may be empty
};

struct DispatchSheet {
    QString title;           // the whole title, "派工单" included
    QDate today;             // the date line
    QString operatorName;    // 制单人
    bool acceptance = false; // modes 2 and 4: 合格数, 合格率 and 验收时间 are printed
    QImage logo;             // drawn left of the title when not null
    std::vector<DispatchBlock> blocks;
};

// The company part of Info.txt's first line (default "Ostrel家具有限公司") + "派工单".
QString DispatchSheetTitle();

// How many blocks a print gives: 1, or with 连打四行 the selected job row and the rows
// after it, at most four (jobRow and jobRows count grid rows, the header row included).
int DispatchBlockCount(int jobRow, int jobRows, bool fourRows);

// The date part of a date-time text: leading blanks removed, then cut at the first blank
// that follows the first character ("2010-05-01 08:30:00" → "2010-05-01").
QString DatePartOf(const QString& text);

// A 处理结果 text with "已打印" appended unless it holds it already.
QString MarkPrinted(const QString& handling);

// The page width of the form at a resolution: int(1390u).
int DispatchSheetWidth(int dpi);

// Draws every block of the sheet on the surface's current page (the caller ends the page).
void DrawDispatchSheet(CFormSurface& surface, const DispatchSheet& sheet);
