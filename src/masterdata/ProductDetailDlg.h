#pragma once
// The product record editor "产品详情": one product's texts, units and factors, prices,
// counts, warehouse and picture. It never touches the database: the opener fills the
// members (CProductDetailData), runs it, and after IDOK reads them back and writes the row.
//
//   CProductDetailDlg dlg(this);
//   dlg.m_strCategory = path; …
//   if (dlg.DoModal() == IDOK) … dlg.m_strName, dlg.m_strPicturePath …

#include "common/ModalHook.h"
#include "masterdata/ProductDetailRules.h"

#include <QDialog>
#include <QImage>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CProductDetailDlg : public QDialog, public CProductDetailData, public CModalHook<CProductDetailDlg> {
    Q_OBJECT
public:
    enum { IDD = 141 };
    explicit CProductDetailDlg(QWidget* pParent = nullptr);
    ~CProductDetailDlg() override;

    // IDOK after the checks passed, IDCANCEL otherwise (nothing written then).
    // A test hook (SetModalHook) runs after OnInitDialog instead of the modal loop; its IDOK
    // runs the checks of 确定.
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
