-- Empty account-set template: every table of the system with its field order and indexes.
-- The database of a new account set is made by running this script once. The start-up
-- upgrade (src/core/SchemaUpgrade.cpp) brings every older account set to this script: it
-- compares each table here with the stored one and rebuilds a table that differs (rows
-- kept, values moved by column name), then runs every CREATE INDEX below. So a change
-- here reaches existing account sets once SCHEMA_VERSION in SchemaUpgrade.h is raised.
--
-- Declared type words (the data-access layer derives field types from them):
--   INTEGER PRIMARY KEY AUTOINCREMENT  autonumber, never written by the program
--   INTEGER   long integer            DOUBLE    double
--   DATETIME  date/time, stored as text 'YYYY-MM-DD HH:MM:SS'
--   VARCHAR(n) text of at most n characters (VARCHAR(255): no stated limit)
--   BLOB      picture data
-- Numbers are NULL until written; readers take an empty value as 0. The stock counts and
-- amounts (产品 counts, 产品仓库分布.产品数量) are DEFAULT 0 instead, so that a filter such
-- as 产品数量=0 also lists rows whose count was never written.
-- COLLATE NOCASE: names, codes and categories compare case-insensitively for Latin letters
-- (= , LIKE, ORDER BY and their indexes), so "ABC家具" finds "abc家具"; Chinese characters
-- compare as they are. This clause is SQLite's; the PostgreSQL form of the schema gives
-- these columns a case-insensitive collation instead.
-- Where screens address fields by position, the position list above the table
-- belongs to the format: add columns only at the end of such a table.
-- Positions are counted from 1 unless the table says "counted from 0" (the
-- monthly tables, whose screen shows field f in grid column f + 1).
-- 聊天记录 and 产品.入库金额 (field 34) were once added by the start-up upgrade; they are
-- part of the template now, and the upgrade adds them to older account sets.
-- Indexes (at the end) change no field position.

-- Product catalogue with the stock counts of each product.
-- Field order is addressed by position (counted from 1):
--  1 产品编码, 2 产品类别, 3 产品名称, 4 产品代号, 5 拼音码, 6 规格型号, 7 单位,
--  8 中间单位, 9 最大单位, 10 系数1, 11 系数2, 12 最后进价, 13 零售价, 14 批发价,
--  15 库存数, 16 门店数, 17 仓库数, 18 生产厂家, 19 供应商, 20 备注, 21 入库日期,
--  22 门店基数, 23 产品编号, 24 图片, 25 成本价, 26 颜色, 27 仓库代号, 28 序号,
--  29 入库数, 30 出库数, 31 上期盘存, 32 出库金额 (stock-out amount of the counted period),
--  33 备用 (not used), 34 入库金额 (stock-in amount; older account sets get it at start-up).
-- 1 最大单位 = 系数1 中间单位 = 系数2 单位.
CREATE TABLE 产品 (
    产品编码 INTEGER PRIMARY KEY AUTOINCREMENT,
    产品类别 VARCHAR(50) COLLATE NOCASE,
    产品名称 VARCHAR(50) COLLATE NOCASE,
    产品代号 VARCHAR(10) COLLATE NOCASE,
    拼音码 VARCHAR(30) COLLATE NOCASE,
    规格型号 VARCHAR(50) COLLATE NOCASE,
    单位 VARCHAR(6),
    中间单位 VARCHAR(6),
    最大单位 VARCHAR(6),
    系数1 INTEGER,
    系数2 INTEGER,
    最后进价 DOUBLE,
    零售价 DOUBLE,
    批发价 DOUBLE,
    库存数 DOUBLE DEFAULT 0,
    门店数 DOUBLE DEFAULT 0,
    仓库数 DOUBLE DEFAULT 0,
    生产厂家 VARCHAR(50) COLLATE NOCASE,
    供应商 VARCHAR(255) COLLATE NOCASE,
    备注 VARCHAR(50),
    入库日期 DATETIME,
    门店基数 DOUBLE,
    产品编号 VARCHAR(250) COLLATE NOCASE,
    图片 BLOB,
    成本价 DOUBLE,
    颜色 VARCHAR(20),
    仓库代号 VARCHAR(255) COLLATE NOCASE,
    序号 INTEGER,
    入库数 DOUBLE DEFAULT 0,
    出库数 DOUBLE DEFAULT 0,
    上期盘存 DOUBLE DEFAULT 0,
    出库金额 DOUBLE DEFAULT 0,
    备用 DOUBLE,
    入库金额 DOUBLE DEFAULT 0
);

-- Components of a composite product: one row per (大产品编码, 小产品编码).
-- Field order is addressed by position: 1 编号, 2 大产品编码, 3 大产品名称 (display text of
-- the composite product), 4 小产品编码, 5 小产品名称, 6 数量 (components per composite product).
CREATE TABLE 产品拆分表 (
    编号 INTEGER PRIMARY KEY AUTOINCREMENT,
    大产品编码 INTEGER,
    大产品名称 VARCHAR(255) COLLATE NOCASE,
    小产品编码 INTEGER,
    小产品名称 VARCHAR(255) COLLATE NOCASE,
    数量 DOUBLE
);

-- Warehouses (at most 8). Field order is addressed by position: 1 编号, 2 仓库代号, 3 仓库名称.
CREATE TABLE 仓库 (
    编号 INTEGER PRIMARY KEY AUTOINCREMENT,
    仓库代号 VARCHAR(255) COLLATE NOCASE,
    仓库名称 VARCHAR(255) COLLATE NOCASE
);

-- Customers. Field order is addressed by position:
--  1 客户编码, 2 客户类别, 3 客户名, 4 性别, 5 拼音码, 6 单位, 7 职务, 8 电话, 9 地址,
--  10 车号, 11 车型, 12 网址, 13 其他, 14 备注, 15 积分, 16 打折, 17 应收款,
--  18 期初应收款, 19 期间销售款, 20 期间收款.
CREATE TABLE 客户 (
    客户编码 INTEGER PRIMARY KEY AUTOINCREMENT,
    客户类别 VARCHAR(255) COLLATE NOCASE,
    客户名 VARCHAR(255) COLLATE NOCASE,
    性别 VARCHAR(255),
    拼音码 VARCHAR(255) COLLATE NOCASE,
    单位 VARCHAR(255),
    职务 VARCHAR(255),
    电话 VARCHAR(255),
    地址 VARCHAR(255),
    车号 VARCHAR(255),
    车型 VARCHAR(255),
    网址 VARCHAR(255),
    其他 VARCHAR(255),
    备注 VARCHAR(255),
    积分 DOUBLE,
    打折 DOUBLE,
    应收款 DOUBLE,
    期初应收款 DOUBLE,
    期间销售款 DOUBLE,
    期间收款 DOUBLE
);

-- Suppliers. Field order is addressed by position:
--  1 供应商编码, 2 供应商类别, 3 供应商, 4 电话, 5 地址, 6 联系人, 7 职务, 8 网址, 9 备注,
--  10 积分, 11 打折, 12 应付款, 13 拼音码, 14 期初应付款, 15 期间进货款, 16 期间付款.
CREATE TABLE 供应商 (
    供应商编码 INTEGER PRIMARY KEY AUTOINCREMENT,
    供应商类别 VARCHAR(255) COLLATE NOCASE,
    供应商 VARCHAR(255) COLLATE NOCASE,
    电话 VARCHAR(255),
    地址 VARCHAR(255),
    联系人 VARCHAR(255) COLLATE NOCASE,
    职务 VARCHAR(255),
    网址 VARCHAR(255),
    备注 VARCHAR(255),
    积分 DOUBLE,
    打折 DOUBLE,
    应付款 DOUBLE,
    拼音码 VARCHAR(255) COLLATE NOCASE,
    期初应付款 DOUBLE,
    期间进货款 DOUBLE,
    期间付款 DOUBLE
);

-- Employees. Field order is addressed by position:
--  1 员工编码, 2 姓名, 3 顺序, 4 出生日期, 5 当月业绩, 6 业务量, 7 年龄, 8 工号,
--  9 员工类别, 10 仓库代号, 11 入厂日期, 12 送检, 13 合格, 14 不合格, 15 工资, 16 工龄,
--  17 合格率.
CREATE TABLE 员工 (
    员工编码 INTEGER PRIMARY KEY AUTOINCREMENT,
    姓名 VARCHAR(255) COLLATE NOCASE,
    顺序 INTEGER,
    出生日期 DATETIME,
    当月业绩 DOUBLE,
    业务量 DOUBLE,
    年龄 INTEGER,
    工号 VARCHAR(255) COLLATE NOCASE,
    员工类别 VARCHAR(255) COLLATE NOCASE,
    仓库代号 VARCHAR(255) COLLATE NOCASE,
    入厂日期 DATETIME,
    送检 DOUBLE,
    合格 DOUBLE,
    不合格 DOUBLE,
    工资 DOUBLE,
    工龄 INTEGER,
    合格率 DOUBLE
);

