/*
 * Runs the screen where a product is chosen, processes are moved into its wage grid, and the rates
 * are saved or exchanged with an Excel workbook. Entering a product row stores it in m_rateProduct
 * and reads its rates; moves and the save then work for that product even after the product list
 * is filled again. The grid holds the texts being edited, while m_rateFilled keeps, row for row,
 * the texts as read. RateRows joins both into rows for the ProcessWage functions, and ShowRates
 * puts their result back. The tree handlers act only once OnInitDialog has finished.
 */
#include "workshop/ProcessWageDlg.h"

#include "common/CommandGuard.h"
#include "core/Utf8.h"
#include "db/DbValues.h"

#include "common/BomFile.h"
#include "common/ChoiceGridCtrl.h"
#include "common/DlgItem.h"
#include "common/GridRowsTaken.h"
#include "common/GridWorkbook.h"
#include "common/JobWindow.h"
#include "common/SaveBoxes.h"
#include "common/TreeWidgetFile.h"
#include "core/MessageBox.h"
#include "core/OperatorFiles.h"
#include "core/VendaronApp.h"
#include "db/Recordset.h"
#include "db/RecordsetReader.h"
#include "save/Values.h"
#include "workshop/BoundGrid.h"
#include "workshop/CostProductList.h"

#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

// When set, this supplies the file path for export (save is true) and import (save is false) in
// place of the file dialogs; an empty answer cancels, as it does there.
std::function<QString(bool save, const QString& suggested)> CProcessWageDlg::s_pfnChooseFile;

