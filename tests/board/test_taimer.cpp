// The board's timer: on/off and interval set apart, an interval of 0 (or
// less) never fires.

#include "board/Taimer.h"
#include "tests/support/AbaasFixture.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using tamme::board::TTaimer;

TEST(Taimer, RunsOnlyWhenEnabledWithAPositiveInterval)
{
    tamme::test::rakendus();
    TTaimer t(0);
    EXPECT_TRUE(t.Enabled());
    EXPECT_FALSE(t.Kaib());
    t.SetInterval(20);
    EXPECT_TRUE(t.Kaib());
    t.SetEnabled(false);
    EXPECT_FALSE(t.Kaib());
    t.SetInterval(-5);
    t.SetEnabled(true);
    EXPECT_FALSE(t.Kaib());
    t.SetInterval(10000);
    EXPECT_TRUE(t.Kaib());
}

TEST(Taimer, FiresItsHandler)
{
    tamme::test::rakendus();
    TTaimer t(5);
    int kordi = 0;
    t.OnTimer = [&] { ++kordi; };
    QElapsedTimer kell;
    kell.start();
    while (kordi < 2 && kell.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_GE(kordi, 2);
}
