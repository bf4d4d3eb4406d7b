#pragma once
// The print-parameter dialog "打印参数设置": title, margins, rows per page, font heights,
// filling with empty rows and the remark printed under every grid.
//
//   CPrintParamDlg dlg;
//   dlg.m_strTitle = title; dlg.m_nPageRows = 10; …
//   if (dlg.DoModal() == IDOK) { … read the members … }
//
// OK checks the left margin (0..2000) and the rows per page (1..100) and, when the remark
// is not empty, writes it to D + "打印备注.txt". The dialog opens with the members brought
// into those ranges, so that it proposes only what OK accepts.

#include "common/ModalHook.h"
#include "common/PrintFiles.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

class CPrintParamDlg : public QDialog, public CModalHook<CPrintParamDlg> {
    Q_OBJECT
public:
    enum { IDD = 1013 };
    // The ranges OK accepts.
    static constexpr int kMinLeft = 0, kMaxLeft = 2000;
    static constexpr int kMinPageRows = 1, kMaxPageRows = 100;
    explicit CPrintParamDlg(QWidget* pParent = nullptr);

    // IDOK or IDCANCEL.
    // A test hook (SetModalHook) sets the members and returns IDOK or IDCANCEL; IDOK then
    // stores the remark as the OK button does.
    int DoModal();

    QString m_strTitle;      // edit 1009
    int m_nLeft = 100;       // edit 1006
    int m_nTop = 100;        // edit 1007
    int m_nHeadFont = 90;    // edit 1010
    int m_nBodyFont = 30;    // edit 1011
    int m_nPageRows = 50;    // edit 1008
    bool m_bFillEmpty = false; // check box 1075
    QString m_strExtra;      // multi-line edit 1066 (lines end with CR LF)

    PrintParams Params() const;
    void SetParams(const PrintParams& p);

    // Members into the controls (the left margin and the rows per page first brought into
    // the ranges OK accepts).
    void OnInitDialog();
    // Controls into the members with the range checks; false (message shown, focus on
    // the offending edit) when a value is refused.
    bool UpdateData(bool bSaveAndValidate = true);
    // The OK button: check, store the remark, close with IDOK.
    void OnOK();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StoreRemark();

    QLineEdit* m_editTitle = nullptr;
    QLineEdit* m_editLeft = nullptr;
    QLineEdit* m_editTop = nullptr;
    QLineEdit* m_editHeadFont = nullptr;
    QLineEdit* m_editBodyFont = nullptr;
    QLineEdit* m_editPageRows = nullptr;
    QCheckBox* m_checkFill = nullptr;
    QPlainTextEdit* m_editExtra = nullptr;
};
