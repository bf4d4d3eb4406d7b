#pragma once
// The EXCEL command (button 1036) of the order query screen: a decoration order's cutting
// list filled into the template 尺寸模板.xlsx of the program folder, or the order-lines
// grid of a production or parts order copied into a new workbook; either is written to a
// file the operator chooses, and where it was saved is shown (ShowSavedWorkbook).

#include <QString>

#include <functional>

class CGridCtrl;
class QWidget;

struct ORDER_EXCEL_REQUEST {
    QString mode;                              // 生产单, 装修单 or 配件单
    const CGridCtrl* lines = nullptr;          // the order-lines grid (control 1002)
    const CGridCtrl* sizes = nullptr;          // the door-size grid (control 1031)
    std::function<int(int field)> columnOfField; // the lines grid's column of a field (from 1)
    int lineFieldCount = 0;                    // fields of the line table
    std::function<QString(int col)> fieldName; // the field a lines column shows (default: its title)
    // The text of a lines row the grid shows from its list (row from 0, col from 1), read in
    // the job beside the window: it reads nothing the window changes meanwhile. None: the
    // rows' texts are taken at the press.
    std::function<QString(int row, int col)> lineText;
};

// Runs the command; a refusal or failure is shown in a message box. Tests answer the file
// dialog through the hook (an empty path is a cancelled dialog).
void RunOrderExcel(QWidget* parent, const ORDER_EXCEL_REQUEST& request);

namespace OrderExcelHooks {
extern std::function<QString(const QString& suggested)> chooseFile;
} // namespace OrderExcelHooks
