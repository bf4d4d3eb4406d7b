#pragma once
// The cutting list 下料单 of a decoration order line: the door-size grid as one list page,
// then the picture of the first size row whose picture file exists, 300 by 400 units at the
// printer scale, below the list.

#include "common/FormSurface.h"

#include <QImage>
#include <QStringList>

// Sets the grid printer's column modes of the door-size grid.
void SetCuttingListColumns();

// The picture of the list: the first of pictures (图片文件名 of the size rows in their order)
// whose file exists, read; a file that exists but is no picture shows "CPicture Error" and
// gives none. Null when there is none.
QImage CuttingListPicture(const QStringList& pictures);

// rowCount: the grid's rows with the title row; picture: CuttingListPicture's, drawn when
// not null. Draws only (the print measures the list with it before printing it).
void DrawCuttingList(CFormSurface& s, const IGridPrintSource* grid, int rowCount, const QString& title, const QImage& picture);
