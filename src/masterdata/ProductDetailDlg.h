#pragma once
// The product record editor "产品详情": one product's texts, units and factors, prices,
// counts, warehouse and picture. It never touches the database: the opener fills the
// members (CProductDetailData), runs it, and after IDOK reads them back and writes the row.
//
//   CProductDetailDlg dlg(this);
//   dlg.m_strCategory = path; …
//   if (dlg.DoModal() == IDOK) … dlg.m_strName, dlg.m_strPicturePath …

#include "masterdata/ProductDetailRules.h"

#include <QDialog>
#include <QImage>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CProductDetailDlg : public QDialog, public CProductDetailData {
    Q_OBJECT
public:
    enum { IDD = 141 };
    explicit CProductDetailDlg(QWidget* pParent = nullptr);
    ~CProductDetailDlg() override;

    // IDOK after the checks passed, IDCANCEL otherwise (nothing written then).
    int DoModal();
    bool OnInitDialog();
    void OnOK();
    void OnChangePicture();
    void OnSetDefaultUnit();
    // The fields' texts into the members / the members into the fields.
    void UpdateData(bool bSaveAndValidate);

    QImage m_picture;          // what the picture frame shows
    QComboBox* m_cbUnit = nullptr;
    QComboBox* m_cbWarehouse = nullptr;

    // Tests answer the editor through a hook (called instead of the modal loop after
    // OnInitDialog); it returns IDOK (the checks of 确定 then run) or IDCANCEL.
    using ModalHook = std::function<int(CProductDetailDlg& dlg)>;
    static ModalHook SetModalHook(ModalHook hook);

    // Shows m_picture (or the logo) in the frame, stretched to it.
    void ShowPicture();

protected:
    void accept() override { OnOK(); }

private:
    QLineEdit* Edit(int id) const;
    QLabel* m_unitLabel = nullptr;
    QLabel* m_pictureFrame = nullptr;
    bool m_bOk = false;
    bool m_bLogoTried = false;
};

// Runs the editor on the data (the catalogue's editor hook): true after IDOK, with the
// data updated.
bool RunProductDetailEditor(CProductDetailData& data, QWidget* parent);

// The rows written from the editor's confirmed data as the catalogue writes them, for the
// screens of other folders that open the editor (the cost screen's 增加 and 修改). A new row
// takes 序号 = previousOrder + 1 (its own code when previousOrder is empty); *code and *order
// receive what was stored. An edit writes 库存数 = the 仓库数 + 门店数 stored after it. False
// when the write failed (the database's message shown) or, for an edit, *found false when
// the product is gone.
bool WriteNewProductFromEditor(const CProductDetailData& data, const QString& previousOrder, QString* code,
                               QString* order);
bool WriteProductEditFromEditor(const QString& code, const CProductDetailData& data, bool* found);