CProcessWageDlg::CProcessWageDlg(QWidget* parent) : CResizableDlg(IDD, parent)
{
    setWindowTitle(T("产品工序工资"));
    m_gridProducts = NewBoundGrid(this, IDC_PRODUCTS, false, m_products, QColor(255, 255, 224));
    m_gridProcesses = NewBoundGrid(this, IDC_PROCESSES, false, m_processes, QColor(204, 232, 207));
    m_gridRates = NewBoundGrid(this, IDC_RATES, true, m_rates, QColor(70, 160, 80));
    m_list = new CCostProductList(m_listGrid, *theApp.m_pConnection, this);
    // Failures that the list reports through this callback are shown here; a CDbException thrown
    // by a call on the list is caught where the call is made.
    m_list->m_onFailure = [](const QString& message) { AfxMessageBox(message, MB_OK | MB_ICONWARNING); };
    auto tree = [this](int id) {
        auto* t = new QTreeWidget(this);
        t->setHeaderHidden(true);
        SetDlgCtrlID(t, id);
        return t;
    };
    m_treeProducts = tree(IDC_PRODUCT_TREE);
    m_treeProcesses = tree(IDC_PROCESS_TREE);
    auto button = [this](const char* caption, int id, bool enabled = true) {
        auto* b = new QPushButton(T(caption), this);
        SetDlgCtrlID(b, id);
        // Without this, a focused button would take over the Enter key; this way 保存 remains the
        // default button.
        b->setAutoDefault(false);
        b->setEnabled(enabled);
        return b;
    };

    auto* top = new QHBoxLayout(this);
    auto* productBox = new QGroupBox(T("产品(第一步:选择一种产品)"), this);
    auto* pl = new QVBoxLayout(productBox);
    pl->addWidget(m_treeProducts, 1);
    pl->addWidget(m_gridProducts, 2);
    auto* findRow = new QHBoxLayout;
    m_findText = new QLineEdit(this);
    SetDlgCtrlID(m_findText, IDC_FIND_TEXT);
    findRow->addWidget(m_findText);
    auto* find = button("查找", IDC_FIND);
    findRow->addWidget(find);
    pl->addLayout(findRow);
    top->addWidget(productBox, 3);

    auto* processBox = new QGroupBox(T("工序(第二步:选择工序类别,然后点击“>>”按钮)"), this);
    auto* prl = new QVBoxLayout(processBox);
    prl->addWidget(m_treeProcesses, 1);
    prl->addWidget(m_gridProcesses, 2);
    top->addWidget(processBox, 3);

    auto* moves = new QVBoxLayout;
    moves->addStretch(1);
    // The buttons that act on a chosen row start disabled and are enabled when a row of their grid
    // is entered. “>>” takes the whole process list and needs no chosen row, and “<<” waits for a
    // row of the wage grid.
    auto* add = button(">", IDC_ADD, false);
    auto* addAll = button(">>", IDC_ADD_ALL);
    auto* remove = button("<", IDC_REMOVE, false);
    auto* removeAll = button("<<", IDC_REMOVE_ALL, false);
    for (QPushButton* b : {add, addAll, remove, removeAll}) {
        b->setMaximumWidth(40);
        moves->addWidget(b);
    }
    moves->addStretch(1);
    top->addLayout(moves);

    auto* rateBox = new QGroupBox(T("工资标准(第三步：修改数据后，保存)"), this);
    auto* rl = new QVBoxLayout(rateBox);
    rl->addWidget(m_gridRates, 1);
    auto* bottom = new QHBoxLayout;
    m_total = new QLineEdit(this);
    m_total->setReadOnly(true);
    SetDlgCtrlID(m_total, IDC_TOTAL);
    // wide enough for the whole total (a crowded row would squeeze it below its text)
    m_total->setMinimumWidth(90);
    m_total->setMaximumWidth(100);
    bottom->addWidget(m_total);
    bottom->addStretch(1);
    auto* excelExport = button("EXCEL导出", IDC_EXPORT);
    auto* excelImport = button("EXCEL导入", IDC_IMPORT);
    bottom->addWidget(excelExport);
    bottom->addWidget(excelImport);
    auto* save = button("保存", IDOK);
    save->setDefault(true);
    bottom->addWidget(save);
    auto* back = button("返回", IDCANCEL);
    bottom->addWidget(back);
    rl->addLayout(bottom);
    top->addWidget(rateBox, 4);

    ConnectCommand(save, this, [this] { OnOK(); });
    ConnectCommand(back, this, [this] { OnCancel(); });
    ConnectCommand(find, this, [this] { OnFind(); });
    ConnectCommand(excelExport, this, [this] { OnExcelExport(); });
    ConnectCommand(excelImport, this, [this] { OnExcelImport(); });
    ConnectCommand(add, this, [this] { OnAddProcess(); });
    ConnectCommand(addAll, this, [this] { OnAddAllProcesses(); });
    ConnectCommand(remove, this, [this] { OnRemoveRate(); });
    ConnectCommand(removeAll, this, [this] { OnRemoveAllRates(); });
    // The current item can change while OnInitDialog is still loading the trees, and can become
    // null; neither case may start a query, hence both tests.
    connect(m_treeProducts, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item && m_bInitRan)
            OnProductCategorySelChanging(item);
    });
    connect(m_treeProcesses, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item && m_bInitRan)
            OnProcessCategorySelChanging(item);
    });
    // Row 0 holds the titles, so only rows from 1 on count as a chosen product.
    connect(m_gridProducts, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (n.hdr.code == GRIDN_ENTERCELL && n.nRow >= 1)
            OnProductEnterCell(n.nRow);
    });
    connect(m_gridProcesses, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (n.hdr.code == GRIDN_ENTERCELL && n.nRow >= 1)
            OnProcessEnterCell(n.nRow);
    });
    connect(m_gridRates, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        // The end of an edit is followed as well, so the total shows a typed wage before it is
        // saved.
        if (n.hdr.code == GRIDN_ENTERCELL && n.nRow >= 1)
            OnRateEnterCell(n.nRow);
        else if (n.hdr.code == GRIDN_ENDEDIT)
            ShowTotal();
    });
    resize(1200, 680);
}

CProcessWageDlg::~CProcessWageDlg()
{
    delete m_list; // before the binding it shows
    m_list = nullptr;
    ReleaseBoundGrids({m_gridProducts, m_gridProcesses, m_gridRates});
}

