// The patient list model between two lists: equal rows change nothing, a
// changed row is reported alone, rows that come and go are inserted and
// removed where they are, and the list is never reset or empty on the way.
// And the list as the grid's other readers take it: a keyboard search and a
// screen reader read each cell's text through the grid.

#include "board/PatsientideMudel.h"
#include "board/PatsientideVaade.h"
#include "tests/support/AbaasFixture.h"
#include "tests/support/QtPrinters.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPersistentModelIndex>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

using namespace tamme;
using namespace tamme::board;

namespace {

struct Rida {
    QVariant id;  // RTellId; Null for a row without one
    QString nimi;
    QVariant triaaz{};
};

// The list's columns in the board's order, or, with an order of columns
// given, those columns only in that order.
db::RecordSetPtr nimekiri(std::initializer_list<Rida> read, const std::vector<Veerg>& jarjestus = {})
{
    std::vector<Veerg> veerujada = jarjestus;
    if (veerujada.empty())
        for (const TVeeruKirjeldus& k : veerud())
            veerujada.push_back(k.veerg);
    auto tulemus = std::make_shared<db::RecordSet>();
    for (const Veerg v : veerujada)
        tulemus->fields.append({kirjeldus(v).valiNimi(), kirjeldus(v).tyyp, 0});
    for (const Rida& r : read) {
        std::vector<QVariant> kirje;
        for (const Veerg v : veerujada)
            kirje.push_back(v == Veerg::RTellId         ? r.id
                            : v == Veerg::PatsiendiNimi ? QVariant(r.nimi)
                            : v == Veerg::triaaz        ? r.triaaz
                            : v == Veerg::Ruum          ? QVariant(QStringLiteral("Ruum 1"))
                                                        : QVariant());
        tulemus->rows.push_back(kirje);
    }
    return tulemus;
}

QStringList nimed(const TPatsientideMudel& m)
{
    QStringList n;
    for (int r = 0; r < m.rowCount(); ++r)
        n << m.kuvaTekst(r, Veerg::PatsiendiNimi);
    return n;
}

// Every signal the model gives while the list is replaced, with the row
// count it left the list at.
struct Signaalid {
    explicit Signaalid(TPatsientideMudel& m) : mudel(m)
    {
        QObject::connect(&m, &QAbstractItemModel::modelAboutToBeReset, [this] { kirjuta(QStringLiteral("reset")); });
        QObject::connect(&m, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int a, int b) {
            kirjuta(QStringLiteral("insert %1-%2").arg(a).arg(b));
        });
        QObject::connect(&m, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int a, int b) {
            kirjuta(QStringLiteral("remove %1-%2").arg(a).arg(b));
        });
        QObject::connect(&m, &QAbstractItemModel::rowsMoved, [this] { kirjuta(QStringLiteral("move")); });
        QObject::connect(&m, &QAbstractItemModel::layoutChanged, [this] { kirjuta(QStringLiteral("layout")); });
        QObject::connect(&m, &QAbstractItemModel::dataChanged, [this](const QModelIndex& a, const QModelIndex& b) {
            kirjuta(QStringLiteral("changed %1-%2 columns %3-%4").arg(a.row()).arg(b.row()).arg(a.column()).arg(b.column()));
        });
    }
    void kirjuta(const QString& s)
    {
        koik << s;
        if (mudel.rowCount() == 0)
            tyhi = true;
    }
    TPatsientideMudel& mudel;
    QStringList koik;
    bool tyhi = false;
};

}  // namespace

TEST(PatsientideMudel, TheSameRowsAgainChangeNothing)
{
    TPatsientideMudel m;
    m.seaAndmed(nimekiri({{1, "Mari"}, {2, "Jüri"}, {3, "Õie"}}));
    Signaalid s(m);
    m.seaAndmed(nimekiri({{1, "Mari"}, {2, "Jüri"}, {3, "Õie"}}));
    EXPECT_TRUE(s.koik.isEmpty()) << s.koik.join(QLatin1String("; ")).toStdString();
    EXPECT_EQ(nimed(m), QStringList({"Mari", "Jüri", "Õie"}));
}

TEST(PatsientideMudel, AChangedValueReportsItsRowAlone)
{
    TPatsientideMudel m;
    m.seaAndmed(nimekiri({{1, "Mari"}, {2, "Jüri"}, {3, "Õie"}}));
    Signaalid s(m);
    m.seaAndmed(nimekiri({{1, "Mari"}, {2, "Jüri Juurikas"}, {3, "Õie"}}));
    EXPECT_EQ(s.koik, QStringList({"changed 1-1 columns 0-16"}));
    EXPECT_EQ(nimed(m), QStringList({"Mari", "Jüri Juurikas", "Õie"}));

    // The first column counts as any other: a new triage level redraws its icon.
    s.koik.clear();
    m.seaAndmed(nimekiri({{1, "Mari"}, {2, "Jüri Juurikas"}, {3, "Õie", 11203}}));
    EXPECT_EQ(s.koik, QStringList({"changed 2-2 columns 0-16"}));
    EXPECT_EQ(m.vaartus(2, Veerg::triaaz), QVariant(11203));
}

