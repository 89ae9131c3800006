#pragma once
// Values crossing between the layer (QVariant) and SQLite: binding,
// declared-type mapping and the reading of result rows.
// Dates are stored as text "YYYY-MM-DDTHH:MM:SS.zzz" so that they sort and
// compare as text.

#include "db/Database.h"
#include "db/embedded/DateTime.h"

#include <QHash>

#include <sqlite3.h>

#include <string>
#include <vector>

namespace tamme::db::embedded {

QString formatDateTime(const QDateTime& value);
// Parses "YYYY-MM-DD[( |T)HH:MM[:SS[.fff]]]" into the local date-time of
// that wall-clock reading; invalid when it does not fit.
QDateTime parseDateTime(const char* text, int length);
// Whether text is exactly in the stored date-time form (with 'T' and milliseconds).
bool looksLikeStoredDateTime(const char* text, int length);

// A declared column type ("NVARCHAR(128)", "datetime", ...) as a field type and size.
FieldDef fieldFromDeclaredType(const QString& name, const char* declaredType);

// A value given to a variable or parameter of the declared type, converted
// as the server converts it on assignment: text read as a date or a number,
// numbers rounded to a decimal's scale, text cut to the type's length, and
// the server's error (245, 241, 8115, ...) where it refuses. A datetime comes
// back as its stored text. reading: the session's DATEFORMAT and language.
// sourceType: the value's own declared type where the statement knows it.
QVariant fitToDeclaredType(const QVariant& value, const QString& declaredType, const DateReading& reading = DateReading(),
                           const QString& sourceType = QString());

void bindValue(sqlite3_stmt* s, int index, const QVariant& value);
void resultValue(sqlite3_context* context, const QVariant& value);
// A function argument or column value as a QVariant by its storage class.
QVariant fromSqliteValue(sqlite3_value* value);

// Reads column values of the current row of a statement as the field type says.
class RowReader {
public:
    // hints: declared types by lower-cased column name for columns SQLite
    // leaves untyped (may be null).
    RowReader(sqlite3_stmt* statement, const QHash<QString, QString>* hints);
    const QList<FieldDef>& fields() const { return m_fields; }
    // Appends the current row; call for every row. Fixes undeclared column
    // types from the first non-null value.
    void readRow(Rows& rows);

private:
    void append(Rows& rows, size_t column, sqlite3_value* value, int storage);
    void appendText(Rows& rows, size_t column, sqlite3_value* value, FieldType type);
    void appendDecimal(Rows& rows, size_t column, sqlite3_value* value, int storage);
    sqlite3_stmt* m_stmt;
    QList<FieldDef> m_fields;
    std::vector<FieldType> m_types;  // as in m_fields, read without touching the shared list
    std::vector<char> m_undeclared;
    // Lists repeat texts (names, rooms, flags) from row to row; a repeated
    // text shares the previous row's value instead of being decoded again.
    struct LastText {
        std::string bytes;  // keeps its capacity, so a miss costs no allocation
        QVariant value;
        FieldType type = FieldType::Unknown;
        int hits = 0;
        int misses = 0;
        bool worthIt() const { return misses < 16 || hits * 4 >= misses; }
    };
    std::vector<LastText> m_last;
    LastText m_lastDate;  // shared by all date columns: a row often repeats one date
};

}  // namespace tamme::db::embedded
