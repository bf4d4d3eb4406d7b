#pragma once
// The work-record card's rules: 19 fields of one job row, the live wage as the rates and
// counts are typed, and the row written back when the card is closed with 确定.
//
//   CWorkRecordCard card;  card.m_bCountQualified = screen's box;
//   card.Read(row);        // the 19 cells
//   card.m_strPassed = "36";  card.OnRecalcWage();   // m_strWage "42.00"
//   card.Write(row);       // the 19 cells back, 工资 and 合格率 by the workshop's rule

#include "workshop/WorkRecord.h"

#include <QString>

class CWorkRecordCard {
public:
    // One field of the card: its job column, its edit's id and its caption.
    struct Field {
        QString CWorkRecordCard::*member;
        int column;
        int id;
        const char* label;
        bool recalculates; // a change of its text recomputes 工资
        bool readOnly;
    };
    static constexpr int kFields = 19;
    static const Field* Fields(); // kFields entries, in the card's order

    // The data row to show for a grid of dataRows rows whose focus cell is in focusRow
    // (0 or less: none): the one row, the focused row, or 0 with *message set (no row at all
    // gives 0 and no message).
    static int RowToShow(int dataRows, int focusRow, QString* message);
    static QString ChooseRowText() { return QStringLiteral("请选择要查看的行！"); }

    // The 19 cells of the row into the texts; an accepted row (验收时间 filled) makes the
    // card one of an accepted record.
    void Read(const JobRow& row);
    // The texts into the row's 19 cells; 工资 and 合格率 then by the wage rule ("%6.2f").
    // An accepted record's card writes its follow-up fields only, the rest as accepted.
    void Write(JobRow& row) const;
    // 工资 = 工资 /产品 × (产品合格数 when m_bCountQualified, else 产品总数) + 工资/工时 × 工时,
    // "%.2f"; texts that are no numbers count 0. An accepted record keeps its wage.
    void OnRecalcWage();
    // Whether the field's text may be typed into: not a read-only field, and for an accepted
    // record only its follow-up fields.
    bool MayChange(const Field& field) const;
    bool IsAccepted() const { return m_bAccepted; }

    bool m_bCountQualified = false;
    bool m_bAccepted = false;
    QString m_strName, m_strDispatchTime, m_strProcess, m_strHours, m_strSemiName, m_strHourRate, m_strPassed,
        m_strTotal, m_strPieceRate, m_strConsumed, m_strWage, m_strOrderNo, m_strStockInTime, m_strProductName,
        m_strProductSpec, m_strResponsible, m_strRejectReason, m_strHandling, m_strRemark;
};
