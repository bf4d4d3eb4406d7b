#pragma once
// What the stock rules need of the logged-in operator: the save context (connection,
// operator, his warehouse code, rights, home folder, …) and what the login's warehouse
// tables give: his warehouse's name, the name of a warehouse code, and the operation log
// row (操作记录) of the operator. Plain data: the screens fill one from the application
// object (AppStockContext, StockAppContext.h); tests fill their own.

#include "core/SaveContext.h"

#include <QString>

#include <functional>

struct CStockContext : CSaveContext {
    // (the operator's warehouse name is the save context's warehouseName)
    // 仓库名称 of a 仓库代号: "000" the shop, an unknown code the operator's warehouse
    std::function<QString(const QString& code)> warehouseNameOf;
    // writes the operator's 操作记录 row (module, content)
    std::function<void(const QString& module, const QString& content)> operationLog;

    QString WarehouseNameOf(const QString& code) const { return warehouseNameOf ? warehouseNameOf(code) : QString(); }
    void WriteOperationLog(const QString& module, const QString& content) const
    {
        if (operationLog)
            operationLog(module, content);
    }
};
