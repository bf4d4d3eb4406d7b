#pragma once
// The display names of the five bank accounts (the journal columns 活期, 定期, 信用卡,
// 银行1 and 银行2, by position) in the account set's 银行名称.txt: GBK, one name a line;
// empty lines are skipped and only the first five names count.
//
// After the operator edited the file (修改银行) it is read back with the names that would
// break the postings refused: 银行1 and 银行2 (journal column names), 现金 (every cash
// posting would go to that bank) and 债权 / 债务 (the claims and debts, which the bank
// lookup passes through). Each refused line is reported and skipped; the names after it
// move up one position; positions without a name keep theirs.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace BankNames {

// The account set's file: data folder + account-set prefix + "银行名称.txt".
QString FilePath(const QString& dataDir, const QString& setPrefix);
// The file written when it is missing: 工行, 农行, 建行, 中行, 交行 (no line end at the end).
QByteArray DefaultBytes();
// Writes the default file when there is none; false when it cannot be written.
bool EnsureFile(const QString& path);

struct CReading {
    bool read = false;   // false: the file could not be read (the names stay)
    QStringList names;   // at most five, in position order
    QStringList refusals; // the message of each refused line, in file order
};
// Reads an edited file back.
CReading Read(const QString& path);
// The refusal of a name ("不能用“银行1”作银行名称！"), empty when it may be a bank's name.
QString Refusal(const QString& name);
// Puts the names read into positions 0.. of names; the others keep theirs.
void Apply(const CReading& reading, QString (&names)[5]);

} // namespace BankNames
