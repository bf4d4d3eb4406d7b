#pragma once
// The stock of one warehouse without its window: the rows of 产品仓库分布 whose 仓库代号
// is the warehouse's, in a grid whose first field (the row key) is hidden; the two
// quantity filters, 补齐产品, hiding rows from the view, the save of the edited rows and
// the print preparation.
//
// Grid column c shows field c of 产品仓库分布 (column 0 the row numbers); rows are paired
// with their records by the hidden key.

#include "db/Recordset.h"
#include "stock/StockList.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>

#include <memory>

class CGridCtrl;

class CWarehouseStockList {
public:
    CWarehouseStockList();
    virtual ~CWarehouseStockList();

    void SetGrid(CGridCtrl* grid) { m_pGrid = grid; }
    // The opening: the warehouse's rows, the fields, the grid and its rows.
    void Open();
    // The list query of the filters as they stand.
    SqlText ListQuery() const;
    void OpenList(const SqlText& query);
    void SetUpGrid();
    void FillGrid();

    // 数量为0的不显示 / 只显示数量为0的 ticked or cleared: ticking one clears the other; the
    // list is queried again.
    void SetHideZero(bool on);
    void SetOnlyZero(bool on);
    // 补齐产品: a row of quantity 0 in this warehouse for every product of the warehouse
    // that has no row anywhere; then every row of the warehouse is listed. Returns the rows
    // added, -1 when the database refused (message shown, nothing added).
    int FillMissing();
    // 删除: takes the row out of the view (the record stays). False with "请选择要删除的行！"
    // without a data row.
    bool DeleteRow(int row);
    // An edited cell, written by Save.
    void MarkEdited(int row, int col);
    // 保存: the edited rows, each into the record of its key (a row whose record is gone
    // is added with all its fields), checked first and written in one transaction; a row
    // with a refused value is not written. Only the edited fields are written, each only
    // while the record holds what the list read (else "数据已被其他用户修改，请刷新后再试" and
    // nothing is written). The list is filled again when nothing was
    // refused.
    StockSaveResult Save();
    // The widths of the print from the widths file, or the file made from the shown widths
    // when there is none; the print title and every shown column marked for printing.
    void PreparePrint(const QString& widthFile);

    QString m_strWarehouseName;
    QString m_strWarehouseCode;
    bool m_bHideZero = false;
    bool m_bOnlyZero = false;
    std::unique_ptr<CRecordset> m_pRecordset;
    int m_nRowCount = 1;
    int m_nFieldCount = 0;
    QVector<CDbField> m_fields;

protected:
    CGridCtrl* m_pGrid = nullptr;

private:
    QHash<int, QSet<int>> m_edited; // edited columns by grid row
    // the texts saves stored since the list was read, by key and field
    QHash<qlonglong, QHash<QString, QString>> m_storedTexts;
};
