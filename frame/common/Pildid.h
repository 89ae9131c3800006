#pragma once
// Program images kept in the database table DIALOOG: read in chunks over the
// main connection, unpacked, kept in memory on request and written to files.

#include "frame/common/Lahtipakkimine.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace tamme::db {
class Connection;
}

namespace tamme {

class ProgrammiPildid {
public:
    // The abort routine: gets the message of a missing or empty image. When it
    // returns instead of raising (silent mode), the lookup yields nothing. By
    // default it raises PakkimiseViga with the message.
    using Katkestaja = std::function<void(const QString& teade)>;

    explicit ProgrammiPildid(db::Connection& yhendus, Katkestaja katkesta = {}, pakkimine::Piirid piirid = {});

    // The unpacked image of a DIALOOG row; from the cache when it holds the id,
    // otherwise downloaded and, with hoiaMalus, kept there for the rest of the run.
    std::optional<QByteArray> TombaDialoogServeristToMemoryStream(int dialoogId, bool hoiaMalus);

    // Writes the image as the file nimi + laiend in kaust (the current
    // directory when empty), unpacking a bzip2 content once more, and extracts
    // it there when it is a ZIP archive (the archive file stays). The file and
    // the archive's content replace the old files together once all of it was
    // unpacked and checked; a damaged image changes nothing. False when the
    // abort routine returned without an image.
    bool TombaDialoogServerist(int dialoogId, const QString& nimi, const QString& laiend,
                               bool kaivitatav = false, const QString& kaust = QString());

    bool kasMalus(int dialoogId) const;

private:
    struct Asukoht {
        QByteArray viit;
        qint64 pikkus = 0;
        qint64 tekstisuurus = 0;
    };
    std::optional<Asukoht> leiaAsukoht(int dialoogId);
    QByteArray loeTykkidena(const Asukoht& asukoht);
    std::optional<QByteArray> katkesta(const QString& teade);

    db::Connection& m_yhendus;
    Katkestaja m_katkesta;
    pakkimine::Piirid m_piirid;
    mutable std::mutex m_lukk;
    std::map<int, QByteArray> m_malu;
};

// The statements sent from here, as they are sent.
namespace sql {
extern const QString kUusVersioon;
extern const QString kReadText;
}  // namespace sql

}  // namespace tamme
