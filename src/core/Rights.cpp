// The rights word: test, boxes, warehouse flags and the warehouse filter.
#include "core/Rights.h"

#include "core/MessageBox.h"
#include "db/DbTypes.h"

namespace {

// The position in the table is the box number, so the order must match the Box constants:
// EncodeRights and DecodeRights use one index for both. The administrator comes last with bit 0,
// because he is a whole word, RIGHTS_ADMIN, and not a bit; the loops stop before him.
const RightsBoxInfo kBoxes[RIGHTS_BOX_COUNT] = {
    {RIGHT_RECEIPT, 1079, "进货", false},
    {RIGHT_RECEIPT_QUERY, 1080, "进货查询", false},
    {RIGHT_SALES, 1144, "销售", false},
    {RIGHT_SALES_QUERY, 1076, "销售查询", false},
    {RIGHT_STOCK_BILLS, 1081, "出入库", false},
    {RIGHT_STOCK_QUERY, 1082, "出入库查询", false},
    {RIGHT_PRODUCTION, 1083, "生产", true},
    {RIGHT_PRODUCTION_QUERY, 1084, "生产查询", true},
    {RIGHT_STOCK, 1085, "库存", false},
    {RIGHT_PURCHASE, 1096, "采购", true},
    {RIGHT_DISPATCH, 1095, "派工", true},
    {RIGHT_FINANCE, 1077, "财务", false},
    {RIGHT_WAREHOUSE, 1086, "仓库", false},
    {RIGHT_WAREHOUSE_FIRST << 0, 1087, "仓库1", false},
    {RIGHT_WAREHOUSE_FIRST << 1, 1088, "仓库2", false},
    {RIGHT_WAREHOUSE_FIRST << 2, 1089, "仓库3", false},
    {RIGHT_WAREHOUSE_FIRST << 3, 1090, "仓库4", false},
    {RIGHT_WAREHOUSE_FIRST << 4, 1091, "仓库5", false},
    {RIGHT_WAREHOUSE_FIRST << 5, 1092, "仓库6", false},
    {RIGHT_WAREHOUSE_FIRST << 6, 1093, "仓库7", false},
    {RIGHT_WAREHOUSE_FIRST << 7, 1094, "仓库8", false},
    {RIGHT_COSTING, 1097, "成本核算", true},
    {0, 1145, "管理员", false},
};

bool IsWarehouseBox(int box) { return box >= BoxWarehouse1 && box <= BoxWarehouse8; }

// Column and table names come from the program, never from outside; refuse anything
// that is not a plain name so that no text can reach the statement unbound.
void CheckName(const QString& name)
{
    // Letters of any script pass, so Chinese column names are accepted; an empty name, blanks,
    // quotes and points are refused.
    bool ok = !name.isEmpty();
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_')))
            ok = false;
    if (!ok)
        throw CDbException(QStringLiteral("无效的表名或列名: %1").arg(name));
}

} // namespace

bool CheckRight(int bits, const QString& refusal, int rights)
{
    if (HasRight(bits, rights))
        return true;
    AfxMessageBox(refusal, MB_OK | MB_ICONINFORMATION);
    return false;
}

// A slot outside the range is answered before WarehouseBit is asked for a bit that does not exist;
// only the administrator gets true there.
bool HasWarehouseRight(int slot, int rights)
{
    if (slot < 0 || slot >= RIGHTS_WAREHOUSE_SLOTS)
        return rights == RIGHTS_ADMIN;
    return rights == RIGHTS_ADMIN || (rights & WarehouseBit(slot)) != 0;
}

std::array<bool, RIGHTS_WAREHOUSE_SLOTS> WarehouseFlags(int rights)
{
    std::array<bool, RIGHTS_WAREHOUSE_SLOTS> flags{};
    for (int i = 0; i < RIGHTS_WAREHOUSE_SLOTS; ++i)
        flags[i] = HasWarehouseRight(i, rights);
    return flags;
}

bool HasAnyWarehouseRight(int rights)
{
    for (bool f : WarehouseFlags(rights))
        if (f)
            return true;
    return false;
}

