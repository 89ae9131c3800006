#include "db/embedded/Catalog.h"

#include "db/embedded/ColumnRecords.h"
#include "db/embedded/FunctionSupport.h"
#include "db/embedded/NameRules.h"
#include "db/embedded/Schema.h"
#include "db/embedded/ServerErrors.h"
#include "db/embedded/SqlType.h"
#include "db/embedded/Sqlite.h"
#include "db/embedded/Values.h"

#include <QRegularExpression>
#include <QSet>

#include <optional>

namespace tamme::db::embedded {

namespace {

using Kind = SqlType::Kind;

// ---- objects ------------------------------------------------------------------

struct CatalogObject {
    QString name;
    QString type;  // "U", "V", "P", "FN", "IF"
};

// The routine's type as the server keeps it: a function returning TABLE is an inline table-valued one.
QString routineType(const QString& kind, const QString& definition)
{
    if (kind == QLatin1String("P"))
        return QStringLiteral("P");
    static const QRegularExpression returnsTable(QStringLiteral("\\bRETURNS\\s+TABLE\\b"), QRegularExpression::CaseInsensitiveOption);
    return returnsTable.match(definition).hasMatch() ? QStringLiteral("IF") : QStringLiteral("FN");
}

std::vector<CatalogObject> catalogObjects(sqlite3* db)
{
    std::vector<CatalogObject> out;
    {
        StatementHandle s = prepare(db, QStringLiteral("SELECT name, type FROM main.sqlite_master WHERE type IN ('table', 'view')"));
        while (sqlite3_step(s.get()) == SQLITE_ROW) {
            const QString name = columnText(s.get(), 0);
            if (!isEngineName(name))
                out.push_back({name, columnText(s.get(), 1) == QLatin1String("view") ? QStringLiteral("V") : QStringLiteral("U")});
        }
    }
    StatementHandle s = prepare(db, QStringLiteral("SELECT name, kind, definition FROM main.tamme_routines"));
    while (sqlite3_step(s.get()) == SQLITE_ROW)
        out.push_back({columnText(s.get(), 0), routineType(columnText(s.get(), 1), columnText(s.get(), 2))});
    return out;
}

// An object by a name as a user writes it ("dbo.[YKSUS]"); none for another schema.
std::optional<CatalogObject> findObject(sqlite3* db, const QString& written)
{
    const QString trimmed = written.trimmed();
    const QString bare = bareObjectName(trimmed);
    const QString qualifier = trimmed.left(trimmed.size() - bare.size()).section(QLatin1Char('.'), -2, -2).remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    if (!qualifier.isEmpty() && qualifier.compare(QLatin1String("dbo"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    for (const CatalogObject& o : catalogObjects(db))
        if (o.name.compare(bare, Qt::CaseInsensitive) == 0)
            return o;
    return std::nullopt;
}

std::optional<CatalogObject> findObject(sqlite3* db, qint64 id)
{
    for (const CatalogObject& o : catalogObjects(db))
        if (catalogObjectId(o.name) == id)
            return o;
    return std::nullopt;
}

// ---- columns and types ----------------------------------------------------------

struct CatalogColumn {
    QString name;
    QString declaredType;
    bool notNull = false;
    int primaryKey = 0;
    int hidden = 0;  // 2, 3: a computed column
};

std::vector<CatalogColumn> columnsOf(sqlite3* db, const QString& table)
{
    std::vector<CatalogColumn> out;
    StatementHandle s = prepare(db, QStringLiteral("SELECT name, type, \"notnull\", pk, hidden FROM pragma_table_xinfo(?1)"));
    bindValue(s.get(), 1, table);
    while (sqlite3_step(s.get()) == SQLITE_ROW)
        out.push_back({columnText(s.get(), 0), SqlType::ofStoredColumn(columnText(s.get(), 1)), sqlite3_column_int(s.get(), 2) != 0,
                       sqlite3_column_int(s.get(), 3), sqlite3_column_int(s.get(), 4)});
    return out;
}

std::optional<CatalogColumn> findColumn(sqlite3* db, const QString& table, const QString& column)
{
    for (const CatalogColumn& c : columnsOf(db, table))
        if (c.name.compare(column, Qt::CaseInsensitive) == 0)
            return c;
    return std::nullopt;
}

bool isIdentity(sqlite3* db, const QString& table, const QString& column)
{
    int autoincrement = 0;
    const QByteArray t = table.toUtf8();
    const QByteArray c = column.toUtf8();
    if (sqlite3_table_column_metadata(db, "main", t.constData(), c.constData(), nullptr, nullptr, nullptr, nullptr, &autoincrement)
        != SQLITE_OK)
        return false;
    return autoincrement != 0;
}

QString collationOf(sqlite3* db, const QString& table, const QString& column)
{
    const char* collation = nullptr;
    const QByteArray t = table.toUtf8();
    const QByteArray c = column.toUtf8();
    if (sqlite3_table_column_metadata(db, "main", t.constData(), c.constData(), nullptr, &collation, nullptr, nullptr, nullptr)
        != SQLITE_OK || !collation)
        return QString();
    return QString::fromUtf8(collation);
}

struct TypeId {
    Kind kind;
    int id;
    const char* name;
};

const TypeId kTypeIds[] = {
    {Kind::Image, 34, "image"}, {Kind::Text, 35, "text"}, {Kind::UniqueIdentifier, 36, "uniqueidentifier"},
    {Kind::Date, 40, "date"}, {Kind::Time, 41, "time"}, {Kind::DateTime2, 42, "datetime2"},
    {Kind::DateTimeOffset, 43, "datetimeoffset"}, {Kind::TinyInt, 48, "tinyint"}, {Kind::SmallInt, 52, "smallint"},
    {Kind::Int, 56, "int"}, {Kind::SmallDateTime, 58, "smalldatetime"}, {Kind::Real, 59, "real"},
    {Kind::Money, 60, "money"}, {Kind::DateTime, 61, "datetime"}, {Kind::Float, 62, "float"},
    {Kind::NText, 99, "ntext"}, {Kind::Bit, 104, "bit"}, {Kind::Decimal, 106, "decimal"},
    {Kind::SmallMoney, 122, "smallmoney"}, {Kind::BigInt, 127, "bigint"}, {Kind::VarBinary, 165, "varbinary"},
    {Kind::VarChar, 167, "varchar"}, {Kind::Binary, 173, "binary"}, {Kind::Char, 175, "char"},
    {Kind::NChar, 239, "nchar"}, {Kind::NVarChar, 231, "nvarchar"},
};

// A declared type as the catalog names it: numeric is a type of its own beside decimal, sysname an alias of nvarchar.
struct CatalogType {
    SqlType type;
    int systemTypeId = 0;
    int userTypeId = 0;
    QString name;      // the user type's name ("sysname")
    QString baseName;  // the system type's ("nvarchar")
};

std::optional<CatalogType> catalogType(const QString& declared)
{
    const SqlType type = SqlType::parse(declared);
    if (!type.isKnown())
        return std::nullopt;
    CatalogType t{type, 0, 0, {}, {}};
    const QString word = declared.trimmed().section(QLatin1Char('('), 0, 0).trimmed().toLower();
    for (const TypeId& id : kTypeIds)
        if (id.kind == type.kind) {
            t.systemTypeId = id.id;
            t.baseName = QLatin1String(id.name);
        }
    if (word == QLatin1String("numeric")) {
        t.systemTypeId = 108;
        t.baseName = QStringLiteral("numeric");
    } else if (word == QLatin1String("timestamp") || word == QLatin1String("rowversion")) {
        t.systemTypeId = 189;
        t.baseName = QStringLiteral("timestamp");
    }
    t.userTypeId = t.systemTypeId;
    t.name = t.baseName;
    if (word == QLatin1String("sysname")) {
        t.userTypeId = 256;
        t.name = QStringLiteral("sysname");
    }
    return t;
}

int maxLength(const SqlType& t)
{
    if (t.length == SqlType::kMax)
        return -1;
    switch (t.kind) {
    case Kind::Text:
    case Kind::NText:
    case Kind::Image:
        return 16;
    case Kind::Char:
    case Kind::VarChar:
    case Kind::Binary:
    case Kind::VarBinary:
        return std::max(t.length, 1);
    case Kind::NChar:
    case Kind::NVarChar:
        return 2 * std::max(t.length, 1);
    case Kind::Decimal:
        return decimalDataLength(t.precision);
    default:
        return fixedDataLength(t);
    }
}

int precisionOf(const SqlType& t)
{
    switch (t.kind) {
    case Kind::Bit: return 1;
    case Kind::TinyInt: return 3;
    case Kind::SmallInt: return 5;
    case Kind::Int: return 10;
    case Kind::BigInt: return 19;
    case Kind::Decimal: return t.precision;
    case Kind::SmallMoney: return 10;
    case Kind::Money: return 19;
    case Kind::Real: return 24;
    case Kind::Float: return 53;
    case Kind::Date: return 10;
    case Kind::Time: return t.precision == 0 ? 8 : 9 + t.precision;
    case Kind::SmallDateTime: return 16;
    case Kind::DateTime: return 23;
    case Kind::DateTime2: return t.precision == 0 ? 19 : 20 + t.precision;
    case Kind::DateTimeOffset: return t.precision == 0 ? 26 : 27 + t.precision;
    default: return 0;
    }
}

int scaleOf(const SqlType& t)
{
    switch (t.kind) {
    case Kind::Decimal: return t.scale;
    case Kind::SmallMoney:
    case Kind::Money: return 4;
    case Kind::DateTime: return 3;
    case Kind::Time:
    case Kind::DateTime2:
    case Kind::DateTimeOffset: return t.precision;
    default: return 0;
    }
}

bool isNumericForSchema(const SqlType& t)
{
    return t.isNumeric() && t.kind != Kind::Bit;
}

// One property of a declared type, as the catalog views read it.
QVariant typeProperty(const QString& declared, const QString& what)
{
    const std::optional<CatalogType> ct = catalogType(declared);
    if (!ct)
        return QVariant();
    const SqlType& t = ct->type;
    const bool characters = t.isCharacter();
    if (what == QLatin1String("system_type_id"))
        return ct->systemTypeId;
    if (what == QLatin1String("user_type_id"))
        return ct->userTypeId;
    if (what == QLatin1String("data_type"))
        return ct->baseName;
    if (what == QLatin1String("max_length"))
        return maxLength(t);
    if (what == QLatin1String("precision"))
        return precisionOf(t);
    if (what == QLatin1String("scale"))
        return scaleOf(t);
    if (what == QLatin1String("character_maximum_length")) {
        if (t.kind == Kind::Text)
            return 2147483647;
        if (t.kind == Kind::NText)
            return 1073741823;
        if (t.kind == Kind::Image)
            return 2147483647;
        if (characters || t.isBinary())
            return t.length == SqlType::kMax ? -1 : std::max(t.length, 1);
        return QVariant();
    }
    if (what == QLatin1String("character_octet_length")) {
        if (t.kind == Kind::Text || t.kind == Kind::Image)
            return 2147483647;
        if (t.kind == Kind::NText)
            return 2147483646;
        if (characters || t.isBinary())
            return t.length == SqlType::kMax ? -1 : maxLength(t);
        return QVariant();
    }
    if (what == QLatin1String("numeric_precision"))
        return isNumericForSchema(t) ? QVariant(precisionOf(t)) : QVariant();
    if (what == QLatin1String("numeric_precision_radix"))
        return isNumericForSchema(t) ? QVariant(t.isApproximate() ? 2 : 10) : QVariant();
    if (what == QLatin1String("numeric_scale"))
        return isNumericForSchema(t) && !t.isApproximate() ? QVariant(scaleOf(t)) : QVariant();
    if (what == QLatin1String("datetime_precision")) {
        if (!t.isTemporal())
            return QVariant();
        return t.kind == Kind::Date || t.kind == Kind::SmallDateTime ? 0 : scaleOf(t);
    }
    return QVariant();
}

// ---- functions ------------------------------------------------------------------

using namespace functions;

sqlite3* catalogDb(sqlite3_context* c)
{
    return sqlite3_context_db_handle(c);
}

void resultCatalogValue(sqlite3_context* c, const QVariant& v)
{
    if (v.isNull())
        return sqlite3_result_null(c);
    if (v.typeId() == QMetaType::QString)
        return resultText(c, v.toString());
    sqlite3_result_int64(c, v.toLongLong());
}

void fnObjectId(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(c);
    const std::optional<CatalogObject> o = findObject(catalogDb(c), textArg(argv, 0));
    if (!o || (argc > 1 && textArg(argv, 1).trimmed().compare(o->type, Qt::CaseInsensitive) != 0))
        return sqlite3_result_null(c);
    sqlite3_result_int64(c, catalogObjectId(o->name));
}

void fnObjectName(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(c);
    const std::optional<CatalogObject> o = findObject(catalogDb(c), sqlite3_value_int64(argv[0]));
    (void)argc;
    o ? resultText(c, o->name) : sqlite3_result_null(c);
}

void fnColLength(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(c);
    const std::optional<CatalogObject> o = findObject(catalogDb(c), textArg(argv, 0));
    if (!o || (o->type != QLatin1String("U") && o->type != QLatin1String("V")))
        return sqlite3_result_null(c);
    const std::optional<CatalogColumn> column = findColumn(catalogDb(c), o->name, textArg(argv, 1));
    resultCatalogValue(c, column ? typeProperty(column->declaredType, QStringLiteral("max_length")) : QVariant());
}

void fnColumnProperty(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(c);
    const std::optional<CatalogObject> o = findObject(catalogDb(c), sqlite3_value_int64(argv[0]));
    if (!o || (o->type != QLatin1String("U") && o->type != QLatin1String("V")))
        return sqlite3_result_null(c);
    const std::optional<CatalogColumn> column = findColumn(catalogDb(c), o->name, textArg(argv, 1));
    if (!column)
        return sqlite3_result_null(c);
    const QString property = textArg(argv, 2).trimmed().toLower();
    if (property == QLatin1String("isidentity"))
        return sqlite3_result_int(c, isIdentity(catalogDb(c), o->name, column->name) ? 1 : 0);
    if (property == QLatin1String("allowsnull"))
        return sqlite3_result_int(c, column->notNull || column->primaryKey ? 0 : 1);
    if (property == QLatin1String("iscomputed"))
        return sqlite3_result_int(c, column->hidden >= 2 ? 1 : 0);
    if (property == QLatin1String("precision")) {
        // A character or binary column's precision is its length, -1 for (MAX).
        const QVariant length = typeProperty(column->declaredType, QStringLiteral("character_maximum_length"));
        return resultCatalogValue(c, length.isValid() ? length : typeProperty(column->declaredType, QStringLiteral("precision")));
    }
    if (property == QLatin1String("scale"))
        return resultCatalogValue(c, typeProperty(column->declaredType, QStringLiteral("scale")));
    raise(c, QStringLiteral("'COLUMNPROPERTY(..., '%1')' is not supported by the embedded database.").arg(textArg(argv, 2)), 40517);
}

void fnObjectProperty(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(c);
    const std::optional<CatalogObject> o = findObject(catalogDb(c), sqlite3_value_int64(argv[0]));
    if (!o)
        return sqlite3_result_null(c);
    const QString property = textArg(argv, 1).trimmed().toLower();
    const auto answer = [c](bool yes) { sqlite3_result_int(c, yes ? 1 : 0); };
    if (property == QLatin1String("isusertable") || property == QLatin1String("istable"))
        return answer(o->type == QLatin1String("U"));
    if (property == QLatin1String("isview"))
        return answer(o->type == QLatin1String("V"));
    if (property == QLatin1String("isprocedure"))
        return answer(o->type == QLatin1String("P"));
    if (property == QLatin1String("isscalarfunction"))
        return answer(o->type == QLatin1String("FN"));
    if (property == QLatin1String("isinlinefunction"))
        return answer(o->type == QLatin1String("IF"));
    if (property == QLatin1String("ismsshipped"))
        return answer(false);
    if (property == QLatin1String("tablehasidentity")) {
        if (o->type != QLatin1String("U"))
            return sqlite3_result_null(c);
        bool identity = false;
        for (const CatalogColumn& column : columnsOf(catalogDb(c), o->name))
            identity = identity || isIdentity(catalogDb(c), o->name, column.name);
        return answer(identity);
    }
    raise(c, QStringLiteral("'OBJECTPROPERTY(..., '%1')' is not supported by the embedded database.").arg(textArg(argv, 1)), 40517);
}

void fnTypeName(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(c);
    const qint64 id = sqlite3_value_int64(argv[0]);
    if (id == 108)
        return resultText(c, QStringLiteral("numeric"));
    if (id == 189)
        return resultText(c, QStringLiteral("timestamp"));
    if (id == 256)
        return resultText(c, QStringLiteral("sysname"));
    for (const TypeId& t : kTypeIds)
        if (t.id == id)
            return resultText(c, QLatin1String(t.name));
    sqlite3_result_null(c);
}

void fnTypeId(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(c);
    const QString name = textArg(argv, 0).trimmed();
    if (name.contains(QLatin1Char('(')))
        return sqlite3_result_null(c);
    const std::optional<CatalogType> t = catalogType(name);
    t ? sqlite3_result_int(c, t->userTypeId) : sqlite3_result_null(c);
}

struct SchemaRow {
    const char* name;
    int id;
};

// The schemas of every database of the server.
const SchemaRow kSchemas[] = {
    {"dbo", 1}, {"guest", 2}, {"INFORMATION_SCHEMA", 3}, {"sys", 4}, {"db_owner", 16384}, {"db_accessadmin", 16385},
    {"db_securityadmin", 16386}, {"db_ddladmin", 16387}, {"db_backupoperator", 16389}, {"db_datareader", 16390},
    {"db_datawriter", 16391}, {"db_denydatareader", 16392}, {"db_denydatawriter", 16393},
};

void fnSchemaName(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    if (argc == 0)
        return resultText(c, QStringLiteral("dbo"));
    if (anyNull(argc, argv))
        return sqlite3_result_null(c);
    for (const SchemaRow& s : kSchemas)
        if (s.id == sqlite3_value_int64(argv[0]))
            return resultText(c, QLatin1String(s.name));
    sqlite3_result_null(c);
}

void fnSchemaId(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    if (argc == 0)
        return sqlite3_result_int(c, 1);
    if (anyNull(argc, argv))
        return sqlite3_result_null(c);
    for (const SchemaRow& s : kSchemas)
        if (textArg(argv, 0).compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0)
            return sqlite3_result_int(c, s.id);
    sqlite3_result_null(c);
}

// The identity column of a table and its seed (kept beside the column's definition).
struct Identity {
    QString column;
    qint64 seed = 1;
};

std::optional<Identity> identityOf(sqlite3* db, const QString& table)
{
    for (const CatalogColumn& column : columnsOf(db, table))
        if (isIdentity(db, table, column.name)) {
            StatementHandle s = prepare(db, QStringLiteral("SELECT sql FROM main.sqlite_master WHERE name = ?1 COLLATE NOCASE"));
            bindValue(s.get(), 1, table);
            Identity identity{column.name, 1};
            if (sqlite3_step(s.get()) == SQLITE_ROW)
                identity.seed = identitySeedOf(columnText(s.get(), 0));
            return identity;
        }
    return std::nullopt;
}

void fnIdentCurrent(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(c);
    const std::optional<CatalogObject> o = findObject(catalogDb(c), textArg(argv, 0));
    const std::optional<Identity> identity = o && o->type == QLatin1String("U") ? identityOf(catalogDb(c), o->name) : std::nullopt;
    if (!identity)
        return sqlite3_result_null(c);
    qint64 current = identity->seed;
    StatementHandle s = prepare(catalogDb(c), QStringLiteral("SELECT seq FROM main.sqlite_sequence WHERE name = ?1 COLLATE NOCASE"));
    bindValue(s.get(), 1, o->name);
    if (sqlite3_step(s.get()) == SQLITE_ROW)
        current = std::max(current, sqlite3_column_int64(s.get(), 0));
    sqlite3_result_int64(c, current);
}

void fnIdentSeed(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(c);
    const std::optional<CatalogObject> o = findObject(catalogDb(c), textArg(argv, 0));
    const std::optional<Identity> identity = o && o->type == QLatin1String("U") ? identityOf(catalogDb(c), o->name) : std::nullopt;
    identity ? sqlite3_result_int64(c, identity->seed) : sqlite3_result_null(c);
}

void fnIdentIncrement(sqlite3_context* c, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(c);
    const std::optional<CatalogObject> o = findObject(catalogDb(c), textArg(argv, 0));
    const std::optional<Identity> identity = o && o->type == QLatin1String("U") ? identityOf(catalogDb(c), o->name) : std::nullopt;
    identity ? sqlite3_result_int(c, 1) : sqlite3_result_null(c);
}

// Helpers of the catalog views.
void fnCatalogObjectId(sqlite3_context* c, int, sqlite3_value** argv)
{
    sqlite3_result_int64(c, catalogObjectId(textArg(argv, 0)));
}

void fnCatalogEngineName(sqlite3_context* c, int, sqlite3_value** argv)
{
    sqlite3_result_int(c, isEngineName(textArg(argv, 0)) ? 1 : 0);
}

void fnCatalogType(sqlite3_context* c, int, sqlite3_value** argv)
{
    resultCatalogValue(c, typeProperty(textArg(argv, 0), textArg(argv, 1)));
}

void fnCatalogIdentity(sqlite3_context* c, int, sqlite3_value** argv)
{
    sqlite3_result_int(c, isIdentity(catalogDb(c), textArg(argv, 0), textArg(argv, 1)) ? 1 : 0);
}

void fnCatalogCollation(sqlite3_context* c, int, sqlite3_value** argv)
{
    const std::optional<CatalogType> t = catalogType(textArg(argv, 2));
    if (!t || !t->type.isCharacter())
        return sqlite3_result_null(c);
    const QString collation = collationOf(catalogDb(c), textArg(argv, 0), textArg(argv, 1));
    resultText(c, collation.isEmpty() || collation == QLatin1String("BINARY") ? QStringLiteral("Estonian_CI_AS") : collation);
}

void fnCatalogColumnId(sqlite3_context* c, int, sqlite3_value** argv)
{
    sqlite3_result_int(c, catalogColumnId(catalogDb(c), textArg(argv, 0), sqlite3_value_int(argv[1])));
}

void fnCatalogColumnType(sqlite3_context* c, int, sqlite3_value** argv)
{
    resultText(c, catalogColumnType(catalogDb(c), textArg(argv, 0), textArg(argv, 1), textArg(argv, 2)));
}

const FunctionDef kCatalogFunctions[] = {
    {"object_id", 1, guarded<fnObjectId>, false},
    {"object_id", 2, guarded<fnObjectId>, false},
    {"object_name", 1, guarded<fnObjectName>, false},
    {"object_name", 2, guarded<fnObjectName>, false},
    {"col_length", 2, guarded<fnColLength>, false},
    {"columnproperty", 3, guarded<fnColumnProperty>, false},
    {"objectproperty", 2, guarded<fnObjectProperty>, false},
    {"type_name", 1, guarded<fnTypeName>, true},
    {"type_id", 1, guarded<fnTypeId>, true},
    {"schema_name", 0, guarded<fnSchemaName>, true},
    {"schema_name", 1, guarded<fnSchemaName>, true},
    {"schema_id", 0, guarded<fnSchemaId>, true},
    {"schema_id", 1, guarded<fnSchemaId>, true},
    {"ident_current", 1, guarded<fnIdentCurrent>, false},
    {"ident_seed", 1, guarded<fnIdentSeed>, false},
    {"ident_incr", 1, guarded<fnIdentIncrement>, false},
    {"tamme_catalog_object_id", 1, guarded<fnCatalogObjectId>, true},
    {"tamme_catalog_engine_name", 1, guarded<fnCatalogEngineName>, true},
    {"tamme_catalog_type", 2, guarded<fnCatalogType>, true},
    {"tamme_catalog_identity", 2, guarded<fnCatalogIdentity>, false},
    {"tamme_catalog_collation", 3, guarded<fnCatalogCollation>, false},
    {"tamme_catalog_column_id", 2, guarded<fnCatalogColumnId>, false},
    {"tamme_catalog_column_type", 3, guarded<fnCatalogColumnType>, false},
};

// ---- views ------------------------------------------------------------------

// The columns every object view starts with (sys.objects' own).
const char* const kObjectColumns =
    "tamme_catalog_object_id(o.name) AS object_id, CAST(NULL AS INT) AS principal_id, 1 AS schema_id, "
    "0 AS parent_object_id, %1 AS type, %2 AS type_desc, 0 AS is_ms_shipped, 0 AS is_published, 0 AS is_schema_published";

QString objectColumns(const QString& type, const QString& description)
{
    return QString::fromLatin1(kObjectColumns).arg(type, description);
}

struct ViewDefinition {
    const char* name;        // as the server names it
    QString select;          // what it reads
    const char* unanswered;  // the server's columns of it that are not answered here, by blanks
};

std::vector<ViewDefinition> viewDefinitions()
{
    const QString ci = QStringLiteral(" COLLATE Estonian_CI_AS");
    const QString tables = QStringLiteral(
        "SELECT o.name%1 AS name, %2 FROM main.sqlite_master o "
        "WHERE o.type = '%3' AND NOT tamme_catalog_engine_name(o.name)");
    QString schemas = QStringLiteral("SELECT column1%1 AS name, column2 AS schema_id, column2 AS principal_id FROM (VALUES ").arg(ci);
    bool first = true;
    for (const SchemaRow& s : kSchemas) {
        schemas += QStringLiteral("%1('%2', %3)").arg(first ? QString() : QStringLiteral(", "), QLatin1String(s.name)).arg(s.id);
        first = false;
    }
    schemas += QLatin1Char(')');
    const QString columnSource = QStringLiteral(
        "FROM (SELECT o.name AS object_name, p.cid, p.name, tamme_catalog_column_type(o.name, p.name, p.type) AS type, "
        "p.\"notnull\", p.pk, p.hidden FROM main.sqlite_master o JOIN pragma_table_xinfo(o.name) p "
        "WHERE o.type IN ('table', 'view') AND NOT tamme_catalog_engine_name(o.name)) p");
    return {
        {"sys.tables", tables.arg(ci, objectColumns(QStringLiteral("'U '"), QStringLiteral("'USER_TABLE'")), QStringLiteral("table")),
         "create_date modify_date lob_data_space_id filestream_data_space_id max_column_id_used "
         "lock_on_bulk_load uses_ansi_nulls is_replicated has_replication_filter is_merge_published "
         "is_sync_tran_subscribed has_unchecked_assembly_data text_in_row_limit large_value_types_out_of_row "
         "is_tracked_by_cdc lock_escalation lock_escalation_desc is_filetable is_memory_optimized durability "
         "durability_desc temporal_type temporal_type_desc history_table_id is_remote_data_archive_enabled "
         "is_external history_retention_period history_retention_period_unit "
         "history_retention_period_unit_desc is_node is_edge data_retention_period data_retention_period_unit "
         "data_retention_period_unit_desc ledger_type ledger_type_desc ledger_view_id is_dropped_ledger_table"},
        {"sys.views", tables.arg(ci, objectColumns(QStringLiteral("'V '"), QStringLiteral("'VIEW'")), QStringLiteral("view")),
         "create_date modify_date is_replicated has_replication_filter has_opaque_metadata "
         "has_unchecked_assembly_data with_check_option is_date_correlation_view is_tracked_by_cdc "
         "ledger_view_type ledger_view_type_desc is_dropped_ledger_view"},
        {"sys.procedures",
         QStringLiteral("SELECT o.name%1 AS name, %2 FROM main.tamme_routines o WHERE o.kind = 'P'")
             .arg(ci, objectColumns(QStringLiteral("'P '"), QStringLiteral("'SQL_STORED_PROCEDURE'"))),
         "create_date modify_date is_auto_executed is_execution_replicated is_repl_serializable_only "
         "skips_repl_constraints"},
        {"sys.schemas", schemas, ""},
        {"sys.columns",
         QStringLiteral("SELECT tamme_catalog_object_id(p.object_name) AS object_id, p.name%1 AS name, tamme_catalog_column_id(p.object_name, p.cid) AS column_id, "
                        "tamme_catalog_type(p.type, 'system_type_id') AS system_type_id, "
                        "tamme_catalog_type(p.type, 'user_type_id') AS user_type_id, "
                        "tamme_catalog_type(p.type, 'max_length') AS max_length, tamme_catalog_type(p.type, 'precision') AS precision, "
                        "tamme_catalog_type(p.type, 'scale') AS scale, "
                        "tamme_catalog_collation(p.object_name, p.name, p.type) AS collation_name, "
                        "CASE WHEN p.\"notnull\" OR p.pk > 0 THEN 0 ELSE 1 END AS is_nullable, "
                        "tamme_catalog_identity(p.object_name, p.name) AS is_identity, "
                        "CASE WHEN p.hidden >= 2 THEN 1 ELSE 0 END AS is_computed ")
                 .arg(ci)
             + columnSource,
         "is_ansi_padded is_rowguidcol is_filestream is_replicated is_non_sql_subscribed is_merge_published "
         "is_dts_replicated is_xml_document xml_collection_id default_object_id rule_object_id is_sparse "
         "is_column_set generated_always_type generated_always_type_desc encryption_type encryption_type_desc "
         "encryption_algorithm_name column_encryption_key_id column_encryption_key_database_name is_hidden "
         "is_masked graph_type graph_type_desc is_data_deletion_filter_column ledger_view_column_type "
         "ledger_view_column_type_desc is_dropped_ledger_column"},
        {"INFORMATION_SCHEMA.TABLES",
         QStringLiteral("SELECT db_name()%1 AS TABLE_CATALOG, 'dbo'%1 AS TABLE_SCHEMA, o.name%1 AS TABLE_NAME, "
                        "CASE o.type WHEN 'view' THEN 'VIEW' ELSE 'BASE TABLE' END%1 AS TABLE_TYPE "
                        "FROM main.sqlite_master o WHERE o.type IN ('table', 'view') AND NOT tamme_catalog_engine_name(o.name)")
             .arg(ci),
         ""},
        {"INFORMATION_SCHEMA.COLUMNS",
         QStringLiteral("SELECT db_name()%1 AS TABLE_CATALOG, 'dbo'%1 AS TABLE_SCHEMA, p.object_name%1 AS TABLE_NAME, "
                        "p.name%1 AS COLUMN_NAME, tamme_catalog_column_id(p.object_name, p.cid) AS ORDINAL_POSITION, "
                        "CASE WHEN p.\"notnull\" OR p.pk > 0 THEN 'NO' ELSE 'YES' END%1 AS IS_NULLABLE, "
                        "tamme_catalog_type(p.type, 'data_type')%1 AS DATA_TYPE, "
                        "tamme_catalog_type(p.type, 'character_maximum_length') AS CHARACTER_MAXIMUM_LENGTH, "
                        "tamme_catalog_type(p.type, 'character_octet_length') AS CHARACTER_OCTET_LENGTH, "
                        "tamme_catalog_type(p.type, 'numeric_precision') AS NUMERIC_PRECISION, "
                        "tamme_catalog_type(p.type, 'numeric_precision_radix') AS NUMERIC_PRECISION_RADIX, "
                        "tamme_catalog_type(p.type, 'numeric_scale') AS NUMERIC_SCALE, "
                        "tamme_catalog_type(p.type, 'datetime_precision') AS DATETIME_PRECISION, "
                        "tamme_catalog_collation(p.object_name, p.name, p.type)%1 AS COLLATION_NAME ")
                 .arg(ci)
             + columnSource,
         "COLUMN_DEFAULT CHARACTER_SET_CATALOG CHARACTER_SET_SCHEMA CHARACTER_SET_NAME COLLATION_CATALOG "
         "COLLATION_SCHEMA DOMAIN_CATALOG DOMAIN_SCHEMA DOMAIN_NAME"},
    };
}

const std::vector<ViewDefinition>& views()
{
    static const std::vector<ViewDefinition> all = viewDefinitions();
    return all;
}

const ViewDefinition* viewNamed(const QString& name)
{
    for (const ViewDefinition& v : views())
        if (name.compare(QLatin1String(v.name), Qt::CaseInsensitive) == 0)
            return &v;
    return nullptr;
}

[[noreturn]] void refuseCatalogUse(const QString& construct)
{
    throw DbException(QList<DbError>{serverErrorRecord(
        40517, QStringLiteral("'%1' is not supported by the embedded database.").arg(construct))});
}

bool isCatalogSchema(const SqlToken& t)
{
    const QString name = t.kind == SqlToken::Kind::QuotedName ? t.name() : t.text;
    return (t.kind == SqlToken::Kind::Word || t.kind == SqlToken::Kind::QuotedName)
        && (name.compare(QLatin1String("sys"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("INFORMATION_SCHEMA"), Qt::CaseInsensitive) == 0);
}

// "SELECT *" or "t.*": every column of what the query reads.
// The significant token before index i; none at the start.
const SqlToken* significantBefore(const Tokens& t, size_t i)
{
    while (i > 0 && t[i - 1].isBlank())
        --i;
    return i > 0 ? &t[i - 1] : nullptr;
}

// "SELECT *" or "t.*": every column of what the query reads. "EXISTS (SELECT *
// ...)" reads none of them.
bool selectsAll(const Tokens& t, size_t i)
{
    if (!t[i].isOp("*"))
        return false;
    const SqlToken* prev = significantBefore(t, i);
    if (!prev || !(prev->isWord("SELECT") || prev->isWord("DISTINCT") || prev->isOp(",") || prev->isOp(".")))
        return false;
    if (!prev->isWord("SELECT"))
        return true;
    const size_t select = size_t(prev - t.data());
    const SqlToken* open = significantBefore(t, select);
    const SqlToken* exists = open && open->isOp("(") ? significantBefore(t, size_t(open - t.data())) : nullptr;
    return !(exists && exists->isWord("EXISTS"));
}

// Whether the name that comes next stands where a table does (after FROM, JOIN, a comma, ...).
bool readAsTable(const Tokens& significantBefore)
{
    for (auto it = significantBefore.rbegin(); it != significantBefore.rend(); ++it) {
        if (it->isBlank())
            continue;
        for (const char* w : {"FROM", "JOIN", "APPLY", "UPDATE", "INTO", "TABLE"})
            if (it->isWord(w))
                return true;
        return it->isOp(",");
    }
    return false;
}

const QSet<QString>& answeredColumnProperties()
{
    static const QSet<QString> names{QStringLiteral("isidentity"), QStringLiteral("allowsnull"), QStringLiteral("iscomputed"),
                                     QStringLiteral("precision"), QStringLiteral("scale")};
    return names;
}

const QSet<QString>& answeredObjectProperties()
{
    static const QSet<QString> names{QStringLiteral("isusertable"), QStringLiteral("istable"), QStringLiteral("isview"),
                                     QStringLiteral("isprocedure"), QStringLiteral("isscalarfunction"),
                                     QStringLiteral("isinlinefunction"), QStringLiteral("ismsshipped"),
                                     QStringLiteral("tablehasidentity")};
    return names;
}

// COLUMNPROPERTY(id, column, 'Property') and OBJECTPROPERTY(id, 'Property')
// with a property this catalog does not answer: refused before the batch runs
// (a property given by a variable is refused when it is read).
void refuseUnansweredProperties(const Tokens& t)
{
    const TokenView v(t);
    for (int i = 0; i < v.size(); ++i) {
        const bool column = v.wordAt(i, "COLUMNPROPERTY");
        if (!column && !v.wordAt(i, "OBJECTPROPERTY"))
            continue;
        const int open = v.sig(i + 1);
        if (!v.opAt(open, "("))
            continue;
        const auto args = v.items(open + 1, v.matchParen(open));
        const SqlToken& last = v.at(v.sig(args.back().first));
        if (last.kind != SqlToken::Kind::String)
            continue;
        const QString property = last.stringValue().trimmed().toLower();
        if (!(column ? answeredColumnProperties() : answeredObjectProperties()).contains(property))
            refuseCatalogUse(QStringLiteral("%1(..., '%2')").arg(column ? QStringLiteral("COLUMNPROPERTY") : QStringLiteral("OBJECTPROPERTY"),
                                                             last.stringValue()));
    }
}

}  // namespace

qint64 identitySeedOf(const QString& tableSql)
{
    static const QRegularExpression seed(QStringLiteral("/\\*\\s*IDENTITY\\s*\\(\\s*(-?\\d+)\\s*,"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = seed.match(tableSql);
    return m.hasMatch() ? m.captured(1).toLongLong() : 1;
}

qint64 catalogObjectId(const QString& name)
{
    // A number of the name (FNV-1a of its upper case), so that every
    // connection gives an object the same id, in the range the server's have.
    quint32 hash = 2166136261u;
    for (const QChar ch : name.toUpper()) {
        hash ^= ch.unicode();
        hash *= 16777619u;
    }
    return 1000 + qint64(hash % 2000000000u);
}

void createCatalogViews(sqlite3* db)
{
    QString sql;
    for (const ViewDefinition& v : views())
        sql += QStringLiteral("CREATE TEMP VIEW IF NOT EXISTS \"%1\" AS %2;\n").arg(QLatin1String(v.name), v.select);
    execScript(db, sql);
}

void registerCatalogFunctions(sqlite3* db, Session* session)
{
    registerFunctions(db, session, kCatalogFunctions);
}

Tokens catalogNames(const Tokens& t)
{
    refuseUnansweredProperties(t);
    Tokens out;
    out.reserve(t.size());
    std::vector<const ViewDefinition*> used;
    for (size_t i = 0; i < t.size(); ++i) {
        if (!isCatalogSchema(t[i]) || i + 2 >= t.size() || !t[i + 1].isOp(".")
            || (t[i + 2].kind != SqlToken::Kind::Word && t[i + 2].kind != SqlToken::Kind::QuotedName)) {
            out.push_back(t[i]);
            continue;
        }
        const QString schema = t[i].kind == SqlToken::Kind::QuotedName ? t[i].name() : t[i].text;
        const QString name = schema + QLatin1Char('.') + t[i + 2].name();
        const ViewDefinition* view = viewNamed(name);
        if (!view && !readAsTable(out)) {
            out.push_back(t[i]);  // a column of a table aliased "sys"
            continue;
        }
        if (!view)
            refuseCatalogUse(name);
        used.push_back(view);
        out.push_back(make::quotedName(QLatin1String(view->name)));
        i += 2;
    }
    if (used.empty())
        return out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (selectsAll(t, i))
            refuseCatalogUse(QStringLiteral("SELECT * from a catalog view"));
        if (t[i].kind != SqlToken::Kind::Word && t[i].kind != SqlToken::Kind::QuotedName)
            continue;
        for (const ViewDefinition* view : used)
            for (const QString& column : QString::fromLatin1(view->unanswered).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                if (t[i].name().compare(column, Qt::CaseInsensitive) == 0)
                    refuseCatalogUse(QStringLiteral("%1.%2").arg(QLatin1String(view->name), column));
    }
    return out;
}

}  // namespace tamme::db::embedded
