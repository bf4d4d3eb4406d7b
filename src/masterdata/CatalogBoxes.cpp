// The catalogue's commands with their message boxes.
#include "masterdata/CatalogBoxes.h"

#include "common/GridCtrl.h"
#include "common/JobWindow.h"
#include "common/SaveBoxes.h"
#include "core/Gbk.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"

#include <QTreeWidgetItem>

namespace {

// The boxes of a command: a refusal of the operator's choice with the information icon, a
// fault in the data ("…请检查数据") without one, a database failure with the warning icon.
void Show(const CSaveOutcome& outcome)
{
    SaveOutcomeIcons icons;
    // The kind of refusal is read from the end of its message: “没找到编码，请检查数据” of AddToPlan shows no
    // icon, “请选择要加入计划的行！” the information icon. Rewording such a text can change its box.
    icons.refused = outcome.message.endsWith(QStringLiteral("请检查数据")) ? 0u : unsigned(MB_ICONINFORMATION);
    icons.failed = MB_ICONWARNING;
    ShowSaveOutcome(outcome, icons);
}

// Puts the item's line before those of its children, so a line's parent is the nearest line above
// it with one blank fewer. The recursion adds one to depth per level: a grandchild of the root
// starts with two blanks.
void WriteTreeItem(QTreeWidgetItem* item, int depth, QByteArray& out)
{
    out += QByteArray(depth, ' ') + Gbk::Encode(item->text(0)) + "\r\n";
    for (int i = 0; i < item->childCount(); ++i)
        WriteTreeItem(item->child(i), depth + 1, out);
}

} // namespace

void CCatalogBoxes::TakeContext()
{
    // Taken anew by each command before the base call, because CCatalogModel reads the rights and
    // the warehouse name from m_context; a copy left from an earlier command would miss a change
    // made since.
    m_context = theApp.SaveContext();
}

CatalogSaveResult CCatalogBoxes::Save()
{
    TakeContext();
    const CatalogSaveResult result = CCatalogModel::Save();
    Show(result.outcome);
    return result;
}

bool CCatalogBoxes::DeleteRow(int row)
{
    TakeContext();
    CBoxQuestions ask;
    const CSaveOutcome outcome = CCatalogModel::DeleteRow(row, ask);
    Show(outcome);
    return outcome.Saved();
}

int CCatalogBoxes::ClearRows(const QString& rangeText)
{
    TakeContext();
    CBoxQuestions ask;
    // Stays 0 when the clearing is refused, stopped or fails, since the model sets the count after
    // the grid rows are gone.
    int removed = 0;
    // the products deleted beside the window
    Show(CCatalogModel::ClearRows(rangeText, ask, &removed, [this](const QString& title, const JobWork& work) {
        // The model may call this runner twice: to wait for a list still being read, then to
        // delete.
        return RunBesideWindow(Grid() ? Grid()->window() : nullptr, title, work);
    }));
    return removed;
}

bool CCatalogBoxes::MoveUp(int target)
{
    TakeContext();
    CBoxQuestions ask(MB_ICONWARNING);
    CatalogSaveResult saved;
    // True tells that the move was carried out, not that the save after it went through; that is
    // in saved.outcome, which keeps its default when the operator declines.
    const bool moved = CCatalogModel::MoveUp(target, ask, &saved);
    Show(saved.outcome);
    return moved;
}

bool CCatalogBoxes::MoveDown(int target)
{
    TakeContext();
    CBoxQuestions ask(MB_ICONWARNING);
    CatalogSaveResult saved;
    const bool moved = CCatalogModel::MoveDown(target, ask, &saved);
    Show(saved.outcome);
    return moved;
}

QString CCatalogBoxes::Renumber(const QString& startText)
{
    TakeContext();
    CSaveOutcome outcome;
    const QString next = CCatalogModel::Renumber(startText, &outcome);
    Show(outcome);
    return next;
}

bool CCatalogBoxes::AddProduct()
{
    TakeContext();
    const CSaveOutcome outcome = CCatalogModel::AddProduct();
    // Told apart by its text, as the catalogue's own refusal and those of the product writer both
    // arrive as Refused but go to different boxes.
    if (outcome == SaveStatus::Refused && outcome.message == Catalog::NoCategoryText())
        Show(outcome);
    else
        ShowSaveOutcome(outcome); // the product writer's refusals and failures
    return outcome.Saved();
}

bool CCatalogBoxes::EditProduct(int row)
{
    TakeContext();
    const CSaveOutcome outcome = CCatalogModel::EditProduct(row);
    if (outcome == SaveStatus::Refused && (row < 1 || outcome.message == Catalog::NoCodeText()))
        Show(outcome); // the row's refusals
    else
        ShowSaveOutcome(outcome); // the product writer's refusals and failures
    return outcome.Saved();
}

bool CCatalogBoxes::RenameCategory(const QString& oldPath, const QString& newPath, QTreeWidgetItem* root,
                                   const QString& treeFile)
{
    TakeContext();
    // The bytes are made from the tree's present texts, so the tree must already carry the new
    // name when this is called.
    const CSaveOutcome outcome = CCatalogModel::RenameCategory(oldPath, newPath, TreeFileBytes(root), treeFile);
    Show(outcome);
    return outcome.Saved();
}

bool CCatalogBoxes::ExportExcel(const QString& path)
{
    TakeContext();
    QWidget* window = m_pGrid ? m_pGrid->window() : nullptr;
    const CSaveOutcome outcome = CCatalogModel::ExportExcel(
        path, [window](const JobWork& work) { return RunBesideWindow(window, QStringLiteral("Excel导出"), work); });
    Show(outcome);
    return outcome.Saved();
}

int CCatalogBoxes::ImportExcel(const QString& path)
{
    TakeContext();
    int imported = -1;
    QWidget* window = m_pGrid ? m_pGrid->window() : nullptr;
    const CSaveOutcome outcome = CCatalogModel::ImportExcel(
        path, &imported, [window](const JobWork& work) { return RunBesideWindow(window, QStringLiteral("Excel导入"), work); });
    SaveOutcomeIcons icons;
    // Only the missing right is plain information here; a workbook that cannot be opened or a row
    // that cannot be imported gets the warning icon.
    icons.refused = outcome.message == NoRightText() ? MB_ICONINFORMATION : MB_ICONWARNING;
    icons.failed = MB_ICONWARNING;
    ShowSaveOutcome(outcome, icons);
    return imported;
}

bool CCatalogBoxes::AddToPlan(int row)
{
    TakeContext();
    const CSaveOutcome outcome = CCatalogModel::AddToPlan(row);
    Show(outcome);
    return outcome.Saved();
}

QByteArray CCatalogBoxes::TreeFileBytes(QTreeWidgetItem* root)
{
    QByteArray out;
    if (root)
        WriteTreeItem(root, 0, out);
    return out;
}
