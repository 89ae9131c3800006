#include "fuzz/DemoEngine.h"

#include "db/embedded/Builtins.h"
#include "db/embedded/DatabaseBuilder.h"
#include "db/embedded/Sqlite.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tamme::fuzz {

namespace {

using namespace tamme::db::embedded;

QByteArray buildImage()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("demo.db"));
    BuildOptions options;
    options.scriptsDir = QStringLiteral(TAMME_SQL_SCRIPTS_DIR);
    try {
        buildDatabase(path, options);
    } catch (const db::DbException& e) {
        std::fprintf(stderr, "cannot make the demo database: %s\n", e.what());
        std::abort();
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        std::abort();
    QByteArray image = f.readAll();
    // A memory database cannot keep a write-ahead log: mark the image as
    // using the rollback journal (file format bytes 18 and 19).
    image[18] = 1;
    image[19] = 1;
    return image;
}

const QByteArray& demoImage()
{
    static const QByteArray image = buildImage();
    return image;
}

// Files stay out of reach of the input, and values stay small enough that
// the sanitizers' memory limit is never what stops an input.
int refuseFiles(void*, int action, const char*, const char*, const char*, const char*)
{
    return action == SQLITE_ATTACH || action == SQLITE_DETACH ? SQLITE_DENY : SQLITE_OK;
}

}  // namespace

std::unique_ptr<Engine> freshDemoEngine()
{
    const QByteArray& image = demoImage();
    sqlite3* raw = nullptr;
    sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    SqliteHandle db(raw);
    auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(sqlite3_uint64(image.size())));
    if (!db || !copy)
        std::abort();
    std::memcpy(copy, image.constData(), size_t(image.size()));
    if (sqlite3_deserialize(db.get(), "main", copy, image.size(), image.size(),
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) != SQLITE_OK)
        std::abort();
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_limit(db.get(), SQLITE_LIMIT_LENGTH, 1 << 20);
    sqlite3_set_authorizer(db.get(), refuseFiles, nullptr);

    auto session = std::make_unique<Session>();
    session->loginName = QStringLiteral("demo");
    session->userName = QStringLiteral("demo");
    session->userId = 5;
    session->roles = {QStringLiteral("public"), QStringLiteral("db_datareader"), QStringLiteral("db_datawriter")};
    session->databaseName = QStringLiteral("demo");
    session->serverName = QStringLiteral("FUZZ");
    session->applicationName = QStringLiteral("Kiirvaade");
    session->hostName = QStringLiteral("FUZZ");
    registerBuiltins(db.get(), session.get());
    auto engine = std::make_unique<Engine>(std::move(db), std::move(session));
    engine->loadRoutines();
    return engine;
}

}  // namespace tamme::fuzz
