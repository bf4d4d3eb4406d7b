/*
 * Holds the rules of an income, expense or transfer entry apart from its window, and posts the
 * finished entry. Each change of category, kind, account or amount updates the dependent texts,
 * captions and shown flags in the form's fields. Accept then checks the entry, asks the operator
 * and completes a transfer's name; Entry turns the texts into typed values, and Post writes them
 * in one unit of work. Accept has to come before Post, because Post repeats the check but neither
 * asks nor completes the name. The last functions locate the category file and create an account
 * set's own copy.
 */
#include "finance/AddIncomeRules.h"

#include "core/BankColumn.h"
#include "core/Gbk.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "core/RecordFields.h"
#include "finance/BankNames.h"
#include "db/Connection.h"
#include "db/DbErrors.h"
#include "db/DbValues.h"
#include "db/Recordset.h"
#include "db/ValueText.h"
#include "save/Values.h"

#include <cmath>

namespace {

// Gives an empty text for a kind that is none of the three, such as -1 for no choice.
QString KindText(int kind)
{
    switch (kind) {
    case CAddIncomeForm::Income:
        return T("收入");
    case CAddIncomeForm::Expense:
        return T("支出");
    case CAddIncomeForm::Both:
        return T("有收有支");
    default:
        return {};
    }
}

// The amount of a checked entry.
double Amount(const QString& text)
{
    // A text that does not read as money becomes 0 here, so Check has to refuse it beforehand.
    return Values::Number(text, Values::Limit::Money).value_or(0.0);
}

} // namespace

CAddIncomeForm::CAddIncomeForm()
    : m_strLoanCaption{T("别人还我钱"), T("别人借钱给我")},
      m_strPayLabel(T("付款方式")),
      m_strSpendLabel(T("支出方式")),
      m_strAmountLabel(T("收入金额")),
      m_strNoteLabel(T("备    注"))
{
}

void CAddIncomeForm::Open(int mode, const QString (&bankNames)[5], const QString& user, const QDate& today)
{
    m_nMode = mode;
    m_accounts = QStringList{T("现金")};
    for (int i = 0; i < 5; ++i) {
        m_bankNames[i] = bankNames[i];
        m_accounts << bankNames[i];
    }
    m_strPayWay = m_strSpendWay = m_accounts.first();
    if (user == QStringLiteral("Tavrel"))
        m_strNoteLabel = T("单位名称");
    m_strDate = today.toString(QStringLiteral("yyyy-MM-dd"));
    // Category and name are set before ChangeKind, which would otherwise fill the empty fields
    // with 有收有支. Both accounts start as cash, a pair that Check refuses until one of them is
    // changed.
    if (IsTransfer()) {
        m_nKind = Both;
        m_strCategory = T("转帐");
        m_strName = T("转帐");
        ChangeKind(Both);
    }
    m_strPayWay = m_strSpendWay = m_accounts.first();
}

void CAddIncomeForm::SelectCategory(const QStringList& path)
{
    if (path.isEmpty())
        return;
    m_strName = path.last();
    // The last text is the name and the ones above it are joined without a separator: {支出, 生活, 买菜}
    // gives category 支出生活 and name 买菜.
    m_strCategory = path.mid(0, path.size() - 1).join(QString());
    // Four GBK bytes are two Chinese characters, so 支出生活 yields 支出 and 有收有支 yields 有收. Any other
    // beginning leaves the kind as it was.
    const QString head = Gbk::LeftBytes(m_strCategory, 4);
    if (head == T("支出")) {
        m_nKind = Expense;
    } else if (head == T("收入")) {
        m_nKind = Income;
    }
    if (head == T("有收")) {
        m_nKind = Both;
        m_bSpendShown = true;
    } else {
        m_bSpendShown = false;
    }
    m_bFixedAssetShown = m_strName.contains(T("固定资产")) || m_strCategory.contains(T("固定资产"));
    // The tick is dropped together with its box; otherwise Post would add a fixed asset that the
    // operator can no longer see or untick.
    if (!m_bFixedAssetShown)
        m_bFixedAsset = false;
    m_bLoanShown = m_strName == T("借款");
    if (m_bLoanShown) {
        if (head == T("支出")) {
            m_strLoanCaption[0] = T("我借钱给别人");
            m_strLoanCaption[1] = T("我还钱给别人");
        } else if (head == T("收入")) {
            m_strLoanCaption[0] = T("别人还钱给我");
            m_strLoanCaption[1] = T("别人借钱给我");
        }
    }
    // The captions may now mean something else, so an earlier loan choice is not carried over.
    m_nLoanKind = -1;
}