int CProcessWageDlg::exec()
{
    // When the rights check in OnInitDialog has already ended the dialog, it is not run again; the
    // caller gets the same answer as after 返回.
    return m_bEndedEarly ? int(IDCANCEL) : ExecOnce();
}

QPushButton* CProcessWageDlg::Button(int id) const
{
    return qobject_cast<QPushButton*>(FindDlgItem(this, id));
}

bool CProcessWageDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    const QString refusal = ProcessWage::Refusal(g_nRights);
    if (!refusal.isEmpty()) {
        AfxMessageBox(refusal, MB_OK | MB_ICONINFORMATION);
        m_bInitRan = true;
        m_bEndedEarly = true;
        EndDialog(IDCANCEL);
        return true;
    }
    m_bWarehouse = ProcessWage::AllowedWarehouses(g_nRights);
    // The trees are read from copies kept per operator, so the user name has to be usable in a
    // file name. If it is not, both trees stay empty, but the lists further down are still read.
    const bool safeUser = OperatorFiles::IsFileNameSafe(theApp.m_strUser)
                          && (theApp.m_strUser.isEmpty() || IsSafeFileNamePart(theApp.m_strUser));
    for (const char* name : {"产品类别.txt", "工序类别.txt"}) {
        const QString file = T(name);
        if (!QFile::exists(theApp.m_strDataDir + file) || !safeUser)
            continue;
        theApp.WriteOperatorTreeCopy(file, m_bWarehouse);
        const bool products = file == T("产品类别.txt");
        // Only the product tree of the administrator comes from the common file. The process tree
        // is read from the operator's copy for everyone, the administrator included.
        const QString path = products && IsAdministrator() ? theApp.m_strDataDir + file
                                                           : theApp.OperatorCopyPath(theApp.m_strDataDir, file);
        // A reference to the member itself, so the root set while loading is the one CategoryPath
        // later compares with.
        QTreeWidgetItem*& root = products ? m_hProductRoot : m_hProcessRoot;
        LoadTreeFile(products ? m_treeProducts : m_treeProcesses, root, path);
        if (root)
            root->setExpanded(true);
    }
    if (theApp.m_strCompany.contains(T("Ostrel"))) {
        m_findText->hide();
        Button(IDC_FIND)->hide();
    }
    try {
        CDbConnection& conn = *theApp.m_pConnection;
        // The base leaves out the product asked for through m_strProductCode; OnExcelImport uses
        // it to list the products again without that restriction.
        m_products.m_base = ProcessWage::Products(g_nRights);
        // the first products at once; the whole list is read beside the window and replaces them
        const SqlText products = ProcessWage::Products(g_nRights, m_strProductCode);
        m_products.Open(conn, {FirstRowsSql(products.sql, m_nFirstRows), products.params});
        QHash<int, int> w;
        // Columns 1 to 33 except 3 are entered with width 0, and 6 and 7 then get their own
        // widths. Column 3 and those from 34 on are not in the map.
        for (int c = 1; c <= m_products.m_nCols; ++c)
            if (c != 3 && c < 34)
                w.insert(c, 0);
        w.insert(6, 50);
        w.insert(7, 40);
        m_products.SetUpColumns(w);
        m_list->FillOpened();
        // Fewer rows than the limit means the first read has already brought the whole list.
        // Exactly the limit may mean that more follow, so the full query is started.
        if (m_products.DataRows() >= m_nFirstRows)
            m_list->List(products);

        // The empty code makes a query that matches no row, which is enough to give the grid its
        // columns before a product is chosen.
        m_rates.Open(conn, ProcessWage::Rates(g_nRights, QString()));
        // Columns 1, 2, 5 and 9 have width 0 but must stay in the grid: RateRows reads the 序号 and
        // the codes back from their cells for the save.
        QHash<int, int> rw{{1, 0}, {2, 0}, {3, 80}, {4, 80}, {5, 0}, {6, 60}, {9, 0}};
        m_rates.SetUpColumns(rw);

        m_processes.m_base = ProcessWage::Processes(g_nRights);
        m_processes.Open(conn, m_processes.m_base);
        QHash<int, int> pw;
        for (int c = 1; c <= 20 && c <= m_processes.m_nCols; ++c)
            pw.insert(c, 0);
        // These entries replace the zeros from the loop above and therefore have to come after it.
        pw.insert(4, 80);
        pw.insert(6, 50);
        pw.insert(15, 80);
        pw.insert(16, 60);
        m_processes.SetUpColumns(pw);
        m_processes.Fill();
    } catch (const CDbException& e) {
        // A failed read is told, but the window still opens with whatever was read before it.
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
    // the wage standard of the first product listed (of the product asked for), which then
    // shows as chosen
    if (m_products.DataRows() > 0 && m_gridProducts->ChooseFirstIfNone() == 1)
        OnProductEnterCell(1);
    else
        FillRates(m_strProductCode);
    PlaceOverMainPane();
    m_bInitRan = true;
    return true;
}