TEST(PatsientideMudel, NeighboursThatChangeAreReportedAsOneRun)
{
    TPatsientideMudel m;
    m.seaAndmed(nimekiri({{1, "Mari"}, {2, "Jüri"}, {3, "Õie"}, {4, "Ann"}}));
    Signaalid s(m);
    m.seaAndmed(nimekiri({{1, "Mari"}, {2, "Jüri Juurikas"}, {3, "Õie Õun"}, {4, "Ann"}}));
    EXPECT_EQ(s.koik, QStringList({"changed 1-2 columns 0-16"}));
}

// Lists newest first: arrivals come on top, the ones that leave go from
// anywhere; rows that stay keep their place and are not reported.
TEST(PatsientideMudel, RowsThatComeAndGoAreInsertedAndRemovedWhereTheyAre)
{
    const struct {
        const char* mis;
        db::RecordSetPtr uus;
        QStringList signaalid;
    } juhud[] = {
        {"an arrival", nimekiri({{4, "Uus"}, {1, "Mari"}, {2, "Jüri"}, {3, "Õie"}}), {"insert 0-0"}},
        {"one leaves", nimekiri({{1, "Mari"}, {3, "Õie"}}), {"remove 1-1"}},
        {"two arrive, the last leaves, one changes",
         nimekiri({{5, "Viies"}, {4, "Neljas"}, {1, "Mari"}, {2, "Jüri Juurikas"}}),
         {"remove 2-2", "insert 0-1", "changed 3-3 columns 0-16"}},
        {"one moves to the top", nimekiri({{3, "Õie"}, {1, "Mari"}, {2, "Jüri"}}), {"remove 2-2", "insert 0-0"}},
        {"none in common", nimekiri({{7, "A"}, {8, "B"}}), {"remove 2-2", "changed 0-1 columns 0-16"}},
    };
    for (const auto& juht : juhud) {
        SCOPED_TRACE(juht.mis);
        TPatsientideMudel m;
        m.seaAndmed(nimekiri({{1, "Mari"}, {2, "Jüri"}, {3, "Õie"}}));
        Signaalid s(m);
        m.seaAndmed(juht.uus);
        EXPECT_EQ(s.koik, juht.signaalid);
        EXPECT_FALSE(s.tyhi) << "passed through an empty list";
        QStringList oodatud;
        for (int r = 0; r < int(juht.uus->rows.size()); ++r)
            oodatud << juht.uus->rows[size_t(r)][size_t(veeruNr(Veerg::PatsiendiNimi))].toString();
        EXPECT_EQ(nimed(m), oodatud);
    }
}

// A row the grid holds (the selected one) stays with its patient.
TEST(PatsientideMudel, AHeldRowFollowsItsPatient)
{
    TPatsientideMudel m;
    m.seaAndmed(nimekiri({{1, "Mari"}, {2, "Jüri"}, {3, "Õie"}}));
    const QPersistentModelIndex jyri(m.index(1, 0));
    m.seaAndmed(nimekiri({{5, "Viies"}, {4, "Neljas"}, {2, "Jüri"}, {3, "Õie"}}));
    ASSERT_TRUE(jyri.isValid());
    EXPECT_EQ(jyri.row(), 2);
}

// Without order ids, or without their column, the rows are compared place by
// place; the ids are found wherever their column stands, the first place too.
TEST(PatsientideMudel, RowsWithoutIdsAreComparedByPlace)
{
    const std::vector<Veerg> ilmaIdta{Veerg::PatsiendiNimi, Veerg::Ruum};
    const std::vector<Veerg> idEes{Veerg::RTellId, Veerg::PatsiendiNimi, Veerg::Ruum};
    const struct {
        const char* mis;
        db::RecordSetPtr vana, uus;
        QStringList signaalid;
    } juhud[] = {
        {"Null ids", nimekiri({{{}, "Mari"}, {{}, "Jüri"}}),
         nimekiri({{{}, "Mari"}, {{}, "Jüri Juurikas"}, {{}, "Õie"}}), {"insert 2-2", "changed 1-1 columns 0-16"}},
        {"no id column", nimekiri({{1, "Mari"}, {2, "Jüri"}}, ilmaIdta),
         nimekiri({{1, "Mari"}, {2, "Jüri Juurikas"}, {3, "Õie"}}, ilmaIdta),
         {"insert 2-2", "changed 1-1 columns 0-16"}},
        {"ids first", nimekiri({{1, "Mari"}, {2, "Jüri"}}, idEes),
         nimekiri({{3, "Õie"}, {1, "Mari"}, {2, "Jüri Juurikas"}}, idEes), {"insert 0-0", "changed 2-2 columns 0-16"}},
    };
    for (const auto& juht : juhud) {
        SCOPED_TRACE(juht.mis);
        TPatsientideMudel m;
        m.seaAndmed(juht.vana);
        Signaalid s(m);
        m.seaAndmed(juht.uus);
        EXPECT_EQ(s.koik, juht.signaalid);
        QStringList oodatud;
        for (int r = 0; r < m.rowCount(); ++r)
            oodatud << juht.uus->rows[size_t(r)][size_t(juht.uus->fieldIndex(QStringLiteral("PatsiendiNimi")))].toString();
        EXPECT_EQ(nimed(m), oodatud);
    }
}