void CAddIncomeForm::ChangeKind(int kind)
{
    m_nKind = kind;
    m_strAmountLabel = T("收入金额");
    if (kind == Both) {
        if (IsTransfer()) {
            m_strPayLabel = T("转入");
            m_strSpendLabel = T("转出");
        } else {
            m_strPayLabel = T("收款方式");
        }
        m_bSpendShown = true;
    } else {
        m_strPayLabel = T("付款方式");
        if (kind == Expense)
            m_strAmountLabel = T("支出金额");
        m_bSpendShown = false;
    }
    const QString text = KindText(kind);
    // The name is filled only when the category was empty too; texts already entered are kept.
    if (m_strCategory.isEmpty()) {
        m_strCategory = text;
        if (m_strName.isEmpty())
            m_strName = text;
    }
    // Swaps only a text that is exactly the opposite kind: after switching from expense to income,
    // 支出 becomes 收入, while 支出生活 stays. This comes before the tests below, which judge the new
    // category and name.
    if (kind == Income || kind == Expense) {
        const QString other = KindText(kind == Income ? Expense : Income);
        if (m_strCategory == other)
            m_strCategory = text;
        if (m_strName == other)
            m_strName = text;
    }
    m_bFixedAssetShown = m_strName.contains(T("固定资产")) || m_strCategory.contains(T("固定资产"));
    if (!m_bFixedAssetShown)
        m_bFixedAsset = false;
    m_bLoanShown = m_strName == T("借款");
    if (m_bLoanShown) {
        if (m_strCategory == T("支出")) {
            m_strLoanCaption[0] = T("我借钱给别人");
            m_strLoanCaption[1] = T("我还钱给别人");
        } else if (m_strCategory == T("收入")) {
            m_strLoanCaption[0] = T("别人还钱给我");
            m_strLoanCaption[1] = T("别人借钱给我");
        }
    }
    m_nLoanKind = -1;
}

void CAddIncomeForm::ChangeAmount(const QString& text)
{
    m_strAmount = text;
    m_strAmount2 = text;
}

// Outside a transfer this only stores the two accounts. In a transfer the name runs from the
// spending to the receiving account: from A to B gives A->B转账, from A to cash gives 取款 with 从A取现,
// and from cash to B gives 存款 with B存款.
void CAddIncomeForm::ChangeAccounts(const QString& payWay, const QString& spendWay)
{
    m_strPayWay = payWay;
    m_strSpendWay = spendWay;
    if (!IsTransfer())
        return;
    const QString cash = T("现金");
    m_strCategory = T("转帐");
    m_strName = m_strSpendWay + T("->") + m_strPayWay + T("转账");
    if (m_strPayWay == cash && m_strSpendWay != cash) {
        m_strCategory = T("取款");
        m_strName = T("从") + m_strSpendWay + T("取现");
    } else if (m_strSpendWay == cash && m_strPayWay != cash) {
        m_strCategory = T("存款");
        m_strName = m_strPayWay + T("存款");
    }
}

void CAddIncomeForm::ChooseLoan(int option)
{
    // Other values, including -1, change nothing; this also keeps the index inside the two
    // captions.
    if (option != 0 && option != 1)
        return;
    m_nLoanKind = option;
    m_strNote = m_strLoanCaption[option];
}

// Reports the first failing rule only, so the order of the tests decides which message appears. It
// changes nothing, which lets Accept and Post both call it.
CSaveOutcome CAddIncomeForm::Check() const
{
    if (IsTransfer() && m_strPayWay == m_strSpendWay)
        return CSaveOutcome::Refusal(T("收支方式不能相同！"), -1, T("支付方式"));
    if (m_nKind < 0)
        return CSaveOutcome::Refusal(T("请选择收入/支出/有收有支!"), -1, T("收支"));
    // a blank amount is no amount: it is refused like an empty one, never posted as 0
    if (!Values::Number(m_strAmount, Values::Limit::Money, true))
        return CSaveOutcome::Refusal(T("请输入金额!"), -1, T("收"));
    if (m_nKind == Both && !Values::Number(m_strAmount2, Values::Limit::Money, true))
        return CSaveOutcome::Refusal(T("请输入支出金额!"), -1, T("支"));
    if (ValueText::IsBlank(m_strCategory))
        return CSaveOutcome::Refusal(T("请选择类别!"), -1, T("收支类别"));
    if (ValueText::IsBlank(m_strName))
        return CSaveOutcome::Refusal(T("请输入名称!"), -1, T("收支名称"));
    // a text the database cannot keep (a NUL) is refused here, with its field, never by the write
    const std::pair<const char*, const QString*> texts[] = {
        {"收支类别", &m_strCategory}, {"收支名称", &m_strName}, {"备注", &m_strNote}};
    for (const auto& [field, text] : texts)
        if (!DbValues::IsStorableText(*text))
            return CSaveOutcome::Refusal(Values::FieldTextMessage(T(field), *text), -1, T(field));
    // Tests the same converted text that Entry later hands on, while the message quotes what was
    // typed. ReadDate refuses days that are not in the calendar, such as 2025-02-30.
    const QString date = Values::DateToWrite(m_strDate);
    if (!RecordFields::IsDateText(date) || !ValueText::ReadDate(date))
        return CSaveOutcome::Refusal(Values::FieldDateMessage(T("日期"), m_strDate), -1, T("日期"));
    return CSaveOutcome::Done();
}

