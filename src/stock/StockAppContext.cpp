/*
 * Copies the operator's save context and adds two callbacks that ask the application object each
 * time they are called.
 */
#include "stock/StockAppContext.h"

#include "core/VendaronApp.h"

CStockContext AppStockContext()
{
    CStockContext context;
    // The cast limits the assignment to the base part of the context.
    static_cast<CSaveContext&>(context) = theApp.SaveContext();
    context.warehouseNameOf = [](const QString& code) { return theApp.GetWarehouseName(code); };
    context.operationLog = [](const QString& module, const QString& content) {
        theApp.WriteOperationLog(theApp.m_strUser, module, content);
    };
    return context;
}
