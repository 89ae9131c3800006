// How the board draws its cells, by pixel on the offscreen platform: the case
// flags on the patient's name and the start date and time, the triage icons,
// the selected row, and rows full of Nulls.

#include "board/KiirvaadeVorm.h"
#include "board/LahtriDelegaat.h"
#include "board/TriaaziIkoonid.h"
#include "tests/board/TahvliKeskkond.h"

#include <QApplication>
#include <QPainter>

#include <gtest/gtest.h>

using namespace tamme;
using namespace tamme::board;
using tamme::test::TahvliKeskkond;
using tamme::test::TestPatsient;

namespace {

const QColor kAqua(0, 255, 255);
const QColor kKollane(255, 255, 0);
const QColor kPunane(255, 0, 0);
const QColor kLilla(255, 0, 255);
const QColor kMust(0, 0, 0);

int loePiksleid(const QImage& pilt, const QRect& ala, const QColor& varv)
{
    int n = 0;
    const QRgb otsitav = varv.rgb();
    for (int y = ala.top(); y <= ala.bottom(); ++y)
        for (int x = ala.left(); x <= ala.right(); ++x)
            n += (pilt.pixel(x, y) & 0xFFFFFFu) == (otsitav & 0xFFFFFFu) ? 1 : 0;
    return n;
}

// The cell's background: a corner pixel, away from the text.
QColor taust(const QImage& pilt, const QRect& ala) { return pilt.pixelColor(ala.right() - 3, ala.top() + 3); }

// The board on its own unit with the given patients, shown wide enough for
// the first columns.
class Joonistus : public ::testing::Test {
protected:
    void naita(const std::vector<TestPatsient>& patsiendid)
    {
        k.seaSeaded(QVariant(60000), QVariant(test::kTestYksus));
        for (const TestPatsient& p : patsiendid)
            k.lisaPatsient(p);
        vorm = k.looVorm();
        // Window text that is not black, so that it cannot be told apart from
        // the flags' black only by chance.
        QPalette palett = vorm->grPatsiendid().palette();
        palett.setColor(QPalette::WindowText, QColor(0, 0, 128));
        vorm->grPatsiendid().setPalette(palett);
        vorm->show();
        vorm->setWindowState(Qt::WindowNoState);
        vorm->resize(1300, 1200);
        QCoreApplication::processEvents();
        ASSERT_TRUE(k.vead.empty()) << k.vead.front().toStdString();
        ASSERT_EQ(TahvliKeskkond::ridu(*vorm), int(patsiendid.size()));
    }

    QImage pilt() const { return vorm->grPatsiendid().viewport()->grab().toImage(); }

    QRect ala(int rTellId, Veerg veerg) const
    {
        const auto& m = vorm->dsPatsientideNimekiriEkraanil();
        const QRect r = vorm->grPatsiendid().visualRect(m.index(TahvliKeskkond::reaNr(*vorm, rTellId), veeruNr(veerg)));
        // Inside the grid lines.
        return r.adjusted(0, 0, -1, -1);
    }

    QRect reaAla(int rTellId) const { return ala(rTellId, Veerg::triaaz).united(ala(rTellId, Veerg::Ruum)); }

    QColor aknaTekst() const { return vorm->grPatsiendid().palette().color(QPalette::Active, QPalette::WindowText); }
    QColor sisuTekst() const { return vorm->grPatsiendid().palette().color(QPalette::Active, QPalette::Text); }
    QColor sisuTaust() const { return vorm->grPatsiendid().palette().color(QPalette::Active, QPalette::Base); }

    TahvliKeskkond k;
    std::unique_ptr<TfmKiirvaadeVorm> vorm;
};

TestPatsient patsient(int id)
{
    TestPatsient p;
    p.id = id;
    p.triaaz = 11201;
    return p;
}

TestPatsient lippudega(int id, const char* o633, const char* o675, bool ohutegurid, const char* o689 = "",
                       const char* o713 = "")
{
    TestPatsient p = patsient(id);
    p.o633 = QString::fromLatin1(o633);
    p.o675 = QString::fromLatin1(o675);
    p.ohutegurid = ohutegurid;
    p.o689 = QString::fromLatin1(o689);
    p.o713 = QString::fromLatin1(o713);
    return p;
}

}  // namespace

