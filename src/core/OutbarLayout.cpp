/*
 * Produces the folders and items of the navigation bar, either by parsing an operator's text file
 * or from tables compiled in here. LoadLayout chooses the source, LoadLayoutForApp calls it with
 * the application's state and adjusts the shared caption table, and FillModel then copies the
 * result into a COutbarModel. Folder and item order is kept throughout, because a folder's
 * position is also its data value and its row in the caption table.
 */
#include "core/OutbarLayout.h"

#include <QSet>

#include "core/Gbk.h"
#include "core/OutbarModel.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"

namespace {

// Names are UTF-8 literals; ToFolder converts them with QString::fromUtf8.
struct BuiltInFolder {
    const char* name;
    QVector<std::pair<const char*, int>> items;
};

// A folder's position in this table becomes its data value, so inserting or moving a folder
// renumbers those after it. The number beside each item is its icon index, not its position.
const QVector<BuiltInFolder>& TradingLayout()
{
    static const QVector<BuiltInFolder> layout{
        {"进货", {{"进货", 0}, {"进货结单/退货", 1}, {"进货查询", 2}}},
        {"销售", {{"销售", 0}, {"销售结单/退货", 1}, {"销售查询", 2}, {"销售月查询", 3}}},
        {"库存",
         {{"当前仓库", 0}, {"入库", 1}, {"入库单查询", 2}, {"出库", 3}, {"出库单查询", 4}, {"出入库查询", 5}}},
        {"财务", {{"应收帐款", 0}, {"应付帐款", 1}, {"今日明细", 2}, {"消费明细", 3}}},
        {"基础资料",
         {{"物品名称", 0},
          {"供应商", 1},
          {"客户", 2},
          {"员工", 3},
          {"仓库", 4},
          {"员工考勤", 5},
          {"员工加班", 6},
          {"员工工资", 4}}},
        {"系统维护",
         {{"公司信息", 0}, {"数据备份", 1}, {"数据恢复", 2}, {"初始化数据", 3}, {"库存数据下发", 4}, {"分店数据接收", 5}}},
        {"订单", {{"订单", 0}, {"订单查询", 1}}},
    };
    return layout;
}

// Folder 0 of the production layout depends on the company title and is built apart.
const QVector<BuiltInFolder>& ProductionLayoutFrom1()
{
    // Entry 0 here is folder 1 of the finished layout; BuiltInLayout adds the one.
    static const QVector<BuiltInFolder> layout{
        {"生产",
         {{"生产计划日表", 0},
          {"生产计划月表", 1},
          {"派工", 2},
          {"验收", 3},
          {"统计", 4},
          {"员工考勤", 5},
          {"员工加班", 6}}},
        {"配件", {{"配件单", 0}, {"配件单查询", 1}, {"配件派工", 2}, {"配件验收", 3}, {"配件统计", 4}}},
        {"采购",
         {{"采购", 0},
          {"采购单查询", 1},
          {"生成采购计划", 2},
          {"修改采购计划", 3},
          {"外购", 0},
          {"外购结单/退货", 1},
          {"外购查询", 2}}},
        {"进货", {{"进货", 0}, {"进货结单/退货", 1}, {"进货查询", 2}}},
        {"销售",
         {{"销售", 0}, {"销售结单/退货", 1}, {"销售查询", 2}, {"销售月查询", 3}, {"售后登记", 4}, {"售后统计", 5}}},
        {"库存",
         {{"当前仓库", 0}, {"入库", 1}, {"入库单查询", 2}, {"出库", 3}, {"出库单查询", 4}, {"出入库查询", 5}}},
        {"财务", {{"应收帐款", 0}, {"应付帐款", 1}, {"今日明细", 2}, {"消费明细", 3}, {"员工工资", 4}}},
        {"基础资料",
         {{"物品名称", 0},
          {"供应商", 1},
          {"客户", 2},
          {"员工", 3},
          {"仓库", 4},
          {"工序", 5},
          {"工序-工资", 6}}},
        {"系统维护",
         {{"公司信息", 0}, {"数据备份", 1}, {"数据恢复", 2}, {"初始化数据", 3}, {"成本核算", 4}, {"产品构成", 5}}},
    };
    return layout;
}

OutbarLayoutFolder ToFolder(const BuiltInFolder& f, int index)
{
    OutbarLayoutFolder folder;
    folder.name = QString::fromUtf8(f.name);
    folder.data = index;
    for (const auto& [text, image] : f.items)
        folder.items.append({QString::fromUtf8(text), image});
    return folder;
}

// True for a character whose GBK form is two bytes led by 0xA1 (the full-width blank
// and the punctuation of that row).
bool IsA1Character(QChar c)
{
    // ASCII is answered at once, without building or searching the set.
    if (c.unicode() < 0x80)
        return false;
    // the characters of that row, decoded once (not one encoder per character of a line)
    static const QSet<char16_t> row = [] {
        // Every lead-0xA1 pair with a trail byte from 0x40 to 0xFE except 0x7F is put into one
        // buffer, 190 pairs, and decoded in a single call.
        QByteArray bytes;
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue;
            bytes.append(char(0xA1));
            bytes.append(char(trail));
        }
        QSet<char16_t> set;
        // Pairs without a mapping may decode to the replacement character or to ASCII; keeping
        // those would make ordinary text count as indentation.
        for (const QChar ch : Gbk::Decode(bytes))
            if (ch.unicode() >= 0x80 && ch != QChar(QChar::ReplacementCharacter))
                set.insert(ch.unicode());
        return set;
    }();
    return row.contains(c.unicode());
}

} // namespace

