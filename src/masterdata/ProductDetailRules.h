#pragma once
// The rules of the product record editor that need no window: its text members, the
// checks made when the operator confirms, the unit list file and the default unit.
//
// The editor (CProductDetailDlg) carries these members; its openers fill them before the
// modal run and read them back after IDOK.

#include <QByteArray>
#include <QString>
#include <QStringList>

class CProductDetailData {
public:
    QString m_strCategory;      // 产品类别 (category path)
    QString m_strCode;          // 产品编码 (shown only)
    QString m_strName;          // 产品名称
    QString m_strModel;         // 规格型号
    QString m_strAlias;         // 产品代号
    QString m_strMaker;         // 生产厂家
    QString m_strLastCost;      // 最后进价
    QString m_strRetailPrice;   // 零售价
    QString m_strWarehouseQty;  // 仓库数
    QString m_strStoreQty;      // 门店数
    QString m_strSupplier;      // 供应商
    QString m_strProductNo;     // 产品编号
    QString m_strColor;         // 颜色
    QString m_strCostPrice;     // 成本价
    QString m_strPinyin;        // 拼音码
    QString m_strRemark;        // 备注
    QString m_strWarehouseCode; // 仓库代号
    QString m_strStoreBase;     // 门店基数
    QString m_strUnitOne;       // always "1"
    QString m_strUnitMax;       // 最大单位
    QString m_strUnitMidQty;    // 系数1: middle units per largest unit
    QString m_strUnitMid;       // 中间单位
    QString m_strUnitBaseQty;   // 系数2: base units per largest unit
    QString m_strUnit;          // 单位 (base unit)
    QString m_strUnitChoice;    // text of the unit list
    QString m_strPicturePath;   // picture file chosen in this run (empty: none)
    QByteArray m_baPicture;     // the stored picture an opener hands in (shown instead of the logo)
};

// The checks of 确定, in their order, each with its message (caption "提示"). The name is
// trimmed of blanks at both ends first and stays trimmed. A picture path over 50 bytes
// only warns. Messages go through AfxMessageBox; returns true when every check passed.
bool CheckProductDetail(CProductDetailData& d, bool tradingEdition);

// The unit list "计量单位.txt" of the data folder: trimmed lines, empty ones skipped, in
// file order (a missing file is an empty list).
QStringList ReadUnitList(const QString& path);
// Appends a unit line (CR LF). False when the file cannot be written.
bool AppendUnit(const QString& path, const QString& unit);
// The units the editor's list shows: the file's, plus the product's unit as the last
// entry when no entry equals it.
QStringList UnitChoices(const QStringList& fileUnits, const QString& unit);
// 设为默认单位: g_strDefaultUnit = unit and "默认单位.txt" of the program folder holds
// exactly that text. False when the file cannot be written (the default still applies
// for this run).
bool SetDefaultUnit(const QString& appDir, const QString& unit);
