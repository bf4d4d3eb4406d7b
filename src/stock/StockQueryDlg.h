#pragma once
// The stock movement query screen "出入库查询": the movement list, the totals and the
// chart under it, the text and date searches and the commands. The rules live in
// CStockQueryModel, which the screen derives from; the screen adds the controls.
//
// The opener sets the opening members (m_strProductCode … m_pSourceGrid)
// before the modal run; with no product code the screen lists every movement the
// operator may see.

#include "common/ResizableDlg.h"
#include "core/WorkBeside.h"
#include "stock/StockQueryModel.h"

#include <functional>
#include <memory>
#include <vector>

class CChoiceGridCtrl;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;

class CStockQueryDlg : public CResizableDlg, public CStockQueryModel {
    Q_OBJECT
public:
    enum { IDD = 1017 };
    explicit CStockQueryDlg(QWidget* parent = nullptr);
    ~CStockQueryDlg() override;

    int exec() override;
    bool OnInitDialog() override;
    void OnCancel() override;

    void OnContentQuery();
    void OnDateQuery();
    void OnInOnly();
    void OnOutOnly();
    void OnPrevMonth();
    void OnNextMonth();
    void OnSave();
    void OnDelete();
    void OnPrint();
    void OnExcel();
    void OnChartSwitch();
    void OnReconcile();
    void OnStocktake();
    void OnSaveBalance();
    void OnNextProduct();
    void OnPrevProduct();
    void OnAddToPlan();

    // Boxes to members and back.
    void ReadBoxes();
    void WriteBoxes();
    // Shows the control states kept by the model.
    void UpdateControls();
    QPushButton* Button(int id) const;
    QWidget* ChartFrame() const { return m_chartFrame; }

    CChoiceGridCtrl* m_grid = nullptr;
    // Tests answer the file dialog through this hook (empty path = cancelled).
    static std::function<QString()> s_pfnChooseFile;

private:
    QLineEdit* Edit(int id) const;
    QCheckBox* Check(int id) const;
    // Reads the totals and chart of a request on a thread with its own connection and
    // hands them to ApplyFigures on the window's thread.
    void ReadFiguresLater(const FiguresRequest& request);
    // A request made while the keys of the list are read waits for them.
    void StartDeferredFigures();
    FiguresRequest m_deferredFigures;
    bool m_bFiguresDeferred = false;
    QWidget* m_chartFrame = nullptr;
    QTimer* m_fillTimer = nullptr; // steps the rest of a long list
    CWorkBeside m_figureReads; // stopped and left to end by themselves when the screen goes
};
