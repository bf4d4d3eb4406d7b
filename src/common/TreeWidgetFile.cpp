/*
 * Builds tree widget items from the nodes of a tree file, and joins an item's texts into a path by
 * walking up its parents.
 */
#include "common/TreeWidgetFile.h"

#include "core/MessageBox.h"
#include "core/TreeFile.h"

#include <QStringList>
#include <QTreeWidget>
#include <QVector>

void LoadTreeFile(QTreeWidget* tree, QTreeWidgetItem*& root, const QString& path)
{
    tree->clear();
    const TreeFile::Tree file = TreeFile::Read(path);
    // items[i] belongs to node i, so a parent index leads straight to its item; each parent must
    // therefore come before its children.
    QVector<QTreeWidgetItem*> items(file.nodes.size(), nullptr);
    root = new QTreeWidgetItem(tree, QStringList{file.nodes.first().text});
    items[0] = root;
    for (int i = 1; i < file.nodes.size(); ++i) {
        const TreeFile::Node& node = file.nodes[i];
        auto* item = new QTreeWidgetItem(items[node.parent], QStringList{node.text});
        item->setData(0, Qt::UserRole, 0);     // image
        item->setData(0, Qt::UserRole + 1, 1); // selected image
        items[i] = item;
    }
    if (!file.warning.isEmpty())
        AfxMessageBox(file.warning);
}

QString GetTreeItemPath(QTreeWidgetItem* item, QTreeWidgetItem* stop, QTreeWidget*)
{
    QString path;
    // No separator is added: for A > B > C with stop A the result is "BC". A null item gives an
    // empty path.
    for (QTreeWidgetItem* it = item; it && it != stop; it = it->parent())
        path.prepend(it->text(0));
    return path;
}
