#pragma once
// tamme::test::AbaasFixture — the data module created as the program creates
// it, in a temporary program folder that holds a fresh embedded database
// ("test.db") and a data-link file "Tamme.udl" naming it by its full path
// (a bare name would be looked up beside the test executable).
//
//   tamme::test::AbaasFixture f;                      // command line: <dir>/Kiirvaade -K
//   f.dialoogid().answers = {DialogButton::Ok};       // scripted dialogs
//   EXPECT_TRUE(f.dm().Connect());
//
// The fixture owns the logger (PohiLogija) and the data module (dmAbaas) and
// resets the process-wide flags before and after. Widgets need the
// application object: rakendus() makes one (offscreen in tests) on first use.
// Header-only, since it needs the frame library, which the support library
// does not link.

#include "frame/Abaas.h"
#include "frame/Rakendus.h"
#include "frame/log/TLogger.h"
#include "frame/threads/UiThread.h"
#include "platform/Dialogs.h"
#include "tests/support/TempDatabase.h"

#include <QDir>
#include <QInputDevice>
#include <QFile>

namespace tamme::test {

inline QApplication& rakendus()
{
    static int argc = 1;
    static char nimi[] = "tamme-test";
    static char* argv[] = {nimi, nullptr};
    // Qt's input-device registry must outlive the application object, so it
    // is made first (statics die in reverse order).
    [[maybe_unused]] static const auto seadmed = QInputDevice::devices();
    // Never destroyed: its destructor runs Qt's clean-up routines, and some of
    // them (the icon cache a standard context menu fills) use statics that
    // have died before it at exit.
    static TRakendus& app = *new TRakendus(argc, argv);
    threads::setUiThread();
    return app;
}

inline void lahtestaProtsessiOlek()
{
    dmAbaas = nullptr;
    ProgrammiSisemineNimi = QStringLiteral("Kiirvaade");
    VaikneRezhiim = false;
    Katkestatud = false;
    KoopiaLubatud = false;
    UuendaValjumisel = false;
    KaivitajaRezhiim = false;
    TeenuseNimi.clear();
    ProtsessiId = 0;
    ParooliTeavitusePaevad = 7;
    LopetamineSoovitud = false;
    TRakendus::SeaVeaKasitleja({});
}

class AbaasFixture {
public:
    struct Valikud {
        QStringList argumendid{QStringLiteral("-K")};  // after the program's path
        TempDatabase::Options baas{};
        QString programmiNimi = QStringLiteral("Kiirvaade");
        bool logija = true;            // create the main logger first
        bool udl = true;               // write Tamme.udl
        bool looAndmemoodul = true;    // false: call looAndmemoodul() yourself
    };

    AbaasFixture() : AbaasFixture(Valikud{}) {}
    explicit AbaasFixture(Valikud valikud) : m_valikud(std::move(valikud)), m_baas(baasiValikud(m_valikud))
    {
        rakendus();
        m_vanaKaust = QDir::currentPath();
        lahtestaProtsessiOlek();
        auto skript = std::make_unique<platform::ScriptedDialogs>();
        m_dialoogid = skript.get();
        platform::setDialogService(std::move(skript));
        if (m_valikud.udl)
            kirjutaUdl(QStringLiteral("Provider=MSOLEDBSQL;Data Source=(embedded);Initial Catalog=")
                       + m_baas.path());
        if (m_valikud.logija)
            PohiLogija = std::make_shared<log::TLogger>(ProgrammiSisemineNimi);
        if (m_valikud.looAndmemoodul)
            looAndmemoodul();
    }

    ~AbaasFixture()
    {
        if (m_dm)
            m_dm->PeataToolised();
        m_dm.reset();
        PohiLogija.reset();
        lahtestaProtsessiOlek();
        platform::setDialogService(std::make_unique<platform::ScriptedDialogs>());
        QDir::setCurrent(m_vanaKaust);
    }

    void looAndmemoodul()
    {
        QStringList kasurida{programmiTee()};
        kasurida << m_valikud.argumendid;
        m_dm = std::make_unique<TdmAbaas>(kasurida);
        dmAbaas = m_dm.get();
    }

    TdmAbaas& dm() { return *m_dm; }
    TempDatabase& baas() { return m_baas; }
    platform::ScriptedDialogs& dialoogid() { return *m_dialoogid; }
    QString kaust() const { return m_baas.dir(); }
    QString programmiTee() const { return kaust() + QLatin1Char('/') + m_valikud.programmiNimi; }
    QString logiFail() const { return kaust() + QStringLiteral("/Kiirvaade_logi.txt"); }

    QString loeLogiFail() const
    {
        QFile f(logiFail());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    void kirjutaUdl(const QString& initString) const
    {
        QFile f(kaust() + QStringLiteral("/Tamme.udl"));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(QByteArray("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n")
                    + initString.toUtf8() + "\r\n");
    }

private:
    static TempDatabase::Options baasiValikud(const Valikud& v) { return v.baas; }

    Valikud m_valikud;
    TempDatabase m_baas;
    platform::ScriptedDialogs* m_dialoogid = nullptr;
    std::unique_ptr<TdmAbaas> m_dm;
    QString m_vanaKaust;
};

}  // namespace tamme::test
