// Stored routines as the database keeps them (their CREATE text): read by
// the routine parser, then stored in a fresh demo database and run there,
// a procedure by its name and a function in a SELECT.

#include "db/embedded/Routines.h"
#include "db/embedded/Sqlite.h"
#include "db/embedded/Values.h"
#include "fuzz/DemoEngine.h"

#include <cstdint>

namespace {

using namespace tamme::db::embedded;

void store(Engine& engine, const QString& name, const QString& definition)
{
    StatementHandle s = prepare(engine.db(), QStringLiteral("INSERT OR REPLACE INTO tamme_routines (name, kind, definition) VALUES (?1, 'P', ?2)"));
    bindValue(s.get(), 1, name);
    bindValue(s.get(), 2, definition);
    sqlite3_step(s.get());
}

QString functionCall(const Routine& r)
{
    QStringList arguments;
    for (size_t i = 0; i < r.parameters.size(); ++i)
        arguments << (i % 2 ? QStringLiteral("'Õun'") : QStringLiteral("111"));
    const QString call = QStringLiteral("dbo.[%1](%2)").arg(r.name, arguments.join(QStringLiteral(", ")));
    return r.kind == Routine::Kind::TableFunction ? QStringLiteral("SELECT * FROM ") + call : QStringLiteral("SELECT ") + call;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString definition = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)isRoutineDefinition(definition);
    std::optional<Routine> routine;
    try {
        routine = parseRoutine(definition);
    } catch (const tamme::db::DbException&) {
    }
    // A routine that cannot be read is stored too: the engine must refuse it where it is called.
    const QString name = routine ? routine->name : QStringLiteral("pr_Fuzz");
    const auto engine = tamme::fuzz::freshDemoEngine();
    store(*engine, name, definition);
    tamme::db::Parameters params;
    try {
        engine->loadRoutines();
        if (!routine || routine->kind == Routine::Kind::Procedure)
            engine->callProcedure(name, params, 2);
        else
            engine->executeBatch(functionCall(*routine), params, 2);
    } catch (const tamme::db::DbException&) {
    }
    return 0;
}
