// The catalogue's category renames, Excel export and import, and 加入计划.
#include "masterdata/CatalogModel.h"

#include "common/GridCtrl.h"
#include "common/Spreadsheet.h"
#include "core/Gbk.h"
#include "core/MessageBox.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "masterdata/CatalogWrite.h"
#include "save/StockWriter.h"
#include "save/Values.h"

#include <QFile>
#include <QTreeWidgetItem>

namespace {

void WriteTreeItem(QTreeWidgetItem* item, int depth, QByteArray& out)
{
    out += QByteArray(depth, ' ') + Gbk::Encode(item->text(0)) + "\r\n";
    for (int i = 0; i < item->childCount(); ++i)
        WriteTreeItem(item->child(i), depth + 1, out);
}

void ReportDbError(const CDbException& e)
{
    AfxMessageBox(T("保存失败，数据没有改变：") + e.Description(), MB_OK | MB_ICONWARNING);
}

constexpr int kImportColumns = 14;

} // namespace

// ---- Categories --------------------------------------------------------------------------------

QByteArray CCatalogModel::TreeFileBytes(QTreeWidgetItem* root)
{
    QByteArray out;
    if (root)
        WriteTreeItem(root, 0, out);
    return out;
}

bool CCatalogModel::RenameCategory(const QString& oldPath, const QString& newPath, QTreeWidgetItem* root,
                                   const QString& treeFile)
{
    FinishFill();
    // the rows whose category begins with the old path get the new path in its place
    QVector<QPair<QString, QString>> changes; // code, new category
    if (!oldPath.isEmpty() && oldPath != newPath) {
        for (int row = 1; row < m_nRows; ++row) {
            const QString category = CellText(row, PF_CATEGORY);
            const QString code = CellText(row, PF_CODE);
            if (!code.isEmpty() && category.startsWith(oldPath))
                changes.push_back({code, newPath + category.mid(oldPath.size())});
        }
    }
    QFile old(treeFile);
    const bool hadFile = old.open(QIODevice::ReadOnly);
    const QByteArray oldBytes = hadFile ? old.readAll() : QByteArray();
    old.close();
    QString writeError;
    auto writeFile = [&](const QByteArray& bytes) { return TextFile::WriteBytes(treeFile, bytes, &writeError); };
    try {
        CMessagesAfterUnit shownAfter; // declared first: ends after the unit
        CUnitOfWork work(*theApp.m_pConnection);
        for (const auto& [code, category] : changes) {
            CRecordset rs;
            if (!OpenProductByCode(*theApp.m_pConnection, rs, code))
                continue;
            if (!WriteField(rs, T("产品类别"), category))
                throw CDbException(T("类别“%1”无法写入").arg(category));
            rs.Update();
        }
        if (!writeFile(TreeFileBytes(root)))
            throw CDbException(writeError);
        try {
            work.Commit();
        } catch (...) {
            if (hadFile)
                writeFile(oldBytes);
            else
                QFile::remove(treeFile);
            throw;
        }
    } catch (const CDbException& e) {
        ReportDbError(e);
        return false;
    }
    for (const auto& [code, category] : changes)
        m_edited[code].remove(PF_CATEGORY);
    m_strCategory = newPath;
    if (!changes.isEmpty() || m_pRecordset) {
        OpenList(CategoryQuery(newPath, m_bExact, true));
        FillGrid();
    }
    return true;
}

// ---- Export --------------------------------------------------------------------------------------