namespace OutbarLayoutRules {

QString StripLayoutIndent(const QString& line, bool& indented)
{
    int pos = 0;
    // The order is fixed: ASCII blanks first, then characters of the 0xA1 row. Two blanks, a
    // full-width blank, a blank and "X" give " X", because the second loop stops at the later
    // blank. The row also holds punctuation, so a line that begins with "、" loses it and counts as
    // indented.
    while (pos < line.size() && line[pos] == QLatin1Char(' '))
        ++pos;
    while (pos < line.size() && IsA1Character(line[pos]))
        ++pos;
    indented = pos > 0;
    return line.mid(pos);
}

OutbarLayout ParseLayoutLines(const QStringList& lines)
{
    OutbarLayout layout;
    int icon = 0;
    for (const QString& line : lines) {
        bool indented = false;
        const QString t = StripLayoutIndent(line, indented);
        // Covers empty lines and lines that consist of indentation alone; neither starts a folder
        // nor uses up an icon.
        if (t.isEmpty())
            continue;
        if (!indented) {
            OutbarLayoutFolder folder;
            folder.name = t;
            // The size is read before the append, so the first folder gets 0, the second 1.
            folder.data = int(layout.folders.size());
            layout.folders.append(folder);
            icon = 0;
            continue;
        }
        if (layout.folders.isEmpty())
            continue; // an item before the first folder has no folder to go into
        layout.folders.last().items.append({t, icon});
        // Icons are handed out by position within the folder: items 0 to 6 get icons 0 to 6, and
        // the eighth item starts again at 0.
        if (++icon >= kLargeIconCount)
            icon = 0;
    }
    // Tested after all lines are read. A file without any folder line stays empty and gets no
    // added folder.
    if (layout.folders.size() == 1) {
        OutbarLayoutFolder system;
        system.name = QStringLiteral("系统");
        system.data = 1;
        layout.folders.append(system);
        layout.addedSystemFolder = true;
    }
    return layout;
}

OutbarLayout BuiltInLayout(bool tradingEdition, const QString& company)
{
    OutbarLayout layout;
    if (tradingEdition) {
        const auto& table = TradingLayout();
        for (int f = 0; f < table.size(); ++f)
            layout.folders.append(ToFolder(table[f], f));
        return layout;
    }
    OutbarLayoutFolder first;
    first.name = QStringLiteral("订单");
    first.data = 0;
    first.items = {{QStringLiteral("订单"), 0}, {QStringLiteral("订单查询"), 1}, {QStringLiteral("生产单查询"), 2}};
    if (company.contains(QLatin1String("Lumeo")))
        first.items += {{QStringLiteral("装修单"), 3}, {QStringLiteral("装修单查询"), 4}};
    // The icon stays 5 whether or not the two items above were added, so without them the icons
    // run 0, 1, 2, 5.
    first.items.append({QStringLiteral("我的查询"), 5});
    layout.folders.append(first);
    const auto& table = ProductionLayoutFrom1();
    for (int f = 0; f < table.size(); ++f)
        layout.folders.append(ToFolder(table[f], f + 1));
    return layout;
}

OutbarLayout LoadLayout(const QString& appDir, const QString& user, int rights, bool tradingEdition,
                        const QString& company)
{
    // For an administrator the file is not even opened, so a layout file cannot hide built-in
    // entries from him.
    if (rights != RIGHTS_ADMIN) {
        bool ok = false;
        const QStringList lines
            = TextFile::ReadLines(TextFile::NamedFilePath(appDir, user, QStringLiteral("Config.txt")), &ok);
        // An opened file is final: even when it yields no folders, the built-in layout does not
        // replace it.
        if (ok)
            return ParseLayoutLines(lines);
    }
    return BuiltInLayout(tradingEdition, company);
}

OutbarLayout LoadLayoutForApp(CVendaronApp& app, int rights)
{
    OutbarLayout layout = LoadLayout(app.m_strAppDir, app.m_strUser, rights, app.m_bTradingEdition != 0,
                                     app.m_strCompany);
    // Row 1 of the caption table may hold texts of another folder 1, which the added folder must
    // not show.
    if (layout.addedSystemFolder) {
        for (int i = OUTBAR_ITEMS; i < 2 * OUTBAR_ITEMS; ++i)
            app.m_strOutbarItem[i].clear();
    }
    return layout;
}

void FillModel(COutbarModel& model, const OutbarLayout& layout)
{
    for (const OutbarLayoutFolder& f : layout.folders) {
        const int index = model.AppendFolder(f.name, f.data);
        // Position -1 appends, which keeps the layout's item order. AppendFolder's return value is
        // used as the index, so a model that already holds folders is extended correctly.
        for (const OutbarLayoutItem& item : f.items)
            model.InsertFolderItem(index, -1, item.text, item.image, 0);
    }
}

QStringList HomeButtonCaptions(const QString* captionTable, int folder)
{
    QStringList captions;
    for (int i = 0; i < kButtonCount; ++i) {
        // The table is flat, one row of captions per folder: folder 2, button 3 reads entry 43. A
        // null table or a folder out of range still gives a full list, of empty captions.
        if (captionTable && folder >= 0 && folder < OUTBAR_FOLDERS)
            captions << captionTable[folder * OUTBAR_ITEMS + i];
        else
            captions << QString();
    }
    return captions;
}

} // namespace OutbarLayoutRules
