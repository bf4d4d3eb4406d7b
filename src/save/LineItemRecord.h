#pragma once
// The line record of the line-item card: what the opener (the purchase or the sales
// screen) fills before the card runs and reads back after IDOK. The points (积分) and
// discount (打折) that a confirmed line gives its party travel with it as m_credit; the
// opener's save writes them inside its own transaction.

#include "save/PartyCredit.h"

#include <QString>

class CLineItemData {
public:
    int m_bSalesMode = 0;         // 1 sales line (parties from 客户), 0 purchase line (供应商)
    QString m_strProductCode;     // 产品编码
    QString m_strCategory;        // 产品类别
    QString m_strName;            // 产品名称
    QString m_strSpec;            // 规格
    QString m_strMaker;           // 生产厂家
    QString m_strUnit1, m_strUnit2, m_strUnit3; // base, middle, largest unit
    double m_dUnitRate2 = 0;      // 系数1
    double m_dUnitRate3 = 0;      // 系数2
    QString m_strUnit;            // unit of the line
    double m_dQuantity = 0;       // 数量
    double m_dPrice = 0;          // 单价
    double m_dAmount = 0;         // 金额
    double m_dCost = 0;           // 进价/成本价
    double m_dProfit = 0;         // 利润
    double m_dDiscount = 0;       // 打折 in tenths (8 = 80 %), 0 = none
    double m_dPoints = 0;         // 积分 of the party
    QString m_strParty;           // 供应商 or 客户名
    QString m_strStore;           // 存放地
    QString m_strDefaultStore;    // warehouse name preselected in 存放地
    QString m_strSettle;          // 结帐情况
    int m_nSettleSel = 0;         // 0 现金, 1 赊帐
    QString m_strProductNo;       // 产品编号 (purchase); the list offered (sales)
    QString m_strProductNoChoice; // the chosen 产品编号 (sales)
    QString m_strEmployee;        // 员工
    QString m_strRemark;          // 备注
    QString m_strPieces;          // 件数明细 such as 1+2+3+
    int m_nPieces = 0;            // parts in 件数明细
    int m_nKeepMode = 0;          // 0 数量, 1 单价, 2 金额 stays when another is typed
    QString m_strPinyinFind;      // pinyin initials filtering the parties
    double m_dBasePrice = 0, m_dBaseCost = 0; // 单价 and 进价 in the base unit, as passed
    PartyCredit m_credit;         // set by 确定; written by the opener's save
};
