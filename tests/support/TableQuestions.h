#pragma once
// The questions of a save answered from a table: every question asked is recorded in order
// and takes the next answer of the table (IDYES, IDNO or IDCANCEL), or the standing answer
// once the table is used up. A fixture may point it at its own record and table, so that
// questions and message boxes share one order.
#include "core/MessageBox.h"
#include "save/SaveOutcome.h"

#include <QStringList>

#include <deque>
#include <ostream>

class CTableQuestions : public CSaveQuestions {
public:
    QStringList asked;
    std::deque<int> answers;
    int otherwise = IDYES;

    CTableQuestions() = default;
    CTableQuestions(QStringList* record, std::deque<int>* table, const int* standing)
        : m_record(record), m_table(table), m_standing(standing)
    {
    }

    bool Confirm(const QString& question) override { return Next(question) == IDYES; }
    int Choose(const QString& question) override
    {
        const int a = Next(question);
        return a == IDYES ? 1 : a == IDNO ? 0 : -1;
    }
    // a notice is recorded beside the questions and takes no answer
    void Notify(const QString& notice) override { (m_record ? *m_record : asked) << notice; }

private:
    int Next(const QString& question)
    {
        (m_record ? *m_record : asked) << question;
        std::deque<int>& table = m_table ? *m_table : answers;
        if (table.empty())
            return m_standing ? *m_standing : otherwise;
        const int a = table.front();
        table.pop_front();
        return a;
    }
    QStringList* m_record = nullptr;
    std::deque<int>* m_table = nullptr;
    const int* m_standing = nullptr;
};

inline void PrintTo(SaveStatus s, std::ostream* os)
{
    static const char* const names[] = {"Saved", "Refused", "Stopped", "Failed"};
    *os << names[int(s)];
}

inline void PrintTo(const CSaveOutcome& o, std::ostream* os)
{
    PrintTo(o.status, os);
    if (!o.message.isEmpty())
        *os << " \"" << o.message.toStdString() << "\"";
    if (o.line >= 0)
        *os << " line " << o.line;
    if (!o.field.isEmpty())
        *os << " field " << o.field.toStdString();
}
