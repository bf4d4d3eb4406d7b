#pragma once
// Releasing order lines into the production plan (生产计划单), without a window.
//
// A line whose 完成情况 is "未下单" becomes one plan row, or one row per part when its
// product is made of parts (产品拆分表) and the operator chooses to split it; the line is
// then "已下单" with its release date. The plan rows and the line's status commit together
// in one unit of work; a line another workstation released meanwhile refuses the whole
// release. A plan row is found again by the line's 序号 and the row's 产品编码, so a line
// set back to "未下单" and released again overwrites its rows.
//
// Questions, in order: "确实要下<date>的生产单吗?"; for a product with parts the split
// question (Yes: split, No: whole, Cancel: nothing released, the split screen to open).

#include "save/SaveOutcome.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class CDbConnection;

namespace PlanRelease {

// One order line as the line grid shows it.
struct LineTexts {
    QString key;          // 序号
    QString order;        // 生产单编码
    QString productCode;  // 产品编码
    QString productName;  // 产品名称
    QString unit;         // 单位
    QString quantity;     // 数量
    QString status;       // 完成情况
    QString remark;       // 备注
    QString spec;         // 规格
    QString color;        // 颜色
    QString fabric;       // 面料
    QString techReq;      // 技术要求
    QString deliveryDate; // 交货日期
    QString orderDate;    // 日期
    QString customer;     // 客户
};

struct Request {
    QString mode;        // 生产单, 装修单 or 配件单 (配件单 releases nothing)
    QString releaseDate; // the 下生产单日期 box
    QString user;        // 下单人
    bool selectAll = false;
    std::vector<LineTexts> lines;
    int focusRow = -1; // the focused grid row (1 = first line), -1 none
};

struct Result {
    CSaveOutcome outcome;
    std::vector<int> released; // grid rows (from 1) of the lines now "已下单"
    int planRows = 0;          // plan rows written
    int splitRow = 0;          // Cancel on the split question: the line whose parts to edit
};

QString ConfirmQuestion(const QString& releaseDate);
// "请选择要加入的行！"
QString ChooseLineText();

// The release; nothing is asked or written when a check refuses.
Result Release(CDbConnection& conn, const Request& request, CSaveQuestions& ask);

// Runs after the plan rows are written and before the lines are (tests make it throw).
std::function<void()>& AfterPlanRowsHook();

} // namespace PlanRelease
