/*
 * Edits a tree file as plain text beside a preview of the tree it gives. Loading fills the edit,
 * each change of the text rebuilds the preview from nothing, and saving reads the edit again,
 * checks that GBK can hold it and writes the file. m_strPrevText carries the last completely
 * previewed text from one rebuild to the next, so that a changed line can be found and selected.
 * The file path and the number of roots must be set before DoModal.
 */
#include "common/TreeTextEditDlg.h"

#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "common/CommandGuard.h"
#include "common/DlgItem.h"
#include "common/TreeCtrlEx.h"
#include "common/TreeTextRules.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

CTreeTextEditDlg::CTreeTextEditDlg(QWidget* pParent) : CResizableDlg(IDD, pParent)
{
    setWindowTitle(QStringLiteral("树形控件编辑"));

    auto* hint = new QLabel(QStringLiteral("提示：前面的空格表示隶属关系,一个空格表示一个层次。"), this);

    auto* treeGroup = new QGroupBox(QStringLiteral("树形显示效果"), this);
    m_wndTree = new CTreeCtrlEx(treeGroup);
    // The preview only follows the text: a branch moved here would not reach the edit or the file,
    // and the next rebuild would undo it.
    m_wndTree->SetDragEnabled(false);
    SetDlgCtrlID(m_wndTree, 1000);
    (new QVBoxLayout(treeGroup))->addWidget(m_wndTree);

    auto* editGroup = new QGroupBox(QStringLiteral("编辑栏"), this);
    m_edit = new QPlainTextEdit(editGroup);
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SetDlgCtrlID(m_edit, 1072);
    (new QVBoxLayout(editGroup))->addWidget(m_edit);
    connect(m_edit, &QPlainTextEdit::textChanged, this, &CTreeTextEditDlg::OnChangeText);

    auto* save = new QPushButton(QStringLiteral("存盘返回"), this);
    auto* back = new QPushButton(QStringLiteral("返回"), this);
    SetDlgCtrlID(save, 1);
    SetDlgCtrlID(back, 2);
    // Enter in the edit makes a new line; no button presses itself
    save->setAutoDefault(false);
    back->setAutoDefault(false);
    ConnectCommand(save, this, [this] { OnOK(); });
    ConnectCommand(back, this, &CTreeTextEditDlg::OnCancel);

    auto* panes = new QHBoxLayout;
    panes->addWidget(treeGroup, 2);
    panes->addWidget(editGroup, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(back);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addLayout(panes, 1);
    layout->addLayout(buttons);
    resize(640, 480);
}

bool CTreeTextEditDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    const TreeText::LoadResult loaded = TreeText::LoadFile(m_strFilePath);
    // A missing file is not refused: its text is empty, so the editor starts blank and saving
    // creates the file.
    if (loaded.status == TreeText::LoadStatus::TooLarge || loaded.status == TreeText::LoadStatus::NotGbk) {
        AfxMessageBox(TreeText::RefusalMessage(loaded.status, m_strFilePath), MB_OK | MB_ICONWARNING);
        EndDialog(IDCANCEL);
        return false;
    }
    m_strText = loaded.text;
    // With both texts equal, the first rebuild finds no new line and selects the first node.
    m_strPrevText = m_strText;
    {
        // Without the blocker, setPlainText would already run OnChangeText, and the call below
        // would build the preview a second time.
        const QSignalBlocker block(m_edit);
        m_edit->setPlainText(m_strText);
    }
    OnChangeText();
    m_edit->setFocus();
    return true;
}

void CTreeTextEditDlg::OnChangeText()
{
    m_strText = m_edit->toPlainText();
    m_wndTree->clear();
    // clear() deletes the items, so the old root pointer must not outlive it; it stays null for an
    // empty text.
    m_hRoot = nullptr;
    const TreeText::Preview preview = TreeText::BuildPreview(m_strText, m_strPrevText, m_roots);
    if (preview.nodes.isEmpty())
        return;
    QVector<QTreeWidgetItem*> items;
    items.reserve(preview.nodes.size());
    for (const TreeText::PreviewNode& node : preview.nodes) {
        // BuildPreview lists a parent before its children, so items[node.parent] already exists.
        // Root items get no image indexes.
        if (node.parent < 0) {
            items << new QTreeWidgetItem(m_wndTree, QStringList{node.text});
            continue;
        }
        auto* item = new QTreeWidgetItem(items[node.parent], QStringList{node.text});
        item->setData(0, TVR_IMAGE, 0);
        item->setData(0, TVR_SELECTEDIMAGE, 1);
        items << item;
    }
    m_hRoot = items.first();
    // Keeping m_strPrevText here means that a line typed while the preview was incomplete still
    // counts as new at the next complete rebuild.
    if (!preview.complete)
        return;
    m_strPrevText = m_strText;
    for (int i = 0; i < preview.nodes.size(); ++i)
        if (preview.nodes[i].parent < 0)
            items[i]->setExpanded(true);
    // items has one entry per node in the same order, so the node index selects the matching item.
    if (preview.selected >= 0) {
        m_wndTree->setCurrentItem(items[preview.selected]);
        m_wndTree->scrollToItem(items[preview.selected]);
    }
}

void CTreeTextEditDlg::SetEditText(const QString& text)
{
    m_edit->setPlainText(text);
}

void CTreeTextEditDlg::OnOK()
{
    if (SaveText())
        EndDialog(IDOK);
}

bool CTreeTextEditDlg::SaveText()
{
    m_strText = m_edit->toPlainText();
    // This check comes before both writes, so a refused text leaves the scratch copy and the tree
    // file as they were.
    const QString bad = TreeText::UnencodableCharacters(m_strText);
    if (!bad.isEmpty()) {
        AfxMessageBox(QStringLiteral("文本中有不能存盘的字符：") + bad, MB_OK | MB_ICONWARNING);
        return false;
    }
    // the scratch copy of the text as typed, left in the program folder
    if (!theApp.m_strAppDir.isEmpty())
        TreeText::WriteScratchFile(theApp.m_strAppDir + QStringLiteral("临时文件.txt"), m_strText);
    QString why;
    if (!TreeText::SaveFile(m_strFilePath, m_strText, &why)) {
        // the reason (a full disk) with the file it names
        AfxMessageBox(QStringLiteral("文件存盘失败：") + (why.isEmpty() ? m_strFilePath : why), MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

int CTreeTextEditDlg::DoModal()
{
    // With a hook set, the base DoModal is not run: the file is loaded, the hook acts in place of
    // the user, and its IDOK saves directly without passing through OnOK. A refused file or a
    // failed save gives IDCANCEL.
    if (ModalHookSet()) {
        if (!OnInitDialog() || ModalHookSet()(*this) != IDOK)
            return IDCANCEL;
        return SaveText() ? IDOK : IDCANCEL;
    }
    return CResizableDlg::DoModal();
}

