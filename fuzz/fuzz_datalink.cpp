// Data-link files as they arrive on disk: any bytes, read through the same
// reader the program uses, then the connection-string routines on the result.

#include "db/DataLink.h"

#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tamme.udl"));
    if (FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    QString error;
    const auto text = tamme::db::LoadStringFromStorage(path, &error);
    if (text) {
        (void)tamme::db::AnnaYhendusstringiVaartus(*text, QStringLiteral("Data Source"));
        QString s = *text;
        tamme::db::SeaYhendusstringiVaartus(s, QStringLiteral("Initial Catalog"), QStringLiteral("x;y"));
    }
    return 0;
}
