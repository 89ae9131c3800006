#pragma once
// What the spell-checking tests share: a logged-in data module whose program
// folder holds "Spell.cfg" with the setting that allows checking, files
// written into that folder, a log that keeps its lines, and waiting for the
// thread pool's answers.

#include "frame/AlgParameetrid.h"
#include "frame/OigekirjaKontroll.h"
#include "frame/log/ILogi.h"
#include "tests/frame/test_yhendus_abi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace tamme::test {

class KirjutatudLogi : public log::ILogi {
public:
    void SetLevel(log::TLogLevel) override {}
    log::TLogLevel GetLevel() const override { return log::TLogLevel::llALL; }
    void Logi(log::TLogi, const QString& teade, const QString&, const log::Pilt&, log::TLogLevel) override
    {
        read << teade;
    }
    QStringList read;
};

// Serves the event loop until the condition holds; false after 30 s.
inline bool ootaKuni(const std::function<bool()>& tingimus)
{
    QElapsedTimer kell;
    kell.start();
    while (!tingimus()) {
        if (kell.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Readable and writable by its owner, by nobody else.
inline bool ainultOmanikule(const QString& tee)
{
    const QFileDevice::Permissions koik = QFile::permissions(tee);
    const QFileDevice::Permissions kasutaja = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    return (koik & ~kasutaja) == (QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

class OigekirjaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        logiSisse(f);
        seade(90298);
        kirjuta(QStringLiteral("Spell.cfg"), QByteArray());
    }
    void seade(int vaartus)
    {
        f.dm().SalvestaAlgParameeter(QStringLiteral("Õigekirja kontroll"), vaartus);
        f.dm().algParameetrid().SulgeHetktommis();
    }
    void kirjuta(const QString& nimi, const QByteArray& sisu) const
    {
        QFile fail(f.kaust() + QLatin1Char('/') + nimi);
        ASSERT_TRUE(fail.open(QIODevice::WriteOnly | QIODevice::Truncate));
        fail.write(sisu);
    }
    QByteArray loe(const QString& nimi) const
    {
        QFile fail(f.kaust() + QLatin1Char('/') + nimi);
        return fail.open(QIODevice::ReadOnly) ? fail.readAll() : QByteArray();
    }
    TOigekirjaFailid failid() const
    {
        TOigekirjaFailid failid = TOigekirjaFailid::Vaikimisi();
        failid.kaust = f.kaust();
        failid.kasutaja = QStringLiteral("jaan");
        return failid;
    }
    // The checker of the folder, its dictionary loaded.
    std::shared_ptr<TOigekirjaKontrollija> kontrollija()
    {
        auto k = TOigekirjaKontrollija::Ava(failid(), logi);
        if (!k || !ootaKuni([&] { return k->Valmis(); }))
            ADD_FAILURE() << "the Estonian dictionary did not load";
        return k;
    }

    AbaasFixture f;
    std::shared_ptr<KirjutatudLogi> logi = std::make_shared<KirjutatudLogi>();
};

}  // namespace tamme::test
