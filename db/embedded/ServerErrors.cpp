#include "db/embedded/ServerErrors.h"

#include "db/embedded/NameRules.h"
#include "db/embedded/Schema.h"
#include "db/embedded/Script.h"
#include "db/embedded/Sqlite.h"

#include <QRegularExpression>

namespace tamme::db::embedded {

namespace {

QString sqlStateOf(int number)
{
    switch (number) {
    case 208:
        return QStringLiteral("42S02");
    case 207:
        return QStringLiteral("42S22");
    case 2714:
        return QStringLiteral("42S01");
    case 2627:
    case 2601:
    case 515:
    case 547:
        return QStringLiteral("23000");
    case 8152:
    case 2628:
        return QStringLiteral("22001");
    case 245:
    case 241:
    case 8114:
        return QStringLiteral("22018");
    case 8115:
        return QStringLiteral("22003");
    case 8134:
        return QStringLiteral("22012");
    case 3902:
    case 3903:
    case 628:
    case 266:
        return QStringLiteral("25000");
    case 823:
    case 824:
        return QStringLiteral("08S01");  // the server ends such a connection
    case 701:
        return QStringLiteral("HY001");
    case 1222:
    case 1105:
    case 3906:
        return QStringLiteral("HY000");
    default:
        return QStringLiteral("42000");
    }
}

QString match(const QString& text, const char* pattern, int group = 1)
{
    const QRegularExpression re{QString::fromLatin1(pattern)};
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(group) : QString();
}

// "main.X" -> "X"
QString withoutSchema(const QString& name)
{
    for (const char* prefix : {"main.", "temp."})
        if (name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return name.mid(qsizetype(qstrlen(prefix)));
    return name;
}

QString objectName(const QString& table) { return QStringLiteral("dbo.") + table; }

QString syntaxNear(const QString& near)
{
    if (isReservedWord(near))
        return QStringLiteral("Incorrect syntax near the keyword '%1'.").arg(near.toUpper());
    return QStringLiteral("Incorrect syntax near '%1'.").arg(near);
}

// The function a user called, whatever the engine calls it in the statement it runs.
QString userFunctionName(const QString& engineName)
{
    QString name = engineName.toLower();
    for (const char* prefix : {"tamme_", "tsql_"})
        if (name.startsWith(QLatin1String(prefix)))
            name = name.mid(qsizetype(qstrlen(prefix)));
    return name;
}

DbError record(int number, const QString& text)
{
    return serverErrorRecord(number, text);
}

struct UniqueKey {
    QString kind;  // "PRIMARY KEY", "UNIQUE KEY", or empty for a unique index
    QString name;
};

// Which key a UNIQUE failure on table.columns broke: a constraint (2627) or an index (2601).
UniqueKey uniqueKeyOf(sqlite3* db, const QString& table, const QStringList& columns, bool primary)
{
    if (primary)
        return {QStringLiteral("PRIMARY KEY"), QStringLiteral("PK_") + table};
    if (!db)
        return {QStringLiteral("UNIQUE KEY"), QStringLiteral("UQ_") + table};
    try {
        StatementHandle indexes = prepare(db, QStringLiteral("SELECT name, origin FROM pragma_index_list(?1) WHERE \"unique\""));
        const QByteArray t = table.toUtf8();
        sqlite3_bind_text(indexes.get(), 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(indexes.get()) == SQLITE_ROW) {
            const QString index = columnText(indexes.get(), 0);
            const QString origin = columnText(indexes.get(), 1);
            StatementHandle info = prepare(db, QStringLiteral("SELECT name FROM pragma_index_info(?1) ORDER BY seqno"));
            const QByteArray i = index.toUtf8();
            sqlite3_bind_text(info.get(), 1, i.constData(), int(i.size()), SQLITE_TRANSIENT);
            QStringList indexed;
            while (sqlite3_step(info.get()) == SQLITE_ROW)
                indexed << columnText(info.get(), 0);
            if (indexed.join(QLatin1Char(',')).compare(columns.join(QLatin1Char(',')), Qt::CaseInsensitive) != 0)
                continue;
            if (origin == QLatin1String("c"))
                return {QString(), index};
            if (origin == QLatin1String("pk"))
                return {QStringLiteral("PRIMARY KEY"), QStringLiteral("PK_") + table};
            return {QStringLiteral("UNIQUE KEY"), QStringLiteral("UQ_%1_%2").arg(table, columns.join(QLatin1Char('_')))};
        }
    } catch (const DbException&) {
        // The key's name only makes the text more precise.
    }
    return {QStringLiteral("UNIQUE KEY"), QStringLiteral("UQ_") + table};
}

DbError uniqueViolation(sqlite3* db, const QString& message, bool primary)
{
    // "UNIQUE constraint failed: T.a, T.b"
    const QString list = message.section(QLatin1Char(':'), 1).trimmed();
    QString table;
    QStringList columns;
    for (const QString& item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        table = withoutSchema(item.trimmed().section(QLatin1Char('.'), 0, -2));
        columns << item.trimmed().section(QLatin1Char('.'), -1);
    }
    const UniqueKey key = uniqueKeyOf(db, table, columns, primary);
    if (key.kind.isEmpty())
        return record(2601, QStringLiteral("Cannot insert duplicate key row in object '%1' with unique index '%2'.")
                                .arg(objectName(table), key.name));
    return record(2627, QStringLiteral("Violation of %1 constraint '%2'. Cannot insert duplicate key in object '%3'.")
                            .arg(key.kind, key.name, objectName(table)));
}

DbError notNullViolation(const QString& message, const StatementContext& context)
{
    // "NOT NULL constraint failed: T.c"
    const QString item = message.section(QLatin1Char(':'), 1).trimmed();
    const QString table = withoutSchema(item.section(QLatin1Char('.'), 0, -2));
    const QString column = item.section(QLatin1Char('.'), -1);
    const QString verb = context.verb == QLatin1String("UPDATE") ? QStringLiteral("UPDATE") : QStringLiteral("INSERT");
    return record(515, QStringLiteral("Cannot insert the value NULL into column '%1', table '%2.dbo.%3'; "
                                      "column does not allow nulls. %4 fails.")
                           .arg(column, context.database, table, verb));
}

DbError constraintError(int code, const QString& message, const StatementContext& context, sqlite3* db)
{
    switch (code) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_ROWID:
        return uniqueViolation(db, message, true);
    case SQLITE_CONSTRAINT_UNIQUE:
        return uniqueViolation(db, message, false);
    case SQLITE_CONSTRAINT_NOTNULL:
        return notNullViolation(message, context);
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return foreignKeyConflict(context.verb.isEmpty() ? QStringLiteral("INSERT") : context.verb, context.database,
                                  context.table, QString(), QString(), context.verb == QLatin1String("DELETE"));
    case SQLITE_CONSTRAINT_CHECK: {
        const QString name = message.section(QLatin1Char(':'), 1).trimmed();
        return record(547, QStringLiteral("The %1 statement conflicted with the CHECK constraint \"%2\". "
                                          "The conflict occurred in database \"%3\", table \"%4\".")
                               .arg(context.verb.isEmpty() ? QStringLiteral("INSERT") : context.verb, name,
                                    context.database, objectName(context.table)));
    }
    case SQLITE_CONSTRAINT_TRIGGER:
        if (message == QLatin1String(kTruncationText))
            return record(8152, message);
        if (message.startsWith(QLatin1String("UNIQUE constraint failed:")))
            return uniqueViolation(db, message, false);  // a second NULL in a unique key
        break;
    default:
        break;
    }
    return record(547, QStringLiteral("The %1 statement conflicted with a constraint in database \"%2\", table \"%3\".")
                           .arg(context.verb.isEmpty() ? QStringLiteral("INSERT") : context.verb, context.database,
                                objectName(context.table)));
}

// Messages of SQLITE_ERROR: names the statement used, its syntax, its shape.
DbError statementError(const QString& m, const StatementContext& context)
{
    if (m.contains(QLatin1String("parser stack overflow")) || m.contains(QLatin1String("Expression tree is too large")))
        return record(191, QStringLiteral("Some part of your SQL statement is nested too deeply. "
                                          "Rewrite the query or break it up into smaller queries."));
    QString x;
    if (!(x = match(m, "^no such table: (.+)$")).isEmpty()) {
        x = withoutSchema(x);
        if (context.verb == QLatin1String("DROP"))
            return record(3701, QStringLiteral("Cannot drop the table '%1', because it does not exist or you do not have permission.").arg(x));
        return record(208, QStringLiteral("Invalid object name '%1'.").arg(x));
    }
    if (!(x = match(m, "^no such (?:view|index): (.+)$")).isEmpty())
        return record(3701, QStringLiteral("Cannot drop the %1 '%2', because it does not exist or you do not have permission.")
                                 .arg(m.contains(QLatin1String("view")) ? QStringLiteral("view") : QStringLiteral("index"), withoutSchema(x)));
    if (!(x = match(m, "^error in index (\\S+) after drop column: no such column: (\\S+)$")).isEmpty())
        return record(5074, QStringLiteral("The index '%1' is dependent on column '%2'.").arg(x, match(m, ": no such column: (\\S+)$")));
    if (!(x = match(m, "^cannot drop (PRIMARY KEY|UNIQUE) column: \"(.+)\"$", 2)).isEmpty())
        return record(5074, QStringLiteral("The object '%1' is dependent on column '%2'.")
                                .arg(m.contains(QLatin1String("PRIMARY")) ? QStringLiteral("PK_") + context.table : QStringLiteral("UQ_%1_%2").arg(context.table, x), x));
    if (!(x = match(m, "^no such column: (.+)$")).isEmpty()) {
        // A table or alias the statement has, with a column it does not have, is 207; an unknown qualifier 4104.
        if (x.contains(QLatin1Char('.')) && !context.names.contains(x.section(QLatin1Char('.'), -2, -2), Qt::CaseInsensitive))
            return record(4104, QStringLiteral("The multi-part identifier \"%1\" could not be bound.").arg(x));
        return record(207, QStringLiteral("Invalid column name '%1'.").arg(x.section(QLatin1Char('.'), -1)));
    }
    if (!(x = match(m, "^table \\S+ has no column named (.+)$")).isEmpty())
        return record(207, QStringLiteral("Invalid column name '%1'.").arg(x));
    if (!(x = match(m, "^no such function: (.+)$")).isEmpty()) {
        if (isServerFunction(x))
            return record(40517, QStringLiteral("'%1' is not supported by the embedded database.").arg(x.toUpper()));
        return record(195, QStringLiteral("'%1' is not a recognized built-in function name.").arg(x));
    }
    if (!(x = match(m, "^wrong number of arguments to function \"?(\\w+)\"?\\(\\)$")).isEmpty())
        return record(174, QStringLiteral("The %1 function was given a number of arguments it does not take.").arg(userFunctionName(x)));
    if (!(x = match(m, "^misuse of window function (\\w+)\\(\\)$")).isEmpty())
        return record(10753, QStringLiteral("The function '%1' must have an OVER clause.").arg(x.toUpper()));
    if (!(x = match(m, "^near \"(.*)\": syntax error$")).isEmpty())
        return record(isReservedWord(x) ? 156 : 102, syntaxNear(x));
    if (!(x = match(m, "^unrecognized token: \"(.*)\"$")).isEmpty())
        return record(102, syntaxNear(x));
    if (m == QLatin1String("incomplete input"))
        return record(102, context.lastToken.isEmpty() ? QStringLiteral("Incorrect syntax near the end of the statement.")
                                                       : QStringLiteral("Incorrect syntax near '%1'.").arg(context.lastToken));
    if (!(x = match(m, "^ambiguous column name: (.+)$")).isEmpty())
        return record(209, QStringLiteral("Ambiguous column name '%1'.").arg(x.section(QLatin1Char('.'), -1)));
    if (!(x = match(m, "^index (.+) already exists$")).isEmpty())
        return record(1913, QStringLiteral("The operation failed because an index or statistics with name '%1' already exists.")
                                .arg(withoutSchema(x).remove(QLatin1Char('"'))));  // the statement names the table
    if (!(x = match(m, "^(?:table|view) (.+) already exists$")).isEmpty())
        return record(2714, QStringLiteral("There is already an object named '%1' in the database.").arg(withoutSchema(x).remove(QLatin1Char('"'))));
    // A subquery used as an expression is read through a table of one column (see ExpressionTyper).
    if (m.startsWith(QLatin1String("table tamme_subquery ")))
        return record(116, QStringLiteral("Only one expression can be specified in the select list when the subquery is not introduced with EXISTS."));
    if (m.contains(QLatin1String("values for")) && m.contains(QLatin1String("columns"))) {
        // "table tamme_rows has 3 values for 2 columns": INSERT ... SELECT; "3 values for 2 columns": VALUES.
        const QRegularExpressionMatch c = QRegularExpression(QStringLiteral("(\\d+) values for (\\d+) columns")).match(m);
        const bool moreValues = c.hasMatch() && c.captured(1).toInt() > c.captured(2).toInt();
        if (m.startsWith(QLatin1String("table ")))
            return record(moreValues ? 121 : 120,
                          moreValues ? QStringLiteral("The select list for the INSERT statement contains more items than the insert list. "
                                                      "The number of SELECT values must match the number of INSERT columns.")
                                     : QStringLiteral("The select list for the INSERT statement contains fewer items than the insert list. "
                                                      "The number of SELECT values must match the number of INSERT columns."));
        return record(moreValues ? 110 : 109,
                      QStringLiteral("There are %1 columns in the INSERT statement than values specified in the VALUES clause. "
                                     "The number of values in the VALUES clause must match the number of columns specified in the INSERT statement.")
                          .arg(moreValues ? QStringLiteral("fewer") : QStringLiteral("more")));
    }
    if (m.contains(QLatin1String("columns but")) && m.contains(QLatin1String("values were supplied")))
        return record(213, QStringLiteral("Column name or number of supplied values does not match table definition."));
    // A list of values where one value stands: a subquery of several columns.
    if (m.startsWith(QLatin1String("sub-select returns")) || m == QLatin1String("row value misused"))
        return record(116, QStringLiteral("Only one expression can be specified in the select list when the subquery is not introduced with EXISTS."));
    if (m.contains(QLatin1String("do not have the same number of result columns")))
        return record(205, QStringLiteral("All queries combined using a UNION, INTERSECT or EXCEPT operator must have an equal number of expressions in their target lists."));
    if (m.startsWith(QLatin1String("misuse of aggregate")))
        return record(147, QStringLiteral("An aggregate may not appear in the WHERE clause unless it is in a subquery contained in a HAVING clause or a select list, "
                                          "and the column being aggregated is an outer reference."));
    if (m.contains(QLatin1String("ORDER BY term out of range")))
        return record(108, QStringLiteral("The ORDER BY position number %1 is out of range of the number of items in the select list.")
                               .arg(match(m, "^(\\d+)")));
    if (m.contains(QLatin1String("ORDER BY term does not match any column")))
        return record(104, QStringLiteral("ORDER BY items must appear in the select list if the statement contains a UNION, INTERSECT or EXCEPT operator."));
    if (!(x = match(m, "^no such collation sequence: (.+)$")).isEmpty())
        return record(448, QStringLiteral("Invalid collation '%1'.").arg(x));
    if (!(x = match(m, "^cannot modify (\\S+) because it is a view$")).isEmpty())
        return record(4405, QStringLiteral("View or function '%1' is not updatable because the modification affects multiple base tables.").arg(x));
    if (m == QLatin1String("too many SQL variables"))
        return record(8003, QStringLiteral("The incoming request has too many parameters. The server supports a maximum of 2100 parameters. "
                                           "Reduce the number of parameters and resend the request."));
    if (m == QLatin1String("integer overflow"))
        return record(8115, QStringLiteral("Arithmetic overflow error converting expression to data type bigint."));
    if (m.contains(QLatin1String("GROUP BY")))
        return record(8120, QStringLiteral("Column is invalid in the select list because it is not contained in either an aggregate function or the GROUP BY clause."));
    return DbError{QStringLiteral("42000"), 0,
                   QStringLiteral("The embedded database could not run the statement (error %1).").arg(SQLITE_ERROR), kErrorSource};
}

}  // namespace

bool isCompileError(int number)
{
    switch (number) {
    case 102: case 103: case 104: case 105: case 107: case 108: case 109: case 110: case 111: case 113:
    case 116: case 120: case 121: case 125: case 135: case 136: case 137: case 141: case 145: case 147:
    case 156: case 164: case 174: case 178: case 189: case 191: case 195: case 205: case 206: case 207:
    case 209: case 213: case 306: case 313: case 402: case 1013: case 4104: case 4145: case 8116: case 8117:
    case 8120: case 8121: case 8127: case 8155: case 169: case 408: case 1033: case 1060: case 10709: case 264: case 40517:
    case 1087:
        return true;
    default:
        return false;
    }
}

DbError serverErrorRecord(int number, const QString& text)
{
    return DbError{sqlStateOf(number), number, text, kErrorSource};
}

void refuseConstruct(const QString& construct)
{
    throw DbException(QList<DbError>{serverErrorRecord(
        40517, QStringLiteral("'%1' is not supported by the embedded database.").arg(construct))});
}

DbError foreignKeyConflict(const QString& verb, const QString& database, const QString& child, const QString& parent,
                           const QString& column, bool referencing)
{
    const QString constraint = parent.isEmpty() ? QStringLiteral("FK_") + child : QStringLiteral("FK_%1_%2").arg(child, parent);
    const QString table = referencing ? child : parent;
    QString text = QStringLiteral("The %1 statement conflicted with the %2 constraint \"%3\". The conflict occurred in database \"%4\"")
                       .arg(verb, referencing ? QStringLiteral("REFERENCE") : QStringLiteral("FOREIGN KEY"), constraint, database);
    if (!table.isEmpty())
        text += QStringLiteral(", table \"%1\"").arg(objectName(table));
    if (!column.isEmpty())
        text += QStringLiteral(", column '%1'").arg(column);
    return record(547, text + QLatin1Char('.'));
}

DbError serverError(int extendedCode, const QString& message, const StatementContext& context, sqlite3* db)
{
    const int primary = extendedCode & 0xff;
    switch (primary) {
    case SQLITE_CONSTRAINT:
        return constraintError(extendedCode, message, context, db);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return record(1222, QStringLiteral("Lock request time out period exceeded."));
    case SQLITE_FULL:
        return record(1105, QStringLiteral("Could not allocate space for object '%1' in database '%2' because the 'PRIMARY' filegroup is full. "
                                           "Create disk space by deleting unneeded files, dropping objects in the filegroup, adding additional "
                                           "files to the filegroup, or setting autogrowth on for existing files in the filegroup.")
                                .arg(context.table.isEmpty() ? QStringLiteral("dbo") : objectName(context.table), context.database));
    case SQLITE_READONLY:
        return record(3906, QStringLiteral("Failed to update database \"%1\" because the database is read-only.").arg(context.database));
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        return record(823, QStringLiteral("The operating system returned error %1 to SQL Server during a read or write of the file "
                                          "of database '%2'. This is a severe system-level error condition that threatens database integrity.")
                               .arg(extendedCode).arg(context.database));
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return record(824, QStringLiteral("SQL Server detected a logical consistency-based I/O error in database '%1'. "
                                          "This is a severe error condition that threatens database integrity.").arg(context.database));
    case SQLITE_NOMEM:
        return record(701, QStringLiteral("There is insufficient system memory in resource pool 'default' to run this query."));
    case SQLITE_INTERRUPT:
        return DbError{QStringLiteral("HYT00"), 0, QStringLiteral("Query timeout expired"), kErrorSource};
    case SQLITE_TOOBIG:
        return record(7119, QStringLiteral("Attempting to grow LOB beyond maximum allowed size of 2147483647 bytes."));
    case SQLITE_MISMATCH:
        return record(245, QStringLiteral("Conversion failed when converting a value to the data type of its column."));
    case SQLITE_ERROR:
        return statementError(message, context);
    default:
        return DbError{QStringLiteral("HY000"), 0,
                       QStringLiteral("The embedded database could not run the statement (error %1).").arg(extendedCode), kErrorSource};
    }
}

void throwServerError(sqlite3* db, const StatementContext& context)
{
    const int code = db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
    throw DbException(QList<DbError>{serverError(code, message, context, db)});
}

}  // namespace tamme::db::embedded