-- Production processes. Field order is addressed by position:
--  1 工序编码, 2 工序类别, 3 责任工序 (default for a work record), 4 名称, 5 备注,
--  6 工资/工时, 7 备用, 8 x, 9 y, 10 w, 11 h (box on the process diagram), 12 仓库代号,
--  13 排序号, 14 半成品编码, 15 半成品名称 (default semi-finished product), 16 半成品工资,
--  17 送检, 18 合格, 19 不合格, 20 合格率, 21 车间号 (workshop field 1..5 of an order line).
CREATE TABLE 工序 (
    工序编码 INTEGER PRIMARY KEY AUTOINCREMENT,
    工序类别 VARCHAR(255) COLLATE NOCASE,
    责任工序 VARCHAR(255) COLLATE NOCASE,
    名称 VARCHAR(255) COLLATE NOCASE,
    备注 VARCHAR(255),
    "工资/工时" DOUBLE,
    备用 VARCHAR(255),
    x INTEGER,
    y INTEGER,
    w INTEGER,
    h INTEGER,
    仓库代号 VARCHAR(255) COLLATE NOCASE,
    排序号 INTEGER,
    半成品编码 INTEGER,
    半成品名称 VARCHAR(255) COLLATE NOCASE,
    半成品工资 DOUBLE,
    送检 DOUBLE,
    合格 DOUBLE,
    不合格 DOUBLE,
    合格率 DOUBLE,
    车间号 INTEGER
);

-- Wage standard per product and process (计件工资 per unit, 工时工资 per hour).
-- Field order is addressed by position:
--  1 序号, 2 产品编码, 3 产品名称, 4 规格, 5 工序编码, 6 工序名称, 7 工时工资, 8 计件工资,
--  9 仓库代号.
CREATE TABLE 产品工序工资 (
    序号 INTEGER PRIMARY KEY AUTOINCREMENT,
    产品编码 INTEGER,
    产品名称 VARCHAR(255) COLLATE NOCASE,
    规格 VARCHAR(255) COLLATE NOCASE,
    工序编码 INTEGER,
    工序名称 VARCHAR(255) COLLATE NOCASE,
    工时工资 DOUBLE,
    计件工资 DOUBLE,
    仓库代号 VARCHAR(255) COLLATE NOCASE
);

-- Operators: name, password hash, rights word (decimal text), 在线/离线/编辑类别, last login.
-- The login adds the administrator to an empty table.
CREATE TABLE 用户密码 (
    用户名 VARCHAR(255) COLLATE NOCASE,
    密码 VARCHAR(255),
    权限 VARCHAR(255),
    备注 VARCHAR(255),
    登录日期 DATETIME
);

-- Wrong passwords typed for an operator name since his last login, and when the last one
-- was typed: the login answers further tries only after a wait that grows with the count,
-- on every workstation and after a restart alike.
CREATE TABLE 登录失败 (
    用户名 VARCHAR(255) COLLATE NOCASE,
    次数 INTEGER,
    失败时间 DATETIME
);

-- Operation log; rows older than seven days are reused.
CREATE TABLE 操作记录 (
    日期 DATETIME,
    操作员 VARCHAR(255) COLLATE NOCASE,
    操作模块 VARCHAR(255),
    操作内容 VARCHAR(255)
);

-- Chat messages between operators: 发方 sender ("系统" = the system), 收方 receiver (an
-- operator or "大家" = everybody), 方式 "私聊" or "公开". Account sets that already have the
-- table keep it as it is, whatever its columns.
CREATE TABLE 聊天记录 (序号 INTEGER PRIMARY KEY AUTOINCREMENT, 时间 DATETIME, 发方 CHAR(10), 收方 CHAR(10), 方式 CHAR(10), 内容 CHAR(50), 备注 CHAR(20));

-- Sales bill header ('无效' in 备注 marks a reserved header). Field order is addressed by position:
--  1 销货单编码, 2 销货日期, 3 应收金额, 4 已收金额, 5 经手人, 6 退货情况, 7 备注, 8 利润,
--  9 服务费, 10 客户名, 11 仓库代号, 12 单据编号, 13 销货分店, 14 原编码.
CREATE TABLE 销货单 (
    销货单编码 INTEGER PRIMARY KEY AUTOINCREMENT,
    销货日期 DATETIME,
    应收金额 DOUBLE,
    已收金额 DOUBLE,
    经手人 VARCHAR(255) COLLATE NOCASE,
    退货情况 VARCHAR(255),
    备注 VARCHAR(50),
    利润 DOUBLE,
    服务费 DOUBLE,
    客户名 VARCHAR(255) COLLATE NOCASE,
    仓库代号 VARCHAR(255) COLLATE NOCASE,
    单据编号 VARCHAR(255) COLLATE NOCASE,
    销货分店 VARCHAR(255) COLLATE NOCASE,
    原编码 INTEGER
);

-- Sales bill lines. Field order is addressed by position:
--  1 序号, 2 销货单编码, 3 产品编码, 4 产品类别, 5 产品, 6 日期, 7 数量, 8 单位, 9 单价,
--  10 存放地, 11 结帐情况, 12 客户名, 13 备用, 14 拼音码, 15 进价, 16 产品编号, 17 员工,
--  18 备注, 19 仓库代号, 20 金额, 21 规格, 22 审核, 23 生产单编码, 24 件数, 25 件数明细.
CREATE TABLE 销货明细 (
    序号 INTEGER PRIMARY KEY AUTOINCREMENT,
    销货单编码 INTEGER,
    产品编码 INTEGER,
    产品类别 VARCHAR(50) COLLATE NOCASE,
    产品 VARCHAR(50) COLLATE NOCASE,
    日期 DATETIME,
    数量 DOUBLE,
    单位 VARCHAR(6),
    单价 DOUBLE,
    存放地 VARCHAR(255) COLLATE NOCASE,
    结帐情况 VARCHAR(4),
    客户名 VARCHAR(255) COLLATE NOCASE,
    备用 VARCHAR(255),
    拼音码 VARCHAR(30) COLLATE NOCASE,
    进价 DOUBLE,
    产品编号 VARCHAR(250) COLLATE NOCASE,
    员工 VARCHAR(255) COLLATE NOCASE,
    备注 VARCHAR(50),
    仓库代号 VARCHAR(255) COLLATE NOCASE,
    金额 DOUBLE,
    规格 VARCHAR(50) COLLATE NOCASE,
    审核 VARCHAR(255),
    生产单编码 INTEGER,
    件数 INTEGER,
    件数明细 VARCHAR(255)
);

-- Production and decoration order header. Field order is addressed by position:
--  1 生产单编码, 2 日期, 3 交货日期, 4 仓库代号, 5 经手人, 6 名称, 7 客户, 8 完成情况, 9 备注,
--  10 单据编号, 11 已收金额.
CREATE TABLE 生产单 (
    生产单编码 INTEGER PRIMARY KEY AUTOINCREMENT,
    日期 DATETIME,
    交货日期 DATETIME,
    仓库代号 VARCHAR(255) COLLATE NOCASE,
    经手人 VARCHAR(255) COLLATE NOCASE,
    名称 VARCHAR(255) COLLATE NOCASE,
    客户 VARCHAR(255) COLLATE NOCASE,
    完成情况 VARCHAR(255),
    备注 VARCHAR(255),
    单据编号 VARCHAR(255) COLLATE NOCASE,
    已收金额 DOUBLE
);

-- 配件单 (accessory order) header; same positions as 生产单:
--  1 配件单编码, 2 日期, 3 交货日期, 4 仓库代号, 5 经手人, 6 名称, 7 客户, 8 完成情况, 9 备注,
--  10 单据编号, 11 已收金额 (the advance paid on the order, as on 生产单: reading the order
--  into a bill takes it off the amount due instead of charging it again).
CREATE TABLE 配件单 (
    配件单编码 INTEGER PRIMARY KEY AUTOINCREMENT,
    日期 DATETIME,
    交货日期 DATETIME,
    仓库代号 VARCHAR(255) COLLATE NOCASE,
    经手人 VARCHAR(255) COLLATE NOCASE,
    名称 VARCHAR(255) COLLATE NOCASE,
    客户 VARCHAR(255) COLLATE NOCASE,
    完成情况 VARCHAR(255),
    备注 VARCHAR(255),
    单据编号 VARCHAR(255) COLLATE NOCASE,
    已收金额 DOUBLE
);

