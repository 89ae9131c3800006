/*
 * Checks the rights registry: the built-in tree of rights that exists before main, adding rights
 * under known or unknown parents, refusal of duplicate IDs, lookup with and without raising, the
 * hook run after creation, and the database questions a right answers through a data module set on
 * the registry. FakePrivileegid counts each data-module call, so tests can tell a cached answer
 * from a database query. Each fixture test builds its own registry holding only the built-in
 * rights, so changes made in one test reach neither the others nor the global registry.
 */
#include "frame/common/Oigused.h"

#include <gtest/gtest.h>

#include <map>

using namespace tamme;

namespace {

// Stands in for the rights data module that a host program would supply.
class FakePrivileegid : public IPrivileegid {
public:
    // Returned as the current user; the maps are keyed with 7 wherever a test means the current
    // user.
    int kasutajaID = 7;
    std::map<std::pair<int, QString>, bool> oigused;  // (user, right) held directly
    // Role IDs holding each right, appended on a role grant and removed on a role revoke.
    std::map<QString, QList<int>> rolliOigused;
    std::map<std::pair<int, int>, bool> rollid;        // (user, role)
    // Counts KasutajaOigusBaasis calls; the caching tests read it to tell whether an answer came
    // from the cache or the database.
    int baasiPaeringuid = 0;
    // These three count saves, deletions and forget-all calls, so grant and revoke tests can check
    // which database steps were taken.
    int salvestusi = 0;
    int kustutusi = 0;
    int unustamisi = 0;

