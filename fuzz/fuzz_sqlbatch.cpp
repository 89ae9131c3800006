// T-SQL batches as the program would send them, run on a fresh demo
// database: any text, with a value for every parameter marker in it.

#include "db/SqlTokenizer.h"
#include "fuzz/DemoEngine.h"

#include <QDateTime>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString batch = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto engine = tamme::fuzz::freshDemoEngine();
    tamme::db::Parameters params;
    const QVariant values[] = {QVariant(111), QVariant(QStringLiteral("Õunapuu")), QVariant(),
                               QVariant(QDateTime(QDate(2024, 2, 29), QTime(12, 0)))};
    int k = 0;
    for (const QString& name : tamme::db::sqlParameterNames(batch))
        params.add(name).value = values[k++ % 4];
    try {
        engine->executeBatch(batch, params, 2);
    } catch (const tamme::db::DbException&) {
        // A refusal is an answer.
    }
    return 0;
}
