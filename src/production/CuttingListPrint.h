#pragma once
// The cutting list 下料单 of a decoration order line: the door-size grid as one list page,
// then the picture of the first size row whose picture file exists, 300 by 400 units at the
// printer scale, below the list.

#include "common/FormSurface.h"

#include <QStringList>

// Sets the grid printer's column modes of the door-size grid.
void SetCuttingListColumns();

// rowCount: the grid's rows with the title row; pictures: 图片文件名 of the size rows in
// their order. A file that exists but is no picture shows "CPicture Error" and is left out.
void DrawCuttingList(CFormSurface& s, CGridCtrl* grid, int rowCount, const QString& title,
                     const QStringList& pictures);
