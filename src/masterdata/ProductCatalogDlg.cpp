/*
 * Runs the product catalogue screen: a category tree on the left, the product grid on the right
 * and a row of commands. Tree clicks, the opening timer and the exact-category box choose a query
 * and pass it to StartFill, which fetches a first screen of rows and leaves the rest to
 * m_fillTimer; OnQuery does the same through Search. Handlers that replace or walk the list stop
 * that timer first, because a tick in between would add rows under them. Commands that need every
 * row go through WholeListBeside before they run. Changes to the tree come back through
 * OnTreeExNotify, which saves the category file.
 */
#include "masterdata/ProductCatalogDlg.h"

#include "common/CommandGuard.h"
#include "common/ListReadWait.h"
#include "common/ScreenOpeners.h"
#include "core/Utf8.h"
#include "save/Values.h"

#include "common/CategoryTree.h"
#include "common/ChoiceGridCtrl.h"
#include "common/DlgItem.h"
#include "common/GridPrint.h"
#include "common/GridWorkbook.h"
#include "common/PrintGlobals.h"
#include "common/TreeCtrlEx.h"
#include "common/TreeTextEditDlg.h"
#include "common/TreeWidgetFile.h"
#include "common/WrapRowLayout.h"
#include "core/Gbk.h"
#include "core/MessageBox.h"
#include "core/Progress.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "masterdata/ExcelFileChoice.h"
#include "masterdata/ProductDetailDlg.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <set>

namespace {

// Rows that StartFill and OnQuery ask for at once, before the timer takes over.
constexpr int kFirstScreenRows = 80;
// Rows per timer tick; between two ticks the window handles clicks and painting, so a larger step
// makes it less responsive.
constexpr int kFillStepRows = 3000;
constexpr int kReadPollMs = 10;

} // namespace

// When set, it answers ChooseFile in place of the file dialog; the argument is true for saving and
// an empty result means nothing was chosen.
std::function<QString(bool)> CProductCatalogDlg::s_pfnChooseFile;

