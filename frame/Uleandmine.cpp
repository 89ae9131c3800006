#include "frame/Uleandmine.h"

#include "frame/Abaas.h"
#include "frame/Uuendamine.h"
#include "frame/common/Vead.h"
#include "frame/common/Yldine.h"
#include "frame/log/TLogger.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"

#include <QFileInfo>
#include <QStringList>

namespace tamme {

namespace {

const QString kUuendajaJubaKaib = QStringLiteral("Programmide uuendamine on juba käivitatud. Sulgeme programmi.");

// One start: a program and its arguments, so no value can split or add an argument.
struct TValisKaivitus {
    QString programm;
    QStringList argumendid;
};

// The hand-over's fields in their command-line form, each switch and its value
// two arguments; a field without a value is left out.
class Valjad {
public:
    explicit Valjad(const TUuendajaAndmed& andmed)
        : m_andmed(andmed), m_protsess(QString::number(ProtsessiId)), m_teenus(TeenuseNimi)
    {
    }

    QStringList algus() const { return {m_protsess, ProgrammiSisemineNimi}; }
    QStringList krupteering() const { return vaartusena(m_andmed.Krupteering); }
    QStringList kasutaja() const { return lylitiga(QStringLiteral("-U"), m_andmed.Kasutaja); }
    QStringList parool() const { return lylitiga(QStringLiteral("-P"), m_andmed.Parool); }
    QStringList server() const { return lylitiga(QStringLiteral("-S"), m_andmed.Server); }
    QStringList andmebaas() const { return lylitiga(QStringLiteral("-D"), m_andmed.Andmebaas); }
    QStringList autentimine() const { return lylitiga(QStringLiteral("-XAUTH"), m_andmed.Autentimine); }
    QStringList sessiooniLopp() const { return lylitiga(QStringLiteral("-SE"), m_andmed.SessiooniLopp); }
    QStringList teenus() const { return lylitiga(QStringLiteral("-SERVICE"), m_teenus); }

    // The silent start's log line: every field followed by a blank, never the password.
    QString logiRida(const QString& uuendaja) const
    {
        const QStringList valjad{uuendaja,
                                 m_protsess,
                                 ProgrammiSisemineNimi,
                                 m_andmed.Krupteering,
                                 tekstina(kasutaja()),
                                 tekstina(server()),
                                 tekstina(andmebaas()),
                                 tekstina(autentimine()),
                                 QStringLiteral("-SILENT"),
                                 tekstina(teenus()),
                                 tekstina(sessiooniLopp())};
        QString rida = QStringLiteral("runprogram(");
        for (const QString& vali : valjad)
            rida += vali + QLatin1Char(' ');
        return rida + QLatin1Char(')');
    }

private:
    static QStringList vaartusena(const QString& vaartus)
    {
        return vaartus.isEmpty() ? QStringList() : QStringList{vaartus};
    }
    static QStringList lylitiga(const QString& lyliti, const QString& vaartus)
    {
        return vaartus.isEmpty() ? QStringList() : QStringList{lyliti, vaartus};
    }
    static QString tekstina(const QStringList& vali) { return vali.join(QLatin1Char(' ')); }

    const TUuendajaAndmed& m_andmed;
    QString m_protsess;
    QString m_teenus;
};

void logi(TdmAbaas& dm, log::TLogLevel tase, const QString& teade)
{
    if (log::TLogger* logija = dm.Logija())
        logija->Logi(teade, QString(), std::nullopt, tase);
}

// A program beside the executable, found ignoring letter case.
std::optional<QString> programmiKaustas(const QString& nimi)
{
    const auto leitud = platform::findFileIgnoringCase(ProgrammiKaust, nimi);
    if (!leitud || !QFileInfo(*leitud).isFile())
        return std::nullopt;
    return leitud;
}

TValisKaivitus kaivitajaKaivitus(const QString& kaivitaja, const Valjad& v)
{
    return {kaivitaja, v.algus() + v.kasutaja() + v.parool() + v.server() + v.andmebaas()};
}

TValisKaivitus uuendajaKaivitus(const Valjad& v)
{
    const QFileInfo fail(UuendajaFail);
    const QString uuendaja =
        platform::findFileIgnoringCase(fail.absolutePath(), fail.fileName()).value_or(UuendajaFail);
    QStringList argumendid = v.algus() + v.krupteering() + v.kasutaja() + v.parool() + v.server() + v.andmebaas()
        + v.autentimine();
    if (VaikneRezhiim)
        argumendid += v.sessiooniLopp() + QStringList{QStringLiteral("-SILENT")} + v.teenus();
    else
        argumendid += QStringList{QStringLiteral("-SHOW")} + v.sessiooniLopp() + v.teenus();
    return {uuendaja, argumendid};
}

bool kasUuendajaKaib(TdmAbaas& dm)
{
    // A process whose image may not be read is not ours to judge: quiet.
    return KasProtsessKaib(dm.GetProgramPath() + QStringLiteral("updater") + platform::executableSuffix(), true);
}

void kaivita(TdmAbaas& dm, const TValisKaivitus& k)
{
    try {
        KaivitaValisProgramm(k.programm, k.argumendid, false, true, ProgrammiKaust);
    } catch (const std::exception& e) {
        logi(dm, log::TLogLevel::llERROR, exceptionMessage(e));
    }
}

void annaUle(TdmAbaas& dm)
{
    const Valjad v(dm.uuendamine().uuendajaAndmed());
    if (KaivitajaRezhiim) {
        if (const auto kaivitaja = programmiKaustas(QStringLiteral("kaivita") + platform::executableSuffix())) {
            kaivita(dm, kaivitajaKaivitus(*kaivitaja, v));
            return;
        }
    }
    if (kasUuendajaKaib(dm)) {
        logi(dm, log::TLogLevel::llERROR, kUuendajaJubaKaib);
        if (!VaikneRezhiim)
            platform::showMessage(platform::DialogKind::Error, kUuendajaJubaKaib);
        return;
    }
    const TValisKaivitus uuendaja = uuendajaKaivitus(v);
    if (VaikneRezhiim)
        logi(dm, log::TLogLevel::llINFO, v.logiRida(UuendajaFail));
    kaivita(dm, uuendaja);
}

}  // namespace

void KaivitaUuendajaValjumisel(TdmAbaas& dm)
{
    if (!UuendaValjumisel || dm.AraUuenda())
        return;
    try {
        annaUle(dm);
    } catch (const std::exception& e) {
        logi(dm, log::TLogLevel::llERROR, QStringLiteral("Uuendaja käivitamine ebaõnnestus: ") + exceptionMessage(e));
    } catch (...) {
        logi(dm, log::TLogLevel::llERROR, QStringLiteral("Uuendaja käivitamine ebaõnnestus"));
    }
}

}  // namespace tamme