// Reads like atoi: leading blanks, one sign, then digits up to the first other character. "12abc"
// gives 12, an empty text gives 0.
int ParseRights(const QString& text)
{
    int i = 0;
    const int n = int(text.size());
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    qint64 value = 0;
    while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
        value = value * 10 + (text[i].unicode() - '0');
        // Held at the largest 32-bit value, so a long row of digits cannot overflow the 64-bit
        // sum.
        if (value > 0xFFFFFFFFLL)
            value = 0xFFFFFFFFLL;
        ++i;
    }
    // the word is a 32-bit pattern of bits
    const quint32 bits = quint32(negative ? -value : value);
    // Signed and unsigned spellings of a word meet here: "4294967295" and "-1" both give -1.
    return int(bits);
}

// No range check: box must be from 0 to RIGHTS_BOX_COUNT - 1.
const RightsBoxInfo& RightsBoxAt(int box)
{
    return kBoxes[box];
}

int EncodeRights(const RightsBoxes& boxes)
{
    if (boxes[BoxAdmin])
        return RIGHTS_ADMIN;
    int word = 0;
    for (int b = 0; b < BoxAdmin; ++b)
        if (boxes[b])
            word |= kBoxes[b].bit;
    // Ticked boxes whose bits happen to add up to the administrator's word would grant everything;
    // the extra bit keeps the two apart. It belongs to no box, so DecodeRights ignores it.
    if (word == RIGHTS_ADMIN)
        word |= RIGHT_NOT_ADMIN;
    return word;
}

RightsBoxes DecodeRights(int rights, int warehouseCount)
{
    if (rights == RIGHTS_ADMIN)
        return AllRights(warehouseCount);
    RightsBoxes boxes{};
    for (int b = 0; b < BoxAdmin; ++b) {
        // Boxes of warehouses that are not set up stay unticked even when their bit is set, so
        // decoding a word and encoding it again drops those bits.
        if (IsWarehouseBox(b) && b - BoxWarehouse1 >= warehouseCount)
            continue;
        boxes[b] = (rights & kBoxes[b].bit) != 0;
    }
    return boxes;
}

// The administrator's box is ticked too, so EncodeRights turns the result back into RIGHTS_ADMIN.
// With warehouseCount 3, warehouse boxes 1 to 3 are ticked and 4 to 8 are not.
RightsBoxes AllRights(int warehouseCount)
{
    RightsBoxes boxes;
    boxes.fill(true);
    for (int b = BoxWarehouse1; b <= BoxWarehouse8; ++b)
        if (b - BoxWarehouse1 >= warehouseCount)
            boxes[b] = false;
    return boxes;
}

// Builds one comparison for each allowed warehouse, its code bound as a parameter. With slots 0
// and 2 allowed the text is "(column=? OR column=? )" and the parameters are the codes of slots 0
// and 2, in that order.
SqlText WarehouseCondition(int rights, const std::array<bool, RIGHTS_WAREHOUSE_SLOTS>& allowed,
                           const QString& column)
{
    CheckName(column);
    SqlText out;
    // With no warehouse set up there is nothing to filter by, so everyone sees all rows.
    if (rights == RIGHTS_ADMIN || g_nWarehouseCount <= 0) {
        out.sql = QStringLiteral("1=1");
        return out;
    }
    const int slotCount = qMin(g_nWarehouseCount, RIGHTS_WAREHOUSE_SLOTS);
    for (int i = 0; i < slotCount; ++i) {
        if (!allowed[i])
            continue;
        // An empty parameter list marks the first allowed slot, which opens the bracket; later
        // ones join with OR.
        out.sql += out.params.isEmpty() ? QStringLiteral("(%1=? ").arg(column) : QStringLiteral(" OR %1=? ").arg(column);
        out.params << g_strWarehouseCode[i];
    }
    if (out.params.isEmpty())
        out.sql = QStringLiteral("1=0"); // allowed no warehouse: no row passes
    else
        out.sql += QStringLiteral(") ");
    return out;
}

SqlText AppendWarehouseFilter(const QString& table, int rights,
                              const std::array<bool, RIGHTS_WAREHOUSE_SLOTS>& allowed)
{
    CheckName(table);
    SqlText cond = WarehouseCondition(rights, allowed);
    // False for "1=1" and also for "1=0", which bind nothing; it changes only the spelling of the
    // keyword, and the condition is appended either way.
    const bool filtered = !cond.params.isEmpty();
    cond.sql = QStringLiteral("SELECT * FROM ") + table + (filtered ? QStringLiteral(" Where ") : QStringLiteral(" where "))
               + cond.sql;
    return cond;
}

SqlText AppendWarehouseFilter(const QString& table, int rights)
{
    return AppendWarehouseFilter(table, rights, WarehouseFlags(rights));
}
