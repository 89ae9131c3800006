#include "frame/OigekirjaFailid.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <optional>

namespace tamme {

namespace {

// Lines of UTF-8 text, a byte-order mark and carriage returns dropped; nothing
// when the text is not UTF-8 or holds a NUL (a binary file).
std::optional<QStringList> utf8Read(const QByteArray& tekst)
{
    QStringDecoder dekooder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString sisu = dekooder.decode(tekst);
    if (dekooder.hasError() || sisu.contains(QChar(u'\0')))
        return std::nullopt;
    QStringList read = sisu.split(QLatin1Char('\n'));
    for (QString& rida : read)
        if (rida.endsWith(QLatin1Char('\r')))
            rida.chop(1);
    return read;
}

bool onKommentaarVoiTyhi(const QString& rida)
{
    return rida.isEmpty() || rida.startsWith(QLatin1Char('#'));
}

bool onYksSona(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c.isSpace())
            return false;
    return true;
}

std::optional<bool> loeLipp(const QString& vaartus)
{
    const QString v = vaartus.toLower();
    if (v == QLatin1String("1") || v == QLatin1String("jah"))
        return true;
    if (v == QLatin1String("0") || v == QLatin1String("ei"))
        return false;
    return std::nullopt;
}

}  // namespace

TOigekirjaSeaded ParsiOigekirjaSeaded(const QByteArray& tekst, const QString& kasutaja, QStringList& hoiatused)
{
    TOigekirjaSeaded seaded;
    const auto read = utf8Read(tekst);
    if (!read) {
        hoiatused << QStringLiteral("Spell.cfg ei ole UTF-8 tekst; kehtivad vaikeseaded");
        return seaded;
    }
    bool omaJaotis = false;
    for (int i = 0; i < read->size(); ++i) {
        const QString rida = read->at(i).trimmed();
        if (onKommentaarVoiTyhi(rida) || rida.startsWith(QLatin1Char(';')))
            continue;
        if (rida.startsWith(QLatin1Char('[')) && rida.endsWith(QLatin1Char(']'))) {
            omaJaotis = rida.mid(1, rida.size() - 2).trimmed() == kasutaja;
            continue;
        }
        if (!omaJaotis)
            continue;
        const QString kus = QStringLiteral("Spell.cfg rida %1: ").arg(i + 1);
        const qsizetype vordus = rida.indexOf(QLatin1Char('='));
        const QString voti = rida.left(vordus).trimmed();
        const std::optional<bool> lipp = vordus < 0 ? std::nullopt : loeLipp(rida.mid(vordus + 1).trimmed());
        bool* siht = nullptr;
        if (voti.compare(QLatin1String("ElavOigekiri"), Qt::CaseInsensitive) == 0)
            siht = &seaded.ElavOigekiri;
        else if (voti.compare(QLatin1String("ElavParandus"), Qt::CaseInsensitive) == 0)
            siht = &seaded.ElavParandus;
        if (!siht || vordus < 0)
            hoiatused << kus + QStringLiteral("tundmatu seade \"%1\"").arg(rida);
        else if (!lipp)
            hoiatused << kus + QStringLiteral("väärtus peab olema 1, 0, jah või ei: \"%1\"").arg(rida);
        else
            *siht = *lipp;
    }
    return seaded;
}

std::variant<TSonaloend, QString> ParsiSonaloend(const QByteArray& tekst, TSonaloendiLiik liik)
{
    const auto read = utf8Read(tekst);
    if (!read)
        return QStringLiteral("ei ole UTF-8 tekst");
    TSonaloend loend;
    for (int i = 0; i < read->size(); ++i) {
        const QString rida = read->at(i).trimmed();
        if (onKommentaarVoiTyhi(rida))
            continue;
        const qsizetype vordus = rida.indexOf(QLatin1Char('='));
        if (vordus >= 0) {
            const QString vale = rida.left(vordus).trimmed();
            const QString oige = rida.mid(vordus + 1).trimmed();
            if (!onYksSona(vale) || oige.isEmpty())
                return QStringLiteral("rida %1 ei ole paar \"vale=õige\"").arg(i + 1);
            loend.Paarid << TSonapaar(vale, oige);
        } else if (liik == TSonaloendiLiik::AinultPaarid) {
            return QStringLiteral("rida %1 ei ole paar \"vale=õige\"").arg(i + 1);
        } else if (onYksSona(rida)) {
            loend.Sonad << rida;
        } else {
            return QStringLiteral("real %1 on rohkem kui üks sõna").arg(i + 1);
        }
    }
    return loend;
}

