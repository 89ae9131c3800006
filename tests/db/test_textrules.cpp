// The embedded database's text rules, as the hospital's server has them:
// one Estonian case-insensitive, accent-sensitive collation for comparing,
// ordering, grouping and keys; declared sizes of character columns refused
// when exceeded; procedure parameters cut to their declared size.

#include "db/Database.h"
#include "db/embedded/Collation.h"
#include "tests/support/TempDatabase.h"

#include <gtest/gtest.h>

using namespace tamme::db;
using tamme::test::TempDatabase;

namespace {

struct Statement {
    const char* what;
    QString sql;
    QList<QPair<QString, QVariant>> params;
    QString answer;  // the rows' first columns joined by '|'; or the error's "native/SQLSTATE"
};

QString run(Connection& c, const Statement& s)
{
    Query q(&c);
    q.setSql(s.sql);
    for (const auto& [name, value] : s.params)
        q.params().setValue(name, value);
    try {
        if (!s.sql.startsWith(QLatin1String("SELECT"))) {
            q.execSql();
            return QStringLiteral("ok");
        }
        q.open();
    } catch (const DbException& e) {
        return QStringLiteral("%1/%2").arg(e.nativeError()).arg(e.errors().value(0).sqlState);
    }
    QStringList rows;
    for (q.first(); !q.eof(); q.next())
        rows << q.value(0).toString();
    return rows.join(QLatin1Char('|'));
}

const QString kNames = QStringLiteral(
    "INSERT INTO ISIK (IsikId, Perenimi, Eesnimi) VALUES "
    "(9001, 'Zoo', 'a'), (9002, 'Šmidt', 'b'), (9003, 'Saar', 'c'), (9004, 'Tamm', 'd'), (9005, 'Õun', 'e'), "
    "(9006, 'Ülle', 'f'), (9007, 'Wolf', 'g'), (9008, 'Xander', 'h'), (9009, 'Ärma', 'i'), (9010, 'Ööbik', 'j'), "
    "(9011, 'Žanna', 'k'), (9012, 'sepp', 'l'), (9013, 'õun', 'm'), (9014, 'Tämm', 'n'), (9015, 'Yrjö', 'o'), "
    "(9016, 'Šiller', 'p'), (9017, 'Sõber', 'q')");

}  // namespace

