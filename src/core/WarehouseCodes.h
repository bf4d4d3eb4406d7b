#pragma once
// The code of a warehouse name in the login's warehouse tables (g_strWarehouseName and
// g_strWarehouseCode), without the application object.

#include <QString>

// "门店" and "现进现出" give "000"; a name in the tables gives its code; any other name gives
// fallback (CVendaronApp::GetWarehouseCode passes the operator's warehouse code).
QString WarehouseCodeOf(const QString& name, const QString& fallback);
