#pragma once
// Field types, cursor and lock kinds of the data-access layer, and its error.
// The numeric values follow the usual recordset conventions so that screens can
// compare a field's kind with the familiar codes.

#include <QString>
#include <stdexcept>

enum DbFieldType {
    adEmpty = 0,
    adSmallInt = 2,
    adInteger = 3,
    adSingle = 4,
    adDouble = 5,
    adCurrency = 6,
    adDate = 7,
    adBoolean = 11,
    adBigInt = 20,
    adWChar = 130,
    adVarWChar = 202,
    adLongVarWChar = 203,
    adLongVarBinary = 205,
};

// True for the text kinds: the narrow ones (129, 200, 201: char, varchar, long varchar) and
// the wide ones (adWChar, adVarWChar, adLongVarWChar).
inline bool DbIsTextType(int type)
{
    switch (type) {
    case 129: case 200: case 201: case adWChar: case adVarWChar: case adLongVarWChar:
        return true;
    default:
        return false;
    }
}

enum DbCursorType { adOpenForwardOnly = 0, adOpenKeyset = 1, adOpenDynamic = 2, adOpenStatic = 3 };
enum DbLockType { adLockReadOnly = 1, adLockPessimistic = 2, adLockOptimistic = 3 };
enum DbCommandOption { adCmdText = 1 };

// One column of a table or of an open recordset.
struct CDbField {
    QString name;
    int type = adVarWChar;   // DbFieldType
    int definedSize = 0;     // characters for texts, bytes for numbers
    bool autoNumber = false; // the table's counter: never written, read back after a save
    QString declaredType;    // the declared type text as the table defines it
    QString defaultText;     // the column's default as written in the table's definition
    bool money = false;      // an amount or balance: rounded to cents when written (DbValues)
};

// A database error. Everything the layer cannot do (open, prepare, step, convert)
// reaches the caller as this exception, carrying the engine's message.
// What kind of failure an engine reported, where the layer reacts to it.
enum class DbErrorKind {
    Other,
    StaleSchema,  // the statement was made for columns that changed since
    DuplicateKey, // a key or unique value that exists already
    // errors the operator meets (see DbErrors.h for what each tells him to do)
    Locked,         // another connection holds the data longer than the lock wait
    Timeout,        // the server did not answer in time
    Unreachable,    // no connection to the server
    Authentication, // the server refused the login
    NoPassword,     // the server asks for a password the workstation does not have
    Certificate,    // the server could not be verified (its certificate, or no TLS where required)
    DiskFull,       // the disk of the database is full
};

class CDbException : public std::runtime_error {
public:
    explicit CDbException(const QString& description, DbErrorKind kind = DbErrorKind::Other)
        : std::runtime_error(description.toStdString()), m_strDescription(description), m_kind(kind) {}
    const QString& Description() const { return m_strDescription; }
    DbErrorKind Kind() const { return m_kind; }

private:
    QString m_strDescription;
    DbErrorKind m_kind = DbErrorKind::Other;
};

// Maps a declared column type ("VARCHAR(50)", "DOUBLE", "DATETIME" …) to a field kind and size.
void DbClassifyDeclaredType(const QString& declared, int& type, int& definedSize);

// True for the kinds that hold numbers (integers, floating point, currency, yes/no).
bool DbIsNumericType(int type);
