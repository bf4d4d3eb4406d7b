#pragma once
// The catalogue's commands as the screen runs them: each asks its questions with message
// boxes, runs the window-free command of CCatalogModel (CatalogModel.h) on the operator's
// context and shows what it returned, with the texts, order and icons the catalogue's boxes
// have always had. The screen (CProductCatalogDlg) derives from this class; tests drive it
// with a bare grid and answer the boxes.

#include "masterdata/CatalogModel.h"

#include <QByteArray>
#include <QString>

class QTreeWidgetItem;

class CCatalogBoxes : public CCatalogModel {
public:
    // The commands with their boxes; the window-free forms are CCatalogModel's (a caller
    // that answers and tells by itself calls them through a CCatalogModel&).
    CatalogSaveResult Save();
    bool DeleteRow(int row);
    int ClearRows(const QString& rangeText);
    bool MoveUp(int target = 0);
    bool MoveDown(int target = 0);
    QString Renumber(const QString& startText);
    bool AddProduct();
    bool EditProduct(int row);
    bool RenameCategory(const QString& oldPath, const QString& newPath, QTreeWidgetItem* root,
                        const QString& treeFile);
    bool ExportExcel(const QString& path);
    int ImportExcel(const QString& path);
    bool AddToPlan(int row);

    // The category file's text of a tree: pre-order, one blank per level, GBK, CR LF.
    static QByteArray TreeFileBytes(QTreeWidgetItem* root);

private:
    // The operator's context as it is now (the connection, the rights, pinyin codes).
    void TakeContext();
};
