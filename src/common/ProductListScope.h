#pragma once
// Which products an operator's product lists show: the warehouses his rights word allows,
// and the base query of table 产品 over them (every warehouse code a bound value). The
// catalogue and the stock list share it; each keeps its own spelling of the unfiltered
// query's keyword.

#include "core/Rights.h"

#include <QString>

#include <array>

using WarehouseAllowed = std::array<bool, RIGHTS_WAREHOUSE_SLOTS>;

// allowed = the warehouses of the rights word; false for an operator who may list no
// product (no administrator and no warehouse right).
bool ProductListRights(int rights, WarehouseAllowed& allowed);

// The administrator's (or, without warehouses) "SELECT * FROM 产品 <where> 1=1 ", for an
// operator without an allowed warehouse "SELECT * FROM 产品 <where> 1=0 " (a query that
// lists nothing instead of a malformed one), else
// "SELECT * FROM 产品 Where (仓库代号=?  OR 仓库代号=? ) " with the allowed codes bound.
SqlText ProductListBaseQuery(int rights, const WarehouseAllowed& allowed, const QString& where);
