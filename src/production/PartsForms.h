#pragma once
// The parts manufacturing sheet 配件制造单 of one parts-order line and the certificate 合格证
// printed onto pre-printed stock (only its values, at offsets from the margins).

#include "production/ManufacturingSheet.h"

struct PARTS_SHEET {
    QString title;
    QDate today;
    LINE_FIELDS line;
    QString headerNo; // the order's header field 10
    std::array<QString, 8> processNames;
};
void DrawPartsSheet(CFormSurface& s, const PARTS_SHEET& sheet);

// The certificate of a line at the margins left, top (scaled by the surface's printer scale);
// the title is measured in the head font, never printed.
void DrawCertificate(CFormSurface& s, const QString& title, const LINE_FIELDS& line, int left, int top);
