#pragma once
// The code of a warehouse name, and the name of a code, in the login's warehouse tables
// (g_strWarehouseName and g_strWarehouseCode), without the application object.

#include <QString>

// "门店" and "现进现出" give "000"; a name in the tables gives its code; any other name gives
// fallback (CVendaronApp::GetWarehouseCode passes the operator's warehouse code).
QString WarehouseCodeOf(const QString& name, const QString& fallback);
// "000" gives "门店" unless the tables name it; a code in the tables gives its name; any other
// code gives fallback (CVendaronApp::GetWarehouseName passes the operator's warehouse name).
QString WarehouseNameOf(const QString& code, const QString& fallback);
