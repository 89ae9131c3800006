/*
 * Tests TTammeKontekst, which holds the chosen unit, the responsible physician with their
 * specialty and codes, and named values. The Kas… checks and the …Kontrolliga getters raise
 * EKasutusviga with fixed texts when a choice is missing. The checked physician getter first fires
 * the ArstiLugemineKontekstist handler. VastutavArstPersonaliYksus runs the unit, physician and
 * specialty checks in that order, and only then asks the IPersonaliOtsing given through
 * SetPersonaliOtsing.
 */
#include "frame/common/Kontekst.h"

#include <gtest/gtest.h>

using namespace tamme;

namespace {

// The message of the EKasutusviga that fn raises, or "" when it raises none.
template <class Fn>
QString kasutusviga(Fn fn) {
    // Only EKasutusviga is caught here. Any other exception escapes and fails the test, so a check
    // that raises the wrong kind cannot pass.
    try {
        fn();
    } catch (const EKasutusviga& e) {
        return e.message();
    }
    return {};
}

struct OtsinguSalvesti : IPersonaliOtsing {
    int kutseid = 0;
    QVariant isik, yksus;
    // Holds the third argument of the last call; the staff-record test expects true in it.
    bool varu = false;
    bool leia = true;
    TPersonalYksusesLeitud LeiaPersonalYksuses(const QVariant& i, const QVariant& y, bool v) override {
        ++kutseid;
        isik = i;
        yksus = y;
        varu = v;
        TPersonalYksusesLeitud tulemus;
        tulemus.Leitud = leia;
        tulemus.PersonalYksuses.IsikID = i;
        return tulemus;
    }
};

// A fresh context has zero ids, invalid variants, empty texts and false flags, and every check
// raises.
TEST(TammeKontekst, NewContextIsEmptyAndEveryCheckRaises) {
    TTammeKontekst k;
    int kutseid = 0;
    // Counting handler calls proves that the plain getters and the exception-free check never fire
    // the read event.
    k.ArstiLugemineKontekstist = [&](TTammeKontekst&) { ++kutseid; };
    EXPECT_EQ(k.HaigusjuhtID(), 0);
    EXPECT_EQ(k.ValitudYksusID(), 0);
    EXPECT_FALSE(k.ValitudIsikId().isValid());
    EXPECT_FALSE(k.VastutavArstPersonalYksusID().isValid());
    for (const QString& tekst : {k.VastutavArstEriala(), k.VastutavArstNimistuKood(), k.VastutavArstMeedikuKood(),
                                 k.ValitudYksusProfiil()})
        EXPECT_TRUE(tekst.isEmpty());
    for (const bool lipp : {k.OnZavYksus(), k.OnVanglaYksus(), k.OnArestimaja(), k.OnKinnipidamiskeskus(),
                            k.OnVantorigaLiidestunudTRYksus(), k.OnYksusLihtsustatudRavimitega()})
        EXPECT_FALSE(lipp);
    EXPECT_TRUE(k.VastutavArstID().isNull());
    EXPECT_EQ(kutseid, 0);
    // The exception-free form reports false, while the raising form gives the message below.
    EXPECT_FALSE(k.KasVastutavArstValitudIlmaExceptionita());
    EXPECT_EQ(kasutusviga([&] { k.KasYksusValitud(); }), "Üksus on valimata!");
    EXPECT_EQ(kasutusviga([&] { k.KasVastutavArstValitud(); }), "Vastutav arst valimata!");
    EXPECT_EQ(kasutusviga([&] { k.KasErialaValitud(); }), "Eriala on valimata");
    EXPECT_EQ(kasutusviga([&] { k.GetValitudYksusIDKontrolliga(); }), "Üksus on valimata!");
    EXPECT_EQ(kasutusviga([&] { k.GetVastutavArstErialaKontrolliga(); }), "Eriala on valimata");
    // The unit check runs first.
    EXPECT_EQ(kasutusviga([&] { k.KasArstJaYksusValitud(); }), "Üksus on valimata!");
    k.SetValitudYksusID(5);
    EXPECT_EQ(kasutusviga([&] { k.KasArstJaYksusValitud(); }), "Vastutav arst valimata!");
    // Any positive unit is a choice, the first one too; none below it is.
    k.SetValitudYksusID(1);
    EXPECT_EQ(k.GetValitudYksusIDKontrolliga(), 1);
    // Zero and negative unit ids do not count as a choice; -1 raises like an unset unit.
    k.SetValitudYksusID(-1);
    EXPECT_EQ(kasutusviga([&] { k.KasYksusValitud(); }), "Üksus on valimata!");
}

TEST(TammeKontekst, OnlyOrdinalValuesSelectAPhysician) {
    // Only integer-like QVariant types select a physician, bool included. A typed null int, an
    // invalid variant, digits as text, a double and a date do not.
    const struct {
        const char* kirjeldus;
        QVariant vaartus;
        bool valitud;
    } juhud[] = {
        {"null", QVariant(QMetaType::fromType<int>()), false},
        {"unassigned", QVariant(), false},
        {"text", QVariant(QStringLiteral("123")), false},
        {"real", QVariant(123.0), false},
        {"date", QVariant(QDate(2024, 1, 2)), false},
        {"int", QVariant(123), true},
        {"unsigned", QVariant(123u), true},
        {"int64", QVariant(qlonglong(123)), true},
        {"short", QVariant::fromValue<short>(123), true},
        {"bool", QVariant(true), true},
    };
    for (const auto& juht : juhud) {
        TTammeKontekst k;
        k.SetVastutavArstID(juht.vaartus);
        EXPECT_EQ(k.KasVastutavArstValitudIlmaExceptionita(), juht.valitud) << juht.kirjeldus;
        // VastutavArstID reads as null exactly when no physician counts as chosen. For example,
        // the text "123" is stored but still reads as null.
        EXPECT_EQ(k.VastutavArstID().isNull(), !juht.valitud) << juht.kirjeldus;
        EXPECT_EQ(kasutusviga([&] { k.KasVastutavArstValitud(); }).isEmpty(), juht.valitud) << juht.kirjeldus;
    }
}

// The checked getter fires the read event once before it reads. The handler may replace the id, so
// the result here is 124, not the 123 that was set.
TEST(TammeKontekst, CheckedPhysicianIdFiresTheReadEventOnce) {
    TTammeKontekst k;
    int kutseid = 0;
    k.ArstiLugemineKontekstist = [&](TTammeKontekst& sender) {
        ++kutseid;
        EXPECT_EQ(&sender, &k);
        sender.SetVastutavArstID(124);  // the owner refreshes the physician
    };
    k.SetVastutavArstID(123);
    EXPECT_EQ(k.GetVastutavArstIDKontrolliga(), 124);
    EXPECT_EQ(kutseid, 1);
}

// Each missing choice is reported before the lookup runs, in the order unit, physician, specialty.
// The call count stays at 0 through all three failures.
TEST(TammeKontekst, StaffRecordChecksBeforeTheLookup) {
    TTammeKontekst k;
    auto otsing = std::make_shared<OtsinguSalvesti>();
    k.SetPersonaliOtsing(otsing);
    k.SetVastutavArstEriala("E300");
    EXPECT_EQ(kasutusviga([&] { k.VastutavArstPersonaliYksus(); }), "Üksus on valimata!");
    k.SetValitudYksusID(9);
    EXPECT_EQ(kasutusviga([&] { k.VastutavArstPersonaliYksus(); }), "Vastutav arst valimata!");
    k.SetVastutavArstID(77);
    k.SetVastutavArstEriala("");
    EXPECT_EQ(kasutusviga([&] { k.VastutavArstPersonaliYksus(); }), "Eriala on valimata");
    EXPECT_EQ(otsing->kutseid, 0);

    k.SetVastutavArstEriala("E300");
    // Once everything is chosen, the lookup gets unit 9 and true as its third argument. The
    // physician id 77 comes back in the result.
    EXPECT_EQ(k.VastutavArstPersonaliYksus().IsikID, QVariant(77));
    EXPECT_EQ(otsing->yksus, QVariant(9));
    EXPECT_TRUE(otsing->varu);

    // A lookup answering Leitud = false becomes its own EKasutusviga.
    otsing->leia = false;
    EXPECT_EQ(kasutusviga([&] { k.VastutavArstPersonaliYksus(); }), "Arst ei tööta valitud üksuses");
}

// With no lookup set, all checks pass but the call still raises an Exception.
TEST(TammeKontekst, StaffRecordWithoutLookupModuleRaises) {
    TTammeKontekst k;
    k.SetValitudYksusID(9);
    k.SetVastutavArstID(77);
    k.SetVastutavArstEriala("E300");
    EXPECT_THROW(k.VastutavArstPersonaliYksus(), Exception);
}

TEST(TammeKontekst, CarriesNamedParameters) {
    TTammeKontekst k;
    // The stored value is read back under a different letter case, so names match without regard
    // to case.
    k.SetValue("Osakond", 12);
    EXPECT_EQ(k.GetValue("osakond"), QVariant(12));
}

}  // namespace