TEST_F(Joonistus, PatientNameByFlags)
{
    naita({lippudega(100, "", "", false), lippudega(101, "Raske", "Isol", false), lippudega(102, "", "Isol", false),
           lippudega(103, "", "", true), lippudega(104, "", "Isol", true), lippudega(106, "Raske", "", false),
           lippudega(107, "Raske", "", true)});
    const QImage p = pilt();
    // The same name in every row: regular text covers about as many pixels
    // as in the plain row, bold text clearly more.
    const int tavaline = loePiksleid(p, ala(100, Veerg::PatsiendiNimi), aknaTekst());
    ASSERT_GT(tavaline, 200);
    EXPECT_EQ(taust(p, ala(100, Veerg::PatsiendiNimi)), sisuTaust());

    struct Juhtum {
        int id;
        QColor taust;
        QColor tekst;
        bool paks;
    };
    const Juhtum juhtumid[] = {
        {101, kAqua, kPunane, true},        // 633 and 675: bold red on aqua
        {102, kAqua, kMust, false},         // 675: regular black on aqua
        {103, kKollane, aknaTekst(), false},  // risk factors: window text on yellow
        {104, kAqua, kMust, false},         // 675 and risk factors: aqua wins
        {106, sisuTaust(), kPunane, true},  // 633: bold red
        {107, kKollane, kPunane, true},     // 633 and risk factors: bold red on yellow
    };
    for (const Juhtum& j : juhtumid) {
        SCOPED_TRACE(j.id);
        const QRect a = ala(j.id, Veerg::PatsiendiNimi);
        EXPECT_EQ(taust(p, a), j.taust);
        const int tekst = loePiksleid(p, a, j.tekst);
        if (j.paks)
            EXPECT_GT(tekst, tavaline * 115 / 100);
        else
            EXPECT_NEAR(tekst, tavaline, tavaline / 10);
    }
}

TEST_F(Joonistus, StartDateAndTimeBoldFuchsiaByEitherFlag)
{
    naita({lippudega(100, "", "", false), lippudega(108, "", "", false, "", "Tähtaeg"),
           lippudega(109, "", "", false, "Kiire", "")});
    const QImage p = pilt();
    for (const Veerg v : {Veerg::AlgusKuup, Veerg::AlgusKell}) {
        const int tavaline = loePiksleid(p, ala(100, v), sisuTekst());
        ASSERT_GT(tavaline, 100);
        EXPECT_EQ(loePiksleid(p, ala(100, v), kLilla), 0);
        for (const int id : {108, 109}) {
            SCOPED_TRACE(id);
            EXPECT_EQ(taust(p, ala(id, v)), sisuTaust());
            EXPECT_GT(loePiksleid(p, ala(id, v), kLilla), tavaline * 115 / 100);
        }
    }
    // The rest of the row is drawn as in a row without flags.
    for (const Veerg v : {Veerg::triaaz, Veerg::PatsiendiNimi, Veerg::Ruum})
        EXPECT_EQ(p.copy(ala(108, v)), p.copy(ala(100, v)));
}

// Each text cell holds its text set off 2 pixels from the cell's left edge and centred
// in its height, in the grid's font (bold where a flag asks for it): the
// cell's pixels are those of the same text drawn so over the cell's colour.
// Two rows one pixel apart in height: text half a pixel off its centre shows
// in one of them whatever way the fonts round.
TEST_F(Joonistus, CellTextStandsWhereTheBoardSetsItOff)
{
    naita({lippudega(100, "", "", false), lippudega(101, "", "", false), lippudega(106, "Raske", "", false)});
    TPatsientideVaade& vaade = vorm->grPatsiendid();
    const TPatsientideMudel& m = vorm->dsPatsientideNimekiriEkraanil();
    const int korgem = TahvliKeskkond::reaNr(*vorm, 101);
    vaade.setRowHeight(korgem, vaade.rowHeight(korgem) + 1);
    const QImage p = pilt();
    struct Juhtum {
        int id;
        Veerg veerg;
        QColor tekst;
        bool paks;
    };
    std::vector<Juhtum> juhtumid{{106, Veerg::PatsiendiNimi, kPunane, true}};
    for (const int id : {100, 101})
        for (const Veerg v : {Veerg::AlgusKuup, Veerg::AlgusKell, Veerg::PatsiendiNimi, Veerg::Ruum})
            juhtumid.push_back({id, v, v == Veerg::PatsiendiNimi ? aknaTekst() : sisuTekst(), false});
    for (const Juhtum& j : juhtumid) {
        SCOPED_TRACE(testing::Message() << j.id << "/" << veeruNr(j.veerg));
        const int rida = TahvliKeskkond::reaNr(*vorm, j.id);
        const QRect lahter = vaade.visualRect(m.index(rida, veeruNr(j.veerg)));
        QImage oodatud = p;
        {
            QPainter joonistaja(&oodatud);
            joonistaja.fillRect(lahter, sisuTaust());
            joonistaja.setClipRect(lahter);
            QFont kiri = vaade.font();
            kiri.setBold(j.paks);
            joonistaja.setFont(kiri);
            joonistaja.setPen(j.tekst);
            joonistaja.drawText(lahter.adjusted(2, 0, -2, 0),
                                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m.kuvaTekst(rida, j.veerg));
        }
        ASSERT_FALSE(m.kuvaTekst(rida, j.veerg).isEmpty());
        EXPECT_EQ(p.copy(ala(j.id, j.veerg)), oodatud.copy(ala(j.id, j.veerg)));
    }
}

