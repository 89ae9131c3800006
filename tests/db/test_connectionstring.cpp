// The "key=value;..." initialization-string parser.

#include "db/ConnectionString.h"

#include <gtest/gtest.h>

using tamme::db::ConnectionString;

TEST(ConnectionString, ParsesQuotingAndLooksKeysUpIgnoringCase)
{
    const struct {
        const char* text;
        const char* key;
        const char* value;
    } cases[] = {
        {"Provider=SQLOLEDB.1;Data Source=srv", "data source", "srv"},
        {"Password=\"a;b=c\";User ID=x", "PASSWORD", "a;b=c"},
        {"Password='it''s';User ID=x", "Password", "it's"},
        {"Password=\"say \"\"hi\"\"\"", "Password", "say \"hi\""},
        {"  Initial Catalog  =  demo  ;;", "Initial Catalog", "demo"},
        {"Persist Security Info", "Persist Security Info", ""},
        {"A=1;A=2", "a", "1"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        const ConnectionString cs{QLatin1String(k.text)};
        ASSERT_TRUE(cs.contains(QLatin1String(k.key)));
        EXPECT_EQ(cs.value(QLatin1String(k.key)), QString::fromUtf8(k.value));
    }
    EXPECT_FALSE(ConnectionString(QStringLiteral("a=1")).contains(QStringLiteral("b")));
    EXPECT_EQ(ConnectionString(QStringLiteral("a=1")).value(QStringLiteral("b"), QStringLiteral("x")), QStringLiteral("x"));
}

TEST(ConnectionString, WrittenValuesCannotAddOrChangeKeys)
{
    ConnectionString cs(QStringLiteral("Provider=SQLOLEDB.1;Data Source=srv"));
    cs.set(QStringLiteral("User ID"), QStringLiteral("x;Data Source=evil"));
    cs.set(QStringLiteral("Password"), QStringLiteral("p\"w'=;"));
    cs.set(QStringLiteral("data source"), QStringLiteral("srv2"));
    const ConnectionString back(cs.toString());
    EXPECT_EQ(back.entries().size(), 4u);
    EXPECT_EQ(back.value(QStringLiteral("Data Source")), QStringLiteral("srv2"));
    EXPECT_EQ(back.value(QStringLiteral("User ID")), QStringLiteral("x;Data Source=evil"));
    EXPECT_EQ(back.value(QStringLiteral("Password")), QStringLiteral("p\"w'=;"));
    cs.remove(QStringLiteral("PASSWORD"));
    EXPECT_FALSE(cs.contains(QStringLiteral("Password")));
}

TEST(ConnectionString, EmbeddedDataSource)
{
    EXPECT_TRUE(ConnectionString(QStringLiteral("Data Source=(embedded);Initial Catalog=x")).isEmbedded());
    EXPECT_TRUE(ConnectionString(QStringLiteral("data source = (EMBEDDED) ")).isEmbedded());
    EXPECT_FALSE(ConnectionString(QStringLiteral("Data Source=srv\\(embedded)")).isEmbedded());
    EXPECT_FALSE(ConnectionString(QStringLiteral("Initial Catalog=(embedded)")).isEmbedded());
}