-- Lines of production and decoration orders. Field order is addressed by position:
--  1 序号, 2 生产单编码, 3 产品编码, 4 产品类别, 5 产品名称, 6 单位, 7 数量, 8 完成情况, 9 备注,
--  10 规格, 11 颜色, 12 面料, 13 技术要求, 14 交货日期, 15-19 车间1..车间5 (worker of the
--  process of workshop 1..5), 20 工序 (accepted-process bits as decimal text), 21 检验记录,
--  22 仓库代号, 23 单价, 24 金额, 25 日期, 26 收款记录, 27 验收日期, 28 验收人, 29 客户,
--  30 主产品编码, 31 入库日期, 32 下单日期, 33 尺寸, 34 实交日期.
-- Screens that hide fields 25-32 of an order line also hide 34 (a date kept for the records).
CREATE TABLE 生产明细 (
    序号 INTEGER PRIMARY KEY AUTOINCREMENT,
    生产单编码 INTEGER,
    产品编码 INTEGER,
    产品类别 VARCHAR(50) COLLATE NOCASE,
    产品名称 VARCHAR(50) COLLATE NOCASE,
    单位 VARCHAR(6),
    数量 DOUBLE,
    完成情况 VARCHAR(255),
    备注 VARCHAR(50),
    规格 VARCHAR(255) COLLATE NOCASE,
    颜色 VARCHAR(20),
    面料 VARCHAR(255),
    技术要求 VARCHAR(100),
    交货日期 DATETIME,
    车间1 VARCHAR(255),
    车间2 VARCHAR(255),
    车间3 VARCHAR(255),
    车间4 VARCHAR(255),
    车间5 VARCHAR(255),
    工序 VARCHAR(255),
    检验记录 VARCHAR(255),
    仓库代号 VARCHAR(255) COLLATE NOCASE,
    单价 DOUBLE,
    金额 DOUBLE,
    日期 DATETIME,
    收款记录 VARCHAR(255),
    验收日期 DATETIME,
    验收人 VARCHAR(255) COLLATE NOCASE,
    客户 VARCHAR(255) COLLATE NOCASE,
    主产品编码 VARCHAR(255) COLLATE NOCASE,
    入库日期 DATETIME,
    下单日期 DATETIME,
    尺寸 VARCHAR(255),
    实交日期 DATETIME
);

-- Lines of 配件单 (accessory orders); same positions as 生产明细:
--  1 序号, 2 配件单编码, 3 产品编码, 4 产品类别, 5 产品名称, 6 单位, 7 数量, 8 完成情况, 9 备注,
--  10 规格, 11 颜色, 12 面料, 13 技术要求, 14 交货日期, 15-19 车间1..车间5 (worker of the
--  process of workshop 1..5), 20 工序 (accepted-process bits as decimal text), 21 检验记录,
--  22 仓库代号, 23 单价, 24 金额, 25 日期, 26 收款记录, 27 验收日期, 28 验收人, 29 客户,
--  30 主产品编码, 31 入库日期, 32 下单日期, 33 尺寸, 34 实交日期.
-- Screens that hide fields 25-32 of an order line also hide 34 (a date kept for the records).
CREATE TABLE 配件明细 (
    序号 INTEGER PRIMARY KEY AUTOINCREMENT,
    配件单编码 INTEGER,
    产品编码 INTEGER,
    产品类别 VARCHAR(50) COLLATE NOCASE,
    产品名称 VARCHAR(50) COLLATE NOCASE,
    单位 VARCHAR(6),
    数量 DOUBLE,
    完成情况 VARCHAR(255),
    备注 VARCHAR(50),
    规格 VARCHAR(255) COLLATE NOCASE,
    颜色 VARCHAR(20),
    面料 VARCHAR(255),
    技术要求 VARCHAR(100),
    交货日期 DATETIME,
    车间1 VARCHAR(255),
    车间2 VARCHAR(255),
    车间3 VARCHAR(255),
    车间4 VARCHAR(255),
    车间5 VARCHAR(255),
    工序 VARCHAR(255),
    检验记录 VARCHAR(255),
    仓库代号 VARCHAR(255) COLLATE NOCASE,
    单价 DOUBLE,
    金额 DOUBLE,
    日期 DATETIME,
    收款记录 VARCHAR(255),
    验收日期 DATETIME,
    验收人 VARCHAR(255) COLLATE NOCASE,
    客户 VARCHAR(255) COLLATE NOCASE,
    主产品编码 VARCHAR(255) COLLATE NOCASE,
    入库日期 DATETIME,
    下单日期 DATETIME,
    尺寸 VARCHAR(255),
    实交日期 DATETIME
);

-- Door and window sizes of a decoration order line; several rows make one door.
-- Field order is addressed by position:
--  1 编号, 2 生产明细序号, 3 产品编码, 4 产品类别, 5 名称 (kind), 6 样式, 7 数量, 8 单位,
--  9 门扇宽, 10 门扇高, 11 洞口宽, 12 洞口高, 13 墙厚, 14 内板长, 15 内板宽, 16 内板厚,
--  17 内板数量, 18 套线长, 19 套线宽, 20 套线厚, 21 套线数量, 22 汇总 (lengths and counts),
--  23 挡条宽, 24 挡条厚, 25 尺寸公式, 26 行数 (rows of one door), 27 挡条数量, 28 图片文件名.
CREATE TABLE 门窗尺寸 (
    编号 INTEGER PRIMARY KEY AUTOINCREMENT,
    生产明细序号 INTEGER,
    产品编码 INTEGER,
    产品类别 VARCHAR(255) COLLATE NOCASE,
    名称 VARCHAR(255) COLLATE NOCASE,
    样式 VARCHAR(255),
    数量 INTEGER,
    单位 VARCHAR(255),
    门扇宽 INTEGER,
    门扇高 INTEGER,
    洞口宽 INTEGER,
    洞口高 INTEGER,
    墙厚 INTEGER,
    内板长 INTEGER,
    内板宽 INTEGER,
    内板厚 INTEGER,
    内板数量 INTEGER,
    套线长 INTEGER,
    套线宽 VARCHAR(255),
    套线厚 VARCHAR(255),
    套线数量 INTEGER,
    汇总 VARCHAR(255),
    挡条宽 INTEGER,
    挡条厚 INTEGER,
    尺寸公式 VARCHAR(255),
    行数 INTEGER,
    挡条数量 INTEGER,
    图片文件名 VARCHAR(255)
);

-- Goods receipt header. Field order is addressed by position:
--  1 进货单编码, 2 进货日期, 3 应付金额, 4 已付金额, 5 经手人, 6 退货情况, 7 备注, 8 其他支出,
--  9 供应商, 10 仓库代号, 11 单据编号, 12 进货分店, 13 原编码.
CREATE TABLE 进货单 (
    进货单编码 INTEGER PRIMARY KEY AUTOINCREMENT,
    进货日期 DATETIME,
    应付金额 DOUBLE,
    已付金额 DOUBLE,
    经手人 VARCHAR(255) COLLATE NOCASE,
    退货情况 VARCHAR(255),
    备注 VARCHAR(50),
    其他支出 DOUBLE,
    供应商 VARCHAR(255) COLLATE NOCASE,
    仓库代号 VARCHAR(255) COLLATE NOCASE,
    单据编号 VARCHAR(10) COLLATE NOCASE,
    进货分店 VARCHAR(255) COLLATE NOCASE,
    原编码 INTEGER
);

-- Outsourced purchase header; same positions as 进货单:
--  1 外购单编码, 2 进货日期, 3 应付金额, 4 已付金额, 5 经手人, 6 退货情况, 7 备注, 8 其他支出,
--  9 供应商, 10 仓库代号, 11 单据编号, 12 进货分店, 13 原编码.
CREATE TABLE 外购单 (
    外购单编码 INTEGER PRIMARY KEY AUTOINCREMENT,
    进货日期 DATETIME,
    应付金额 DOUBLE,
    已付金额 DOUBLE,
    经手人 VARCHAR(255) COLLATE NOCASE,
    退货情况 VARCHAR(255),
    备注 VARCHAR(50),
    其他支出 DOUBLE,
    供应商 VARCHAR(255) COLLATE NOCASE,
    仓库代号 VARCHAR(255) COLLATE NOCASE,
    单据编号 VARCHAR(10) COLLATE NOCASE,
    进货分店 VARCHAR(255) COLLATE NOCASE,
    原编码 INTEGER
);

-- Goods receipt lines. Field order is addressed by position:
--  1 序号, 2 进货单编码, 3 产品编码, 4 产品类别, 5 产品, 6 日期, 7 数量, 8 单位, 9 单价,
--  10 存放地, 11 结帐情况, 12 供应商, 13 审核, 14 拼音码, 15 产品编号, 16 员工, 17 备注,
--  18 仓库代号, 19 金额, 20 件数, 21 件数明细, 22 规格.
CREATE TABLE 进货明细 (
    序号 INTEGER PRIMARY KEY AUTOINCREMENT,
    进货单编码 INTEGER,
    产品编码 INTEGER,
    产品类别 VARCHAR(50) COLLATE NOCASE,
    产品 VARCHAR(100) COLLATE NOCASE,
    日期 DATETIME,
    数量 DOUBLE,
    单位 VARCHAR(6),
    单价 DOUBLE,
    存放地 VARCHAR(255) COLLATE NOCASE,
    结帐情况 VARCHAR(4),
    供应商 VARCHAR(255) COLLATE NOCASE,
    审核 VARCHAR(255),
    拼音码 VARCHAR(30) COLLATE NOCASE,
    产品编号 VARCHAR(250) COLLATE NOCASE,
    员工 VARCHAR(255) COLLATE NOCASE,
    备注 VARCHAR(50),
    仓库代号 VARCHAR(255) COLLATE NOCASE,
    金额 DOUBLE,
    件数 INTEGER,
    件数明细 VARCHAR(255),
    规格 VARCHAR(50) COLLATE NOCASE
);

