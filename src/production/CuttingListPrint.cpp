/*
 * Prepares and draws the printed cutting list: column modes for the grid printer, the picture to
 * show, and the page itself. The modes go into the global g_nPrintColumn, so they must be set
 * before the grid is printed. The drawing gets its picture ready loaded and ends its own page.
 */
#include "production/CuttingListPrint.h"

#include "common/FormFrame.h"
#include "common/PrintGlobals.h"
#include "core/MessageBox.h"

#include <QFileInfo>
#include <QImageReader>

void SetCuttingListColumns()
{
    // Every column gets mode 1 first; the table below then overrides the exceptions, so this order
    // matters.
    for (int& mode : g_nPrintColumn)
        mode = 1;
    const struct {
        int mode;
        std::initializer_list<int> columns;
    } modes[] = {{0, {1, 2, 5, 23}}, {150, {3, 21}}, {100, {9, 13}}, {80, {10, 11, 12, 14, 15, 16}}};
    for (const auto& m : modes)
        for (int c : m.columns)
            g_nPrintColumn[c] = m.mode;
}

QImage CuttingListPicture(const QStringList& pictures)
{
    for (const QString& path : pictures) {
        if (path.isEmpty() || !QFileInfo(path).isFile())
            continue;
        QImageReader reader(path);
        const QImage picture = reader.read();
        if (picture.isNull())
            AfxMessageBox(QStringLiteral("CPicture Error"));
        // The first existing file decides: if it cannot be read, the null picture is returned and
        // later paths are not tried.
        return picture;
    }
    return {};
}

void DrawCuttingList(CFormSurface& s, const IGridPrintSource* grid, int rowCount, const QString& title, const QImage& picture)
{
    s.Select(FormFont::Head);
    s.TextExtent(title);
    s.GridPage(grid, 1, rowCount, title, 0, 30);
    s.Select(FormFont::Body);
    const int h = s.TextExtent(QStringLiteral("获得文字尺寸")).height();
    const double k = Forms::Scale(s.Dpi());
    if (!picture.isNull()) {
        // Two rows are added to leave room above the picture: 10 rows and a text height of 30 give
        // y = 12 * 50 = 600.
        const int y = (rowCount + 2) * (h + 20);
        const int right = Forms::Trunc(300 * k);
        const int bottom = Forms::Trunc(y + 400 * k);
        s.Image(QRect(0, y, right, bottom - y), picture);
    }
    s.EndPage();
}