TEST_F(Joonistus, TriageIconsInTheGrid)
{
    std::vector<TestPatsient> read;
    const int koodid[] = {11201, 11202, 11203, 11204, 11205, 11206};
    for (int i = 0; i < 6; ++i) {
        read.push_back(patsient(110 + i));
        read.back().triaaz = koodid[i];
    }
    TestPatsient tundmatu = patsient(120);
    tundmatu.triaaz = 11207;
    TestPatsient puudub = patsient(121);
    puudub.triaaz = QVariant();
    read.push_back(tundmatu);
    read.push_back(puudub);
    naita(read);

    const QImage p = pilt();
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(koodid[i]);
        const QRect a = ala(110 + i, Veerg::triaaz);
        const QColor oodatud = triaaziTase(koodid[i])->varv;
        EXPECT_EQ(p.pixelColor(a.center()), oodatud);
        // A 33 x 33 square (three times 11 x 11): 27 x 27 of colour inside a
        // three-pixel black outline, the transparent rest showing the cell.
        EXPECT_EQ(loePiksleid(p, a, oodatud), 27 * 27);
        EXPECT_EQ(loePiksleid(p, a, kMust), 33 * 33 - 27 * 27);
        EXPECT_EQ(loePiksleid(p, a, sisuTaust()), a.width() * a.height() - 33 * 33);
    }
    for (const int id : {120, 121}) {
        const QRect a = ala(id, Veerg::triaaz);
        EXPECT_EQ(loePiksleid(p, a, sisuTaust()), a.width() * a.height()) << id;
    }
}

TEST_F(Joonistus, SelectedRowLooksLikeTheOthers)
{
    naita({lippudega(100, "", "", false), lippudega(103, "", "", true), lippudega(101, "Raske", "Isol", false),
           lippudega(108, "", "", false, "", "Tähtaeg")});
    const QImage valimata = pilt();
    TPatsientideVaade& vaade = vorm->grPatsiendid();
    QApplication::setActiveWindow(vorm.get());
    vaade.setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(vaade.hasFocus());
    for (const int id : {100, 103, 101, 108}) {
        SCOPED_TRACE(id);
        vaade.selectRow(TahvliKeskkond::reaNr(*vorm, id));
        ASSERT_TRUE(vaade.selectionModel()->isRowSelected(TahvliKeskkond::reaNr(*vorm, id)));
        const QImage valitud = pilt();
        EXPECT_EQ(valitud.copy(reaAla(id)), valimata.copy(reaAla(id)));
    }
}

namespace {

// A grid of its own over rows of Nulls only, drawn by the board's handlers.
struct NullideRuudustik {
    explicit NullideRuudustik(int ridu, const QPalette& palett, bool vahelduvad, bool tahvliReeglid = true)
    {
        auto read = std::make_shared<db::RecordSet>();
        for (const TVeeruKirjeldus& k : veerud())
            read->fields.append({k.valiNimi(), k.tyyp, 0});
        for (int r = 0; r < ridu; ++r)
            read->rows.emplace_back(size_t(kVeergudeArv));
        mudel.seaAndmed(read);
        vaade.setModel(&mudel);
        if (tahvliReeglid) {
            joonistaja.patsiendiNimeKasitleja = varviPatsiendiNimi;
            joonistaja.vaateKasitleja = varviLahter;
        }
        vaade.setItemDelegate(&joonistaja);
        vaade.setPalette(palett);
        vaade.setAlternatingRowColors(vahelduvad);
        vaade.resize(800, 300);
        vaade.show();
    }

    // The cell's pixels inside the grid lines that are not of the colour.
    int teistVarvi(const QImage& pilt, int rida, Veerg v, const QColor& varv) const
    {
        const QRect a = vaade.visualRect(mudel.index(rida, veeruNr(v))).adjusted(0, 0, -1, -1);
        return a.width() * a.height() - loePiksleid(pilt, a, varv);
    }

    TPatsientideMudel mudel;
    TPatsientideVaade vaade;
    TLahtriDelegaat joonistaja{mudel, vaade};
};

}  // namespace

