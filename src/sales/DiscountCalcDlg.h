#pragma once
// The discount calculator "打折计算器": a list price, a discount and the discounted price,
// each computed from the others as the operator types. The discount is read by its size:
// below 1 a factor (0.85), from 1 to below 10 in tenths (8.5), from 10 on in hundredths
// (85); 100 is no discount.
//
//   CDiscountCalcDlg dlg(parent);
//   dlg.m_dPrice = 200; dlg.m_dDiscount = 100;
//   if (dlg.DoModal() == IDOK) … dlg.m_dDiscounted, dlg.m_dDiscount …

#include "common/ResizableDlg.h"
#include "sales/DiscountCalc.h"

#include <QString>

class QLineEdit;

class CDiscountCalcDlg : public CResizableDlg {
    Q_OBJECT
public:
    enum { IDD = 178 };
    enum : int { IDC_DISCOUNT = 1016, IDC_PRICE = 1202, IDC_DISCOUNTED = 1008 };
    explicit CDiscountCalcDlg(QWidget* pParent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    // 折扣 or 原价 changed: the discounted price.
    void OnDiscountChange();
    // 折后价 changed: the list price.
    void OnDiscountedChange();

    double m_dDiscount = 0;
    double m_dPrice = 0;
    double m_dDiscounted = 0;

private:
    void ReadControls();
    void ShowMembers(QLineEdit* except = nullptr);
    QLineEdit* m_editDiscount = nullptr;
    QLineEdit* m_editPrice = nullptr;
    QLineEdit* m_editDiscounted = nullptr;
};
