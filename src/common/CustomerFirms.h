#pragma once
// Customer firms whose forms and defaults differ, recognised by their name in the company
// title (CVendaronApp::m_strCompany / the first line of Info.txt).

#include <QString>

namespace CustomerFirm {

// Goods receipts print the firm's own stock-in form.
inline QString Ostrel() { return QStringLiteral("Ostrel"); }
// The sales line card starts on 仓库 when the system has no warehouses.
inline QString Pellor() { return QStringLiteral("Pellor"); }
// The telephone number printed on the Ostrel forms (setting "Ostrel电话.txt" in the data
// folder; empty when missing).
QString OstrelPhone();

} // namespace CustomerFirm