CProductCatalogDlg::CProductCatalogDlg(QWidget* parent) : CResizableDlg(IDD, parent)
{
    setWindowTitle(T("产品名称管理"));
    m_Tree = new CTreeCtrlEx(this);
    SetDlgCtrlID(m_Tree, 1000);
    m_Tree->setHeaderHidden(true);
    m_Tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_Grid = new CChoiceGridCtrl(this);
    m_Grid->SetDlgCtrlID(1004);
    SetGrid(m_Grid);
    m_pictureBox = new QLabel(this);
    SetDlgCtrlID(m_pictureBox, 1016);
    m_pictureBox->setMinimumHeight(120);
    m_pictureBox->setFrameShape(QFrame::StyledPanel);
    m_pictureBox->setAlignment(Qt::AlignCenter);
    m_exactBox = new QCheckBox(T("精确分类"), this);
    SetDlgCtrlID(m_exactBox, 1075);
    m_queryEdit = new QLineEdit(this);
    SetDlgCtrlID(m_queryEdit, 1019);
    m_queryEdit->setMinimumWidth(120);
    m_ctlProgress = new QProgressBar(this);
    SetDlgCtrlID(m_ctlProgress, 1190);
    m_ctlProgress->setTextVisible(false);
    m_ctlProgress->setMaximumHeight(8);
    m_ctlProgress->hide();

    struct Def {
        int id;
        const char* caption;
        void (CProductCatalogDlg::*handler)();
    };
    // The layout code below finds each button again by its id through Button and uses the result
    // unchecked, so an id named in those loops has to be in this table.
    const Def defs[] = {
        {1, "存盘", &CProductCatalogDlg::OnOK},          {2, "返回", &CProductCatalogDlg::OnCancel},
        {1022, "增加", &CProductCatalogDlg::OnAdd},      {1023, "删除", &CProductCatalogDlg::OnDelete},
        {1027, "修改", &CProductCatalogDlg::OnEdit},     {1032, "查询", &CProductCatalogDlg::OnQuery},
        {1034, "打印", &CProductCatalogDlg::OnPrint},    {1035, "Excel导出", &CProductCatalogDlg::OnExcelExport},
        {1036, "Excel导入", &CProductCatalogDlg::OnExcelImport},
        {1076, "编辑类别", &CProductCatalogDlg::OnEditCategories},
        {1148, "清空", &CProductCatalogDlg::OnClearRows}, {1160, "↑", &CProductCatalogDlg::OnMoveUp},
        {1161, "↓", &CProductCatalogDlg::OnMoveDown},     {1162, "更新序号", &CProductCatalogDlg::OnRenumber},
        {1163, "加入计划", &CProductCatalogDlg::OnAddToPlan}, {1204, "产品拆分", &CProductCatalogDlg::OnSplitProduct},
    };
    // the commands that go through every row of the list: a list still read is waited for
    // beside the window first (打印 and Excel导出 take the rows shown)
    const std::set<int> wholeList = {1, 1022, 1023, 1027, 1148, 1160, 1161, 1162};
    for (const Def& d : defs) {
        auto* b = new QPushButton(T(d.caption), this);
        SetDlgCtrlID(b, d.id);
        // Enter in the query box has to run OnQuery alone and press no button on the way.
        b->setAutoDefault(false);
        if (wholeList.count(d.id))
            ConnectCommand(b, this, [this, handler = d.handler, caption = T(d.caption)] {
                // When the wait does not end with a complete list, the handler is not called and
                // the command has no effect.
                if (WholeListBeside(caption))
                    (this->*handler)();
            });
        else
            ConnectCommand(b, this, d.handler);
    }
    // These wait for a reason to act: 存盘 is enabled by the first edit in OnGridEndEdit, 清空 by the
    // administrator check, and the others when a cell is entered.
    for (int id : {1, 1023, 1027, 1148, 1160, 1161})
        Button(id)->setEnabled(false);
    // Hidden until the rights are known: OnInitDialog shows 1036, 1148 and 1162 to an
    // administrator, and 1163 and 1204 to an operator with the production right outside the
    // trading edition.
    for (int id : {1036, 1148, 1162, 1163, 1204})
        Button(id)->hide();
    for (int id : {1160, 1161})
        Button(id)->setMaximumWidth(28);

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(new QLabel(T("类别："), left));
    leftLayout->addWidget(m_Tree, 1);
    auto* exactRow = new QHBoxLayout;
    exactRow->addWidget(m_exactBox);
    exactRow->addWidget(Button(1076));
    leftLayout->addLayout(exactRow);
    leftLayout->addWidget(m_pictureBox);

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* topRow = new QHBoxLayout;
    for (int id : {1160, 1161, 1162, 1148, 1163, 1204})
        topRow->addWidget(Button(id));
    topRow->addStretch(1);
    rightLayout->addLayout(topRow);
    rightLayout->addWidget(m_Grid, 1);
    auto* bottomRow = new CWrapRowLayout;
    auto* hint = new QLabel(T("在此输入查询内容"), right);
    SetDlgCtrlID(hint, 1155);
    // Keeps the hint readable when the wrapping row gets narrow.
    hint->setMinimumWidth(hint->sizeHint().width());
    bottomRow->addWidget(hint);
    bottomRow->addWidget(m_queryEdit, 1);
    for (int id : {1032, 1035, 1036, 1034, 1027, 1022, 1023, 1, 2})
        bottomRow->addWidget(Button(id));
    rightLayout->addLayout(bottomRow);
    rightLayout->addWidget(m_ctlProgress);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    SetDlgCtrlID(splitter, 1001);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({200, 900});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(splitter);
    resize(1200, 580);

    m_openTimer = new QTimer(this);
    m_openTimer->setSingleShot(true);
    // the opening list comes as soon as the screen shows: its first screen at once, the rest
    // read beside the window
    m_openTimer->setInterval(0);
    connect(m_openTimer, &QTimer::timeout, this, &CProductCatalogDlg::OnTimer);
    m_fillTimer = new QTimer(this);
    // An interval of 0 fires whenever the event loop has nothing else waiting, so filling goes on
    // without blocking the window.
    m_fillTimer->setInterval(0);
    connect(m_fillTimer, &QTimer::timeout, this, [this] {
        // Stays false when FillStep throws, so a failed read ends the filling and hides the
        // progress bar just as a finished one does.
        bool more = false;
        try {
            more = FillStep(kFillStepRows);
        } catch (const CDbException& e) {
            // Stopped before the message appears: events still run while it is open, and a further
            // tick could fail again and stack up a second message.
            m_fillTimer->stop();
            AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        }
        if (!more) {
            m_fillTimer->stop();
            m_ctlProgress->hide();
        } else {
            m_ctlProgress->setRange(0, 0); // busy
            m_ctlProgress->show();
            // while the list is read beside the window, look for it now and then
            m_fillTimer->setInterval(IsReadingList() ? kReadPollMs : 0);
        }
    });
    connect(m_Tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { OnTreeSelChanged(item); });
    connect(m_Tree, &QWidget::customContextMenuRequested, this, &CProductCatalogDlg::OnContextMenu);
    connect(m_Tree, &CTreeCtrlEx::TreeExNotify, this, &CProductCatalogDlg::OnTreeExNotify);
    ConnectCommand(m_exactBox, this, &CProductCatalogDlg::OnExactCategory);
    connect(m_queryEdit, &QLineEdit::textEdited, this, &CProductCatalogDlg::OnQueryTextChange);
    connect(m_queryEdit, &QLineEdit::returnPressed, this, &CProductCatalogDlg::OnQuery);
    connect(m_Grid, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (n.hdr.code == GRIDN_ENTERCELL)
            OnGridEnterCell(n.nRow, n.nCol);
        else if (n.hdr.code == GRIDN_ENDEDIT)
            OnGridEndEdit(n.nRow, n.nCol);
    });
    m_pfnRunEditor = [this](CProductDetailData& d) { return RunProductDetailEditor(d, this); };
    m_pfnShowPicture = [this](const QByteArray& bytes) { ShowPicture(bytes); };
}

