// Aggregates the statements are rewritten to where SQLite has none that
// answers as the server does: the one value of a subquery used as an
// expression, MIN and MAX of decimals by value, and the statistical
// aggregates STDEV, STDEVP, VAR and VARP.

#include "db/embedded/Conversions.h"
#include "db/embedded/FunctionSupport.h"

#include <cmath>
#include <type_traits>

namespace tamme::db::embedded::functions {

namespace {

// ---- the one value of a subquery ----------------------------------------------------------

struct SingleValue {
    qint64 rows;
    sqlite3_value* value;  // the first row's, owned
};
static_assert(std::is_trivially_destructible_v<SingleValue>);

SingleValue* singleValueOf(sqlite3_context* c, bool create)
{
    return static_cast<SingleValue*>(sqlite3_aggregate_context(c, create ? int(sizeof(SingleValue)) : 0));
}

// A second row fails the statement as the server fails it; no row is NULL.
void stepSingle(sqlite3_context* c, int, sqlite3_value** argv)
{
    SingleValue* s = singleValueOf(c, true);
    if (!s)
        return sqlite3_result_error_nomem(c);
    if (++s->rows == 1) {
        s->value = sqlite3_value_dup(argv[0]);
        return;
    }
    if (s->rows == 2)
        raise(c, QStringLiteral("Subquery returned more than 1 value. This is not permitted when the subquery follows =, !=, "
                                "<, <= , >, >= or when the subquery is used as an expression."), 512, QStringLiteral("21000"));
}

void finalSingle(sqlite3_context* c)
{
    SingleValue* s = singleValueOf(c, false);
    if (!s || !s->value)
        return sqlite3_result_null(c);
    if (s->rows == 1)
        sqlite3_result_value(c, s->value);
    sqlite3_value_free(s->value);
    s->value = nullptr;
}

// ---- MIN and MAX by value ----------------------------------------------------------------------

// tamme_min and tamme_max of decimals carried as their digits where they
// have more than a double holds, which SQLite's own would order as text.
struct Extreme {
    sqlite3_value* value;  // owned
};
static_assert(std::is_trivially_destructible_v<Extreme>);

template <int Sign>
void stepExtreme(sqlite3_context* c, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    auto* e = static_cast<Extreme*>(sqlite3_aggregate_context(c, int(sizeof(Extreme))));
    if (!e)
        return sqlite3_result_error_nomem(c);
    if (e->value && Sign * compareNumbers(fromSqliteValue(argv[0]), fromSqliteValue(e->value)) <= 0)
        return;
    sqlite3_value_free(e->value);
    e->value = sqlite3_value_dup(argv[0]);
}

void finalExtreme(sqlite3_context* c)
{
    auto* e = static_cast<Extreme*>(sqlite3_aggregate_context(c, 0));
    if (!e || !e->value)
        return sqlite3_result_null(c);
    sqlite3_result_value(c, e->value);
    sqlite3_value_free(e->value);
    e->value = nullptr;
}

// ---- STDEV, STDEVP, VAR, VARP ----------------------------------------------------------------

// Welford's running mean and sum of squared deviations: no cancellation
// between two large sums.
struct Spread {
    qint64 count;
    double mean;
    double squares;
};
static_assert(std::is_trivially_destructible_v<Spread>);

void stepSpread(sqlite3_context* c, int, sqlite3_value** argv)
{
    const int storage = sqlite3_value_type(argv[0]);
    if (storage == SQLITE_NULL)
        return;
    auto* s = static_cast<Spread*>(sqlite3_aggregate_context(c, int(sizeof(Spread))));
    if (!s)
        return sqlite3_result_error_nomem(c);
    const double x = sqlite3_value_double(argv[0]);
    ++s->count;
    const double delta = x - s->mean;
    s->mean += delta / double(s->count);
    s->squares += delta * (x - s->mean);
}

// The variance of a sample divides by n - 1 and needs two values; of the
// whole population by n.
template <bool Population, bool Root>
void finalSpread(sqlite3_context* c)
{
    const auto* s = static_cast<const Spread*>(sqlite3_aggregate_context(c, 0));
    const qint64 divisor = s ? (Population ? s->count : s->count - 1) : 0;
    if (!s || s->count == 0 || divisor <= 0)
        return sqlite3_result_null(c);
    const double variance = std::max(0.0, s->squares / double(divisor));
    sqlite3_result_double(c, Root ? std::sqrt(variance) : variance);
}

struct AggregateDef {
    const char* name;
    void (*step)(sqlite3_context*, int, sqlite3_value**);
    void (*final)(sqlite3_context*);
};

const AggregateDef kAggregates[] = {
    {"tamme_single", stepSingle, finalSingle},
    {"tamme_min", stepExtreme<-1>, finalExtreme},
    {"tamme_max", stepExtreme<1>, finalExtreme},
    {"stdev", stepSpread, finalSpread<false, true>},
    {"stdevp", stepSpread, finalSpread<true, true>},
    {"var", stepSpread, finalSpread<false, false>},
    {"varp", stepSpread, finalSpread<true, false>},
};

}  // namespace

void registerAggregateFunctions(sqlite3* db, Session* session)
{
    for (const AggregateDef& a : kAggregates)
        sqlite3_create_function_v2(db, a.name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, session, nullptr, a.step, a.final, nullptr);
}

}  // namespace tamme::db::embedded::functions
