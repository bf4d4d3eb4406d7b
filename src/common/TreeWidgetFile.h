#pragma once
// A category tree file (core/TreeFile.h) in a tree widget, and the path of an item.

#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

// Clears the tree and fills it with the file at path; root receives the top item (the
// file's first line, "全部" when the file is missing). Each item carries image 0 and
// selected image 1 (Qt::UserRole and Qt::UserRole + 1). A line indented more than one level
// below the one before it is shown in a message, once.
void LoadTreeFile(QTreeWidget* tree, QTreeWidgetItem*& root, const QString& path);
// The texts of item and its parents up to (not including) stop, joined from the top.
QString GetTreeItemPath(QTreeWidgetItem* item, QTreeWidgetItem* stop, QTreeWidget* tree = nullptr);
