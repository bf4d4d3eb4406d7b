#pragma once
// The tree-file editor "树形控件编辑": a category tree file (or the navigation layout) is
// edited as plain text on the right while the tree it gives is shown on the left.
//
//   CTreeTextEditDlg dlg;
//   dlg.m_strFilePath = theApp.m_strDataDir + "产品类别.txt";
//   if (dlg.DoModal() == IDOK) … reload the tree from the file …
//
// The whole file is edited; a file the editor cannot hold whole (too long, or bytes
// that are not GBK text) is refused with a message and left as it is. "存盘返回" writes
// the file anew (trailing blanks and empty lines removed, CR LF line ends, GBK); "返回"
// leaves it untouched.

#include "common/ModalHook.h"
#include "common/ResizableDlg.h"
#include "common/TreeTextRules.h"

#include <QString>

#include <functional>

class CTreeCtrlEx;
class QPlainTextEdit;
class QTreeWidgetItem;

class CTreeTextEditDlg : public CResizableDlg, public CModalHook<CTreeTextEditDlg> {
    Q_OBJECT
public:
    enum { IDD = 1014 };
    explicit CTreeTextEditDlg(QWidget* pParent = nullptr);

    // IDOK after the file was written, IDCANCEL otherwise (also for a refused file).
    // A test hook (SetModalHook) may change the text (SetEditText) and returns IDOK (then the
    // file is written as by "存盘返回") or IDCANCEL.
    int DoModal();

    QString m_strFilePath;           // the tree file, set by the opener
    QString m_strText;               // the text of the edit (lines end with "\n")
    QString m_strPrevText;           // the text at the previous rebuild of the preview
    QTreeWidgetItem* m_hRoot = nullptr; // root item of the preview (the first, with several)
    TreeText::Roots m_roots = TreeText::Roots::One; // set by the opener before DoModal
    CTreeCtrlEx* m_wndTree = nullptr;   // the preview (tree 1000)

    // Reads the file into the edit and builds the preview. A refused file: message shown,
    // the dialog ends with IDCANCEL, false.
    bool OnInitDialog() override;
    // Rebuilds the preview from the edit (on every change of the text).
    void OnChangeText();
    // "存盘返回": SaveText, then close with IDOK; when the text cannot be written the
    // dialog stays open.
    void OnOK() override;
    // Writes the file from the edit (and the scratch copy); false (message shown, the file
    // unchanged) when the text cannot be written.
    bool SaveText();

    // Puts a text into the edit as if typed (the preview follows).
    void SetEditText(const QString& text);
    QPlainTextEdit* Edit() const { return m_edit; }

private:
    QPlainTextEdit* m_edit = nullptr;
};