TEST(TextRules, StatementsAnswerAsTheServersRulesSay)
{
    TempDatabase tdb(TempDatabase::Options{false});
    tdb.exec(kNames);
    auto c = tdb.connect();
    const QString over25 = QStringLiteral("Õunapuu-PC-0123456789ABCD");  // 25 characters
    const QList<Statement> table = {
        {"equal ignoring case, Estonian letters too",
         QStringLiteral("SELECT Eesnimi FROM ISIK WHERE Perenimi = :n ORDER BY Eesnimi"), {{QStringLiteral("n"), QStringLiteral("ÕUN")}}, QStringLiteral("e|m")},
        {"a literal compared with a column", QStringLiteral("SELECT Eesnimi FROM ISIK WHERE Perenimi = 'šMIDT'"), {}, QStringLiteral("b")},
        {"trailing blanks do not count", QStringLiteral("SELECT Eesnimi FROM ISIK WHERE Perenimi = 'Saar  '"), {}, QStringLiteral("c")},
        {"accents differ", QStringLiteral("SELECT Eesnimi FROM ISIK WHERE IsikId > 9000 AND Perenimi = 'Tamm'"), {}, QStringLiteral("d")},
        {"accents differ in ranges too", QStringLiteral("SELECT Eesnimi FROM ISIK WHERE Perenimi > 'Tamm' AND Perenimi < 'Tämn'"), {}, QStringLiteral("n")},
        {"Estonian order", QStringLiteral("SELECT Perenimi FROM ISIK WHERE IsikId BETWEEN 9001 AND 9017 AND IsikId <> 9013 ORDER BY Perenimi, IsikId"), {},
         QStringLiteral("Saar|sepp|Sõber|Šiller|Šmidt|Zoo|Žanna|Tamm|Tämm|Wolf|Õun|Ärma|Ööbik|Ülle|Xander|Yrjö")},
        {"grouping", QStringLiteral("SELECT COUNT(*) FROM ISIK WHERE IsikId > 9000 GROUP BY Perenimi HAVING COUNT(*) > 1"), {}, QStringLiteral("2")},
        {"distinct", QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT Perenimi FROM ISIK WHERE Perenimi IN ('Õun', 'õun', 'Oun')) t"), {}, QStringLiteral("1")},
        {"LIKE ignores case", QStringLiteral("SELECT Eesnimi FROM ISIK WHERE IsikId > 9000 AND Perenimi LIKE 'õ%' ORDER BY Eesnimi"), {}, QStringLiteral("e|m")},
        {"LIKE keeps accents", QStringLiteral("SELECT COUNT(*) FROM ISIK WHERE Perenimi LIKE 'o%'"), {}, QStringLiteral("0")},
        {"LIKE with one character and a set", QStringLiteral("SELECT Eesnimi FROM ISIK WHERE IsikId > 9000 AND Perenimi LIKE '_[äa]%' ORDER BY Eesnimi"), {}, QStringLiteral("c|d|h|k|n")},
        {"a key that differs only in case is refused",
         QStringLiteral("INSERT INTO ALGPARAMEETRID (Nimetus, IntVal) VALUES ('õIGEKIRJA KONTROLL', 1)"), {}, QStringLiteral("2627/23000")},
        {"a workstation name of its full size", QStringLiteral("INSERT INTO TOOJAAM (Nimi) VALUES (:n)"), {{QStringLiteral("n"), over25}}, QStringLiteral("ok")},
        {"one character over the size on INSERT", QStringLiteral("INSERT INTO TOOJAAM (Nimi) VALUES (:n)"),
         {{QStringLiteral("n"), over25 + QLatin1Char('E')}}, QStringLiteral("8152/22001")},
        {"one character over the size on UPDATE", QStringLiteral("UPDATE TOOJAAM SET Nimi = Nimi + 'x' WHERE Nimi = :n"),
         {{QStringLiteral("n"), over25}}, QStringLiteral("8152/22001")},
        {"the row is unchanged", QStringLiteral("SELECT Nimi FROM TOOJAAM"), {}, over25},
        {"a procedure's parameter is cut to its size",
         QStringLiteral("EXEC sp_SessiooniParameetrid @hostname = :n, @SystemType = 'x64-linux-gnu'"),
         {{QStringLiteral("n"), QStringLiteral("uus-arvuti.haigla.example.ee")}}, QStringLiteral("ok")},
        {"as the procedure stored it", QStringLiteral("SELECT Nimi + '/' + SystemType FROM TOOJAAM WHERE Nimi LIKE 'uus%'"), {},
         QStringLiteral("uus-arvuti.haigla.example/x64-linux-")},
    };
    for (const Statement& s : table) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(run(*c, s), s.answer);
    }
}

TEST(TextRules, AProcedureCalledByNameCutsItsParametersToo)
{
    TempDatabase tdb;
    auto c = tdb.connect();
    StoredProc sp(c.get());
    sp.setProcedureName(QStringLiteral("sp_SalvestaKasutajaOigus"));
    sp.params().add(QStringLiteral("@KasutajaID"), FieldType::Integer).value = 1;
    sp.params().add(QStringLiteral("@OigusID"), FieldType::String).value = QString(300, QChar(u'ü'));
    sp.execProc();
    Query q(c.get());
    q.setSql(QStringLiteral("SELECT OigusID FROM KASUTAJAOIGUS WHERE KasutajaID = 1"));
    q.open();
    EXPECT_EQ(q.value(0).toString(), QString(255, QChar(u'ü')));
}

TEST(TextRules, LikePatterns)
{
    using tamme::db::embedded::likeMatches;
    const struct {
        const char* text;
        const char* pattern;
        bool matches;
    } table[] = {
        {"Õunapuu", "õUNA%", true},
        {"Õunapuu", "ouna%", false},
        {"Õunapuu", "%puu", true},
        {"Õunapuu", "%PU_", true},
        {"Õunapuu", "%pu", false},
        {"", "%", true},
        {"a", "", false},
        {"Šmidt", "[šs]midt", true},
        {"Smidt", "[^š]midt", true},
        {"Šmidt", "[^Š]midt", false},
        {"b", "[a-c]", true},
        {"[", "[", true},
        {"50%", "50!%", true},
        {"500", "50!%", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "%a%a%a%a%a%a%a%a%a%a%a%c", false},
    };
    for (const auto& k : table) {
        SCOPED_TRACE(std::string(k.text) + " LIKE " + k.pattern);
        EXPECT_EQ(likeMatches(QString::fromUtf8(k.text), QString::fromUtf8(k.pattern), QLatin1Char('!')), k.matches);
    }
}