// ---- the wage grid --------------------------------------------------------------------------

std::vector<ProcessWage::Row> CProcessWageDlg::RateRows() const
{
    // Grid row r belongs to m_rateFilled[r - 1], since row 0 holds the titles. A row without an
    // entry there gets empty filled texts and so counts as new.
    std::vector<ProcessWage::Row> rows;
    for (int r = 1; r < m_rates.m_nRows; ++r) {
        QStringList cells;
        for (int c = 0; c <= Rate::kFields; ++c)
            cells << m_gridRates->GetCellText(r, c);
        rows.push_back({cells, size_t(r - 1) < m_rateFilled.size() ? m_rateFilled[size_t(r - 1)] : QStringList()});
    }
    return rows;
}

void CProcessWageDlg::ShowRates(const std::vector<ProcessWage::Row>& rows)
{
    // The grid is cut to its title row and then grown, so the rows start afresh instead of reusing
    // those shown before.
    m_gridRates->ResizeRows(1);
    m_gridRates->ResizeRows(int(rows.size()) + 1);
    m_rateFilled.clear();
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = int(i) + 1;
        for (int c = 0; c <= Rate::kFields && c <= m_rates.m_nCols; ++c)
            m_gridRates->SetCellText(r, c, rows[i].cells.value(c));
        // An entry is added for new rows too, though it is empty; leaving it out would shift the
        // texts of the rows below against their grid rows.
        m_rateFilled.push_back(rows[i].filled);
    }
    // Has to be set before ShowTotal, because RateRows runs up to this count; an old value would
    // add up too few or too many rows.
    m_rates.m_nRows = int(rows.size()) + 1;
    m_gridRates->Invalidate();
    ShowTotal();
}

