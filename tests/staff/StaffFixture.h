#pragma once
// A fresh account set for the staff and monthly table tests, with the helpers they share:
// rows written straight into a table, single values read back, and questions answered
// from a table.
#include "support/InsertRow.h"
#include "support/AppFixture.h"
#include "support/TableQuestions.h"
#include "support/Utf8Text.h"

#include "db/Connection.h"
#include "staff/MonthTableRules.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <utility>

class StaffFixture : public AppFixture {
protected:
    QVariant Value(const QString& sql, const QVariantList& p = {}) { return Db().QueryValue(sql, p); }
    double Num(const QString& sql, const QVariantList& p = {}) { return Value(sql, p).toDouble(); }
    int Count(const QString& table, const QString& where = QString())
    {
        return Value(U("SELECT COUNT(*) FROM ") + table + (where.isEmpty() ? QString() : U(" WHERE ") + where)).toInt();
    }
    // Inserts a row and returns its key (the table's first field).
    qlonglong Insert(const QString& table, std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        return InsertRowKey(Db(), table, QString(), values, true).toLongLong();
    }
    MonthTable::Table Load(const char* table, const QString& path = QString())
    {
        return MonthTable::Load(Db(), U(table), path);
    }
    CTableQuestions m_ask;
};
