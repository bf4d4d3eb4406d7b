#pragma once
// The product catalogue pane of the entry: the operator's tree copy, the opening fill, the
// category filter, picks, 查找 and the narrowing while the find text grows, and 增加新名称.
// The catalogue itself is the bill's CSalesCatalogue (m_cat).

#include <QString>

#include <memory>

class CSalesBill;
class CProductDetailData;
class QTemporaryFile;

class CSalesPane {
public:
    explicit CSalesPane(CSalesBill& bill) : m_bill(bill) {}
    CSalesPane(const CSalesPane&) = delete;
    CSalesPane& operator=(const CSalesPane&) = delete;

    // Tree copy for the operator; returns the tree file to load (empty: none).
    QString PrepareTreeFile();
    // The opening query, grid set-up and fill.
    void OpenCatalogue();
    // Category filter for a category path ("" = the root).
    void FilterCategory(const QString& path);
    // Focus cell of the catalogue moved to row r.
    void PickCatalogueRow(int row);
    // 查找.
    void OnFind();
    // The find text changed.
    void OnFindTextChanged();
    // 增加新名称.
    bool OnNewProduct();

private:
    // A product picked (or taken first) while the list is still read is held by its code.
    void HoldPickWhileFilling(int row);
    // The bill line of a new product (none for a decoration order).
    void AddNewProductLine(const CProductDetailData& d, const QString& category, const QString& code);
    CSalesBill& m_bill;
    std::shared_ptr<QTemporaryFile> m_treeInMemory; // the tree of an operator without copy files
    QString m_strSearched; // the text whose search the catalogue lists as found ("": another list)
};