// A closed list empties the grid at once; the next list fills it anew.
TEST(PatsientideMudel, NoListResetsTheGrid)
{
    TPatsientideMudel m;
    m.seaAndmed(nimekiri({{1, "Mari"}}));
    Signaalid s(m);
    m.seaAndmed(nullptr);
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_FALSE(m.onAndmeid());
    m.seaAndmed(nimekiri({{1, "Mari"}}));
    EXPECT_EQ(s.koik, QStringList({"reset", "reset"}));
    EXPECT_EQ(nimed(m), QStringList({"Mari"}));
}

namespace {

// One row with a value in every column, and one of Nulls only.
db::RecordSetPtr taisNimekiri()
{
    auto tulemus = std::make_shared<db::RecordSet>();
    for (const TVeeruKirjeldus& k : veerud())
        tulemus->fields.append({k.valiNimi(), k.tyyp, 0});
    const QDateTime algus(QDate(2024, 3, 5), QTime(8, 7, 30));
    tulemus->rows.push_back({11203, algus, algus, QStringLiteral("Õie Õunapuu"), QStringLiteral("R2"),
                             QStringLiteral("Kukkus trepil"), QStringLiteral("Dr Šmidt"), QStringLiteral("Žanna"),
                             QStringLiteral("Ülle"), QStringLiteral("633"), QStringLiteral("675"),
                             QStringLiteral("689"), true, QStringLiteral("Žanna Mets"), 2, 7,
                             QStringLiteral("713")});
    tulemus->rows.emplace_back(size_t(kVeergudeArv));
    return tulemus;
}

// The text a screen reader announces for a cell of the grid.
QString ettelugejale(TPatsientideVaade& vaade, int rida, int veerg)
{
    QAccessibleInterface* tabel = QAccessible::queryAccessibleInterface(&vaade);
    if (!tabel || !tabel->tableInterface())
        return QStringLiteral("<no accessible table>");
    QAccessibleInterface* lahter = tabel->tableInterface()->cellAt(rida, veerg);
    return lahter ? lahter->text(QAccessible::Name) : QStringLiteral("<no accessible cell>");
}

}  // namespace

