#pragma once
// A purchase-side bill without its window: goods receipt (进货单), outsourced purchase
// (外购单) or purchase order (采购单), with its header values, switches and lines, and the
// rules the screen runs on it: the amount recalculation, the save with its questions and
// document numbers, and the settings file of the receipt screens.
//
// Lines are kept as the line table's fields by position (counted from 1 in the table's
// order, index 0 unused), as the screen's line grid shows them; the save reads them once
// into typed rows, asks every question, and then writes everything in one transaction.

#include "db/DbTypes.h"
#include "purchasing/LineItemRules.h"
#include "save/Document.h"
#include "save/SaveOutcome.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

class CDbConnection;
struct CSaveContext;

// The line-table positions of one bill kind (0 where the kind has no such field).
struct PurchaseLayout {
    int link = 2, code = 3, category = 4, name = 5;
    int date = 0, qty = 0, unit = 0, price = 0, amount = 0, store = 0, settle = 0, supplier = 0;
    int pinyin = 0, productNo = 0, employee = 0, remark = 0, warehouse = 0, pieces = 0, pieceDetail = 0;
    int need = 0, onHand = 0, mark = 0; // purchase order only
    static PurchaseLayout For(const QString& mode);
};

// One line: its cells by field position, and what the line-item card gives its party.
struct PurchaseLine {
    QStringList cells; // cells[pos], pos 1..field count; index 0 unused
    PartyCredit credit;
    qlonglong orderLine = 0; // 采购明细.序号 of the purchase-order line this line was copied from
    QString Cell(int pos) const { return pos > 0 && pos < cells.size() ? cells[pos] : QString(); }
    void SetCell(int pos, const QString& text)
    {
        if (pos > 0 && pos < cells.size())
            cells[pos] = text;
    }
};

class CPurchaseBill {
public:
    QString m_strMode = QStringLiteral("进货单"); // 进货单, 外购单, 采购单 or 拆分 (split definitions)
    QString m_strCode;      // the header's key as text
    QString m_strDocNo;     // 单据编号
    QString m_strDate;      // bill date "yyyy-MM-dd"
    QString m_strRemark;    // 备注
    double m_dTotal = 0;    // 合计金额
    double m_dOtherCost = 0; // 其它支出
    double m_dPrepay = 0;   // 预付款
    double m_dDeposit = 0;  // 已付定金
    bool m_bCredit = true;  // 赊账
    bool m_bCash = false;   // 现金
    bool m_bStockUp = true; // 库存数增加
    bool m_bAutoStockIn = true; // 自动增加一条入库记录
    bool m_bRound = true;   // 取整
    bool m_bBank = false;   // 银行
    bool m_bOrderNo = false; // 订单号
    bool m_bPopup = false;  // 弹出对话框
    QString m_strHeaderWarehouse; // 仓库代号 given at the reservation (always empty)
    QString m_strCurCategory;
    QString m_strBankName, m_strBankColumn; // the bank chosen with 银行
    QString m_strBranch; // 进货分店: the name of the operator's warehouse (the screen gives it)

    QVector<CDbField> m_fields; // the line table's fields, m_fields[pos - 1]
    QVector<PurchaseLine> m_lines;

    bool IsReceipt() const; // 进货单 or 外购单
    QString HeaderKey() const { return m_strMode + QStringLiteral("编码"); }
    QString LineTable() const;
    PurchaseLayout Layout() const { return PurchaseLayout::For(m_strMode); }
    int FieldCount() const { return int(m_fields.size()); }
    // Reads the line table's fields (names, kinds, sizes).
    void LoadLineFields(CDbConnection& conn);
    // A new empty line of the bill's field count.
    PurchaseLine& AppendLine();
};

namespace Purchase {

// Every byte a digit, or "-" in front, or at most one "."; blanks around are ignored; the
// empty text and a lone "-" pass.
bool IsPlainNumber(const QString& text);
// A decimal number (the one reader's) or the empty text; a lone "-" is none.
bool IsDecimalText(const QString& text);

// The line amounts and the total (receipts only): 件数明细 into 件数 and 数量 (goods
// receipts), 金额 = 数量 × 单价, 取整, rounding. False with *refusal (the piece's message) for
// a bad part of 件数明细 (the bill is then left as it was up to that line); shows nothing.
bool RecalcAmounts(CPurchaseBill& bill, QString* refusal = nullptr);
// The purchase order's total and line amounts from 拟购数 × 单价.
void RecalcOrderAmounts(CPurchaseBill& bill);

// The document-number file of a mode in the program folder appDir.
QString DocNumberPath(const QString& appDir, const QString& mode);
// The next number after the one in the file ("%d" of its value + 1), or empty when the
// file is missing or holds no number.
QString NextDocNumber(const QString& appDir, const QString& mode);

// The eight switches of 进货配置.txt / 外购配置.txt.
QString SettingsPath(const QString& appDir, const QString& mode); // empty for modes without a file
// Reads the file into the switches; false (nothing changed) when it is missing. A missing
// line reads as 0, except the eighth (弹出对话框 stays); the sixth (银行) is ignored.
bool ReadSettings(const QString& path, CPurchaseBill& bill);
bool WriteSettings(const QString& path, const CPurchaseBill& bill);

// The lines read once into typed rows (save/Document.h), each field by name with its
// column's type: dates and numbers through the one reader (the cell's message), a line's
// quantity required; the first refusal with its line and field. Asks nothing. The save's
// rules and writes read the rows, never a cell again.
CSaveOutcome ReadLines(const CPurchaseBill& bill, QVector<CDocRow>* rows);
// ReadLines without keeping the rows.
CSaveOutcome CheckCellValues(const CPurchaseBill& bill);
// The questions for texts too long for their columns; cuts go into the lines (and into the
// typed rows when given). Stopped when the operator refused a cut.
CSaveOutcome AskCellCuts(CPurchaseBill& bill, CSaveQuestions& ask, QVector<CDocRow>* rows = nullptr);
// Both, every value first.
CSaveOutcome CheckCells(CPurchaseBill& bill, CSaveQuestions& ask);
// The check of one line cell against its column (save/LineCells.h).
CSaveOutcome CheckCell(const CDbField& field, QString& cell, int line, CSaveQuestions& ask);

// The save: every value checked first (the first refusal with its message, line and
// field), then every question asked, then everything written in one unit of work. Saved
// when the bill was stored (or, without lines, its header given back); Refused, Stopped or
// Failed with nothing written. A goods receipt also marks the purchase-order lines its
// lines were copied from. Cells the operator agreed to cut are cut in the bill's lines, and
// 单据编号 is cut to 10 bytes (told through ask.Notify). What the writes left out comes back
// as the outcome's notices. The context gives the connection, the operator's warehouse code
// for the stock, the pinyin code of a new supplier and the program folder of the
// document-number file; the bill's m_strBranch is its 进货分店.
CSaveOutcome SaveBill(const CSaveContext& context, CPurchaseBill& bill, CSaveQuestions& ask);

} // namespace Purchase
