// The board on the wall, shortened: a few hundred timed refreshes while the
// background workers poll the same database and the database goes away and
// comes back; the list returns after each cut and nothing opens a dialog.
// The same loop, longer and with memory figures, is bench_soak.

#include "tests/board/Kestvuskatse.h"

#include <gtest/gtest.h>

using namespace tamme;
using tamme::test::KestvuseSeaded;
using tamme::test::KestvuseTulemus;
using tamme::test::Kestvuskatse;
using tamme::test::TahvliKeskkond;

TEST(Kestvuskatse, TheListReturnsAfterEveryCutWhileTheWorkersRun)
{
    KestvuseSeaded s;
    s.varskendusi = 300;
    s.intervallMs = 20;
    s.katkestusi = 2;
    s.katkestuseVahe = 50;
    s.katkestuseKestusMs = 600;
    s.toolisteIntervallMs = 50;
    s.taastumiseAegMs = 60000;
    s.seiskumiseAegMs = 60000;

    TahvliKeskkond k;
    k.seaSeaded(QVariant(s.intervallMs), QVariant(111));
    auto vorm = k.looVorm();
    vorm->show();
    ASSERT_GT(TahvliKeskkond::ridu(*vorm), 0);
    ASSERT_TRUE(k.vead.empty());

    KestvuseTulemus t;
    {
        Kestvuskatse katse(k, *vorm, s);
        t = katse.kaivita();
    }

    EXPECT_TRUE(t.korras()) << qPrintable(t.probleemid.join(QLatin1Char('\n')));
    EXPECT_GE(t.varskendusi, s.varskendusi);
    ASSERT_EQ(t.katkestused.size(), 2u);
    EXPECT_EQ(t.taastumisi(), 2);
    for (const auto& katkestus : t.katkestused) {
        EXPECT_GT(katkestus.ridu, 0);
        // The cut was felt by the board, and so reported.
        EXPECT_GT(katkestus.ebaonnestunud, 0);
    }
    EXPECT_GT(t.naidatudVigu, 0);
    EXPECT_LT(t.ebaonnestunud, t.varskendusi);
    EXPECT_EQ(t.avatudDialooge, 0);
    // The workers kept running, not just once at their start.
    EXPECT_GT(t.toolisteTsykleid, 3L * 10);
    EXPECT_TRUE(vorm->isVisible());
    EXPECT_TRUE(vorm->TimerNimekiri().Kaib());
}
