#pragma once
// The board's test environment: a data module logged in as demo/demo on a
// temporary database, the workstation's board settings and patient rows
// written straight into the file, exceptions the application would display
// collected instead, and the board created as the main block creates it.

#include "board/KiirvaadeVorm.h"
#include "board/PatsientideMudel.h"
#include "board/PatsientideVaade.h"
#include "board/Taimer.h"
#include "frame/common/Vead.h"
#include "tests/support/AbaasFixture.h"

#include <QCoreApplication>
#include <QFile>

#include <memory>
#include <optional>
#include <vector>

namespace tamme::test {

// A unit of the base data that the demo rows do not use.
inline constexpr int kTestYksus = 120;

struct TestPatsient {
    int id = 0;  // RTellId; 100 and up (the demo rows use 1 to 49)
    QString eesnimi = QStringLiteral("Mari");
    QString perenimi = QStringLiteral("Maasikas");
    QVariant triaaz{};  // Null when not set
    QString o633{}, o675{}, o689{}, o713{};  // empty: Null
    bool ohutegurid = false;
    int paeviTagasi = 1;  // arrived at 10:30 that many days ago
    int yksus = kTestYksus;
    QString ruum = QStringLiteral("Ruum");
};

inline QString sqlTekst(const QString& s)
{
    return s.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

class TahvliKeskkond {
public:
    struct Valikud {
        QStringList argumendid{QStringLiteral("-K")};
        bool programmiFail = true;  // an up-to-date program beside the executable: no newer version
        bool demoPatsiendid = true;
    };

    TahvliKeskkond() : TahvliKeskkond(Valikud{}) {}
    explicit TahvliKeskkond(const Valikud& v) : f(fixtureValikud(v))
    {
        TRakendus::SeaVeaKasitleja(
            [this](const QObject*, const std::exception& e) { vead.push_back(exceptionMessage(e)); });
        if (v.programmiFail) {
            QFile programm(f.programmiTee());
            programm.open(QIODevice::WriteOnly);
            programm.write("programm");
        }
        f.kirjutaUdl(QStringLiteral("Provider=MSOLEDBSQL;Data Source=(embedded);Initial Catalog=") + f.baas().path());
        f.dm().InitConnectionString(false);
        f.dm().SetKasutajaNimi(QStringLiteral("demo"));
        f.dm().Parool = QStringLiteral("demo");
        f.dm().dbRaAndm.open();
    }

    // nullopt: no row for the key; a null QVariant: a row whose value is Null.
    void seaSeaded(const std::optional<QVariant>& intervall, const std::optional<QVariant>& yksus)
    {
        const int toojaam = f.dm().ToojaamId();
        QString sql = QStringLiteral("DELETE FROM ALGVAARTUSED WHERE ToojaamId = %1;").arg(toojaam);
        const auto rida = [&](const char* voti, const QVariant& v) {
            sql += QStringLiteral("INSERT INTO ALGVAARTUSED (ToojaamId, AlgParVoti, ParIntVal) VALUES (%1, '%2', %3);")
                       .arg(toojaam)
                       .arg(QLatin1String(voti), v.isNull() ? QStringLiteral("NULL") : QString::number(v.toInt()));
        };
        if (intervall)
            rida("PatsNimekiriEkraanVarkendamiseIntervall", *intervall);
        if (yksus)
            rida("PatsNimekiriEkraanYksusID", *yksus);
        f.baas().exec(sql);
    }

    void lisaPatsient(const TestPatsient& p)
    {
        const int isik = 50000 + p.id;
        f.baas().exec(
            QStringLiteral("INSERT INTO ISIK (IsikId, Perenimi, Eesnimi) VALUES (%1, %2, %3);"
                           "INSERT INTO RTELLIMUS (RTellId, VastuvotuYksusID, PatsientIsikId, Algus, triaaz, "
                           "HaigusjuhuOmadus633, HaigusjuhuOmadus675, HaigusjuhuOmadus689, HaigusjuhuOmadus713, "
                           "Ohutegurid, Ruum) VALUES (%4, %5, %1, "
                           "strftime('%Y-%m-%dT10:30:00.000', 'now', 'localtime', '-%6 days'), %7, %8, %9, %10, "
                           "%11, %12, %13);")
                .arg(isik)
                .arg(sqlTekst(p.perenimi), sqlTekst(p.eesnimi))
                .arg(p.id)
                .arg(p.yksus)
                .arg(p.paeviTagasi)
                .arg(p.triaaz.isNull() ? QStringLiteral("NULL") : QString::number(p.triaaz.toInt()))
                .arg(sqlTekst(p.o633), sqlTekst(p.o675), sqlTekst(p.o689), sqlTekst(p.o713))
                .arg(p.ohutegurid ? 1 : 0)
                .arg(sqlTekst(p.ruum)));
    }

    // Constructed and created (settings, first refresh) as before its first show.
    std::unique_ptr<TfmKiirvaadeVorm> looVorm()
    {
        auto vorm = std::make_unique<TfmKiirvaadeVorm>();
        vorm->EnsureFormCreated();
        return vorm;
    }

    static int ridu(const TfmKiirvaadeVorm& vorm) { return vorm.dsPatsientideNimekiriEkraanil().rowCount(); }

    // The model row of a patient, -1 when the list does not hold it.
    static int reaNr(const TfmKiirvaadeVorm& vorm, int rTellId)
    {
        const board::TPatsientideMudel& m = vorm.dsPatsientideNimekiriEkraanil();
        for (int r = 0; r < m.rowCount(); ++r)
            if (m.vaartus(r, board::Veerg::RTellId).toInt() == rTellId)
                return r;
        return -1;
    }

    AbaasFixture f;
    std::vector<QString> vead;

private:
    static AbaasFixture::Valikud fixtureValikud(const Valikud& v)
    {
        AbaasFixture::Valikud a;
        a.argumendid = v.argumendid;
        a.baas.demoPatients = v.demoPatsiendid;
        return a;
    }
};

}  // namespace tamme::test