void CProcessWageDlg::FillRates(const QString& productCode)
{
    // Declared outside the try so that ShowRates runs in any case: when the query cannot be
    // opened, the grid is emptied and does not go on showing the previous product's rates.
    std::vector<ProcessWage::Row> rows;
    try {
        m_rates.Open(*theApp.m_pConnection, ProcessWage::Rates(g_nRights, productCode));
        for (int r = 1; r <= m_rates.m_pRecordset->GetRecordCount(); ++r) {
            QStringList cells = m_rates.RecordCells(r);
            // The running number is set before the cells are copied, and the same texts serve as
            // cells and as filled, so a row just read compares as unchanged.
            cells[0] = QString::number(r);
            rows.push_back({cells, cells});
        }
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
    ShowRates(rows);
}

void CProcessWageDlg::ShowTotal()
{
    // The sum is taken from the grid's texts, so rates added or typed but not yet saved are
    // included.
    m_dTotalWage = ProcessWage::Total(RateRows());
    m_total->setText(DbValues::CentsText(m_dTotalWage));
}

bool CProcessWageDlg::HasRateProduct()
{
    // the product whose wage standard the wage grid shows (held by its code, whatever the
    // product list shows since)
    if (!m_rateProduct.IsEmpty())
        return true;
    AfxMessageBox(ProcessWage::SelectProductText(), MB_OK | MB_ICONINFORMATION);
    return false;
}

// ---- selections -----------------------------------------------------------------------------

QString CProcessWageDlg::CategoryPath(QTreeWidgetItem* item, QTreeWidgetItem* root) const
{
    // The root gives an empty path, which the queries take as no category condition.
    if (!item || item == root)
        return {};
    return GetTreeItemPath(item, root);
}

void CProcessWageDlg::OnProductCategorySelChanging(QTreeWidgetItem* item)
{
    m_strCategory = CategoryPath(item, m_hProductRoot);
    // read beside the window; the rows replace the list when they are there
    ReadProducts(ProcessWage::ProductsOfCategory(m_strCategory));
}

void CProcessWageDlg::ReadProducts(const SqlText& query)
{
    try {
        m_list->List(query);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}

// Unlike the product list, the processes are read within this call. They stay limited to the
// warehouses the rights admit, whichever category is chosen.
void CProcessWageDlg::OnProcessCategorySelChanging(QTreeWidgetItem* item)
{
    try {
        m_processes.Open(*theApp.m_pConnection, ProcessWage::Processes(g_nRights, CategoryPath(item, m_hProcessRoot)));
        m_processes.Fill();
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
    Button(IDC_ADD_ALL)->setEnabled(true);
}

void CProcessWageDlg::OnProductEnterCell(int row)
{
    const QStringList p = m_products.RowCells(row);
    // Fields 1, 3 and 6 of the product row are its code, name and specification. They are kept as
    // texts, not as a row number, because the list may be filled again while the rates stay on
    // show.
    m_rateProduct = {p.value(1), p.value(3), p.value(6)};
    // The wage grid is filled from the database here, so entering a product row replaces rates
    // that were added or typed but not saved.
    FillRates(m_rateProduct.code);
}

void CProcessWageDlg::OnProcessEnterCell(int row)
{
    // The row is not remembered; OnAddProcess asks the grid for the chosen row when the button is
    // pressed.
    Button(IDC_ADD)->setEnabled(true);
    Button(IDC_ADD_ALL)->setEnabled(true);
}

void CProcessWageDlg::OnRateEnterCell(int)
{
    ShowTotal();
    Button(IDC_REMOVE)->setEnabled(true);
    Button(IDC_REMOVE_ALL)->setEnabled(true);
}

// ---- moves ----------------------------------------------------------------------------------

void CProcessWageDlg::OnAddProcess()
{
    if (!HasRateProduct())
        return;
    // the process the list shows chosen; after the list was filled again none is
    const int process = m_gridProcesses->GetChosenRow();
    if (process < 1 || process >= m_processes.m_nRows) {
        AfxMessageBox(ProcessWage::SelectAddRowText(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The rows are taken from the grid as typed, so unsaved wages survive the refill by ShowRates.
    // The new row gets the next number: after three rows it is 4.
    std::vector<ProcessWage::Row> rows = RateRows();
    rows.push_back(ProcessWage::NewRow(m_rateProduct, m_processes.RowCells(process), int(rows.size()) + 1));
    ShowRates(rows);
}

void CProcessWageDlg::OnAddAllProcesses()
{
    if (!HasRateProduct())
        return;
    std::vector<ProcessWage::Row> rows = RateRows();
    // The size grows with each row added, so the numbers run on: with 2 rates and 3 processes
    // listed, the new rows are 3, 4 and 5.
    for (int r = 1; r < m_processes.m_nRows; ++r)
        rows.push_back(ProcessWage::NewRow(m_rateProduct, m_processes.RowCells(r), int(rows.size()) + 1));
    ShowRates(rows);
}

void CProcessWageDlg::OnRemoveRate()
{
    // The right is asked for here because a saved row is deleted from the database at once,
    // without waiting for 保存.
    if (!HasRight(RIGHT_DISPATCH)) {
        AfxMessageBox(NoDispatchRightText(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    std::vector<ProcessWage::Row> rows = RateRows();
    // Grid row 1 is index 0 of the rows. With the focus on the title row the index is -1, which
    // RemoveRow answers with the request to select a row.
    const int row = m_gridRates->GetFocusedCell().row;
    const CSaveOutcome out = ProcessWage::RemoveRow(*theApp.m_pConnection, rows, row - 1);
    if (!out.Saved()) {
        AfxMessageBox(out.message, MB_OK | MB_ICONINFORMATION);
        return;
    }
    ShowRates(rows);
}

void CProcessWageDlg::OnRemoveAllRates()
{
    if (!HasRight(RIGHT_DISPATCH)) {
        AfxMessageBox(NoDispatchRightText(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    std::vector<ProcessWage::Row> rows = RateRows();
    CBoxQuestions ask(MB_ICONQUESTION);
    const CSaveOutcome out = ProcessWage::RemoveAll(*theApp.m_pConnection, ask, rows);
    // When the question is answered with no, the outcome is neither Failed nor Saved, so no box
    // appears and the grid stays as it is.
    if (out.status == SaveStatus::Failed)
        AfxMessageBox(out.message, MB_OK | MB_ICONWARNING);
    if (out.Saved())
        ShowRates(rows);
}

void CProcessWageDlg::OnFind()
{
    m_strFind = m_findText->text();
    if (m_strFind.isEmpty())
        return;
    try {
        // the products where the text may stand, then their shown texts: read and tested
        // beside the window; the products found replace the list when they are there
        m_list->Find(m_strFind);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}

// ---- save -----------------------------------------------------------------------------------

void CProcessWageDlg::OnOK()
{
    if (!HasRight(RIGHT_DISPATCH)) {
        AfxMessageBox(NoDispatchRightText(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (!HasRateProduct())
        return;
    std::vector<ProcessWage::Row> rows = RateRows();
    ProcessWage::SaveResult res;
    const CSaveOutcome out = ProcessWage::Save(*theApp.m_pConnection, m_rateProduct, rows, theApp.m_strDataDir, &res);
    if (!out.Saved()) {
        if (!out.message.isEmpty())
            AfxMessageBox(out.message, MB_OK | MB_ICONWARNING);
        if (out.line >= 0)
            m_gridRates->SetFocusCell(out.line + 1, std::max(1, m_rates.Column(out.field)));
        return;
    }
    // Reading the rates back gives the added rows their 序号 and fresh filled texts in the grid;
    // without it the next save would take them for new and add them again.
    FillRates(m_rateProduct.code);
    // FillRates has just set this from the rows read back; the total that Save worked out takes
    // its place.
    m_dTotalWage = res.total;
    // A message with a saved outcome concerns the cost file only; the rates are already committed.
    if (!out.message.isEmpty())
        AfxMessageBox(out.message, MB_OK | MB_ICONWARNING);
}

// ---- Excel ----------------------------------------------------------------------------------

std::vector<WageCrossTable::Process> CProcessWageDlg::ListedProcesses() const
{
    // Only the processes listed at the moment go into the export and the import, so the chosen
    // process category limits both.
    std::vector<WageCrossTable::Process> processes;
    for (int r = 1; r < m_processes.m_nRows; ++r) {
        const QStringList cells = m_processes.RowCells(r);
        processes.push_back({cells.value(1), cells.value(4)});
    }
    return processes;
}

void CProcessWageDlg::OnExcelExport()
{
    // the lists as shown, taken at the press; their texts, the rates and the workbook read and
    // written beside the window
    std::shared_ptr<CGridRowsTaken> list;
    try {
        // Has to come before the rows are taken, or the export would hold only the products read
        // so far.
        m_list->Finish(); // the whole product list
        list = std::make_shared<CGridRowsTaken>(*m_gridProducts, m_products.SourceText());
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return;
    }
    // Collected before the job starts, so that the job works from this list and not from the
    // process grid.
    const std::vector<WageCrossTable::Process> processes = ListedProcesses();
    const QString suggested = theApp.m_strDataDir + T("产品工序工资.xlsx");
    const QString path = s_pfnChooseFile ? s_pfnChooseFile(true, suggested)
                                         : QFileDialog::getSaveFileName(this, T("EXCEL导出"), suggested,
                                                                        T("Excel 工作簿 (*.xlsx)"));
    if (path.isEmpty())
        return;
    QString error;
    bool written = false;
    // The job fills error and written by reference; they are read only after RunBesideWindow has
    // returned its outcome.
    const JobOutcome out = RunBesideWindow(this, T("EXCEL导出"), [&](CJobProgress& job) {
        // row by row: a product's texts and the rates of a page of products read as the
        // workbook is written (停止 heard between rows; memory does not grow with the list)
        job.SetStage(T("正在读取计件工资"));
        const std::vector<int> cols = list->ColumnsOf(5);
        QStringList titles;
        for (int c : cols)
            titles << list->GetCellText(0, c);
        // The row count includes the titles: 5 rows are 4 products, and the indexes 0 to 3 read
        // the list rows 1 to 4. The lower bound of 0 covers a list without any row.
        const GridSheetRows sheet = WageCrossTable::ExportRows(
            *theApp.m_pConnection, titles, std::max(0, list->GetRows() - 1),
            [&list, &cols](int i) {
                WageCrossTable::Product p;
                for (int c : cols)
                    p.shown << list->GetCellText(i + 1, c);
                p.code = list->GetCellText(i + 1, 1);
                return p;
            },
            processes);
        written = WriteGridWorkbook(path, std::vector<GridSheetRows>{sheet}, &error, &job);
    });
    if (out.Stopped())
        return;
    // Two kinds of failure meet here: the job itself failed and brings its own text, or it ran
    // through and the workbook writer left the reason in error.
    if (out.Failed() || !written) {
        AfxMessageBox(out.Failed() ? out.failure : error, MB_OK | MB_ICONWARNING);
        return;
    }
    ShowSavedWorkbook(path);
}

void CProcessWageDlg::OnExcelImport()
{
    if (!HasRight(RIGHT_DISPATCH)) {
        AfxMessageBox(NoDispatchRightText(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    const QString path = s_pfnChooseFile
                             ? s_pfnChooseFile(false, theApp.m_strDataDir)
                             : QFileDialog::getOpenFileName(this, T("EXCEL导入"), theApp.m_strDataDir,
                                                            T("Excel 工作簿 (*.xlsx *.xls);;(*.XLS)"));
    if (path.isEmpty())
        return;
    // Disabled so that a second import cannot be started from it while this one runs; no path
    // below returns before it is enabled again.
    Button(IDC_IMPORT)->setEnabled(false);
    // the workbook read and the rates written beside the window
    const std::vector<WageCrossTable::Process> processes = ListedProcesses();
    WageCrossTable::ImportResult res;
    CSaveOutcome out;
    const JobOutcome job = RunBesideWindow(this, T("EXCEL导入"), [&](CJobProgress& progress) {
        out = WageCrossTable::ImportFile(*theApp.m_pConnection, path, processes, &res, &progress);
    });
    // The job tells whether the work ran to its end, and out tells what the import decided. The
    // message in out is looked at only after a finished job, so a stopped import shows no box.
    if (job.Failed())
        AfxMessageBox(job.failure, MB_OK | MB_ICONWARNING);
    else if (job.Done() && !out.message.isEmpty()) // a refusal, or the rows left for want of their product
        AfxMessageBox(out.message, MB_OK | MB_ICONWARNING);
    // the product list read again beside the window (without sort and product filter); the
    // wage grid stays
    ReadProducts(m_products.m_base);
    Button(IDC_IMPORT)->setEnabled(true);
}
