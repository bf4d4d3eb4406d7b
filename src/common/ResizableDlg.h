#pragma once
// The base of the resizable screens: a dialog with a size grip whose minimum size is its
// size when it opened, and whose controls follow a table of anchor rules when it is
// resized. Controls are found by their control ids (SetDlgCtrlID).
//
//   bool CMyDlg::OnInitDialog()
//   {
//       CResizableDlg::OnInitDialog();
//       static const ANCHOR_RULE rules[] = {{IDOK, ANCHOR_MOVE_XY, 100}, {1001, ANCHOR_SIZE_XY, 100}};
//       SetLayout(rules, 2);
//       …
//   }
//
// DoModal runs OnInitDialog once, then the modal loop, and returns IDOK, IDCANCEL or the
// value given to EndDialog (also when EndDialog is called from OnInitDialog: the dialog
// then never shows).

#include "common/AnchorRules.h"

#include <QDialog>

class CResizableDlg : public QDialog {
    Q_OBJECT
public:
    explicit CResizableDlg(int nIDTemplate, QWidget* pParent = nullptr);
    ~CResizableDlg() override;

    int DoModal();
    void EndDialog(int nResult);
    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    // FALSE (nothing changes) for a null table or nCount <= 0.
    bool SetLayout(const ANCHOR_RULE* pRules, int nCount);
    // Applies the table to a new client size; screens with their own size handling call
    // it first.
    virtual void OnSize(unsigned nType, int cx, int cy);
    // Keeps a proposed window rectangle at least as large as the minimum size.
    virtual void OnSizing(unsigned nSide, QRect* pRect);

    QWidget* GetDlgItem(int nID) const;
    // Screens that fill the main window: moves the dialog over the main window's right-hand
    // pane (the part beside the outlook bar), its top edge 3 pixels higher. Nothing happens
    // without a main window as parent.
    void PlaceOverMainPane();
    int IDD() const { return m_nIDTemplate; }

    QSize m_sizeClient;
    QSize m_sizeMin;
    const ANCHOR_RULE* m_pRules = nullptr;
    int m_nRules = 0;
    bool m_bShowGrip = true;

protected:
    // For a screen whose exec() is to work as DoModal (OnInitDialog once, then IDOK or
    // IDCANCEL): its exec() returns this. DoModal's own call of exec() runs the loop.
    int ExecOnce();
    void resizeEvent(QResizeEvent* event) override;
    void accept() override;
    void reject() override;

private:
    int m_nIDTemplate;
    int m_nModalResult = 0;
    bool m_bInitDone = false;
    bool m_bEnded = false;
    bool m_bInExec = false;
};