    int GetKasutajaID() override { return kasutajaID; }
    // operator[] inserts false for an unset pair, so any user and role a test did not set has no
    // role, and likewise any unset user and right has no right.
    bool KasutajalOnRoll(int k, int r) override { return rollid[{k, r}]; }
    bool KasutajaOigusBaasis(int k, const QString& o) override {
        ++baasiPaeringuid;
        return oigused[{k, o}];
    }
    QList<int> RollidOigusega(const QString& o) override { return rolliOigused[o]; }
    void LisaRolliOigus(int r, const QString& o) override { rolliOigused[o].append(r); }
    void EemaldaRolliOigus(int r, const QString& o) override { rolliOigused[o].removeAll(r); }
    QString SalvestaKasutajaOigus(int, const QString&) override {
        ++salvestusi;
        // A non-empty warning, so a test can see that SetKasutajalOnOigus hands the save's result
        // back to its caller.
        return QStringLiteral("hoiatus");
    }
    void KustutaKasutajaOigus(int, const QString&) override { ++kustutusi; }
    void UnustaKasutajaOigused() override { ++unustamisi; }
};

// The process-wide registry is filled before main: 11 rights, two of them at top level, with the
// program group first and empty and the general group holding nine. The all-lowercase ID still
// finds the general group, so lookup ignores case.
TEST(Oigused, BuiltInRegistryBeforeMain) {
    const TOiguseRegister& reg = OigusteRegister();
    ASSERT_EQ(reg.Count(), 11);
    EXPECT_EQ(reg.JuurOigused().size(), 2);
    EXPECT_EQ(reg.At(0)->ID(), "Programmid");
    EXPECT_EQ(reg.At(10)->ID(), "LubatudMuutaIsikukoodiJaOIDi");

    const TOigusLeitud yldine = LeiaOigus("yldisteoigustegrupp", false);
    ASSERT_TRUE(yldine.Leitud);
    EXPECT_EQ(yldine.Oigus, YldineGrupp());
    EXPECT_TRUE(yldine.Oigus->Grupp());
    EXPECT_EQ(yldine.Oigus->Nimetus(), "Üldised parameetrite ja seadistuste määramise õigused");
    EXPECT_EQ(yldine.Oigus->Alamad().size(), 9);
    EXPECT_TRUE(ProgrammideGrupp()->Alamad().isEmpty());

    // Looked up with raising on, so .Oigus is used without a null check.
    const TOigus* const vaikeprinter = LeiaOigus("LubatudSattidaVaikePrinterKoigileDokumentidele", true).Oigus;
    EXPECT_EQ(vaikeprinter->Vanem(), YldineGrupp());
    EXPECT_FALSE(vaikeprinter->Grupp());
    EXPECT_TRUE(vaikeprinter->Puhverda());
    EXPECT_EQ(vaikeprinter->Selgitus(),
              "Kasutajal on lubatud seadistada kõikide dokumentide printeriks windowsi vaikeprinter (default "
              "printer) (nupp \"Vaikeprinter kõigile\" printerite seadistamise aknas)");
}

// Gives each test a fresh registry holding only the built-in rights, separate from the global one.
class OiguseRegisterTest : public ::testing::Test {
protected:
    void SetUp() override { RegistreeriSisseehitatudOigused(reg); }
    TOiguseRegister reg;
};

// A parent ID that is not registered does not fail: the right becomes a third root. Its child also
// counts, so 11 built-in plus 2 gives 13.
TEST_F(OiguseRegisterTest, UnknownParentGivesTopLevelRight) {
    TOigus* const oigus = reg.LisaOigus("Uus", "Uus õigus", "PoleOlemas", "", false);
    EXPECT_EQ(oigus->Vanem(), nullptr);
    EXPECT_EQ(reg.JuurOigused().size(), 3);
    TOigus* const alam = oigus->LisaAlamOigus("UusAlam", "Alam", "", false);
    EXPECT_EQ(alam->Vanem(), oigus);
    EXPECT_EQ(oigus->Alamad(), QList<TOigus*>{alam});
    EXPECT_EQ(alam->ID(), "UusAlam");
    EXPECT_EQ(alam->Nimetus(), "Alam");
    EXPECT_EQ(reg.LeiaOigus("UusAlam", false).Oigus, alam);
    EXPECT_EQ(reg.Count(), 13);
}

// IDs compare without case, so an upper-case copy of an existing ID throws EOigus and leaves both
// the total and the parent's nine children unchanged.
TEST_F(OiguseRegisterTest, DuplicateIdInAnyCaseIsRefused) {
    try {
        reg.LisaOigus("LUBATUDISIKUTEYHENDAMINE", "x", "YldisteOigusteGrupp", "", false);
        FAIL() << "duplicate accepted";
    } catch (const EOigus& e) {
        EXPECT_EQ(e.message(),
                  "Õiguse ID peab olema unikaalne. Defineeriti topelt õigus \"LUBATUDISIKUTEYHENDAMINE\"");
    }
    EXPECT_EQ(reg.Count(), 11);
    EXPECT_EQ(reg.LeiaOigus("YldisteOigusteGrupp", true).Oigus->Alamad().size(), 9);
}

// With raising off a missing ID gives Leitud false and a null right; with it on the same lookup
// throws.
TEST_F(OiguseRegisterTest, MissingRightRaisesOnlyWhenAsked) {
    const TOigusLeitud puudub = reg.LeiaOigus("Puudub", false);
    EXPECT_FALSE(puudub.Leitud);
    EXPECT_EQ(puudub.Oigus, nullptr);
    try {
        reg.LeiaOigus("Puudub", true);
        FAIL();
    } catch (const EOigus& e) {
        EXPECT_EQ(e.message(), "Privileegi Puudub ei leitud õiguste nimekirjast.");
    }
}

// AfterCreate runs once the new right is linked into its parent, so it sees 1 child: the program
// group was empty and now holds only this right.
TEST_F(OiguseRegisterTest, DescendantHookRunsAfterRegistration) {
    struct Jalgitav : TOigus {
        using TOigus::TOigus;
        int alamaidLoomisel = -1;
        void AfterCreate() override { alamaidLoomisel = int(Vanem()->Alamad().size()); }
    };
    auto* const oigus = reg.Create<Jalgitav>("Jalgitav", "", reg.LeiaOigus("Programmid", true).Oigus, "", false);
    EXPECT_EQ(oigus->alamaidLoomisel, 1);  // already linked to its parent
}

// With no data module set, each call that needs the database throws EOigus naming the right.
TEST_F(OiguseRegisterTest, DatabaseQuestionsWithoutDataModuleRaise) {
    TOigus* const oigus = reg.LeiaOigus("LubatudIsikuteYhendamine", true).Oigus;
    try {
        oigus->KasutajalOnOigus();
        ADD_FAILURE() << "answered without a data module";
    } catch (const EOigus& e) {
        EXPECT_EQ(e.message(),
                  "Õiguste andmemoodul puudub, õigust \"LubatudIsikuteYhendamine\" ei saa andmebaasist kontrollida");
    }
    EXPECT_THROW(oigus->SetKasutajalOnOigus(true, 1, true), EOigus);
    EXPECT_THROW(oigus->LisaRollile(1), EOigus);
    // A group changes nothing and needs no database.
    EXPECT_EQ(reg.LeiaOigus("Programmid", true).Oigus->SetKasutajalOnOigus(true, 1, true), "");
}

// A caching right asks the database once: after the stored answer turns false the first true still
// comes back and one query is counted. With caching off each call queries, so two calls take the
// total from 1 to 3.
TEST_F(OiguseRegisterTest, CachedAnswerAsksTheDatabaseOnce) {
    auto fake = std::make_shared<FakePrivileegid>();
    fake->oigused[{7, "LubatudIsikuteYhendamine"}] = true;
    reg.SetAndmemoodul(fake);
    TOigus* const cached = reg.LeiaOigus("LubatudIsikuteYhendamine", true).Oigus;
    EXPECT_TRUE(cached->KasutajalOnOigus());
    fake->oigused[{7, "LubatudIsikuteYhendamine"}] = false;
    EXPECT_TRUE(cached->KasutajalOnOigus());
    EXPECT_EQ(fake->baasiPaeringuid, 1);

    TOigus* const uncached = reg.LeiaOigus("LubatudRedigeeridaPrindivorme", true).Oigus;
    uncached->SetPuhverda(false);
    uncached->KasutajalOnOigus();
    uncached->KasutajalOnOigus();
    EXPECT_EQ(fake->baasiPaeringuid, 3);
}

// The administrator's question names its user and right; the right asked
// through is only the way in, and nothing is cached.
TEST_F(OiguseRegisterTest, AdministratorsQuestionIsAboutTheUserAndRightItNames) {
    auto fake = std::make_shared<FakePrivileegid>();
    fake->oigused[{3, "LubatudRedigeeridaPrindivorme"}] = true;
    reg.SetAndmemoodul(fake);
    TOigus* const kaudu = reg.LeiaOigus("LubatudIsikuteYhendamine", true).Oigus;
    EXPECT_TRUE(kaudu->KasutajalOnOigusAdmin(3, "LubatudRedigeeridaPrindivorme"));
    EXPECT_FALSE(kaudu->KasutajalOnOigusAdmin(7, "LubatudRedigeeridaPrindivorme"));
    // The named right is unset for user 3, so the answer is false even though the right asked
    // through is that one.
    EXPECT_FALSE(kaudu->KasutajalOnOigusAdmin(3, "LubatudIsikuteYhendamine"));
    fake->oigused[{3, "LubatudRedigeeridaPrindivorme"}] = false;
    // Changing the stored answer changes the result at once, which shows nothing was kept.
    EXPECT_FALSE(kaudu->KasutajalOnOigusAdmin(3, "LubatudRedigeeridaPrindivorme"));
}

// A grant saves, runs the forget-all step once and returns the save's warning, and the next
// question makes no query; a revoke deletes, returns an empty string, and the next question
// queries.
TEST_F(OiguseRegisterTest, GrantAndRevoke) {
    auto fake = std::make_shared<FakePrivileegid>();
    reg.SetAndmemoodul(fake);
    TOigus* const oigus = reg.LeiaOigus("LubatudIsikuteYhendamine", true).Oigus;

    EXPECT_EQ(oigus->SetKasutajalOnOigus(true, 7, true), "hoiatus");
    EXPECT_EQ(fake->salvestusi, 1);
    EXPECT_EQ(fake->unustamisi, 1);
    EXPECT_TRUE(oigus->KasutajalOnOigus());  // cached by the grant
    EXPECT_EQ(fake->baasiPaeringuid, 0);

    EXPECT_EQ(oigus->SetKasutajalOnOigus(false, 7, false), "");
    EXPECT_EQ(fake->kustutusi, 1);
    EXPECT_FALSE(oigus->KasutajalOnOigus());  // not cached: asks
    EXPECT_EQ(fake->baasiPaeringuid, 1);

    // Held through a role: neither grant nor revoke touches the database.
    oigus->LisaRollile(3);
    // Role 3 now holds the right and user 7 has role 3; user 8 has no role, so the role check
    // fails for it.
    fake->rollid[{7, 3}] = true;
    EXPECT_TRUE(oigus->KasutajalOnRolliKauduOigus(7));
    EXPECT_FALSE(oigus->KasutajalOnRolliKauduOigus(8));
    EXPECT_EQ(oigus->SetKasutajalOnOigus(false, 7, true), "");
    EXPECT_EQ(fake->kustutusi, 1);
    // Once the role loses the right the role check is false, although user 7 still has role 3.
    oigus->EemaldaRollilt(3);
    EXPECT_FALSE(oigus->KasutajalOnRolliKauduOigus(7));
}

// Releasing removes every right and root, so even a built-in ID is no longer found.
TEST_F(OiguseRegisterTest, ReleaseEmptiesTheRegistry) {
    reg.VabastaOigused();
    EXPECT_EQ(reg.Count(), 0);
    EXPECT_TRUE(reg.JuurOigused().isEmpty());
    EXPECT_FALSE(reg.LeiaOigus("Programmid", false).Leitud);
}

}  // namespace
