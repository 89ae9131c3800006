// What the build puts beside the program: the files that hold secrets or
// patients are not for every local user.

#include "tests/frame/shipped_config.h"
#include "tests/support/FileMode.h"

#include <QDir>

#include <gtest/gtest.h>

TEST(Paigaldus, SecretsAndPatientDataAreNotReadableByOthers)
{
    const QDir bin(tamme::test::shippedConfigDirectory());
    // The cipher's key: its owner and the group that runs the updater.
    EXPECT_EQ(tamme::test::fileMode(bin.filePath(QStringLiteral("config.properties"))), mode_t(0640));
    EXPECT_EQ(tamme::test::fileMode(bin.filePath(QStringLiteral("demo.db"))), mode_t(0600));
}