CProductCatalogDlg::~CProductCatalogDlg() = default;

// Null when the id belongs to no control or to one that is not a push button.
QPushButton* CProductCatalogDlg::Button(int id) const
{
    return qobject_cast<QPushButton*>(GetDlgItem(id));
}

int CProductCatalogDlg::exec()
{
    return ExecOnce();
}

bool CProductCatalogDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    // Rights come first, because they decide which buttons show and whether the screen opens at
    // all.
    const bool anyWarehouse = InitRights(g_nRights);
    if (IsAdministrator()) {
        Button(1148)->show();
        Button(1148)->setEnabled(true);
        Button(1162)->show();
        Button(1036)->show();
    } else if (!anyWarehouse && !theApp.m_bTradingEdition) {
        // Without any warehouse right the screen closes, except for an administrator or in the
        // trading edition. The return comes before m_openTimer starts, so no product list is
        // requested.
        AfxMessageBox(NoRightText(), MB_OK | MB_ICONINFORMATION);
        EndDialog(IDCANCEL);
        return true;
    }
    // Empty bytes bring up the logo until a product with a picture is entered.
    ShowPicture({});
    const QString treeFile = theApp.m_strDataDir + T("产品类别.txt");
    // Written before ReloadTree, so the tree is loaded after the operator's copy has been
    // refreshed.
    theApp.WriteOperatorTreeCopy(T("产品类别.txt"), m_bWarehouseAllowed);
    ReloadTree();
    if (HasRight(RIGHT_PRODUCTION) && !theApp.m_bTradingEdition) {
        Button(1163)->show();
        Button(1204)->show();
    }
    BuildBaseQuery(g_nRights);
    LoadFields();
    ReadWidthFile(theApp.m_strAppDir + T("产品列表宽.txt"));
    SetUpGrid();
    m_strQuery.clear();
    m_queryEdit->clear();
    // For one company, column 2 offers five fixed choices, stored at indexes 1 to 5; index 0 is
    // left as it is.
    if (theApp.m_strCompany.contains(T("Dorlun"))) {
        const char* choices[] = {"原材料煲仔炉", "原材料钢板", "原材料管子", "原材料接头", "原材料其它"};
        for (int i = 0; i < 5; ++i)
            m_Grid->m_strChoices[2][i + 1] = T(choices[i]);
    }
    // over the main window's working area
    PlaceOverMainPane();
    // Started last, so that OnTimer builds the opening query only after the base query, the fields
    // and the grid are set up.
    m_openTimer->start();
    return true;
}

