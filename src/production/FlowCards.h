#pragma once
// The process-flow cards 工艺流程卡 of a production plan row: one page with two cards, each
// with the order data, four process rows with their scheduled days and four tear-off
// tickets. The firm word in the title chooses the card names and processes.

#include "production/ManufacturingSheet.h"

struct FLOW_CARD {
    QString title;     // 工艺流程卡1 …
    QString rows[4];   // process row labels
    int columns[4];    // plan column of each row's day, 0 for none
    QString tickets[4];
};

// The two cards of the variant the title names.
std::array<FLOW_CARD, 2> FlowCardsOf(const QString& title, const std::array<QString, 8>& processNames);

// One page per plan row at the margins left and top.
void DrawFlowCards(CFormSurface& s, const QString& title, const std::vector<PLAN_ROW>& rows, int left, int top,
                   const std::array<QString, 8>& processNames);