// Quotes the amounts as typed. The default case names both accounts and serves transfers as well,
// since their kind is Both.
QString CAddIncomeForm::Question() const
{
    switch (m_nKind) {
    case Income:
        return T("确实“") + m_strPayWay + T("”收入") + m_strAmount + T("元吗?");
    case Expense:
        return T("确实“") + m_strPayWay + T("”支出") + m_strAmount + T("元吗?");
    default:
        return T("确实“") + m_strPayWay + T("”收入") + m_strAmount + T("元，“") + m_strSpendWay + T("”支出") +
               m_strAmount2 + T("元吗?");
    }
}

// Completes a transfer's name with its amount: A->B转账 with 500 becomes A->B转账500. Each call
// appends again, so it runs only after the operator has agreed; a declined question leaves the
// name alone.
void CAddIncomeForm::Confirmed()
{
    if (IsTransfer())
        m_strName += m_strAmount;
}

CSaveOutcome CAddIncomeForm::Accept(CSaveQuestions& ask)
{
    CSaveOutcome refusal = Check();
    if (!refusal)
        return refusal;
    if (!ask.Confirm(Question()))
        return CSaveOutcome::Stop();
    Confirmed();
    return CSaveOutcome::Done();
}

CCashBookEntry CAddIncomeForm::Entry() const
{
    CCashBookEntry e;
    e.kind = m_nKind == Expense ? CCashBookEntry::Expense : m_nKind == Both ? CCashBookEntry::Both
                                                                            : CCashBookEntry::Income;
    e.transfer = IsTransfer();
    // A loan choice counts only for plain income or expense; with Both it is passed as -1.
    e.loan = m_nKind == Both ? -1 : m_nLoanKind;
    e.payWay = m_strPayWay;
    e.spendWay = m_strSpendWay;
    // Trailing blanks are cut for the column lookup only; payWay keeps the text as entered.
    e.payColumn = BankColumnOf(TextFile::TrimTrailingBlanks(m_strPayWay), m_bankNames);
    // Without a spending side the column falls back to cash and the second amount is 0: an expense
    // of 30 from A gives amount 30 and amount2 0.
    e.spendColumn = m_nKind == Both ? BankColumnOf(m_strSpendWay, m_bankNames) : T("现金");
    e.amount = Amount(m_strAmount);
    e.amount2 = m_nKind == Both ? Amount(m_strAmount2) : 0.0;
    e.date = Values::DateToWrite(m_strDate);
    e.category = m_strCategory;
    e.name = m_strName;
    e.note = m_strNote;
    return e;
}

namespace AddIncome {

CSaveOutcome Post(CDbConnection& conn, const CAddIncomeForm& form, CJournalBalances* after)
{
    // Checks again because the form's fields can be changed between Accept and this call.
    CSaveOutcome refusal = form.Check();
    if (!refusal)
        return refusal;
    const CCashBookEntry entry = form.Entry();
    try {
        // The asset row and the cash book entry share one unit of work: an exception from either
        // skips Commit and is returned as a failure with its description.
        CUnitOfWork work(conn);
        if (form.m_bFixedAsset) {
            CRecordset asset;
            // The condition matches no row; the recordset is opened only to add one.
            asset.Open(conn, T("SELECT * FROM 固定资产 where false"));
            asset.AddNew();
            asset.SetValue(T("购买日期"), entry.date);
            asset.SetValue(T("物品名称"), form.m_strName);
            asset.SetValue(T("单价"), entry.amount);
            // One piece is recorded, so unit price, total and current value all equal the entry's
            // amount.
            asset.SetValue(T("数量"), 1);
            asset.SetValue(T("金额"), entry.amount);
            asset.SetValue(T("现价"), entry.amount);
            asset.SetValue(T("备注"), Gbk::LeftBytes(form.m_strNote, 255));
            asset.Update();
        }
        const CJournalBalances balances = CJournalWriter(conn).PostCashBook(entry);
        work.Commit();
        // after may be null, and it is filled only once the commit has succeeded.
        if (after)
            *after = balances;
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done();
}

// Empty when there are neither claims nor debts. Otherwise the three figures are added with their
// own signs and cut toward zero: 100.5, 50.4 and -20 make 130.9, shown as 130.
QString NetAssetsCaption(const CJournalBalances& b)
{
    if (b.claims == 0 && b.debts == 0)
        return {};
    return T("净资产") + QString::number(qlonglong(std::trunc(b.claims + b.net + b.debts)));
}

// The parts are simply joined, so dataDir has to end with its separator. An empty prefix gives the
// shared file's path.
QString CategoryFilePath(const QString& dataDir, const QString& setPrefix)
{
    return dataDir + setPrefix + T("消费类别.txt");
}

QString SharedCategoryFilePath(const QString& dataDir)
{
    return dataDir + T("消费类别.txt");
}

QString PrepareCategoryFile(const QString& dataDir, const QString& setPrefix)
{
    const QString path = CategoryFilePath(dataDir, setPrefix);
    // Copies only when the set has no file yet, so later edits are not overwritten by the shared
    // list.
    if (!TextFile::Exists(path))
        TextFile::CopyFile(SharedCategoryFilePath(dataDir), path);
    return path;
}

} // namespace AddIncome
