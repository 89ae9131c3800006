// Program images as the database may hold them, written and unpacked into a
// temporary program folder the way the update step does. Whatever the bytes,
// a failure must leave the folder's files exactly as they were, and nothing
// of the unpacking may stay behind.

#include "frame/common/Lahtipakkimine.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <map>

using namespace tamme::pakkimine;

namespace {

using Snapshot = std::map<QString, QByteArray>;

Snapshot snapshotOf(const QString& folder)
{
    Snapshot files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QByteArray content = "<kaust>";
        if (info.isSymLink()) {
            content = "-> " + info.symLinkTarget().toUtf8();
        } else if (!info.isDir()) {
            QFile file(path);
            content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<loetamatu>");
        }
        files[QDir(folder).relativeFilePath(path)] = content;
    }
    return files;
}

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

// The program folder as an update finds it: a program, a folder that an
// archive may replace whole and one that it may add to.
void prepare(const QString& folder)
{
    QDir(folder).removeRecursively();
    writeFile(folder + QStringLiteral("/updater"), "vana uuendaja");
    writeFile(folder + QStringLiteral("/kaust/vana.txt"), "vana");
    writeFile(folder + QStringLiteral("/syva/all/c.txt"), "vana");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("programm"));
    prepare(folder);
    const Snapshot before = snapshotOf(folder);

    Piirid piirid;
    piirid.maxBaite = 4 << 20;
    piirid.maxKirjeid = 64;
    const QByteArray image(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const QByteArray content = PakiLahti(image, Pakkimistyyp(image), piirid);
        Vahetus vahetus(folder);
        vahetus.lisaFail(QStringLiteral("updater"), content, true);
        if (KasZip(content))
            vahetus.lisaZip(content, piirid);
        vahetus.kinnita();
    } catch (const PakkimiseViga&) {
        if (snapshotOf(folder) != before)
            std::abort();
        return 0;
    }
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        if (name.startsWith(QLatin1String(".lahtipakkimine")))
            std::abort();
    return 0;
}