// What a cell shows is what the grid's readers get: its display text (the
// date "dd.MM", the time "hh:mm", no text for the triage icon, nothing for
// Null), and beside it the stored value.
TEST(PatsientideMudel, EveryReaderOfTheGridGetsTheCellsText)
{
    test::rakendus();
    TPatsientideMudel m;
    m.seaAndmed(taisNimekiri());
    TPatsientideVaade vaade;
    vaade.setModel(&m);
    const struct {
        Veerg veerg;
        const char* tekst;
    } juhud[] = {
        {Veerg::triaaz, ""},
        {Veerg::AlgusKuup, "05.03"},
        {Veerg::AlgusKell, "08:07"},
        {Veerg::PatsiendiNimi, "Õie Õunapuu"},
        {Veerg::Ruum, "R2"},
        {Veerg::TellimusInfo, "Kukkus trepil"},
        {Veerg::Raviarst, "Dr Šmidt"},
        {Veerg::OeNimi, "Žanna"},
        {Veerg::Tellimus, "Ülle"},
        {Veerg::HaigusjuhuOmadus633, "633"},
        {Veerg::Olek, "2"},
        {Veerg::RTellId, "7"},
    };
    for (const auto& j : juhud) {
        const int veerg = veeruNr(j.veerg);
        SCOPED_TRACE(kirjeldus(j.veerg).vali);
        EXPECT_EQ(m.data(m.index(0, veerg)).toString(), QString::fromUtf8(j.tekst));
        EXPECT_EQ(ettelugejale(vaade, 0, veerg), QString::fromUtf8(j.tekst));
        EXPECT_EQ(m.data(m.index(0, veerg), TPatsientideMudel::VaartuseRoll), taisNimekiri()->rows[0][size_t(veerg)]);
        // A row of Nulls reads as empty cells, and its values as Null.
        EXPECT_EQ(ettelugejale(vaade, 1, veerg), QString());
        EXPECT_TRUE(m.data(m.index(1, veerg), TPatsientideMudel::VaartuseRoll).isNull());
    }
    // The triage cell carries its code for the drawing, no text.
    EXPECT_FALSE(m.data(m.index(0, veeruNr(Veerg::triaaz))).isValid());
    EXPECT_EQ(m.data(m.index(0, veeruNr(Veerg::triaaz)), TPatsientideMudel::VaartuseRoll), QVariant(11203));
    EXPECT_FALSE(m.data(QModelIndex()).isValid());
    EXPECT_FALSE(m.data(m.index(0, veeruNr(Veerg::PatsiendiNimi)), Qt::DecorationRole).isValid());

    // A flat list of 17 columns: a reader that walks it as a tree finds no
    // children, and one that asks beside the list gets nothing, not a crash.
    const QModelIndex lahter = m.index(0, veeruNr(Veerg::PatsiendiNimi));
    EXPECT_EQ(m.rowCount(lahter), 0);
    EXPECT_EQ(m.columnCount(lahter), 0);
    EXPECT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.columnCount(), kVeergudeArv);
    EXPECT_EQ(m.flags(lahter), Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    EXPECT_EQ(m.flags(QModelIndex()), Qt::NoItemFlags);
    for (const int rida : {-1, 2}) {
        EXPECT_FALSE(m.vaartus(rida, Veerg::PatsiendiNimi).isValid()) << rida;
        EXPECT_EQ(m.kuvaTekst(rida, Veerg::PatsiendiNimi), QString()) << rida;
    }
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Tri-ž"));
    EXPECT_EQ(m.headerData(kVeergudeArv - 1, Qt::Horizontal), QVariant(QString()));
    for (const int veerg : {-1, kVeergudeArv})
        EXPECT_FALSE(m.headerData(veerg, Qt::Horizontal).isValid()) << veerg;
    EXPECT_FALSE(m.headerData(0, Qt::Vertical).isValid());
    EXPECT_FALSE(m.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

// Typing in the grid moves to the next patient whose name starts with the
// letters typed, searching on from the patient the name column is on.
TEST(PatsientideMudel, TypingANameMovesToThatPatient)
{
    test::rakendus();
    // However slowly the test runs, the letters of a case make one search.
    const int vahemik = QApplication::keyboardInputInterval();
    QApplication::setKeyboardInputInterval(600000);
    TPatsientideMudel m;
    m.seaAndmed(nimekiri({{1, "Jüri Juurikas"}, {2, "Mari Maasikas"}, {3, "Õie Õunapuu"}, {4, "Madis Mets"}}));
    const struct {
        int algus;  // the current row before typing
        const char* trykitud;
        int rida;   // the current row after
    } juhud[] = {
        {0, "m", 1}, {0, "M", 1}, {1, "m", 3}, {3, "m", 1}, {0, "ma", 1}, {0, "mad", 3}, {0, "õ", 2}, {0, "x", 0},
    };
    for (const auto& j : juhud) {
        SCOPED_TRACE(std::to_string(j.algus) + ": " + j.trykitud);
        TPatsientideVaade vaade;
        vaade.setModel(&m);
        vaade.setCurrentIndex(m.index(j.algus, veeruNr(Veerg::PatsiendiNimi)));
        for (const QChar c : QString::fromUtf8(j.trykitud)) {
            QKeyEvent vajutus(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(&vaade, &vajutus);
        }
        EXPECT_EQ(vaade.currentIndex().row(), j.rida);
        EXPECT_EQ(vaade.currentIndex().column(), veeruNr(Veerg::PatsiendiNimi));
        EXPECT_TRUE(vaade.selectionModel()->isRowSelected(j.rida, QModelIndex()));
    }
    QApplication::setKeyboardInputInterval(vahemik);
}

// Nothing of the list leaves the board through the clipboard: copying in the
// grid leaves there what was there before.
TEST(PatsientideMudel, CopyingInTheGridPutsNothingOnTheClipboard)
{
    test::rakendus();
    TPatsientideMudel m;
    m.seaAndmed(nimekiri({{1, "Mari Maasikas"}}));
    TPatsientideVaade vaade;
    vaade.setModel(&m);
    vaade.setCurrentIndex(m.index(0, veeruNr(Veerg::PatsiendiNimi)));
    QClipboard& louend = *QGuiApplication::clipboard();
    louend.setText(QStringLiteral("enne"));
    QKeyEvent kopeeri(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
    ASSERT_TRUE(kopeeri.matches(QKeySequence::Copy));
    QCoreApplication::sendEvent(&vaade, &kopeeri);
    EXPECT_EQ(louend.text(), QStringLiteral("enne"));
}
