#pragma once
// The product category tree of the screens that show 产品类别.txt: loading it as the
// operator sees it, and editing it with the tree-file editor under the category-edit lock.

#include <array>
#include <functional>

class QString;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// Loads a category file into the tree (cleared first, its signals held), root expanded.
void ShowCategoryTree(QTreeWidget* tree, QTreeWidgetItem*& root, const QString& path);

// An edit of the tree (a label typed, a branch dropped) saved by save, which writes the tree's
// file and what goes with it. When save fails (a full disk, a refusal), the tree shows again
// what path, the file it was loaded from, holds: a category that was not saved is neither
// shown nor offered. The tree is refilled as soon as the window turns again (its own editing
// is over then). Returns what save returned.
bool SaveEditedCategoryTree(QTreeWidget* tree, QTreeWidgetItem*& root, const QString& path,
                            const std::function<bool()>& save);

// 产品类别.txt as the operator sees it: the administrator the file itself, anyone else the
// copy written for him. False, and the tree left as it is, when the file is absent.
bool LoadProductCategoryTree(QTreeWidget* tree, QTreeWidgetItem*& root);

// Edits 产品类别.txt with the tree-file editor. On a network the category-edit lock is held
// while the editor is open: another operator's lock is told and the editor stays shut, and a
// database failure is told. When the editor saved and warehouses is given, the operator's
// copy is written again for those warehouses. Returns the editor's result (IDOK when saved).
int EditProductCategories(QWidget* parent, const std::array<bool, 8>* warehouses = nullptr);
