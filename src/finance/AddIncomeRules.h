#pragma once
// The income and expense entry without its window (CAddIncomeDlg shows it): what the
// category tree, the kind radios, the amount, the account boxes and the loan options do
// to the entry, the checks and the question of 确定, and the posting itself.
//
// A posting is income (收入), expense (支出) or both at once (有收有支: money into one
// account, money out of another); the transfer entry (存取款/转帐) is the kind 有收有支
// with equal amounts, named after the two accounts. Under the category 借款 an income
// or expense can be marked as a loan, which moves the claims or the debts and leaves the
// net assets alone; with 固定资产 in the category or name it can also be recorded as a
// fixed asset.
//
// The posting checks every value, the entry asks its question, then one unit of work
// writes the fixed-asset row (when asked for) and the journal posting (through the
// journal writer): all or nothing.

#include "save/JournalWriter.h"
#include "save/SaveOutcome.h"

#include <QDate>
#include <QString>
#include <QStringList>

class CDbConnection;

class CAddIncomeForm {
public:
    enum Kind { Income = 0, Expense = 1, Both = 2 };
    enum Mode { Ordinary = 0, Transfer = 1 };

    // ---- the values of the boxes ------------------------------------------------------
    int m_nMode = Ordinary;
    QString m_strPayWay;   // the account the money goes into (for 支出: comes out of)
    QString m_strSpendWay; // the account the money leaves (有收有支 and transfers)
    QString m_strAmount;   // the amount (for 支出 the expense)
    QString m_strAmount2;  // the expense amount of 有收有支
    QString m_strCategory; // 收支类别
    QString m_strName;     // 收支名称
    QString m_strNote;     // 备注
    QString m_strDate;     // the date, today when the entry opens
    int m_nKind = -1;      // 0 收入, 1 支出, 2 有收有支; -1 none chosen
    int m_nLoanKind = -1;  // loan option 0 or 1 of a 借款 posting; -1 none
    bool m_bFixedAsset = false;

    // ---- what the window shows ---------------------------------------------------------
    QStringList m_accounts;          // the entries of both account boxes: 现金 and the five banks
    bool m_bSpendShown = false;      // the spend account and the expense amount with their labels
    bool m_bFixedAssetShown = false; // the check box 加入固定资产
    bool m_bLoanShown = false;       // the two loan options
    QString m_strLoanCaption[2];     // their captions
    QString m_strPayLabel;           // label of the pay account
    QString m_strSpendLabel;         // label of the spend account
    QString m_strAmountLabel;        // label of the amount
    QString m_strNoteLabel;          // label of the note
    QString m_bankNames[5];          // the five bank display names the entry opened with

    CAddIncomeForm();

    // Opening: the accounts 现金 and the five bank display names, the operator, today. In
    // the transfer mode the kind is fixed to 有收有支 and the entry is named 转帐.
    void Open(int mode, const QString (&bankNames)[5], const QString& user, const QDate& today);
    bool IsTransfer() const { return m_nMode == Transfer; }

    // A category chosen in the tree: the texts from the first level below the root down to
    // the item (empty: the root, nothing happens). The kind follows the first level.
    void SelectCategory(const QStringList& path);
    // A kind radio clicked (also run when the transfer entry opens).
    void ChangeKind(int kind);
    // The amount typed: the expense amount follows it.
    void ChangeAmount(const QString& text);
    // An account chosen in either box; in the transfer mode the entry is named after them.
    void ChangeAccounts(const QString& payWay, const QString& spendWay);
    // A loan option clicked: its caption becomes the note.
    void ChooseLoan(int option);

    // ---- 确定 ----------------------------------------------------------------------------
    // The first refusal (its message and the field), nothing when the entry may be posted.
    CSaveOutcome Check() const;
    // The question asked before posting.
    QString Question() const;
    // After Yes: a transfer's name gets the amount ("工行存款" + "500").
    void Confirmed();
    // 确定 as a whole: Check, Question through ask, Confirmed. Saved when the entry may
    // close; Refused or Stopped leave it open with everything as typed.
    CSaveOutcome Accept(CSaveQuestions& ask);

    // The posting of a checked entry: columns from the bank display names the entry opened
    // with (BankColumnOf).
    CCashBookEntry Entry() const;
};

namespace AddIncome {

// Posts a checked and confirmed entry: the fixed-asset row (when asked for) and the
// journal posting in one unit of work. Saved with *after the balances of the totals row
// afterwards (brought to cents, the net assets the six accounts); Refused when a value is
// not one (nothing written); Failed with the database's message (nothing written).
CSaveOutcome Post(CDbConnection& conn, const CAddIncomeForm& form, CJournalBalances* after = nullptr);

// The caption of the net-assets label beside the pie chart ("净资产%d": the whole part of
// claims + net assets + debts); empty when there are neither claims nor debts (then the
// chart stays hidden).
QString NetAssetsCaption(const CJournalBalances& b);

// The category file of the account set (data folder + account-set prefix), and the data
// folder's file it starts from.
QString CategoryFilePath(const QString& dataDir, const QString& setPrefix);
QString SharedCategoryFilePath(const QString& dataDir);
// Copies the data folder's category file to the account set's copy when the copy is
// missing; returns the copy's path.
QString PrepareCategoryFile(const QString& dataDir, const QString& setPrefix);

} // namespace AddIncome
