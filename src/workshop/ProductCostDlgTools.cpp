// The cost screen's tools: 自动分析出库单 (mode 成本核算), 查看工序图 (mode 产品构成) and
// 生成EXCEL表. Their rules live in StockOutAnalysis.h, ProcessChart.h and CostSheet.h.
#include "workshop/ProductCostDlg.h"

#include "common/JobWindow.h"
#include "core/MessageBox.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "workshop/CostSheetCommand.h"
#include "workshop/ProcessChart.h"
#include "workshop/StockOutAnalysis.h"

#include <QPushButton>

void CProductCostDlg::OnStockOutAnalysis()
{
    Button(IDC_ANALYSIS)->setEnabled(false);
    // beside the window, with the share of the products done; it runs to its end (the
    // files of a batch replace the old ones together)
    StockOutAnalysis::Result r;
    // not stoppable from the start: the job window never offers 停止, not even before the
    // job's first step
    CJobProgress progress;
    progress.SetStoppable(false);
    const JobOutcome run = RunBesideWindow(this, T("自动分析出库单"), [&](CJobProgress& job) {
        job.SetStage(T("正在分析出库单"), 100);
        r = StockOutAnalysis::Run(*theApp.m_pConnection, theApp.m_strDataDir, m_strMode,
                                  [&job](int percent) { job.SetProgress(percent, 100); });
    }, &progress);
    Button(IDC_ANALYSIS)->setEnabled(true);
    AfxMessageBox(run.Failed() ? run.failure : StockOutAnalysis::Message(r), MB_OK);
}

void CProductCostDlg::OnProcessDiagram()
{
    const QString warehouse = ProcessChart::WarehouseFor(theApp.m_strWarehouseCode, theApp.m_strCompany);
    std::vector<ProcessChart::Box> boxes;
    try {
        boxes = ProcessChart::Load(*theApp.m_pConnection, warehouse);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return;
    }
    auto* overlay = findChild<CProcessChartOverlay*>();
    if (!overlay)
        overlay = new CProcessChartOverlay(this);
    if (boxes.empty())
        AfxMessageBox(ProcessChart::NoProcessText(warehouse), MB_OK);
    overlay->SetBoxes(std::move(boxes));
}

void CProductCostDlg::OnCostSheet()
{
    if (!UpdateData(true))
        return;
    m_strComposition = BoxText();
    CostSheet::Input in;
    in.composition = m_strComposition;
    in.labour = m_dLabour;
    in.overhead = m_dOverhead;
    in.other = m_dOther;
    in.company = theApp.m_strCompany;
    if (const auto sheet = CostSheet::Run(this, *theApp.m_pConnection, in)) {
        m_dOverhead = sheet->overhead;
        m_dCostPrice = sheet->costPrice;
        UpdateData(false);
    }
}