-- Outsourced purchase lines. Field order is addressed by position:
--  1 序号, 2 外购单编码, 3 产品编码, 4 产品类别, 5 产品, 6 单位, 7 数量, 8 单价, 9 金额,
--  10 存放地, 11 结帐情况, 12 供应商, 13 规格, 14 拼音码, 15 产品编号, 16 员工, 17 审核,
--  18 日期, 19 仓库代号, 20 备注.
-- This order is the purchase screen's own and differs from 进货明细/销货明细, where 日期 is
-- field 6 and 单价 field 9. The settlement and order-query screens, which read the three line
-- tables by common positions, must read 日期 and 单价 of 外购明细 by name: no single field
-- order serves both readers.
CREATE TABLE 外购明细 (
    序号 INTEGER PRIMARY KEY AUTOINCREMENT,
    外购单编码 INTEGER,
    产品编码 INTEGER,
    产品类别 VARCHAR(50) COLLATE NOCASE,
    产品 VARCHAR(100) COLLATE NOCASE,
    单位 VARCHAR(6),
    数量 DOUBLE,
    单价 DOUBLE,
    金额 DOUBLE,
    存放地 VARCHAR(255) COLLATE NOCASE,
    结帐情况 VARCHAR(4),
    供应商 VARCHAR(255) COLLATE NOCASE,
    规格 VARCHAR(50) COLLATE NOCASE,
    拼音码 VARCHAR(30) COLLATE NOCASE,
    产品编号 VARCHAR(250) COLLATE NOCASE,
    员工 VARCHAR(255) COLLATE NOCASE,
    审核 VARCHAR(255),
    日期 DATETIME,
    仓库代号 VARCHAR(255) COLLATE NOCASE,
    备注 VARCHAR(50)
);

-- Purchase order header; the order with 采购单编码 1 holds the generated purchase plans.
-- That row is never marked '无效', so the header reservation never hands out key 1; after a
-- deletion EnsureReservedPurchaseOrder (src/core/SchemaUpgrade.h) writes it again with key 1.
-- Field order is addressed by position:
--  1 采购单编码, 2 日期, 3 仓库代号, 4 经手人, 5 供应商, 6 单据编号, 7 备注.
CREATE TABLE 采购单 (
    采购单编码 INTEGER PRIMARY KEY AUTOINCREMENT,
    日期 DATETIME,
    仓库代号 VARCHAR(255) COLLATE NOCASE,
    经手人 VARCHAR(255) COLLATE NOCASE,
    供应商 VARCHAR(255) COLLATE NOCASE,
    单据编号 VARCHAR(10) COLLATE NOCASE,
    备注 VARCHAR(50)
);

-- Purchase order and purchase plan lines. Field order is addressed by position:
--  1 序号, 2 采购单编码, 3 产品编码, 4 产品类别, 5 产品名称, 6 单位, 7 需求量, 8 现有数,
--  9 拟购数, 10 标记 (filled with "0"), 11 备注, 12 仓库代号, 13 供应商, 14 日期, 15 单价,
--  16 金额, 17 进货单编码 (the goods receipt that took the line over).
CREATE TABLE 采购明细 (
    序号 INTEGER PRIMARY KEY AUTOINCREMENT,
    采购单编码 INTEGER,
    产品编码 INTEGER,
    产品类别 VARCHAR(50) COLLATE NOCASE,
    产品名称 VARCHAR(100) COLLATE NOCASE,
    单位 VARCHAR(6),
    需求量 DOUBLE,
    现有数 DOUBLE,
    拟购数 DOUBLE,
    标记 VARCHAR(255),
    备注 VARCHAR(50),
    仓库代号 VARCHAR(255) COLLATE NOCASE,
    供应商 VARCHAR(255) COLLATE NOCASE,
    日期 DATETIME,
    单价 DOUBLE,
    金额 DOUBLE,
    进货单编码 INTEGER
);

-- Stock bill header. Field order is addressed by position:
--  1 出入库单编码, 2 日期, 3 经手人, 4 批准人, 5 出入库, 6 仓库代号, 7 仓库名称, 8 单据编号,
--  9 备注, 10 原编码.
CREATE TABLE 出入库单 (
    出入库单编码 INTEGER PRIMARY KEY AUTOINCREMENT,
    日期 DATETIME,
    经手人 VARCHAR(255) COLLATE NOCASE,
    批准人 VARCHAR(255) COLLATE NOCASE,
    出入库 VARCHAR(255),
    仓库代号 VARCHAR(255) COLLATE NOCASE,
    仓库名称 VARCHAR(255) COLLATE NOCASE,
    单据编号 VARCHAR(10) COLLATE NOCASE,
    备注 VARCHAR(50),
    原编码 INTEGER
);

-- Stock movements, one row each. Field order is addressed by position:
--  1 序号, 2 出入库单编码 (0 = no stock bill), 3 日期, 4 产品编码, 5 产品类别, 6 产品名称,
--  7 数量, 8 单位, 9 理由, 10 产品编号, 11 出入库, 12 内部调整, 13 备注, 14 库存余数,
--  15 仓库名称, 16 仓库代号, 17 单据编号, 18 单价, 19 对方仓库.
-- 出入库单编码 defaults to 0: movements written without a stock bill are found by =0.
CREATE TABLE 出入库明细 (
    序号 INTEGER PRIMARY KEY AUTOINCREMENT,
    出入库单编码 INTEGER DEFAULT 0,
    日期 DATETIME,
    产品编码 INTEGER,
    产品类别 VARCHAR(50) COLLATE NOCASE,
    产品名称 VARCHAR(50) COLLATE NOCASE,
    数量 DOUBLE,
    单位 VARCHAR(6),
    理由 VARCHAR(50),
    产品编号 VARCHAR(250) COLLATE NOCASE,
    出入库 VARCHAR(255),
    内部调整 VARCHAR(255),
    备注 VARCHAR(20),
    库存余数 DOUBLE,
    仓库名称 VARCHAR(255) COLLATE NOCASE,
    仓库代号 VARCHAR(255) COLLATE NOCASE,
    单据编号 VARCHAR(255) COLLATE NOCASE,
    单价 DOUBLE,
    对方仓库 VARCHAR(255) COLLATE NOCASE
);