void CProductCatalogDlg::ReloadTree()
{
    // without a category file (a new set) the tree is its root alone, "全部": the place where
    // a right-click adds the first category
    if (!LoadProductCategoryTree(m_Tree, m_hRoot))
        ShowCategoryTree(m_Tree, m_hRoot, theApp.m_strDataDir + T("产品类别.txt"));
}

QString CProductCatalogDlg::GetCategoryPath(QTreeWidgetItem* item) const
{
    return GetTreeItemPath(item, m_hRoot, m_Tree);
}

// The common way to replace the list. Both timers stop before the new query begins; if it throws,
// no tick goes on with the old list. BeginListFill tells whether rows remain, and only then does
// the fill timer start, back at interval 0 in case polling had raised it. ResetEdits comes last,
// as edit marks of the previous rows do not apply to the new ones.
void CProductCatalogDlg::StartFill(const SqlText& query)
{
    m_openTimer->stop(); // a list asked for first is not replaced by the opening one
    m_fillTimer->stop();
    m_ctlProgress->hide();
    if (BeginListFill(query, kFirstScreenRows))
        m_fillTimer->start(0);
    ResetEdits();
}

void CProductCatalogDlg::ListAgain(const SqlText& query)
{
    StartFill(query);
}

void CProductCatalogDlg::OnTimer()
{
    // The call comes from the event loop, where an exception must not escape, so a database
    // failure becomes a message here.
    try {
        StartFill(OpeningQuery(theApp.m_strWarehouseCode));
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}

void CProductCatalogDlg::OnTreeSelChanged(QTreeWidgetItem* item)
{
    // While an item is being dragged the current item can change without the user choosing a
    // category; m_bTreeBusy keeps the list from being refilled for it.
    if (m_bTreeBusy || !item)
        return;
    const QString path = GetCategoryPath(item);
    m_strCategory = path;
    // The limit counts GBK bytes, not characters: 25 Chinese characters make 50 bytes and pass, 26
    // make 52 and are refused.
    if (Gbk::ByteLength(path) > 50) {
        SelectCategory(path); // shows the refusal, the list stays
        return;
    }
    m_bExact = m_exactBox->isChecked();
    // Makes OnGridEnterCell ignore cells entered while the grid is refilled, which would otherwise
    // enable row commands and load a picture for a row nobody clicked.
    m_bFillingCategory = true;
    StartFill(CategoryQuery(path, m_bExact, true));
    m_bFillingCategory = false;
    Button(1027)->setEnabled(false);
    m_Grid->setEnabled(true);
    // Brings back the arrows that OnQuery hides; they stay disabled until a cell is entered.
    for (int id : {1160, 1161, 1, 1022, 1027, 1035})
        Button(id)->show();
    Button(1160)->setEnabled(false);
    Button(1161)->setEnabled(false);
}

void CProductCatalogDlg::OnExactCategory()
{
    m_bExact = m_exactBox->isChecked();
    // With no category chosen yet only the flag is kept; a later tree click reads the box again.
    if (m_strCategory.isEmpty())
        return;
    StartFill(CategoryQuery(m_strCategory, m_bExact, false));
}

// Shows the product's picture, or the logo when the bytes are empty or cannot be read as an image.
// With no logo either, the box is cleared.
void CProductCatalogDlg::ShowPicture(const QByteArray& bytes)
{
    QImage image;
    if (!bytes.isEmpty())
        image.loadFromData(bytes);
    // Set before the logo steps in, so it means a real product picture is on show; OnGridEnterCell
    // relies on that.
    m_bProductPicture = !image.isNull();
    if (image.isNull()) {
        static QImage logo;
        static QString logoPath;
        // The logo is read once and kept for later calls; only a changed program folder makes it
        // load again.
        if (logoPath != theApp.m_strAppDir) {
            logoPath = theApp.m_strAppDir;
            logo = QImage(logoPath + T("logo.bmp"));
        }
        image = logo;
    }
    // Keeps the image at full size; only the copy in the box is scaled.
    m_picProduct = image;
    if (image.isNull()) {
        m_pictureBox->clear();
        return;
    }
    // Before layout the box may have no size, so 180 x 120 is assumed. The proportions are kept: a
    // 400 x 400 picture becomes 120 x 120 in such a box.
    const QSize box = m_pictureBox->size().isEmpty() ? QSize(180, 120) : m_pictureBox->size();
    m_pictureBox->setPixmap(QPixmap::fromImage(image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// Reacts to the cell the user moves to: enables the row commands, loads the row's picture and puts
// the cell's text into the query box, ready to be searched for.
void CProductCatalogDlg::OnGridEnterCell(int row, int col)
{
    if (m_bFillingCategory || row < 0)
        return;
    // Entering the picture column does not enable the row commands. The test for a negative column
    // comes first so that m_nColField is not read outside its range.
    if (col < 0 || m_nColField[col] != FieldPosition(T("图片")))
        for (int id : {1023, 1027, 1160, 1161})
            Button(id)->setEnabled(true);
    m_strQuery = m_Grid->GetCellText(row, col);
    // Row 0 holds no product, so there is no picture to look up and the query box keeps its text.
    if (row < 1)
        return;
    const QString code = CellText(row, PF_CODE);
    if (code.isEmpty()) {
        AfxMessageBox(T("编码为空，请检查数据"));
        return;
    }
    // The picture is read only for the row entered, not with the list. A database failure here is
    // swallowed: the picture stays as it was and the query box is still filled.
    CRecordset rs;
    try {
        rs.Open(*theApp.m_pConnection, T("SELECT 图片 FROM 产品 WHERE 产品编码=?"), {code.toLongLong()});
        if (!rs.IsEOF()) {
            const QVariant v = rs.GetValue(0);
            const QByteArray bytes = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
            // Skips the redraw when this product has no picture and the logo is already showing.
            // If the last product had one, the empty bytes are passed on so that its picture does
            // not stay beside the wrong row.
            if (!bytes.isEmpty() || m_bProductPicture)
                ShowPicture(bytes);
        }
    } catch (const CDbException&) {
    }
    m_queryEdit->setText(m_strQuery);
}

void CProductCatalogDlg::OnGridEndEdit(int row, int col)
{
    // The picture column holds no typed text, so ending an edit there marks nothing and leaves 存盘
    // as it was.
    if (row < 0 || m_nColField[col] == FieldPosition(T("图片")))
        return;
    MarkEdited(row, col);
    Button(1)->setEnabled(true);
}

// Saves the edits and leaves the window open, as the base OnOK is not called. 存盘 stays disabled
// until the next edit.
void CProductCatalogDlg::OnOK()
{
    Button(1)->setEnabled(false);
    // The maximum is at least 1 because a range of 0 to 0 turns a QProgressBar into the busy
    // display.
    m_ctlProgress->setRange(0, std::max(1, m_nRows));
    m_ctlProgress->show();
    Save();
    m_ctlProgress->hide();
    m_Grid->Invalidate();
}

void CProductCatalogDlg::OnCancel()
{
    // No fill step may run once the screen is closing; the column widths are then stored for the
    // next OnInitDialog to read.
    m_fillTimer->stop();
    WriteWidthFile(theApp.m_strAppDir + T("产品列表宽.txt"));
    CResizableDlg::OnCancel();
}

void CProductCatalogDlg::OnQuery()
{
    m_strQuery = m_queryEdit->text();
    // Search does not go through StartFill, so the timers are stopped here; otherwise the opening
    // list or the rest of the old one could overwrite the matches.
    m_openTimer->stop();
    m_fillTimer->stop();
    m_ctlProgress->hide();
    try {
        // the first screen's matches at once, the whole search beside the window
        Search(m_strQuery, kFirstScreenRows);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
    for (int id : {1, 1027})
        Button(id)->setEnabled(false);
    // The arrows are hidden for search results and return with the next category click.
    Button(1160)->hide();
    Button(1161)->hide();
    m_queryEdit->setFocus();
    m_queryEdit->selectAll();
    // More matches are still to come, so the timer carries on from the first screen.
    if (IsFilling())
        m_fillTimer->start(0);
}

// Runs for typed text only, not when OnGridEnterCell sets the box. Typing 导入 shows the import
// button, but OnExcelImport still asks for an administrator before it does anything.
void CProductCatalogDlg::OnQueryTextChange()
{
    m_strQuery = m_queryEdit->text();
    if (m_strQuery == T("导入"))
        Button(1036)->show();
}

void CProductCatalogDlg::OnDelete()
{
    DeleteRow(m_Grid->GetFocusedCell().row);
}

void CProductCatalogDlg::OnClearRows()
{
    m_strQuery = m_queryEdit->text();
    // the list's steps wait while its rows are taken and deleted beside the window
    const bool filling = m_fillTimer->isActive();
    m_fillTimer->stop();
    ClearRows(m_strQuery);
    // Filling resumes only if it was running before and ClearRows left something to read.
    if (filling && IsFilling())
        m_fillTimer->start(0);
}

void CProductCatalogDlg::OnMoveUp()
{
    Button(1160)->setEnabled(false);
    m_strQuery = m_queryEdit->text();
    // A number in the query box is the target: "12" gives 12, while an empty or non-numeric text
    // gives 0, meaning that no target was typed.
    const int target = !m_strQuery.isEmpty() && theApp.IsNumber(m_strQuery) ? int(Values::Lenient(m_strQuery)) : 0;
    const bool moved = MoveUp(target);
    // The arrow was disabled at the start, so it cannot be pressed again during the move. It stays
    // disabled if no target was given and nothing moved.
    if (target >= 1 || moved) {
        if (target < 1)
            Button(1027)->setEnabled(false);
        Button(1160)->setEnabled(true);
        Button(1161)->setEnabled(true);
    }
    ShowMovedRow();
}

void CProductCatalogDlg::OnMoveDown()
{
    Button(1161)->setEnabled(false);
    m_strQuery = m_queryEdit->text();
    // The target is read from the query box as in OnMoveUp.
    const int target = !m_strQuery.isEmpty() && theApp.IsNumber(m_strQuery) ? int(Values::Lenient(m_strQuery)) : 0;
    const bool moved = MoveDown(target);
    if (target >= 1 || moved) {
        if (target < 1)
            Button(1022)->setEnabled(false);
        Button(1160)->setEnabled(true);
        Button(1161)->setEnabled(true);
    }
    ShowMovedRow();
}

void CProductCatalogDlg::OnRenumber()
{
    // At least 1, for the same reason as in OnOK.
    m_ctlProgress->setRange(0, std::max(1, m_nRows));
    m_ctlProgress->show();
    // Renumber takes the query text and returns the text to show in its place.
    m_strQuery = Renumber(m_queryEdit->text());
    m_queryEdit->setText(m_strQuery);
    m_ctlProgress->hide();
}

void CProductCatalogDlg::OnAdd()
{
    // A root without children means there is no category yet, so a first one is created and
    // becomes the current category before AddProduct runs.
    if (m_hRoot && m_hRoot->childCount() == 0) {
        m_Tree->SetEditLabels(true);
        auto* item = new QTreeWidgetItem(m_hRoot, QStringList{T("新类别")});
        item->setData(0, TVR_IMAGE, 0);
        item->setData(0, TVR_SELECTEDIMAGE, 1);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        m_hRoot->setExpanded(true);
        m_strCategory = T("新类别");
    }
    if (!m_strCategory.isEmpty())
        m_queryEdit->setText(m_strCategory);
    AddProduct();
}

void CProductCatalogDlg::OnEdit()
{
    EditProduct(m_Grid->GetFocusedCell().row);
}

// Holds a command back until the list has been read completely. True means the command may go on,
// at once if no read is running; false means it has to be dropped. The fill timer is paused during
// the wait and restarted either way, if it was active, with the interval it had.
bool CProductCatalogDlg::WholeListBeside(const QString& command)
{
    if (!IsReadingList())
        return true;
    // the list stays as it is while the job waits; the command then takes the read at once
    // (a failed read's failure is the command's)
    const bool filling = m_fillTimer->isActive();
    m_fillTimer->stop();
    const bool read = WaitForListBeside(this, command, [this] { return !IsReadingList(); });
    if (filling)
        m_fillTimer->start();
    return read;
}

void CProductCatalogDlg::OnPrint()
{
    // a list still read is not waited for: the rows shown at the press are printed, and the
    // print says so
    const QString widthFile = theApp.m_strDataDir + T("打印产品名称列表宽.txt");
    bool ok = false;
    const QStringList lines = TextFile::ReadLines(widthFile, &ok);
    // Print widths come from a file with one line per column, starting at column 0. Text after a
    // semicolon is a remark: "80;x" gives 80 pixels. A line that is no number, or a negative one,
    // gives 0, and columns beyond the last line keep their width.
    if (ok) {
        for (int j = 0; j <= m_nFields && j < lines.size(); ++j) {
            QString line = lines[j];
            if (line.contains(QLatin1Char(';')))
                line = line.left(line.indexOf(QLatin1Char(';')));
            m_Grid->SetColPixels(j, std::max(0, line.trimmed().toInt()));
        }
    } else {
        // Without the file, the present screen widths are written out as a start that can be
        // edited for later prints.
        QStringList widths;
        for (int j = 0; j <= m_nFields; ++j)
            widths << QString::number(m_Grid->GetColPixels(j));
        TextFile::WriteLines(widthFile, widths, LineEnd::CrCrLf);
    }
    m_Grid->SetWindowText(T("产品清单"));
    // The flags are global, so those left by an earlier print are cleared before the six for this
    // list are set.
    for (int& c : g_nPrintColumn)
        c = 0;
    for (int c : {3, 6, 16, 17, 19, 20})
        g_nPrintColumn[c] = 1;
    PrintGrid(m_Grid, {}, {}, {});
}

QString CProductCatalogDlg::ChooseFile(bool save)
{
    if (s_pfnChooseFile)
        return s_pfnChooseFile(save);
    if (save)
        return ExcelFileChoice::Choose(this, true, T("Excel导出"), T("产品清单.xlsx"), T("Excel (*.xlsx)"));
    return ExcelFileChoice::Choose(this, false, T("Excel导入"), QString(), T("Excel (*.xls *.xlsx)"));
}

void CProductCatalogDlg::OnExcelExport()
{
    const QString path = ChooseFile(true);
    if (path.isEmpty())
        return;
    // the list stays as it is while the job reads it (a read that ends meanwhile is shown after)
    const bool filling = m_fillTimer->isActive();
    m_fillTimer->stop();
    const bool written = ExportExcel(path);
    if (filling)
        m_fillTimer->start();
    // The fill timer is running again by now, and the workbook is shown only if it was written.
    if (written)
        ShowSavedWorkbook(path);
}

void CProductCatalogDlg::OnExcelImport()
{
    // Checked again here because the button can be made visible by typing 导入.
    if (!IsAdministrator()) {
        AfxMessageBox(NoRightText(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    AfxMessageBox(T("确保Excel表中的表名是Sheet1,且表中最好有“产品类别,产品名称,规格型号”栏目!"));
    const QString path = ChooseFile(false);
    if (path.isEmpty())
        return;
    // Stopped only after a file is chosen, so a cancelled choice leaves the filling undisturbed.
    m_fillTimer->stop();
    ImportExcel(path);
}

void CProductCatalogDlg::OnAddToPlan()
{
    AddToPlan(m_Grid->GetFocusedCell().row);
}

// The product moved is chosen in its new row: the screen shows it as a click would.
void CProductCatalogDlg::ShowMovedRow()
{
    const int row = ChosenRow();
    if (row < 1)
        return;
    // A focus column of 0 or less is raised to 1, the first column after the row heading.
    const int col = std::max(1, m_Grid->GetFocusedCell().col);
    m_Grid->ClearChoice();
    m_Grid->SetFocusCell(row, col);
}

void CProductCatalogDlg::OnSplitProduct()
{
    // the product the list shows chosen; after a refill none is
    const int row = ChosenRow();
    if (row < 1) {
        AfxMessageBox(T("请选择要拆分的行！"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The title joins name and model: 钢管 with model DN20 becomes 钢管(DN20).
    ScreenOpeners::OpenProductSplit(nullptr, CellText(row, PF_CODE),
                                    CellText(row, PF_NAME) + T("(") + CellText(row, PF_MODEL) + T(")"));
}

void CProductCatalogDlg::OnEditCategories()
{
    if (EditProductCategories(this, &m_bWarehouseAllowed) == IDOK)
        ReloadTree();
}

void CProductCatalogDlg::OnContextMenu(const QPoint& pos)
{
    // the blank part of the tree stands for its root
    m_hHitItem = m_Tree->itemAt(pos);
    if (!m_hHitItem)
        m_hHitItem = m_hRoot;
    if (!m_hHitItem)
        return;
    // Making the item current also lists its category through OnTreeSelChanged, so the grid
    // matches the item the menu acts on.
    m_Tree->setCurrentItem(m_hHitItem);
    QMenu menu(this);
    QAction* add = menu.addAction(T("增加项"));
    QAction* del = menu.addAction(T("删除项"));
    QAction* rename = menu.addAction(T("修改项"));
    menu.addSeparator();
    // The root stands for all products, so it can neither be deleted nor renamed; only adding
    // below it is possible.
    del->setEnabled(m_hHitItem != m_hRoot);
    rename->setEnabled(m_hHitItem != m_hRoot);
    connect(add, &QAction::triggered, this, Guarded(this, &CProductCatalogDlg::OnAddTreeItem));
    connect(del, &QAction::triggered, this, Guarded(this, &CProductCatalogDlg::OnDeleteTreeItem));
    connect(rename, &QAction::triggered, this, Guarded(this, &CProductCatalogDlg::OnRenameTreeItem));
    // Blocks until the menu closes, which keeps the local menu and its actions alive; the chosen
    // handler works on m_hHitItem.
    menu.exec(m_Tree->viewport()->mapToGlobal(pos));
}

void CProductCatalogDlg::OnAddTreeItem()
{
    if (!m_hHitItem)
        return;
    m_Tree->SetEditLabels(true);
    auto* item = new QTreeWidgetItem(m_hHitItem, QStringList{T("新项")});
    item->setData(0, TVR_IMAGE, 0);
    item->setData(0, TVR_SELECTEDIMAGE, 1);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    if (m_hHitItem == m_hRoot)
        m_hRoot->setExpanded(true);
    m_hHitItem->setExpanded(true);
    // A new category has no products, so the grid is cut down to row 0. The timer stops first, or
    // its next step would go on adding rows of the previous list.
    m_fillTimer->stop();
    m_nRows = 1;
    m_Grid->ResizeRows(1);
    // The user types the name in place; the category file is written when OnTreeExNotify receives
    // the end of the edit.
    m_Tree->EditLabel(item);
}

void CProductCatalogDlg::OnDeleteTreeItem()
{
    if (!m_hHitItem || m_hHitItem == m_hRoot)
        return;
    if (AfxMessageBox(T("确实要删除“") + m_hHitItem->text(0) + T("”吗？"), MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    // Deleting a QTreeWidgetItem takes it out of the tree together with its children. The pointer
    // is cleared because the other menu handlers test it before use.
    delete m_hHitItem;
    m_hHitItem = nullptr;
}

void CProductCatalogDlg::OnRenameTreeItem()
{
    if (!m_hHitItem)
        return;
    m_Tree->SetEditLabels(true);
    m_hHitItem->setFlags(m_hHitItem->flags() | Qt::ItemIsEditable);
    m_Tree->EditLabel(m_hHitItem);
}

// Follows an edit or a drag from start to end. The path is taken anew at each notice: the one at
// the start is kept in m_strOldPath, and at the end the same item gives the new path. Renaming 管子
// to 钢管 thus passes both names to RenameCategory. Notices are ignored unless the operator is an
// administrator.
void CProductCatalogDlg::OnTreeExNotify(int code)
{
    if (!IsAdministrator())
        return;
    QTreeWidgetItem* sel = m_Tree->currentItem();
    if (!sel)
        return;
    const QString path = GetCategoryPath(sel);
    switch (code) {
    case TREEEX_BEGINEDIT:
        m_strOldPath = path;
        m_Grid->Invalidate();
        break;
    case TREEEX_BEGINDRAG:
        m_strOldPath = path;
        m_Grid->Invalidate();
        // Set for a drag only, and cleared when the drop or an edit's end arrives, so that
        // category clicks fill the list again.
        m_bTreeBusy = true;
        break;
    case TREEEX_ENDEDIT:
    case TREEEX_DROPPED:
        m_bTreeBusy = false;
        // Rows still arriving were asked for under the old path, so filling stops before the
        // categories are renamed.
        m_fillTimer->stop();
        // refused (a full disk), the tree shows the file again
        SaveEditedCategoryTree(m_Tree, m_hRoot, theApp.m_strDataDir + T("产品类别.txt"), [&] {
            return RenameCategory(m_strOldPath, path, m_hRoot, theApp.m_strDataDir + T("产品类别.txt"));
        });
        Button(1022)->setEnabled(true);
        break;
    default:
        break;
    }
}
