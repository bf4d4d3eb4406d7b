// The product lists' scope: the operator's warehouses and the base query over them, with each
// list's own spelling of the unfiltered keyword.
#include "common/ProductListScope.h"
#include "core/VendaronApp.h"
#include "support/Utf8Text.h"

#include <gtest/gtest.h>

TEST(ProductListScope, BaseQueryPerOperatorAndWarehouses)
{
    const int savedCount = g_nWarehouseCount;
    g_strWarehouseCode[0] = U("001");
    g_strWarehouseCode[1] = U("002");
    const struct {
        int rights;
        int warehouses;
        const char* where;
        bool lists;
        const char* sql;
        QVariantList params;
    } cases[] = {
        {RIGHTS_ADMIN, 2, "Where", true, "SELECT * FROM 产品 Where 1=1 ", {}},
        // without warehouses every operator with a list right sees every product
        {RIGHT_STOCK | WarehouseBit(1), 0, "where", true, "SELECT * FROM 产品 where 1=1 ", {}},
        {RIGHT_STOCK | WarehouseBit(1), 2, "where", true, "SELECT * FROM 产品 Where (仓库代号=? ) ", {U("002")}},
        {WarehouseBit(0) | WarehouseBit(1), 2, "Where", true, "SELECT * FROM 产品 Where (仓库代号=?  OR 仓库代号=? ) ",
         {U("001"), U("002")}},
        // a right beyond the warehouses there are lists nothing
        {RIGHT_STOCK | WarehouseBit(3), 2, "where", true, "SELECT * FROM 产品 where 1=0 ", {}},
        {RIGHT_STOCK, 2, "where", false, "SELECT * FROM 产品 where 1=0 ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        g_nWarehouseCount = c.warehouses;
        WarehouseAllowed allowed{};
        EXPECT_EQ(ProductListRights(c.rights, allowed), c.lists);
        const SqlText q = ProductListBaseQuery(c.rights, allowed, U(c.where));
        EXPECT_EQ(q.sql, U(c.sql));
        EXPECT_EQ(q.params, c.params);
    }
    g_nWarehouseCount = savedCount;
}