// A list of Nulls only (also a Null risk-factor flag, which the procedure
// never returns) draws empty cells in the normal colours.
TEST(LahtriJoonistus, NullRowDrawsEmptyNormalCells)
{
    test::rakendus();
    const NullideRuudustik r(1, QApplication::palette(), false);
    const QImage p = r.vaade.viewport()->grab().toImage();
    const QColor sisu = r.vaade.palette().color(QPalette::Active, QPalette::Base);
    for (const Veerg v : {Veerg::triaaz, Veerg::AlgusKuup, Veerg::PatsiendiNimi})
        EXPECT_EQ(r.teistVarvi(p, 0, v, sisu), 0) << "pixels of another colour in column " << veeruNr(v);
}

// A grid that alternates its rows' colours draws every second row in the
// palette's alternate base, the text columns as the icon column.
TEST(LahtriJoonistus, AlternatingRowsTakeTheAlternateBase)
{
    test::rakendus();
    QPalette palett = QApplication::palette();
    palett.setColor(QPalette::Base, QColor(250, 240, 230));
    palett.setColor(QPalette::AlternateBase, QColor(200, 220, 240));
    const NullideRuudustik r(3, palett, true);
    const QImage p = r.vaade.viewport()->grab().toImage();
    for (int rida = 0; rida < 3; ++rida)
        for (const Veerg v : {Veerg::triaaz, Veerg::AlgusKuup, Veerg::PatsiendiNimi}) {
            const QColor oodatud = rida % 2 == 0 ? QColor(250, 240, 230) : QColor(200, 220, 240);
            EXPECT_EQ(r.teistVarvi(p, rida, v, oodatud), 0) << "row " << rida << ", column " << veeruNr(v);
        }
}

// Each cell leaves the painter as it found it: the grid's lines, drawn after
// the cells just outside their rectangles, stand between every two cells and
// not only around the last one.
TEST(LahtriJoonistus, GridLinesStandBetweenEveryCell)
{
    test::rakendus();
    const NullideRuudustik r(2, QApplication::palette(), false);
    const QImage p = r.vaade.viewport()->grab().toImage();
    const QColor sisu = r.vaade.palette().color(QPalette::Active, QPalette::Base);
    const QRect esimene = r.vaade.visualRect(r.mudel.index(0, 0));
    const QColor joon = p.pixelColor(esimene.right() + 1, esimene.center().y());
    EXPECT_NE(joon, sisu);
    for (int rida = 0; rida < 2; ++rida)
        for (int veerg = 0; veerg < 4; ++veerg) {
            const QRect a = r.vaade.visualRect(r.mudel.index(rida, veerg));
            EXPECT_EQ(p.pixelColor(a.right() + 1, a.center().y()), joon) << "right of " << rida << "/" << veerg;
            EXPECT_EQ(p.pixelColor(a.center().x(), a.bottom() + 1), joon) << "below " << rida << "/" << veerg;
        }
}

// Without the board's rules the grid shows its selected row in the palette's
// selection colour while it has the focus, and hides the selection without it.
TEST(LahtriJoonistus, WithoutTheBoardsRulesTheSelectionShowsOnlyWithTheFocus)
{
    test::rakendus();
    QPalette palett = QApplication::palette();
    palett.setColor(QPalette::Base, QColor(250, 240, 230));
    palett.setColor(QPalette::Highlight, QColor(20, 40, 160));
    NullideRuudustik r(2, palett, false, false);
    QApplication::setActiveWindow(&r.vaade);
    r.vaade.setFocus();
    r.vaade.selectRow(1);
    QCoreApplication::processEvents();
    ASSERT_TRUE(r.vaade.hasFocus());
    const QImage fookusega = r.vaade.viewport()->grab().toImage();
    for (const Veerg v : {Veerg::triaaz, Veerg::PatsiendiNimi}) {
        EXPECT_EQ(r.teistVarvi(fookusega, 0, v, QColor(250, 240, 230)), 0) << veeruNr(v);
        EXPECT_EQ(r.teistVarvi(fookusega, 1, v, QColor(20, 40, 160)), 0) << veeruNr(v);
    }
    r.vaade.clearFocus();
    QCoreApplication::processEvents();
    ASSERT_FALSE(r.vaade.hasFocus());
    ASSERT_TRUE(r.vaade.selectionModel()->isRowSelected(1, QModelIndex()));
    const QImage fookuseta = r.vaade.viewport()->grab().toImage();
    for (const Veerg v : {Veerg::triaaz, Veerg::PatsiendiNimi})
        EXPECT_EQ(r.teistVarvi(fookuseta, 1, v, QColor(250, 240, 230)), 0) << veeruNr(v);
}