-- The automatic movements (出入库单编码 0) received from a branch, each by its branch and its
-- own 序号 there, so that a movement is taken once whatever its other fields hold. In an
-- exchange file the same table names the branch of each automatic movement it carries
-- (原编码 = the movement's 序号 in the file, which is its 序号 at the branch).
CREATE TABLE 出入库明细原编码 (
    编号 INTEGER PRIMARY KEY AUTOINCREMENT,
    分店名称 VARCHAR(255) COLLATE NOCASE,
    原编码 INTEGER
);

-- The branch's own changes: every change a branch's save makes to a product's counts
-- (门店数, 仓库数, 库存数, of the product by 产品编码 and 产品名称) and the changes of 净资产
-- its journal rows do not tell, written by the save in its unit of work with the save's
-- branch (分店名称) and day. The upload sends them (原编码 = 编号 at the branch) and the
-- receipt of branch data moves the head office's counts and net assets by these rows alone,
-- each once, found again by its branch and 原编码. 单据 and 单据编码 (a bill table and the
-- bill's key at the branch) mark a bill changed after it travelled (加货): the bill travels
-- again with the day's file.
CREATE TABLE 分店变动 (
    编号 INTEGER PRIMARY KEY AUTOINCREMENT,
    日期 DATETIME,
    分店名称 VARCHAR(255) COLLATE NOCASE,
    原编码 INTEGER,
    单据 VARCHAR(20),
    单据编码 INTEGER,
    产品编码 INTEGER,
    产品名称 VARCHAR(100) COLLATE NOCASE,
    门店数 DOUBLE,
    仓库数 DOUBLE,
    净资产 DOUBLE,
    理由 VARCHAR(50),
    库存数 DOUBLE
);

-- The record an earlier version kept at the head office of each sales bill received from a
-- branch (its amounts and number of lines as last taken). Neither written nor read any more
-- (加货 travels as the branch's own change, 分店加货单 and 分店加货明细); kept so that stored
-- sets and their copies stay this version's.
CREATE TABLE 分店销货单 (
    编号 INTEGER PRIMARY KEY AUTOINCREMENT,
    分店名称 VARCHAR(255) COLLATE NOCASE,
    原编码 INTEGER,
    应收金额 DOUBLE,
    已收金额 DOUBLE,
    利润 DOUBLE,
    服务费 DOUBLE,
    明细数 INTEGER
);

-- 加货 at a branch: the change a save made to a sales bill after it was made, written by the
-- save in its own unit of work. 分店加货单 holds one row per save: the bill (销货单编码, its key at
-- the branch), what the save moved its amounts by and the 备注 it gave it; 原编码 is the
-- row's own key at the branch (set by the upload). 分店加货明细 holds each line the save added,
-- as the save wrote it (the columns of 销货明细 in their order, 序号 its own key), with the
-- branch and the line's key there (原编码). Both travel with their bill; the head office adds
-- each row once, by its branch and 原编码, onto its copy of the bill, and keeps them.
CREATE TABLE 分店加货单 (
    编号 INTEGER PRIMARY KEY AUTOINCREMENT,
    日期 DATETIME,
    分店名称 VARCHAR(255) COLLATE NOCASE,
    原编码 INTEGER,
    销货单编码 INTEGER,
    应收金额 DOUBLE,
    已收金额 DOUBLE,
    利润 DOUBLE,
    服务费 DOUBLE,
    备注 VARCHAR(50)
);

CREATE TABLE 分店加货明细 (
    序号 INTEGER PRIMARY KEY AUTOINCREMENT,
    销货单编码 INTEGER,
    产品编码 INTEGER,
    产品类别 VARCHAR(50) COLLATE NOCASE,
    产品 VARCHAR(50) COLLATE NOCASE,
    日期 DATETIME,
    数量 DOUBLE,
    单位 VARCHAR(6),
    单价 DOUBLE,
    存放地 VARCHAR(255) COLLATE NOCASE,
    结帐情况 VARCHAR(4),
    客户名 VARCHAR(255) COLLATE NOCASE,
    备用 VARCHAR(255),
    拼音码 VARCHAR(30) COLLATE NOCASE,
    进价 DOUBLE,
    产品编号 VARCHAR(250) COLLATE NOCASE,
    员工 VARCHAR(255) COLLATE NOCASE,
    备注 VARCHAR(50),
    仓库代号 VARCHAR(255) COLLATE NOCASE,
    金额 DOUBLE,
    规格 VARCHAR(50) COLLATE NOCASE,
    审核 VARCHAR(255),
    生产单编码 INTEGER,
    件数 INTEGER,
    件数明细 VARCHAR(255),
    分店名称 VARCHAR(255) COLLATE NOCASE,
    原编码 INTEGER
);

-- The head office's rows of 分店变动 (by their branch and 原编码) whose product it did not
-- have when they came: a later receipt moves the product by them once the head office has a
-- product of that 产品编码 named as the row names it, and takes them off this list.
CREATE TABLE 分店变动待计入 (
    编号 INTEGER PRIMARY KEY AUTOINCREMENT,
    分店名称 VARCHAR(255) COLLATE NOCASE,
    原编码 INTEGER
);

-- Stock of a product in one warehouse (or 门店). Field order is addressed by position:
--  1 编号, 2 产品类别, 3 产品名称, 4 产品规格, 5 仓库名称, 6 产品编码, 7 排序号, 8 仓库代号,
--  9 产品数量, 10 备注.
CREATE TABLE 产品仓库分布 (
    编号 INTEGER PRIMARY KEY AUTOINCREMENT,
    产品类别 VARCHAR(255) COLLATE NOCASE,
    产品名称 VARCHAR(255) COLLATE NOCASE,
    产品规格 VARCHAR(255) COLLATE NOCASE,
    仓库名称 VARCHAR(255) COLLATE NOCASE,
    产品编码 INTEGER,
    排序号 INTEGER,
    仓库代号 VARCHAR(255) COLLATE NOCASE,
    产品数量 DOUBLE DEFAULT 0,
    备注 VARCHAR(255)
);

-- Finance journal, one row per posting. Field order is addressed by position:
--  1 收支编码, 2 日期, 3 收支类别, 4 收支名称, 5 收, 6 支, 7 支付方式, 8 现金, 9 信用卡,
--  10 活期, 11 定期, 12 债权, 13 债务, 14 净资产, 15 备注, 16 分店名称, 17 原编码, 18 银行1,
--  19 银行2.
-- The ledger grid addresses 9, 10, 11 by position and titles them with the display names of
-- the bank accounts 信用卡, 活期, 定期 (the third, first and second bank name); posting code
-- writes all of them by name.
CREATE TABLE 收支明细表 (
    收支编码 INTEGER PRIMARY KEY AUTOINCREMENT,
    日期 DATETIME,
    收支类别 VARCHAR(255) COLLATE NOCASE,
    收支名称 VARCHAR(255) COLLATE NOCASE,
    收 DOUBLE,
    支 DOUBLE,
    支付方式 VARCHAR(255),
    现金 DOUBLE,
    信用卡 DOUBLE,
    活期 DOUBLE,
    定期 DOUBLE,
    债权 DOUBLE,
    债务 DOUBLE,
    净资产 DOUBLE,
    备注 VARCHAR(255),
    分店名称 VARCHAR(255) COLLATE NOCASE,
    原编码 INTEGER,
    银行1 DOUBLE,
    银行2 DOUBLE
);

-- Journal totals: the one row whose 收支类别 is '合计项' holds the current balances.
-- Same columns and positions as 收支明细表.
CREATE TABLE 收支明细表0 (
    收支编码 INTEGER PRIMARY KEY AUTOINCREMENT,
    日期 DATETIME,
    收支类别 VARCHAR(255) COLLATE NOCASE,
    收支名称 VARCHAR(255) COLLATE NOCASE,
    收 DOUBLE,
    支 DOUBLE,
    支付方式 VARCHAR(255),
    现金 DOUBLE,
    信用卡 DOUBLE,
    活期 DOUBLE,
    定期 DOUBLE,
    债权 DOUBLE,
    债务 DOUBLE,
    净资产 DOUBLE,
    备注 VARCHAR(255),
    分店名称 VARCHAR(255) COLLATE NOCASE,
    原编码 INTEGER,
    银行1 DOUBLE,
    银行2 DOUBLE
);

-- Monthly fixed costs. Field order is addressed by position: 1 编号, 2 支出名称, 3 备注,
--  4-15 1月..12月. The first row in stored order is the '合计项' totals row.
CREATE TABLE 月支出 (
    编号 INTEGER PRIMARY KEY AUTOINCREMENT,
    支出名称 VARCHAR(255) COLLATE NOCASE,
    备注 VARCHAR(255),
    "1月" DOUBLE,
    "2月" DOUBLE,
    "3月" DOUBLE,
    "4月" DOUBLE,
    "5月" DOUBLE,
    "6月" DOUBLE,
    "7月" DOUBLE,
    "8月" DOUBLE,
    "9月" DOUBLE,
    "10月" DOUBLE,
    "11月" DOUBLE,
    "12月" DOUBLE
);

-- Day report of a month. Field order is addressed by position: 1 编号, 2 日期 (label such as
-- ' 7日'), 3 收入, 4 支出, 5 平均成本, 6 利润, 7 备注. Stored order: the totals row first, then
-- days 1..31; the totals label '合计' sorts after every day label.
CREATE TABLE 月报表 (
    编号 INTEGER PRIMARY KEY AUTOINCREMENT,
    日期 VARCHAR(255),
    收入 DOUBLE,
    支出 DOUBLE,
    平均成本 DOUBLE,
    利润 DOUBLE,
    备注 VARCHAR(255)
);

-- Month report of a year; same columns as 月报表. Stored order: the totals row first, then
-- months 1..12 (labels ' 1月'..'12月').
CREATE TABLE 年报表 (
    编号 INTEGER PRIMARY KEY AUTOINCREMENT,
    日期 VARCHAR(255),
    收入 DOUBLE,
    支出 DOUBLE,
    平均成本 DOUBLE,
    利润 DOUBLE,
    备注 VARCHAR(255)
);

-- Fixed assets. Field order is addressed by position: 1 编号, 2 购买日期, 3 物品名称, 4 单价,
--  5 数量, 6 金额, 7 现价, 8 备注.
CREATE TABLE 固定资产 (
    编号 INTEGER PRIMARY KEY AUTOINCREMENT,
    购买日期 DATETIME,
    物品名称 VARCHAR(255) COLLATE NOCASE,
    单价 DOUBLE,
    数量 INTEGER,
    金额 DOUBLE,
    现价 DOUBLE,
    备注 VARCHAR(255)
);

-- After-sales register. Field order is addressed by position: 1 编号, 2 接单日期, 3 产品编号,
--  4 客户姓名, 5 购买时间, 6 产品型号, 7 质保期内, 8 处理结果, 9 维修成本, 10 收费金额, 11 数量,
--  12 责任部门, 13 备注.
CREATE TABLE 售后登计表 (
    编号 INTEGER PRIMARY KEY AUTOINCREMENT,
    接单日期 DATETIME,
    产品编号 VARCHAR(255) COLLATE NOCASE,
    客户姓名 VARCHAR(255) COLLATE NOCASE,
    购买时间 DATETIME,
    产品型号 VARCHAR(255) COLLATE NOCASE,
    质保期内 VARCHAR(255),
    处理结果 VARCHAR(255),
    维修成本 DOUBLE,
    收费金额 DOUBLE,
    数量 DOUBLE,
    责任部门 VARCHAR(255) COLLATE NOCASE,
    备注 VARCHAR(255)
);

-- After-sales counts per responsible department. Field order is addressed by position:
--  1 编号, 2 部门, 3 次数, 4 质保期内次数, 5 质保期外次数, 6 备注.
CREATE TABLE 责任部门 (
    编号 INTEGER PRIMARY KEY AUTOINCREMENT,
    部门 VARCHAR(255) COLLATE NOCASE,
    次数 INTEGER,
    质保期内次数 INTEGER,
    质保期外次数 INTEGER,
    备注 VARCHAR(250)
);

-- Production plan, one row per released order line (or component). Field order is addressed by
-- position: 1 编号, 2 下单日期, 3 生产单编码, 4 产品编码, 5 订货单位, 6 型号, 7 规格, 8 单位,
--  9 数量, 10 颜色, 11 技术要求, 12 订单日期, 13 备注, 14 预交期, 15 完成情况,
--  16-22 工序1..工序7 (start dates "%m-%d"), 23 生产明细序号, 24 验收日期, 25 下单人.
-- 13 is 备注 because the manufacturing sheet prints plan column 13 as the remark.
CREATE TABLE 生产计划单 (
    编号 INTEGER PRIMARY KEY AUTOINCREMENT,
    下单日期 DATETIME,
    生产单编码 INTEGER,
    产品编码 INTEGER,
    订货单位 VARCHAR(255) COLLATE NOCASE,
    型号 VARCHAR(255) COLLATE NOCASE,
    规格 VARCHAR(255) COLLATE NOCASE,
    单位 VARCHAR(255),
    数量 DOUBLE,
    颜色 VARCHAR(255),
    技术要求 VARCHAR(255),
    订单日期 DATETIME,
    备注 VARCHAR(50),
    预交期 DATETIME,
    完成情况 VARCHAR(255),
    工序1 VARCHAR(255),
    工序2 VARCHAR(255),
    工序3 VARCHAR(255),
    工序4 VARCHAR(255),
    工序5 VARCHAR(255),
    工序6 VARCHAR(255),
    工序7 VARCHAR(255),
    生产明细序号 INTEGER,
    验收日期 DATETIME,
    下单人 VARCHAR(255) COLLATE NOCASE
);

-- Process start days per product. Field order is addressed by position: 1 编号, 2 产品编码,
--  3 型号, 4 规格, 5-11 工序1..工序7 (days after the release).
CREATE TABLE 工序排单时间表 (
    编号 INTEGER PRIMARY KEY AUTOINCREMENT,
    产品编码 INTEGER,
    型号 VARCHAR(255) COLLATE NOCASE,
    规格 VARCHAR(255) COLLATE NOCASE,
    工序1 INTEGER,
    工序2 INTEGER,
    工序3 INTEGER,
    工序4 INTEGER,
    工序5 INTEGER,
    工序6 INTEGER,
    工序7 INTEGER
);

-- Dispatched process jobs. Field order is addressed by position:
--  1 序号, 2 工号, 3 姓名, 4 生产单序号, 5 工序编码, 6 工序名称, 7 工资/工时, 8 工时, 9 工资,
--  10 派工时间, 11 验收时间, 12 半成品编码, 13 半成品名称, 14 产品总数, 15 合格数, 16 合格率,
--  17 消耗数, 18 工资/产品, 19 仓库代号, 20 备注, 21 成品名称, 22 成品规格, 23 单据编号,
--  24 入库时间, 25 责任工序, 26 不合格原因, 27 处理结果.
CREATE TABLE 工作记录 (
    序号 INTEGER PRIMARY KEY AUTOINCREMENT,
    工号 VARCHAR(255) COLLATE NOCASE,
    姓名 VARCHAR(255) COLLATE NOCASE,
    生产单序号 INTEGER,
    工序编码 INTEGER,
    工序名称 VARCHAR(255) COLLATE NOCASE,
    "工资/工时" DOUBLE,
    工时 DOUBLE,
    工资 DOUBLE,
    派工时间 DATETIME,
    验收时间 DATETIME,
    半成品编码 INTEGER,
    半成品名称 VARCHAR(255) COLLATE NOCASE,
    产品总数 DOUBLE,
    合格数 DOUBLE,
    合格率 DOUBLE,
    消耗数 DOUBLE,
    "工资/产品" DOUBLE,
    仓库代号 VARCHAR(255) COLLATE NOCASE,
    备注 VARCHAR(255),
    成品名称 VARCHAR(255) COLLATE NOCASE,
    成品规格 VARCHAR(255) COLLATE NOCASE,
    单据编号 VARCHAR(255) COLLATE NOCASE,
    入库时间 DATETIME,
    责任工序 VARCHAR(255) COLLATE NOCASE,
    不合格原因 VARCHAR(255),
    处理结果 VARCHAR(255)
);

-- Sales per product and day of the month. Field order is addressed by position (counted from 0):
--  0 编号, 1 产品类别, 2-32 1日..31日, 33 小计, 34 合计.
CREATE TABLE 产品类别月销售统计 (
    编号 INTEGER PRIMARY KEY AUTOINCREMENT,
    产品类别 VARCHAR(50) COLLATE NOCASE,
    "1日" DOUBLE,
    "2日" DOUBLE,
    "3日" DOUBLE,
    "4日" DOUBLE,
    "5日" DOUBLE,
    "6日" DOUBLE,
    "7日" DOUBLE,
    "8日" DOUBLE,
    "9日" DOUBLE,
    "10日" DOUBLE,
    "11日" DOUBLE,
    "12日" DOUBLE,
    "13日" DOUBLE,
    "14日" DOUBLE,
    "15日" DOUBLE,
    "16日" DOUBLE,
    "17日" DOUBLE,
    "18日" DOUBLE,
    "19日" DOUBLE,
    "20日" DOUBLE,
    "21日" DOUBLE,
    "22日" DOUBLE,
    "23日" DOUBLE,
    "24日" DOUBLE,
    "25日" DOUBLE,
    "26日" DOUBLE,
    "27日" DOUBLE,
    "28日" DOUBLE,
    "29日" DOUBLE,
    "30日" DOUBLE,
    "31日" DOUBLE,
    小计 DOUBLE,
    合计 DOUBLE
);

-- Day plan of the current month per product. Field order is addressed by position (counted from 0):
--  0 编号, 1 产品编码, 2 产品类别, 3 产品名称, 4 月计划, 5-35 1日..31日, 36 排序号 (last).
CREATE TABLE 生产计划表 (
    编号 INTEGER PRIMARY KEY AUTOINCREMENT,
    产品编码 INTEGER,
    产品类别 VARCHAR(255) COLLATE NOCASE,
    产品名称 VARCHAR(255) COLLATE NOCASE,
    月计划 DOUBLE,
    "1日" DOUBLE,
    "2日" DOUBLE,
    "3日" DOUBLE,
    "4日" DOUBLE,
    "5日" DOUBLE,
    "6日" DOUBLE,
    "7日" DOUBLE,
    "8日" DOUBLE,
    "9日" DOUBLE,
    "10日" DOUBLE,
    "11日" DOUBLE,
    "12日" DOUBLE,
    "13日" DOUBLE,
    "14日" DOUBLE,
    "15日" DOUBLE,
    "16日" DOUBLE,
    "17日" DOUBLE,
    "18日" DOUBLE,
    "19日" DOUBLE,
    "20日" DOUBLE,
    "21日" DOUBLE,
    "22日" DOUBLE,
    "23日" DOUBLE,
    "24日" DOUBLE,
    "25日" DOUBLE,
    "26日" DOUBLE,
    "27日" DOUBLE,
    "28日" DOUBLE,
    "29日" DOUBLE,
    "30日" DOUBLE,
    "31日" DOUBLE,
    排序号 INTEGER
);

-- Month plan of the year per product. Field order is addressed by position (counted from 0):
--  0 编号, 1 产品编码, 2 产品类别, 3 产品名称, 4 年计划, 5-16 1月..12月, 17 排序号 (last).
CREATE TABLE 生产计划月表 (
    编号 INTEGER PRIMARY KEY AUTOINCREMENT,
    产品编码 INTEGER,
    产品类别 VARCHAR(255) COLLATE NOCASE,
    产品名称 VARCHAR(255) COLLATE NOCASE,
    年计划 DOUBLE,
    "1月" DOUBLE,
    "2月" DOUBLE,
    "3月" DOUBLE,
    "4月" DOUBLE,
    "5月" DOUBLE,
    "6月" DOUBLE,
    "7月" DOUBLE,
    "8月" DOUBLE,
    "9月" DOUBLE,
    "10月" DOUBLE,
    "11月" DOUBLE,
    "12月" DOUBLE,
    排序号 INTEGER
);

-- Attendance per employee and day (0 absent, 1 half day, 2 full day). Field order is
-- addressed by position (counted from 0): 0 编号, 1 工号, 2 员工类别, 3 姓名, 4-34 1日..31日, 35 合计,
--  36 备用, 37 单价 (multiplier of the total when not 0).
-- Day and total fields hold fractions (a day entered as 0.5, a total of 12.5).
CREATE TABLE 员工考勤表 (
    编号 INTEGER PRIMARY KEY AUTOINCREMENT,
    工号 VARCHAR(255) COLLATE NOCASE,
    员工类别 VARCHAR(255) COLLATE NOCASE,
    姓名 VARCHAR(255) COLLATE NOCASE,
    "1日" DOUBLE,
    "2日" DOUBLE,
    "3日" DOUBLE,
    "4日" DOUBLE,
    "5日" DOUBLE,
    "6日" DOUBLE,
    "7日" DOUBLE,
    "8日" DOUBLE,
    "9日" DOUBLE,
    "10日" DOUBLE,
    "11日" DOUBLE,
    "12日" DOUBLE,
    "13日" DOUBLE,
    "14日" DOUBLE,
    "15日" DOUBLE,
    "16日" DOUBLE,
    "17日" DOUBLE,
    "18日" DOUBLE,
    "19日" DOUBLE,
    "20日" DOUBLE,
    "21日" DOUBLE,
    "22日" DOUBLE,
    "23日" DOUBLE,
    "24日" DOUBLE,
    "25日" DOUBLE,
    "26日" DOUBLE,
    "27日" DOUBLE,
    "28日" DOUBLE,
    "29日" DOUBLE,
    "30日" DOUBLE,
    "31日" DOUBLE,
    合计 DOUBLE,
    备用 DOUBLE,
    单价 DOUBLE
);

-- Overtime per employee and day (0 none, 1 overtime); same positions as 员工考勤表, and the
-- day and total fields hold fractions too.
CREATE TABLE 员工加班表 (
    编号 INTEGER PRIMARY KEY AUTOINCREMENT,
    工号 VARCHAR(255) COLLATE NOCASE,
    员工类别 VARCHAR(255) COLLATE NOCASE,
    姓名 VARCHAR(255) COLLATE NOCASE,
    "1日" DOUBLE,
    "2日" DOUBLE,
    "3日" DOUBLE,
    "4日" DOUBLE,
    "5日" DOUBLE,
    "6日" DOUBLE,
    "7日" DOUBLE,
    "8日" DOUBLE,
    "9日" DOUBLE,
    "10日" DOUBLE,
    "11日" DOUBLE,
    "12日" DOUBLE,
    "13日" DOUBLE,
    "14日" DOUBLE,
    "15日" DOUBLE,
    "16日" DOUBLE,
    "17日" DOUBLE,
    "18日" DOUBLE,
    "19日" DOUBLE,
    "20日" DOUBLE,
    "21日" DOUBLE,
    "22日" DOUBLE,
    "23日" DOUBLE,
    "24日" DOUBLE,
    "25日" DOUBLE,
    "26日" DOUBLE,
    "27日" DOUBLE,
    "28日" DOUBLE,
    "29日" DOUBLE,
    "30日" DOUBLE,
    "31日" DOUBLE,
    合计 DOUBLE,
    备用 DOUBLE,
    单价 DOUBLE
);

-- Payroll. Field order is addressed by position (counted from 0): 0 编号, 1 工号, 2 员工类别, 3 姓名,
--  4 工资基数, 5 工龄工资, 6 绩效工资, 7 考勤工资, 8 加班费, 9 其它, 10 扣费, 11 养老保险,
--  12 医疗保险, 13 失业保险, 14 工伤保险, 15 住房公积金, 16 应发, 17 实发.
CREATE TABLE 员工工资表 (
    编号 INTEGER PRIMARY KEY AUTOINCREMENT,
    工号 VARCHAR(255) COLLATE NOCASE,
    员工类别 VARCHAR(255) COLLATE NOCASE,
    姓名 VARCHAR(255) COLLATE NOCASE,
    工资基数 DOUBLE,
    工龄工资 DOUBLE,
    绩效工资 DOUBLE,
    考勤工资 DOUBLE,
    加班费 DOUBLE,
    其它 DOUBLE,
    扣费 DOUBLE,
    养老保险 DOUBLE,
    医疗保险 DOUBLE,
    失业保险 DOUBLE,
    工伤保险 DOUBLE,
    住房公积金 DOUBLE,
    应发 DOUBLE,
    实发 DOUBLE
);

-- ---------------------------------------------------------------------------
-- Indexes: the columns the screens look rows up by. Text columns take their
-- collation from the table, so the name and category indexes also serve
-- case-insensitive = and prefix LIKE.
-- ---------------------------------------------------------------------------

-- Lines by their bill (every line table holds its header's key).
CREATE INDEX IF NOT EXISTS ix_销货明细_销货单编码 ON 销货明细 (销货单编码);
CREATE INDEX IF NOT EXISTS ix_进货明细_进货单编码 ON 进货明细 (进货单编码);
CREATE INDEX IF NOT EXISTS ix_外购明细_外购单编码 ON 外购明细 (外购单编码);
CREATE INDEX IF NOT EXISTS ix_采购明细_采购单编码 ON 采购明细 (采购单编码);
CREATE INDEX IF NOT EXISTS ix_生产明细_生产单编码 ON 生产明细 (生产单编码);
CREATE INDEX IF NOT EXISTS ix_配件明细_配件单编码 ON 配件明细 (配件单编码);
CREATE INDEX IF NOT EXISTS ix_出入库明细_出入库单编码 ON 出入库明细 (出入库单编码);
CREATE INDEX IF NOT EXISTS ix_门窗尺寸_生产明细序号 ON 门窗尺寸 (生产明细序号);
CREATE INDEX IF NOT EXISTS ix_产品拆分表_大产品编码 ON 产品拆分表 (大产品编码);

-- A product's lines and movements in a period.
CREATE INDEX IF NOT EXISTS ix_销货明细_产品编码_日期 ON 销货明细 (产品编码, 日期);
CREATE INDEX IF NOT EXISTS ix_进货明细_产品编码_日期 ON 进货明细 (产品编码, 日期);
CREATE INDEX IF NOT EXISTS ix_外购明细_产品编码_日期 ON 外购明细 (产品编码, 日期);
CREATE INDEX IF NOT EXISTS ix_采购明细_产品编码_日期 ON 采购明细 (产品编码, 日期);
CREATE INDEX IF NOT EXISTS ix_生产明细_产品编码_日期 ON 生产明细 (产品编码, 日期);
CREATE INDEX IF NOT EXISTS ix_配件明细_产品编码_日期 ON 配件明细 (产品编码, 日期);
CREATE INDEX IF NOT EXISTS ix_出入库明细_产品编码_日期 ON 出入库明细 (产品编码, 日期);

-- Lines and movements of one day or period (today's accounts, the movement query; the
-- movements by the index of the movement query's order below, which begins with 日期).
CREATE INDEX IF NOT EXISTS ix_销货明细_日期 ON 销货明细 (日期);
CREATE INDEX IF NOT EXISTS ix_进货明细_日期 ON 进货明细 (日期);
-- The credit lines of 应收帐款 and 应付帐款 in their order: their first rows and a period's
-- lines without walking every line of the table.
CREATE INDEX IF NOT EXISTS ix_销货明细_结帐情况_日期 ON 销货明细 (结帐情况, 日期);
CREATE INDEX IF NOT EXISTS ix_进货明细_结帐情况_日期 ON 进货明细 (结帐情况, 日期);
-- The movement query's order with the key and its filters, so that the keys of a long
-- list are read from the index alone.
CREATE INDEX IF NOT EXISTS ix_出入库明细_日期_产品编码_序号 ON 出入库明细 (日期, 产品编码, 序号, 出入库, 仓库代号);
CREATE INDEX IF NOT EXISTS ix_生产明细_日期 ON 生产明细 (日期);
CREATE INDEX IF NOT EXISTS ix_配件明细_日期 ON 配件明细 (日期);

-- Stock of a product in a warehouse, and the stock of one warehouse.
CREATE INDEX IF NOT EXISTS ix_产品仓库分布_产品编码_仓库代号 ON 产品仓库分布 (产品编码, 仓库代号);
CREATE INDEX IF NOT EXISTS ix_产品仓库分布_仓库代号 ON 产品仓库分布 (仓库代号);
-- 当前仓库's list in its order: its first rows without sorting the warehouse's rows first.
CREATE INDEX IF NOT EXISTS ix_产品仓库分布_仓库代号_排序号 ON 产品仓库分布 (仓库代号, 排序号);
CREATE INDEX IF NOT EXISTS ix_产品仓库分布_排序号 ON 产品仓库分布 (排序号);
-- The row of a product in one warehouse by name (every stock movement looks it up).
CREATE INDEX IF NOT EXISTS ix_产品仓库分布_产品编码_仓库名称 ON 产品仓库分布 (产品编码, 仓库名称);

-- The catalogue by category (prefix LIKE on the category path) and by name.
CREATE INDEX IF NOT EXISTS ix_产品_产品类别 ON 产品 (产品类别);
CREATE INDEX IF NOT EXISTS ix_产品_产品名称 ON 产品 (产品名称);
-- The product lists in display order.
CREATE INDEX IF NOT EXISTS ix_产品_序号 ON 产品 (序号);

-- Bill headers by date and by party.
CREATE INDEX IF NOT EXISTS ix_销货单_销货日期 ON 销货单 (销货日期);
CREATE INDEX IF NOT EXISTS ix_销货单_客户名 ON 销货单 (客户名);
CREATE INDEX IF NOT EXISTS ix_进货单_进货日期 ON 进货单 (进货日期);
CREATE INDEX IF NOT EXISTS ix_进货单_供应商 ON 进货单 (供应商);
CREATE INDEX IF NOT EXISTS ix_外购单_进货日期 ON 外购单 (进货日期);
CREATE INDEX IF NOT EXISTS ix_外购单_供应商 ON 外购单 (供应商);
CREATE INDEX IF NOT EXISTS ix_生产单_日期 ON 生产单 (日期);
CREATE INDEX IF NOT EXISTS ix_生产单_客户 ON 生产单 (客户);
CREATE INDEX IF NOT EXISTS ix_生产单_单据编号 ON 生产单 (单据编号);
CREATE INDEX IF NOT EXISTS ix_配件单_日期 ON 配件单 (日期);
CREATE INDEX IF NOT EXISTS ix_配件单_客户 ON 配件单 (客户);
CREATE INDEX IF NOT EXISTS ix_采购单_日期 ON 采购单 (日期);
CREATE INDEX IF NOT EXISTS ix_出入库单_日期 ON 出入库单 (日期);
-- The headers given back (备注 无效), taken again first when a bill is opened.
CREATE INDEX IF NOT EXISTS ix_销货单_无效 ON 销货单 (销货单编码) WHERE 备注='无效';
CREATE INDEX IF NOT EXISTS ix_进货单_无效 ON 进货单 (进货单编码) WHERE 备注='无效';
CREATE INDEX IF NOT EXISTS ix_外购单_无效 ON 外购单 (外购单编码) WHERE 备注='无效';
CREATE INDEX IF NOT EXISTS ix_生产单_无效 ON 生产单 (生产单编码) WHERE 备注='无效';
CREATE INDEX IF NOT EXISTS ix_配件单_无效 ON 配件单 (配件单编码) WHERE 备注='无效';
CREATE INDEX IF NOT EXISTS ix_采购单_无效 ON 采购单 (采购单编码) WHERE 备注='无效';
CREATE INDEX IF NOT EXISTS ix_出入库单_无效 ON 出入库单 (出入库单编码) WHERE 备注='无效';

-- Parties by name.
CREATE INDEX IF NOT EXISTS ix_客户_客户名 ON 客户 (客户名);
CREATE INDEX IF NOT EXISTS ix_供应商_供应商 ON 供应商 (供应商);
-- The salesperson by name and the monthly sales statistics by product key (every sales line).
CREATE INDEX IF NOT EXISTS ix_员工_姓名 ON 员工 (姓名);
CREATE INDEX IF NOT EXISTS ix_产品类别月销售统计_产品类别 ON 产品类别月销售统计 (产品类别);
-- The monthly sales table in its order: its first rows without sorting every row first.
CREATE INDEX IF NOT EXISTS ix_产品类别月销售统计_小计 ON 产品类别月销售统计 (小计 DESC, 产品类别, 编号);

-- The journal by date.
CREATE INDEX IF NOT EXISTS ix_收支明细表_日期 ON 收支明细表 (日期);

-- Rows received from a branch, found again by their branch and their key there.
CREATE INDEX IF NOT EXISTS ix_进货单_进货分店_原编码 ON 进货单 (进货分店, 原编码);
CREATE INDEX IF NOT EXISTS ix_销货单_销货分店_原编码 ON 销货单 (销货分店, 原编码);
CREATE INDEX IF NOT EXISTS ix_出入库单_仓库名称_原编码 ON 出入库单 (仓库名称, 原编码);
CREATE INDEX IF NOT EXISTS ix_收支明细表_分店名称_原编码 ON 收支明细表 (分店名称, 原编码);
CREATE INDEX IF NOT EXISTS ix_出入库明细原编码_原编码 ON 出入库明细原编码 (原编码, 分店名称);
CREATE INDEX IF NOT EXISTS ix_分店销货单_分店名称_原编码 ON 分店销货单 (分店名称, 原编码);
CREATE INDEX IF NOT EXISTS ix_分店变动_分店名称_原编码 ON 分店变动 (分店名称, 原编码);
CREATE INDEX IF NOT EXISTS ix_分店加货单_分店名称_原编码 ON 分店加货单 (分店名称, 原编码);
CREATE INDEX IF NOT EXISTS ix_分店加货单_销货单编码 ON 分店加货单 (销货单编码);
CREATE INDEX IF NOT EXISTS ix_分店加货明细_分店名称_原编码 ON 分店加货明细 (分店名称, 原编码);
CREATE INDEX IF NOT EXISTS ix_分店加货明细_销货单编码 ON 分店加货明细 (销货单编码);

-- Work records by order line, worker and date; plan rows by order line and dates.
CREATE INDEX IF NOT EXISTS ix_工作记录_生产单序号 ON 工作记录 (生产单序号);
CREATE INDEX IF NOT EXISTS ix_工作记录_工号 ON 工作记录 (工号);
CREATE INDEX IF NOT EXISTS ix_工作记录_派工时间 ON 工作记录 (派工时间);
CREATE INDEX IF NOT EXISTS ix_工作记录_验收时间 ON 工作记录 (验收时间);
-- The workshop's duplicate check and material lookup: a line's work on one process.
CREATE INDEX IF NOT EXISTS ix_工作记录_生产单序号_工序编码 ON 工作记录 (生产单序号, 工序编码);
CREATE INDEX IF NOT EXISTS ix_生产计划单_生产明细序号 ON 生产计划单 (生产明细序号);
CREATE INDEX IF NOT EXISTS ix_生产计划单_生产单编码 ON 生产计划单 (生产单编码);
CREATE INDEX IF NOT EXISTS ix_生产计划单_下单日期 ON 生产计划单 (下单日期);
CREATE INDEX IF NOT EXISTS ix_生产计划单_验收日期 ON 生产计划单 (验收日期);

-- Per-product rows of the wage standard and the plan tables.
CREATE INDEX IF NOT EXISTS ix_产品工序工资_产品编码 ON 产品工序工资 (产品编码);
CREATE INDEX IF NOT EXISTS ix_产品工序工资_产品编码_工序编码 ON 产品工序工资 (产品编码, 工序编码);
CREATE INDEX IF NOT EXISTS ix_生产计划表_产品编码 ON 生产计划表 (产品编码);
CREATE INDEX IF NOT EXISTS ix_生产计划月表_产品编码 ON 生产计划月表 (产品编码);
CREATE INDEX IF NOT EXISTS ix_工序排单时间表_产品编码 ON 工序排单时间表 (产品编码);

-- The operation log is recycled by date; the chat is read by time.
CREATE INDEX IF NOT EXISTS ix_操作记录_日期 ON 操作记录 (日期);
CREATE INDEX IF NOT EXISTS ix_聊天记录_时间 ON 聊天记录 (时间);

-- ---------------------------------------------------------------------------
-- Rows that an empty account set must contain.
-- ---------------------------------------------------------------------------

-- The journal totals row: every balance starts at 0.
INSERT INTO 收支明细表0 (收支编码, 收支类别, 收支名称, 收, 支, 支付方式, 现金, 活期, 定期, 信用卡, 债权, 债务, 净资产, 银行1, 银行2)
    VALUES (1, '合计项', '初始化', 0, 0, '现金', 0, 0, 0, 0, 0, 0, 0, 0, 0);

-- The totals row of the monthly fixed costs; it stays the first row.
INSERT INTO 月支出 (编号, 支出名称, "1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月")
    VALUES (1, '合计项', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);

-- Day report rows: totals row first, then one row per day of a month.
INSERT INTO 月报表 (编号, 日期, 收入, 支出, 平均成本, 利润) VALUES
    (1, '合计', 0, 0, 0, 0),
    (2, ' 1日', 0, 0, 0, 0),
    (3, ' 2日', 0, 0, 0, 0),
    (4, ' 3日', 0, 0, 0, 0),
    (5, ' 4日', 0, 0, 0, 0),
    (6, ' 5日', 0, 0, 0, 0),
    (7, ' 6日', 0, 0, 0, 0),
    (8, ' 7日', 0, 0, 0, 0),
    (9, ' 8日', 0, 0, 0, 0),
    (10, ' 9日', 0, 0, 0, 0),
    (11, '10日', 0, 0, 0, 0),
    (12, '11日', 0, 0, 0, 0),
    (13, '12日', 0, 0, 0, 0),
    (14, '13日', 0, 0, 0, 0),
    (15, '14日', 0, 0, 0, 0),
    (16, '15日', 0, 0, 0, 0),
    (17, '16日', 0, 0, 0, 0),
    (18, '17日', 0, 0, 0, 0),
    (19, '18日', 0, 0, 0, 0),
    (20, '19日', 0, 0, 0, 0),
    (21, '20日', 0, 0, 0, 0),
    (22, '21日', 0, 0, 0, 0),
    (23, '22日', 0, 0, 0, 0),
    (24, '23日', 0, 0, 0, 0),
    (25, '24日', 0, 0, 0, 0),
    (26, '25日', 0, 0, 0, 0),
    (27, '26日', 0, 0, 0, 0),
    (28, '27日', 0, 0, 0, 0),
    (29, '28日', 0, 0, 0, 0),
    (30, '29日', 0, 0, 0, 0),
    (31, '30日', 0, 0, 0, 0),
    (32, '31日', 0, 0, 0, 0);

-- Month report rows: totals row first, then one row per month of a year.
INSERT INTO 年报表 (编号, 日期, 收入, 支出, 平均成本, 利润) VALUES
    (1, '合计', 0, 0, 0, 0),
    (2, ' 1月', 0, 0, 0, 0),
    (3, ' 2月', 0, 0, 0, 0),
    (4, ' 3月', 0, 0, 0, 0),
    (5, ' 4月', 0, 0, 0, 0),
    (6, ' 5月', 0, 0, 0, 0),
    (7, ' 6月', 0, 0, 0, 0),
    (8, ' 7月', 0, 0, 0, 0),
    (9, ' 8月', 0, 0, 0, 0),
    (10, ' 9月', 0, 0, 0, 0),
    (11, '10月', 0, 0, 0, 0),
    (12, '11月', 0, 0, 0, 0),
    (13, '12月', 0, 0, 0, 0);

-- Purchase order 1 is kept for the generated purchase plans, so that no
-- ordinary order can take that key.
INSERT INTO 采购单 (采购单编码) VALUES (1);
