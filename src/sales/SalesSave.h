#pragma once
// Storing a sales bill or an order without its window.
//
// The screen fills a SalesSaveDoc (header values, switches, the lines' cells by field
// number of the kind's line table, the door-size rows of a decoration order) and calls
// SalesSave::Save with its questions. Every value is checked first (the first refusal
// with its message, line and field), then every question is asked, and only then is
// everything written in one unit of work (lines, customers, salesperson figures, stock
// counts and movements, per-warehouse stock, statistics, the header, the journal, party
// credit). A refused, stopped or failed save writes nothing and shows nothing: the screen
// shows the outcome. The document-number and default-customer files are written only after
// the commit.

#include "sales/BillFields.h"
#include "db/DbTypes.h"
#include "save/Document.h"
#include "save/PartyCredit.h"
#include "save/SaveOutcome.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class CDbConnection;
struct CSaveContext;

// One bill line: its cells by field number k of the line table (cells[k], index 0 unused),
// and what the line card gives its customer.
struct SalesSaveLine {
    QStringList cells;
    PartyCredit credit;
    qlonglong orderLineKey = 0; // the 生产明细 序号 the line was read from (sales bills)
    QString Cell(int k) const { return k > 0 && k < cells.size() ? cells[k] : QString(); }
    void SetCell(int k, const QString& text)
    {
        while (cells.size() <= k)
            cells << QString();
        cells[k] = text;
    }
};

struct SalesSaveDoc {
    QString mode;          // 销售单, 生产单, 装修单 or 配件单
    QString editCode;      // key of an existing document goods are added to (empty: new)
    QString billCode;      // key of the header the screen holds
    QString billDate;      // the bill date text
    QString deliveryDate;  // 交货日期 (orders; empty: not written)
    QString docNo;         // 单据编号
    QString orderName;     // 订单名称 (orders)
    QString customer;      // the customer box
    QString remark;        // 备注; after a sales save the joined 备注 of the header
    double total = 0;      // 合计金额
    double otherIncome = 0, otherExpense = 0;
    double advance = 0;    // 预收款
    double deposit = 0;    // 已收订金
    bool credit = true;    // 赊帐
    bool bank = false;     // 银行
    bool reduceStock = false;  // 销货时减少库存
    bool autoStockOut = false; // 自动补一条出库记录
    bool popup = false;        // 弹出对话框
    QString bankName, bankColumn; // the bank chosen last (m_strLastBankName / m_strLastBankColumn)
    QString heldCategory;      // category of the held line values (movement rows)
    QString heldWarehouseCode; // in: the held 仓库代号; out: the last product's 仓库代号
    QVector<SalesSaveLine> lines;
    // orders read into a sales bill, in reading order: the save marks the header "[c]" with
    // the last of them whose lines are still on the bill, and writes each read order
    // line's 收款记录 with its sales line's 结帐情况
    QVector<qlonglong> readOrders;
    QVector<QStringList> doorRows; // 门窗尺寸 cells by field number (index 0 unused)
    QDateTime now;                 // the save's clock (invalid: the current time)

    bool IsSalesBill() const { return mode == QStringLiteral("销售单"); }
    bool IsOrder() const;
    QString HeaderTable() const; // 销货单, 生产单 or 配件单
    QString LineTable() const;   // 销货明细, 生产明细 or 配件明细
    QString KeyField() const;    // 销货单编码, 生产单编码 or 配件单编码
};

namespace SalesSave {

// Saved when the document was stored (or, without lines, its header given back); Refused,
// Stopped or Failed with nothing written. Stock, sales and order kinds alike.
// ctx: the connection, the operator (the log), his warehouse (code: a shop line's movement
// and the header; name: the header's 销货分店 and the journal's 分店), the pinyin code of a
// new customer, and the program folder of the kind's files.
CSaveOutcome Save(const CSaveContext& ctx, SalesSaveDoc& doc, CSaveQuestions& ask);
// The sales-bill branch (the document has lines).
CSaveOutcome SaveSalesBill(const CSaveContext& ctx, SalesSaveDoc& doc, CSaveQuestions& ask);

// The monthly statistics key: 产品名称 without trailing blanks, "(" + 规格型号 + ")" when that
// is not empty, cut to 50 GBK bytes on a whole character.
QString StatisticsKey(const QString& name, const QString& spec);

// The lines read once into typed rows (save/Document.h): the line table's fields 2..n by
// name, dates and numbers by their columns, a line's quantity required. The first refusal
// with its line and field; asks nothing. rows may be null (the check alone).
CSaveOutcome ReadLines(CDbConnection& conn, const SalesSaveDoc& doc, QVector<CDocRow>* rows);
CSaveOutcome CheckCellValues(CDbConnection& conn, const SalesSaveDoc& doc);
// The questions for texts too long for their columns; cuts go into the lines (and the typed
// rows, when given). Stopped when the operator refused a cut.
CSaveOutcome AskCellCuts(CDbConnection& conn, SalesSaveDoc& doc, CSaveQuestions& ask,
                         QVector<CDocRow>* rows = nullptr);

// The settings files of a kind in the program folder appDir (with its trailing "/").
QString NumberFilePath(const QString& appDir, const QString& mode);
QString CustomerFilePath(const QString& appDir, const QString& mode);
// Writes the number file (when the number passes IsNumber) and the customer file (when
// the customer is not empty), after a commit. Returns the notice for a file that could not
// be written (it keeps its old content), empty otherwise.
QString WriteKindFiles(const QString& appDir, const SalesSaveDoc& doc);

// A test probe called before each write step of a save; throwing from it fails the save
// at that point. Returns the previous probe.
using WriteProbe = std::function<void()>;
WriteProbe SetWriteProbe(WriteProbe probe);
void ProbeWrite();

// The kind's right (销售 0x4 for sales bills, 生产 0x40 for orders): Refused without it.
CSaveOutcome CheckKindRight(const SalesSaveDoc& doc);
// The current time unless the document carries its own clock.
QDateTime Clock(const SalesSaveDoc& doc);

} // namespace SalesSave
