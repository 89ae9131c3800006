#include "frame/common/Pildid.h"

#include "db/Database.h"


#include <algorithm>

namespace tamme {

const QString sql::kUusVersioon = QStringLiteral(
    "SELECT \r\n"
    "   TEXTPTR(programm) ptrval, \r\n"
    "   DATALENGTH(programm) pikkus,\r\n"
    "   @@Textsize ts\r\n"
    "FROM \r\n"
    "   DIALOOG \r\n"
    "WHERE DialoogId = :DialoogID");

const QString sql::kReadText = QStringLiteral("   READTEXT DIALOOG.programm :ptrval :algus :suurus");

namespace {

using pakkimine::PakkimiseViga;

void raise(const QString& teade) { throw PakkimiseViga(teade); }

// The image is written only as a plain name in the chosen folder.
void refuseUnsafeFileName(const QString& failiNimi)
{
    if (failiNimi.isEmpty() || failiNimi == QLatin1String(".") || failiNimi == QLatin1String("..")
        || failiNimi.contains(QLatin1Char('/')) || failiNimi.contains(QLatin1Char('\\')))
        throw PakkimiseViga(QStringLiteral("Lubamatu failinimi \"%1\"").arg(failiNimi));
}

}  // namespace

ProgrammiPildid::ProgrammiPildid(db::Connection& yhendus, Katkestaja katkesta, pakkimine::Piirid piirid)
    : m_yhendus(yhendus), m_katkesta(katkesta ? std::move(katkesta) : Katkestaja(raise)), m_piirid(piirid)
{
}

bool ProgrammiPildid::kasMalus(int dialoogId) const
{
    const std::lock_guard lock(m_lukk);
    return m_malu.count(dialoogId) > 0;
}

std::optional<QByteArray> ProgrammiPildid::TombaDialoogServeristToMemoryStream(int dialoogId, bool hoiaMalus)
{
    const std::lock_guard lock(m_lukk);
    if (const auto cached = m_malu.find(dialoogId); cached != m_malu.end())
        return cached->second;

    db::Query query(&m_yhendus);
    query.setSql(sql::kUusVersioon);
    query.params().setValue(QStringLiteral("DialoogID"), dialoogId);
    query.open();
    if (query.isEmpty())
        return katkesta(QStringLiteral("Ei leitud programmi id-ga %1").arg(dialoogId));
    const QVariant length = query.value(QStringLiteral("pikkus"));
    const Asukoht asukoht{query.value(QStringLiteral("ptrval")).toByteArray(), length.toLongLong(),
                          query.value(QStringLiteral("ts")).toLongLong()};
    query.close();
    if (length.isNull() || asukoht.pikkus <= 0)
        return katkesta(QStringLiteral("Programmi DialoogID-ga%1 suurus oli tabelis DIALOOG 0 baiti").arg(dialoogId));
    if (asukoht.pikkus > m_piirid.maxBaite)
        throw PakkimiseViga(QStringLiteral("Programmi DialoogID-ga %1 suurus %2 baiti ületab lubatud piiri %3 baiti")
                                .arg(dialoogId).arg(asukoht.pikkus).arg(m_piirid.maxBaite));

    const QByteArray packed = loeTykkidena(asukoht);
    QByteArray image = pakkimine::PakiLahti(packed, pakkimine::Pakkimistyyp(packed), m_piirid);
    if (hoiaMalus)
        m_malu.emplace(dialoogId, image);
    return image;
}

QByteArray ProgrammiPildid::loeTykkidena(const Asukoht& asukoht)
{
    // A text size that is not positive would give no usable chunk; read the
    // image whole then.
    const qint64 largest = asukoht.tekstisuurus > 0 ? asukoht.tekstisuurus : asukoht.pikkus;
    QByteArray packed;
    packed.reserve(asukoht.pikkus);
    db::Query readText(&m_yhendus);
    readText.setSql(sql::kReadText);
    readText.params().byName(QStringLiteral("ptrval")).type = db::FieldType::Blob;
    readText.params().byName(QStringLiteral("algus")).type = db::FieldType::Integer;
    readText.params().byName(QStringLiteral("suurus")).type = db::FieldType::Integer;
    for (qint64 offset = 0; offset < asukoht.pikkus;) {
        const qint64 chunk = std::min(largest, asukoht.pikkus - offset);
        readText.close();
        readText.params().setValue(QStringLiteral("ptrval"), asukoht.viit);
        readText.params().setValue(QStringLiteral("algus"), offset);
        readText.params().setValue(QStringLiteral("suurus"), chunk);
        readText.open();
        const QByteArray bytes = readText.isEmpty() ? QByteArray() : readText.value(QStringLiteral("programm")).toByteArray();
        readText.close();
        // A short answer would otherwise pass for a whole image.
        if (bytes.size() != chunk)
            throw PakkimiseViga(QStringLiteral("Programmi pildi lugemine katkes: nihkelt %1 oodati %2 baiti, saadi %3")
                                    .arg(offset).arg(chunk).arg(bytes.size()));
        packed.append(bytes);
        offset += chunk;
    }
    return packed;
}

std::optional<QByteArray> ProgrammiPildid::katkesta(const QString& teade)
{
    m_katkesta(teade);
    return std::nullopt;
}

bool ProgrammiPildid::TombaDialoogServerist(int dialoogId, const QString& nimi, const QString& laiend,
                                           bool kaivitatav, const QString& kaust)
{
    const QString failiNimi = nimi + laiend;
    refuseUnsafeFileName(failiNimi);
    const auto image = TombaDialoogServeristToMemoryStream(dialoogId, false);
    if (!image)
        return false;
    const QByteArray content = pakkimine::PakiLahti(*image, pakkimine::Pakkimistyyp(*image), m_piirid);
    // The file and what its archive holds replace the old files together,
    // after every entry was unpacked and checked.
    pakkimine::Vahetus vahetus(kaust);
    vahetus.lisaFail(failiNimi, content, kaivitatav);
    if (pakkimine::KasZip(content))
        vahetus.lisaZip(content, m_piirid);
    vahetus.kinnita();
    return true;
}

}  // namespace tamme
