#pragma once
// The texts of one product as the product editor shows and collects them: what the saves of
// a new or an edited product write (save/ProductWrite.h).

#include <QByteArray>
#include <QString>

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
