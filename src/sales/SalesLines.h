#pragma once
// The lines of a bill on the entry's grids: cells by field number (sales/BillFields.h),
// rows added and removed, the line formed from a catalogue pick (at once, through the line
// card, or as door-size rows of a decoration order), 销售, 删除, the selection, 打折 on the
// last line, and the grid work of the lines read from an order. Lines live only in the
// grids until the save writes them; nothing here touches the database.

#include <QString>

class CGridCtrl;
class CSalesBill;

class CSalesLines {
public:
    explicit CSalesLines(CSalesBill& bill) : m_bill(bill) {}
    CSalesLines(const CSalesLines&) = delete;
    CSalesLines& operator=(const CSalesLines&) = delete;

    // ---- Cells ------------------------------------------------------------------------------
    // The cell of field k of the kind's line table (through m_nBillCol[k]); empty outside the
    // grid's fields.
    QString BillCell(int row, int field) const;
    void SetBillCell(int row, int field, const QString& text);
    // The door-size grid shows field n of 门窗尺寸 in column n.
    QString DoorCell(int row, int col) const;
    void SetDoorCell(int row, int col, const QString& text);
    // Catalogue cell of a row under a 产品 field name.
    QString CatCell(int row, const char* fieldName) const;
    int AddBillRow();
    int AddDoorRow();

    // ---- Picks, the line card, 销售, 删除 ----------------------------------------------------
    // A catalogue pick: loads the held values and forms the line of the kind (or posts the
    // line card).
    void AddPickedProduct();
    void LoadHeldFromPick(int catRow);
    void AddDoorSizeRows(int catRow);
    // The line card pass (sales bills) on the product held by the pick; the line formed from
    // what the card gives.
    void OnLineEditor();
    // 销售: a line of the product the catalogue shows chosen, from the held values (held
    // anew from its row when another product was held); none chosen: the refusal below.
    void OnSell();
    static QString SelectProductText() { return QStringLiteral("请选择要销售的行！"); }
    void OnDelete();
    void OnBillGridFocus(int row);
    // 打折: the discount calculator on the last line.
    void OnDiscount();

    // ---- Lines read from elsewhere -------------------------------------------------------------
    // Grid rows cut back to the title row (bill lines, door-size rows).
    void ClearBillLines();
    void ClearDoorRows();
    // A cell written with the alignment of its title (names left, the rest centred).
    void SetAlignedBillCell(int row, int col, const QString& title, const QString& text);
    void SetAlignedDoorCell(int row, int col, const QString& title, const QString& text);
    void RedrawBill();
    void RedrawBillRow(int row);
    void RedrawDoors();

private:
    // The line of the held product (nothing without one).
    void SellHeld();
    void FillOrderLine(int row, int catRow, bool partsCode, bool customerFallback);
    static void SetAlignedCell(CGridCtrl* grid, int row, int col, const QString& title, const QString& text);

    CSalesBill& m_bill;
};
