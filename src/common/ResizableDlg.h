#pragma once
// The base of the resizable screens: a dialog with a size grip whose controls follow its
// layout, or a table of anchor rules, when it is resized. Controls are found by their
// control ids (SetDlgCtrlID). It opens no larger than the available area of its screen
// (as far as its controls allow); its minimum size is what its layout needs, or, for
// controls placed by hand, its size when it opened.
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

#include <functional>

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
    // pane (the part beside the outlook bar), its top edge 3 pixels higher; a screen whose
    // minimum size is larger than the pane keeps it and is moved to stay on the screen.
    // Nothing happens without a main window as parent.
    void PlaceOverMainPane();
    int IDD() const { return m_nIDTemplate; }
    // The area of the screen the dialog may take (the screen's available geometry, or what
    // s_pfnAvailableArea answers, for tests).
    QRect AvailableArea() const;
    static std::function<QRect(const QWidget*)> s_pfnAvailableArea;

    QSize m_sizeClient;
    QSize m_sizeMin;
    const ANCHOR_RULE* m_pRules = nullptr;
    int m_nRules = 0;
    bool m_bShowGrip = true;

protected:
    // For a screen whose exec() is to work as DoModal (OnInitDialog once, then IDOK or
    // IDCANCEL): its exec() returns this. DoModal's own call of exec() runs the loop.
    int ExecOnce();
    // The available area less the window frame: where the dialog's client rectangle fits.
    QRect ClientArea() const;
    QMargins FrameMargins() const;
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
