#pragma once
// The product category tree of the screens that show 产品类别.txt: loading it as the
// operator sees it, and editing it with the tree-file editor under the category-edit lock.

#include <array>

class QString;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// Loads a category file into the tree (cleared first, its signals held), root expanded.
void ShowCategoryTree(QTreeWidget* tree, QTreeWidgetItem*& root, const QString& path);

// 产品类别.txt as the operator sees it: the administrator the file itself, anyone else the
// copy written for him. False, and the tree left as it is, when the file is absent.
bool LoadProductCategoryTree(QTreeWidget* tree, QTreeWidgetItem*& root);

// Edits 产品类别.txt with the tree-file editor. On a network the category-edit lock is held
// while the editor is open: another operator's lock is told and the editor stays shut, and a
// database failure is told. When the editor saved and warehouses is given, the operator's
// copy is written again for those warehouses. Returns the editor's result (IDOK when saved).
int EditProductCategories(QWidget* parent, const std::array<bool, 8>* warehouses = nullptr);