QByteArray VormistaSonaloend(const TSonaloend& loend, const QString& pealkiri)
{
    QString tekst = QStringLiteral("# ") + pealkiri + QLatin1Char('\n');
    for (const QString& sona : loend.Sonad)
        tekst += sona + QLatin1Char('\n');
    for (const TSonapaar& paar : loend.Paarid)
        tekst += paar.first + QLatin1Char('=') + paar.second + QLatin1Char('\n');
    return tekst.toUtf8();
}

TSonaloendiFail::TSonaloendiFail(QString tee, TSonaloendiLiik liik, bool privaatne, log::ILogiPtr logi)
    : m_tee(std::move(tee)), m_liik(liik), m_privaatne(privaatne), m_logi(std::move(logi))
{
}

void TSonaloendiFail::logi(log::TLogLevel tase, const QString& teade) const
{
    if (m_logi)
        m_logi->Logi(teade, QString(), std::nullopt, tase);
}

TSonaloend TSonaloendiFail::Loe()
{
    QFile fail(m_tee);
    if (!fail.exists())
        return {};
    if (!fail.open(QIODevice::ReadOnly)) {
        pangeKorvale(QStringLiteral("lugemine ebaõnnestus: ") + fail.errorString());
        return {};
    }
    const auto tulemus = ParsiSonaloend(fail.readAll(), m_liik);
    if (const QString* viga = std::get_if<QString>(&tulemus)) {
        pangeKorvale(*viga);
        return {};
    }
    return std::get<TSonaloend>(tulemus);
}

void TSonaloendiFail::pangeKorvale(const QString& pohjus)
{
    const QString tempel = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString korval = m_tee + QStringLiteral(".vigane-") + tempel;
    for (int n = 2; QFile::exists(korval); ++n)
        korval = m_tee + QStringLiteral(".vigane-") + tempel + QLatin1Char('-') + QString::number(n);
    const QString alus = QStringLiteral("Õigekirja fail %1 on vigane (%2); seda loetakse tühjaks").arg(m_tee, pohjus);
    if (QFile::rename(m_tee, korval)) {
        logi(log::TLogLevel::llERROR, alus + QStringLiteral(", vigane fail tõsteti kõrvale: ") + korval);
    } else {
        m_kirjutamineKeelatud = true;
        logi(log::TLogLevel::llERROR, alus + QStringLiteral(" ja seda ei saanud kõrvale tõsta, nii et seda ei kirjutata üle"));
    }
}

bool TSonaloendiFail::Kirjuta(const TSonaloend& loend)
{
    if (m_kirjutamineKeelatud) {
        logi(log::TLogLevel::llWARN, QStringLiteral("Õigekirja faili %1 ei kirjutatud: vigast faili ei saanud kõrvale tõsta").arg(m_tee));
        return false;
    }
    // The saved file keeps the permissions of the file it replaces, and its
    // temporary file has them from the start: so a private file is made
    // private before anything is written.
    constexpr QFileDevice::Permissions ainultOmanik = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (m_privaatne) {
        QFile olemasolev(m_tee);
        const bool valmis = olemasolev.exists() ? olemasolev.setPermissions(ainultOmanik)
                                                : olemasolev.open(QIODevice::WriteOnly | QIODevice::NewOnly, ainultOmanik);
        if (!valmis) {
            logi(log::TLogLevel::llERROR, QStringLiteral("Õigekirja faili %1 ei saanud kirjutada: %2").arg(m_tee, olemasolev.errorString()));
            return false;
        }
    }
    QSaveFile fail(m_tee);
    const QString pealkiri = m_liik == TSonaloendiLiik::AinultPaarid ? QStringLiteral("Õpitud valikud: vale=õige, uuemad eespool")
                                                                   : QStringLiteral("Sõnastik: üks sõna või paar vale=õige reale");
    if (!fail.open(QIODevice::WriteOnly) || fail.write(VormistaSonaloend(loend, pealkiri)) < 0 || !fail.commit()) {
        logi(log::TLogLevel::llERROR, QStringLiteral("Õigekirja faili %1 ei saanud kirjutada: %2").arg(m_tee, fail.errorString()));
        return false;
    }
    return true;
}

}  // namespace tamme
