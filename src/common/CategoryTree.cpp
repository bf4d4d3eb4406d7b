/*
 * Fills tree widgets from category text files and runs the file editor on the product categories.
 * Loading, and the redisplay after a failed save, both end in ShowCategoryTree, which replaces the
 * items and the caller's root pointer together. Editing takes no tree, so one already on screen
 * keeps its items until its owner loads it again.
 */
#include "common/CategoryTree.h"

#include "common/TreeTextEditDlg.h"
#include "common/TreeWidgetFile.h"
#include "core/CategoryLock.h"
#include "core/MessageBox.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"

#include <QFile>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>

namespace {

const QString& ProductCategoryFile()
{
    static const QString name = QStringLiteral("产品类别.txt");
    return name;
}

} // namespace

void ShowCategoryTree(QTreeWidget* tree, QTreeWidgetItem*& root, const QString& path)
{
    // Clearing and refilling must not reach handlers that would take the load for an edit.
    const QSignalBlocker block(tree);
    tree->clear();
    // clear() deleted the old items, so the caller's pointer would dangle if the load set no root.
    root = nullptr;
    LoadTreeFile(tree, root, path);
    if (root)
        root->setExpanded(true);
}

// The delayed refill keeps the address of root, so that variable must live as long as the tree; a
// tree destroyed first cancels the refill.
bool SaveEditedCategoryTree(QTreeWidget* tree, QTreeWidgetItem*& root, const QString& path,
                            const std::function<bool()>& save)
{
    if (save())
        return true;
    // (not at once: the edit that asked for the save may still be closing its editor)
    QTimer::singleShot(0, tree, [tree = QPointer<QTreeWidget>(tree), root = &root, path] {
        if (tree)
            ShowCategoryTree(tree, *root, path);
    });
    return false;
}

bool LoadProductCategoryTree(QTreeWidget* tree, QTreeWidgetItem*& root)
{
    const QString source = theApp.m_strDataDir + ProductCategoryFile();
    if (!QFile::exists(source))
        return false;
    ShowCategoryTree(tree, root,
                     IsAdministrator() ? source : theApp.OperatorCopyPath(theApp.m_strDataDir, ProductCategoryFile()));
    return true;
}

int EditProductCategories(QWidget* parent, const std::array<bool, 8>* warehouses)
{
    CDbConnection& conn = *theApp.m_pConnection;
    if (theApp.m_bNetwork) {
        QString holder;
        try {
            // Both failure paths return before the editor opens, so neither has a lock to release.
            if (!TakeCategoryLock(conn, theApp.m_strUser, &holder)) {
                AfxMessageBox(CategoryLockedText(holder));
                return IDCANCEL;
            }
        } catch (const CDbException& e) {
            AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
            return IDCANCEL;
        }
    }
    CTreeTextEditDlg dlg(parent);
    dlg.m_strFilePath = theApp.m_strDataDir + ProductCategoryFile();
    const int result = dlg.DoModal();
    if (theApp.m_bNetwork) {
        try {
            // Released whether the editor saved or was cancelled; a failure here is told but
            // leaves the result as it is.
            ReleaseCategoryLock(conn, theApp.m_strUser);
        } catch (const CDbException& e) {
            AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        }
    }
    if (result == IDOK && warehouses)
        theApp.WriteOperatorTreeCopy(ProductCategoryFile(), *warehouses);
    return result;
}
