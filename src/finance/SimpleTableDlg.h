#pragma once
// The one-table editor: one of six tables (月支出, 月报表, 年报表, 固定资产, 售后登计表,
// 责任部门) as a grid, every record a row with its key hidden; 增加 and 删除 change the grid,
// 存盘 writes it back, 导出EXCEL writes an .xlsx, 导入EXCEL reads one. The opener sets
// m_strTable (also the window title) and runs it modally. The rules live in SimpleTableRules.

#include "common/ChoiceGridCtrl.h"
#include "common/ResizableDlg.h"
#include "finance/SimpleTableRules.h"

#include <QString>
#include <QVariantList>

class QLabel;
class QLineEdit;
class QPushButton;

class CSimpleTableDlg : public CResizableDlg {
    Q_OBJECT
public:
    enum { IDD = 1023 };
    explicit CSimpleTableDlg(QWidget* parent = nullptr);
    ~CSimpleTableDlg() override;

    int exec() override;
    bool OnInitDialog() override;
    void OnOK() override; // 存盘

    void OnAdd();
    void OnDelete();
    void OnExportExcel();
    void OnImportExcel();
    void FillGrid();
    void ShowTable(SimpleTable::Table table);
    QPushButton* Button(int id) const;
    // The grid's data rows as texts of columns 0..fields.
    QVector<QStringList> GridRows() const;

    // the table edited, also the window title
    QString m_strTable;
    QWidget* m_pParentWnd = nullptr;
    CChoiceGridCtrl m_wndGrid;
    SimpleTable::Table m_table;
    int m_nRows = 1;
    int m_nFields = 0;
    int m_nTotalCount = 0, m_nDoneCount = 0, m_nOpenCount = 0;
    double m_dRepairCost = 0, m_dCharge = 0;
    QString m_strMonth;

    // The workbook paths; tests set them (no file dialog, no opening afterwards).
    static QString (*s_pfnChooseExport)();
    static QString (*s_pfnChooseImport)();

    void OnStatistics(); // 统计

private:
    void ShowSums();
    QLineEdit* Edit(int id) const;
    QString m_strCondition; // the records shown after 统计 (empty: all)
    QVariantList m_params;
    bool m_bCanChange = true;
};
