#include "stock/CarryForwardCommand.h"

#include "common/GridCtrl.h"
#include "common/SaveBoxes.h"
#include "core/MessageBox.h"
#include "core/Progress.h"
#include "core/Rights.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "save/SaveOutcome.h"
#include "stock/CarryForward.h"
#include "stock/StockList.h"

namespace CarryForward {

bool RunOnList(CStockList& list, const QDate& today, int rights)
{
    CBoxQuestions ask;
    bool deleteJournal = false;
    const CSaveOutcome asked = Ask(rights, list.m_strCategory, ask, &deleteJournal);
    if (!asked.Saved()) {
        if (!asked.message.isEmpty())
            AfxMessageBox(asked.message, asked.message == NoRightText() ? MB_OK | MB_ICONINFORMATION : MB_OK);
        return false;
    }
    list.FinishFill();
    Outcome out;
    try {
        out = Run(*theApp.m_pConnection, today, deleteJournal, [](int p) { ReportProgress(p); });
    } catch (const CDbException& e) {
        ReportProgress(0);
        AfxMessageBox(T("盘点没有做完，已做完的产品保留，再次盘点即可做完其余的：") + e.Description(),
                      MB_OK | MB_ICONWARNING);
        return false;
    }
    for (int r = 1; r < list.m_nRowCount; ++r)
        list.SetCellText(r, SF_OPENING,
                         QuantityText(out.balances.value(list.CellText(r, SF_CODE).trimmed().toLongLong())));
    ReportProgress(0);
    if (list.Grid())
        list.Grid()->Invalidate();
    return true;
}

} // namespace CarryForward
