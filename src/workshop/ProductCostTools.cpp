// The cost screen's tools: 自动分析出库单 (mode 成本核算), 查看工序图 (mode 产品构成) and
// 生成EXCEL表. Not offered in this build yet: the buttons do nothing.
#include "workshop/ProductCostDlg.h"

void CProductCostDlg::OnStockOutAnalysis() {}

void CProductCostDlg::OnProcessDiagram() {}

void CProductCostDlg::OnCostSheet() {}