bool CCatalogModel::ExportExcel(const QString& path)
{
    FinishFill();
    CXlsxWriter out(path);
    out.AddSheet(T("Sheet1"));
    int k = 0;
    for (int j = 1; j <= m_nFields; ++j) {
        const int width = m_pGrid->GetColPixels(j);
        if (width < 5)
            continue;
        out.WriteText(0, k, m_strFieldName[m_nColField[j]]);
        out.SetColumnWidth(k, std::max(4.0, width / 7.0));
        for (int row = 1; row < m_nRows; ++row)
            out.WriteCellText(row, k, m_pGrid->GetCellText(row, j));
        ++k;
    }
    QString error;
    if (!out.Close(&error)) {
        AfxMessageBox(error, MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

// ---- Import --------------------------------------------------------------------------------------

int CCatalogModel::ImportExcel(const QString& path)
{
    if (!IsAdministrator()) {
        AfxMessageBox(NoRightText(), MB_OK | MB_ICONINFORMATION);
        return -1;
    }
    CWorkbook book;
    QString error;
    if (!ReadWorkbook(path, book, &error)) {
        AfxMessageBox(T("打开Excel文件失败!"), MB_OK | MB_ICONWARNING);
        return -1;
    }
    const CSheet* sheet = book.Find(T("sheet1"));
    if (!sheet) {
        AfxMessageBox(T("打开 sheet1 失败!"), MB_OK | MB_ICONWARNING);
        return -1;
    }
    // headers: names of 产品 fields; the key field and the picture are never written
    QString header[kImportColumns];
    for (int j = 0; j < kImportColumns; ++j) {
        const QString h = ::CellText(sheet->Cell(0, j)).trimmed();
        const int k = FieldPosition(h);
        header[j] = (k > PF_CODE && k != m_nPictureField) ? h : QString();
    }
    auto keyColumn = [&](const char* name) {
        for (int j = 0; j < kImportColumns; ++j)
            if (header[j] == T(name))
                return j;
        return -1;
    };
    const int keyCols[3] = {keyColumn("产品类别"), keyColumn("产品名称"), keyColumn("规格型号")};
    auto rowValues = [&](int row, QString (&value)[kImportColumns]) {
        bool any = false;
        for (int j = 0; j < kImportColumns; ++j) {
            value[j] = ::CellText(sheet->Cell(row, j));
            any = any || !value[j].isEmpty();
        }
        return any;
    };
    auto stored = [&](int j, QString v) {
        if (header[j].contains(T("日期"))) {
            v.replace(T("年"), T("-")).replace(T("月"), T("-"));
            v.remove(T("日"));
        }
        return v;
    };
    const auto refuse = [](int row, const QString& message) {
        AfxMessageBox(T("Excel表第%1行无法导入，没有导入任何数据：").arg(row + 1) + message, MB_OK | MB_ICONWARNING);
        return -1;
    };
    // every value is checked before anything is written
    {
        CRecordset shape;
        shape.OpenReadOnly(*theApp.m_pConnection, T("SELECT * FROM 产品 WHERE 1=0"));
        for (int row = 1;; ++row) {
            QString value[kImportColumns];
            if (!rowValues(row, value))
                break;
            for (int j = 0; j < kImportColumns; ++j) {
                const QString v = header[j].isEmpty() ? QString() : stored(j, value[j]);
                if (v.isEmpty())
                    continue;
                try {
                    if (StockWriter::IsCountField(header[j])) {
                        ProductCountValue(header[j], v);
                        continue;
                    }
                } catch (const CDbException& e) {
                    return refuse(row, e.Description());
                }
                const int k = shape.FieldIndex(header[j]);
                if (k < 0)
                    continue;
                const Values::CValueRefusal refusal = Values::CheckColumn(shape.GetField(k), v);
                if (refusal)
                    return refuse(row, refusal.message);
            }
        }
    }
    int imported = 0;
    int r = 1;
    try {
        CMessagesAfterUnit shownAfter; // declared first: ends after the unit
        CUnitOfWork work(*theApp.m_pConnection);
        for (;; ++r) {
            QString value[kImportColumns];
            if (!rowValues(r, value))
                break;
            QVariantList key;
            for (int c : keyCols)
                key << (c >= 0 ? value[c] : QString());
            CRecordset rs;
            rs.Open(*theApp.m_pConnection,
                    T("SELECT * FROM 产品 where COALESCE(产品类别,'')=? AND COALESCE(产品名称,'')=? "
                      "AND COALESCE(规格型号,'')=? "),
                    key);
            if (rs.IsEOF())
                rs.AddNew();
            StockWriter::CountValues counts; // written by the stock writer after the row
            for (int j = 0; j < kImportColumns; ++j) {
                if (header[j].isEmpty())
                    continue;
                const QString v = stored(j, value[j]);
                if (v.isEmpty())
                    continue;
                if (StockWriter::IsCountField(header[j]))
                    counts.Set(header[j], ProductCountValue(header[j], v));
                else if (!WriteField(rs, header[j], v))
                    throw CDbException(T("字段“%1”的值“%2”无效").arg(header[j], v));
            }
            rs.Update();
            if (!counts.IsEmpty())
                StockWriter::SetProductCounts(*theApp.m_pConnection, rs.GetValue(T("产品编码")).toLongLong(), counts);
            ++imported;
        }
        work.Commit();
    } catch (const CDbException& e) {
        return refuse(r, e.Description());
    }
    OpenList({m_strBaseSql, m_baseParams});
    FillGrid();
    return imported;
}

// ---- Production plan ---------------------------------------------------------------------------

bool CCatalogModel::AddToPlan(int row)
{
    if (row < 1) {
        AfxMessageBox(T("请选择要加入计划的行！"), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    m_nCurRow = row;
    m_strCategory = CellText(row, PF_CATEGORY);
    if (!m_strCategory.contains(T("成品"))) {
        AfxMessageBox(T("只有成品类别的才能加入计划！"), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    const QString code = CellText(row, PF_CODE);
    if (code.isEmpty()) {
        AfxMessageBox(T("编码为空，请检查数据"));
        return false;
    }
    QString name;
    try {
        CRecordset product;
        if (!OpenProductByCode(*theApp.m_pConnection, product, code)) {
            AfxMessageBox(T("没找到编码，请检查数据"));
            return false;
        }
        const QString category = theApp.GetFieldText(product, T("产品类别"));
        const QString model = theApp.GetFieldText(product, T("规格型号"));
        const QString order = theApp.GetFieldText(product, T("序号"));
        name = theApp.GetFieldText(product, T("产品名称"));
        if (!model.isEmpty())
            name += T("(") + model + T(")");
        CMessagesAfterUnit shownAfter; // declared first: ends after the unit
        CUnitOfWork work(*theApp.m_pConnection);
        for (const char* table : {"生产计划表", "生产计划月表"}) {
            CRecordset rs;
            rs.Open(*theApp.m_pConnection, T("select * from %1 where 产品编码=?").arg(T(table)),
                    {code.toLongLong()}, adOpenStatic);
            if (rs.IsEOF())
                rs.AddNew();
            WriteField(rs, T("产品编码"), code);
            WriteField(rs, T("产品类别"), category);
            WriteField(rs, T("产品名称"), name);
            if (!order.isEmpty() && rs.HasField(T("排序号")))
                WriteField(rs, T("排序号"), order);
            rs.Update();
        }
        work.Commit();
    } catch (const CDbException& e) {
        ReportDbError(e);
        return false;
    }
    AfxMessageBox(name + T("已成功加入生产计划表！"));
    return true;
}
