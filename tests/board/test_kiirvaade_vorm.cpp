// The board window: its layout, the workstation's settings, the refresh and
// its period, failures while the window stays open, and the version check.

#include "board/KiirvaadeVorm.h"
#include "board/Veerud.h"
#include "frame/VeaRaportid.h"
#include "tests/board/TahvliKeskkond.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tamme;
using namespace tamme::board;
using tamme::test::TahvliKeskkond;
using tamme::test::TestPatsient;

namespace {

const QString kIntervalliTeade = QStringLiteral(
    "Tabelist ALGVAARTUSED ei leitud antud tööjaamaga seotud kirjele PatsNimekiriEkraanVarkendamiseIntervall "
    "vastavat väärtust (ParIntVal).");
const QString kYksuseTeade = QStringLiteral(
    "Tabelist ALGVAARTUSED ei leitud antud tööjaamaga seotud kirjele PatsNimekiriEkraanYksusID vastavat väärtust "
    "(ParIntVal).");

// Runs the event loop until the condition holds or the deadline passes.
bool oota(const std::function<bool()>& tingimus, int ms = 5000)
{
    QElapsedTimer kell;
    kell.start();
    while (!tingimus() && kell.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return tingimus();
}

}  // namespace

TEST(KiirvaadeVorm, WindowAndGridLayout)
{
    TahvliKeskkond k;
    auto vorm = k.looVorm();
    EXPECT_EQ(vorm->windowTitle(), QStringLiteral("ZAV"));
    EXPECT_TRUE(vorm->windowState().testFlag(Qt::WindowMaximized));
    EXPECT_EQ(vorm->geometry(), vorm->screen()->availableGeometry());
    EXPECT_TRUE(vorm->isWindow());
    EXPECT_EQ(vorm->windowType(), Qt::Window) << "a dialog's frame cannot be maximised by every window manager";
    // The main form: its exit action shows.
    EXPECT_EQ(forms::TfmAlusvorm::MainForm(), vorm.get());
    vorm->SetVisibleFormActions();
    EXPECT_TRUE(vorm->acMainValju()->isVisible());

    TPatsientideVaade& vaade = vorm->grPatsiendid();
    EXPECT_EQ(vaade.font().family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(vaade.font().pixelSize(), 48);
    EXPECT_EQ(vaade.horizontalHeader()->font().pixelSize(), 41);
    EXPECT_EQ(vaade.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(vaade.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(vaade.isSortingEnabled());
    EXPECT_FALSE(vaade.horizontalHeader()->sectionsMovable());
    EXPECT_FALSE(vaade.horizontalHeader()->sectionsClickable());
    // One patient at a time, no resizing, no row numbers, no tabbing through
    // cells, no wrapped texts, and the wide list scrolls by the pixel.
    EXPECT_EQ(vaade.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(vaade.horizontalHeader()->sectionResizeMode(3), QHeaderView::Fixed);
    EXPECT_EQ(vaade.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_TRUE(vaade.verticalHeader()->isHidden());
    EXPECT_FALSE(vaade.tabKeyNavigation());
    EXPECT_FALSE(vaade.wordWrap());
    EXPECT_FALSE(vaade.isCornerButtonEnabled());
    EXPECT_EQ(vaade.horizontalScrollMode(), QAbstractItemView::ScrollPerPixel);
    EXPECT_EQ(vaade.tyhjaTekst(), QStringLiteral(" "));
    // The grid is the whole client area; a row holds its text or the 48-pixel
    // triage icon, whichever is taller, with 2 pixels above and below, and the
    // header its caption likewise.
    vorm->layout()->activate();
    EXPECT_EQ(vaade.geometry(), vorm->rect());
    EXPECT_EQ(vaade.verticalHeader()->defaultSectionSize(), std::max(vaade.fontMetrics().height(), 48) + 4);
    EXPECT_EQ(vaade.rowHeight(0), vaade.verticalHeader()->defaultSectionSize());
    EXPECT_EQ(vaade.horizontalHeader()->height(), vaade.horizontalHeader()->fontMetrics().height() + 4);

    struct Veerg { const char* pealkiri; int laius; };
    const Veerg naha[] = {{"Tri-ž", 110}, {"Kuup.", 150},      {"Kell", 140},       {"Patsient", 580},
                          {"Ruum", 140},  {"ZAV märkus", 1460}, {"Raviarst", 450}, {"Õde", 450},
                          {"Hooldustöötaja", 330}};
    const QStringList peidus{"HaigusjuhuOmadus633", "HaigusjuhuOmadus675", "HaigusjuhuOmadus689", "Ohutegurid",
                             "OdeIsikunimi",        "Olek",                "RTellId",             "HaigusjuhuOmadus713"};
    const auto& mudel = vorm->dsPatsientideNimekiriEkraanil();
    ASSERT_EQ(mudel.columnCount(), 17);
    for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(mudel.headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(naha[c].pealkiri));
        EXPECT_EQ(vaade.columnWidth(c), naha[c].laius) << c;
        EXPECT_FALSE(vaade.isColumnHidden(c)) << c;
    }
    for (int c = 9; c < 17; ++c) {
        EXPECT_TRUE(vaade.isColumnHidden(c)) << c;
        EXPECT_EQ(veerud()[size_t(c)].valiNimi(), peidus[c - 9]);
    }
    // Loaded at creation: the demo workstation lists the demo unit.
    ASSERT_GT(TahvliKeskkond::ridu(*vorm), 0);
    EXPECT_EQ(mudel.flags(mudel.index(0, 3)) & Qt::ItemIsEditable, Qt::NoItemFlags);
    EXPECT_TRUE(k.vead.empty());
}

TEST(KiirvaadeVorm, HeaderIsMaroonOnButtonFace)
{
    TahvliKeskkond k;
    auto vorm = k.looVorm();
    vorm->show();
    vorm->setWindowState(Qt::WindowNoState);
    vorm->resize(1300, 600);
    QHeaderView& pais = *vorm->grPatsiendid().horizontalHeader();
    const QImage pilt = pais.grab().toImage();
    const QColor nupp = pais.palette().color(QPalette::Active, QPalette::Button);
    EXPECT_EQ(pilt.pixelColor(pais.sectionPosition(3) + 570, 3), nupp);
    int pruunikaspunane = 0;
    for (int y = 0; y < pilt.height(); ++y)
        for (int x = pais.sectionPosition(3); x < pais.sectionPosition(4); ++x)
            pruunikaspunane += pilt.pixelColor(x, y) == QColor(128, 0, 0) ? 1 : 0;
    EXPECT_GT(pruunikaspunane, 100);  // "Patsient"

    // Each section: its caption set off 2 pixels from the left edge and centred in the
    // header's height, a line of the palette's mid colour on its right and
    // below it; the pixels are those of the same section drawn so. At two
    // heights one pixel apart: a caption half a pixel off its centre shows at
    // one of them whatever way the fonts round.
    for (const int korgus : {pais.height(), pais.height() + 1}) {
        pais.setFixedHeight(korgus);
        const QImage sektsioonid = pais.grab().toImage();
        for (const int c : {0, 3}) {
            SCOPED_TRACE(testing::Message() << korgus << "/" << c);
            const QRect sektsioon(pais.sectionViewportPosition(c), 0, pais.sectionSize(c), pais.height());
            QImage oodatud = sektsioonid;
            {
                QPainter joonistaja(&oodatud);
                joonistaja.fillRect(sektsioon, nupp);
                joonistaja.setPen(pais.palette().color(QPalette::Active, QPalette::Mid));
                joonistaja.drawLine(sektsioon.topRight(), sektsioon.bottomRight());
                joonistaja.drawLine(sektsioon.bottomLeft(), sektsioon.bottomRight());
                joonistaja.setPen(QColor(128, 0, 0));
                joonistaja.setFont(pais.font());
                joonistaja.drawText(sektsioon.adjusted(2, 0, -2, 0),
                                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                                    pais.model()->headerData(c, Qt::Horizontal).toString());
            }
            EXPECT_EQ(sektsioonid.copy(sektsioon), oodatud.copy(sektsioon));
        }
    }
}

TEST(KiirvaadeVorm, EscapeKeepsTheBoardAndClosingEndsTheProgram)
{
    TahvliKeskkond k;
    auto vorm = k.looVorm();
    vorm->show();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&vorm->grPatsiendid(), &esc);
    EXPECT_TRUE(vorm->isVisible());

    int viimaneSuletud = 0;
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, vorm.get(), [&] { ++viimaneSuletud; });
    QTimer::singleShot(0, vorm.get(), &QWidget::close);
    QTimer::singleShot(5000, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_FALSE(vorm->isVisible());
    EXPECT_EQ(viimaneSuletud, 1);
}

TEST(KiirvaadeVorm, MissingSettingsShowTheirMessageAndNoListIsRead)
{
    struct Juhtum {
        const char* nimi;
        std::optional<QVariant> intervall, yksus;
        QString teade;
        int intervallParast;
    };
    const Juhtum juhtumid[] = {
        {"no rows", std::nullopt, std::nullopt, kIntervalliTeade, 10000},
        {"interval only", QVariant(20000), std::nullopt, kYksuseTeade, 20000},
        {"unit only", std::nullopt, QVariant(111), kIntervalliTeade, 10000},
        {"interval Null", QVariant(), QVariant(111), kIntervalliTeade, 10000},
        {"unit Null", QVariant(20000), QVariant(), kYksuseTeade, 20000},
    };
    for (const Juhtum& j : juhtumid) {
        SCOPED_TRACE(j.nimi);
        TahvliKeskkond k;
        k.seaSeaded(j.intervall, j.yksus);
        auto vorm = k.looVorm();
        ASSERT_EQ(k.vead.size(), 1u);
        EXPECT_EQ(k.vead[0], j.teade);
        EXPECT_EQ(vorm->TimerNimekiri().Interval(), j.intervallParast);
        EXPECT_TRUE(vorm->TimerNimekiri().Kaib());
        EXPECT_FALSE(vorm->OnYksusTeada());
        // Every later tick only restarts the timer.
        vorm->TimerNimekiriTimer();
        EXPECT_FALSE(vorm->prPatsientideNimekiriEkraanil().isOpen());
        EXPECT_EQ(TahvliKeskkond::ridu(*vorm), 0);
        EXPECT_TRUE(vorm->TimerNimekiri().Kaib());
        EXPECT_EQ(k.vead.size(), 1u);
    }
}

TEST(KiirvaadeVorm, SettingsSetIntervalAndUnit)
{
    TahvliKeskkond k;
    k.seaSeaded(QVariant(45000), QVariant(test::kTestYksus));
    k.lisaPatsient({.id = 101});
    k.lisaPatsient({.id = 102, .yksus = 111});
    auto vorm = k.looVorm();
    EXPECT_TRUE(k.vead.empty());
    EXPECT_EQ(vorm->TimerNimekiri().Interval(), 45000);
    EXPECT_TRUE(vorm->TimerNimekiri().Kaib());
    ASSERT_EQ(TahvliKeskkond::ridu(*vorm), 1);
    EXPECT_EQ(TahvliKeskkond::reaNr(*vorm, 101), 0);
}

TEST(KiirvaadeVorm, IntervalZeroRefreshesOnceAtCreationOnly)
{
    TahvliKeskkond k;
    k.seaSeaded(QVariant(0), QVariant(111));
    auto vorm = k.looVorm();
    EXPECT_TRUE(k.vead.empty());
    EXPECT_GT(TahvliKeskkond::ridu(*vorm), 0);
    EXPECT_TRUE(vorm->TimerNimekiri().Enabled());
    EXPECT_FALSE(vorm->TimerNimekiri().Kaib());
}

TEST(KiirvaadeVorm, RefreshListsTheLastThirtyDaysFromServerDate)
{
    TahvliKeskkond k;
    k.seaSeaded(QVariant(30000), QVariant(test::kTestYksus));
    k.lisaPatsient({.id = 101, .paeviTagasi = 0});
    k.lisaPatsient({.id = 102, .paeviTagasi = 30});
    k.lisaPatsient({.id = 103, .paeviTagasi = 31});
    auto vorm = k.looVorm();
    const QDateTime tana = k.f.dm().getDate();
    const auto& p = vorm->prPatsientideNimekiriEkraanil().params();
    EXPECT_EQ(p.value(QStringLiteral("@Kuni")).toDateTime(), tana);
    EXPECT_EQ(p.value(QStringLiteral("@Alates")).toDateTime(), tana.addDays(-30));
    EXPECT_EQ(p.value(QStringLiteral("@VastuvotuYksusID")).toInt(), test::kTestYksus);
    EXPECT_EQ(TahvliKeskkond::ridu(*vorm), 2);
    EXPECT_GE(TahvliKeskkond::reaNr(*vorm, 101), 0);
    EXPECT_GE(TahvliKeskkond::reaNr(*vorm, 102), 0);
    EXPECT_EQ(TahvliKeskkond::reaNr(*vorm, 103), -1);

    // A later refresh sees rows added since.
    k.lisaPatsient({.id = 104});
    vorm->TimerNimekiriTimer();
    EXPECT_EQ(TahvliKeskkond::ridu(*vorm), 3);
}

TEST(KiirvaadeVorm, DemoListWithNullsAndLongTextsLoads)
{
    TahvliKeskkond k;
    auto vorm = k.looVorm();
    EXPECT_TRUE(k.vead.empty());
    EXPECT_EQ(TahvliKeskkond::ridu(*vorm), 49);
    const int tyhi = TahvliKeskkond::reaNr(*vorm, 49);  // Null in every column that may hold one
    ASSERT_GE(tyhi, 0);
    const auto& m = vorm->dsPatsientideNimekiriEkraanil();
    EXPECT_EQ(m.kuvaTekst(tyhi, Veerg::Raviarst), QString());
    EXPECT_TRUE(m.vaartus(tyhi, Veerg::triaaz).isNull());
    EXPECT_EQ(m.kuvaTekst(tyhi, Veerg::AlgusKell).size(), 5);
    vorm->show();
    EXPECT_FALSE(vorm->grab().isNull());
}

TEST(KiirvaadeVorm, FailedRefreshIsReportedAndTheListReturnsWhenTheDatabaseDoes)
{
    TahvliKeskkond k;
    k.seaSeaded(QVariant(30000), QVariant(111));
    auto vorm = k.looVorm();
    const int ridu = TahvliKeskkond::ridu(*vorm);
    ASSERT_GT(ridu, 0);

    k.f.baas().takeOffline();
    EXPECT_ANY_THROW(vorm->TimerNimekiriTimer());
    EXPECT_TRUE(vorm->TimerNimekiri().Kaib());
    EXPECT_FALSE(vorm->prPatsientideNimekiriEkraanil().isOpen());
    EXPECT_EQ(TahvliKeskkond::ridu(*vorm), 0);

    // The data module reopens the lost connection on its own schedule.
    k.f.baas().bringOnline();
    ASSERT_TRUE(oota([&] { return k.f.dm().dbRaAndm.connected(); }, 15000));
    EXPECT_NO_THROW(vorm->TimerNimekiriTimer());
    EXPECT_EQ(TahvliKeskkond::ridu(*vorm), ridu);
    EXPECT_TRUE(vorm->TimerNimekiri().Kaib());
}

// A list procedure changed on the server without the program: the board names
// the missing column rather than drawing a column of blanks.
TEST(KiirvaadeVorm, AListWithoutOneOfItsColumnsIsRefusedByName)
{
    TahvliKeskkond k;
    k.seaSeaded(QVariant(30000), QVariant(111));
    k.f.baas().exec(QStringLiteral("UPDATE tamme_routines SET definition = replace(definition, 'r.Olek,', "
                                   "'r.Olek AS Seisund,') WHERE name = 'pr_PatsientideNimekiriEkraanil'"));
    k.f.dm().dbRaAndm.close();  // a connection reads the routines when it opens
    k.f.dm().dbRaAndm.open();
    auto vorm = k.looVorm();
    ASSERT_EQ(k.vead.size(), 1u);
    EXPECT_EQ(k.vead.front(), QStringLiteral("prPatsientideNimekiriEkraanil: välja 'Olek' ei leitud"));
    EXPECT_FALSE(vorm->prPatsientideNimekiriEkraanil().isOpen());
    EXPECT_EQ(TahvliKeskkond::ridu(*vorm), 0);
}

TEST(KiirvaadeVorm, TimerRefreshFailureReachesTheExceptionDisplayAndTheTimerGoesOn)
{
    TahvliKeskkond k;
    k.seaSeaded(QVariant(50), QVariant(111));
    auto vorm = k.looVorm();
    vorm->show();
    ASSERT_TRUE(k.vead.empty());
    ASSERT_GT(TahvliKeskkond::ridu(*vorm), 0);

    k.f.baas().takeOffline();
    ASSERT_TRUE(oota([&] { return k.vead.size() >= 2; }));
    EXPECT_TRUE(vorm->isVisible());
    EXPECT_TRUE(vorm->TimerNimekiri().Kaib());
    EXPECT_EQ(TahvliKeskkond::ridu(*vorm), 0);

    k.f.baas().bringOnline();
    EXPECT_TRUE(oota([&] { return TahvliKeskkond::ridu(*vorm) > 0; }, 15000));
    EXPECT_TRUE(vorm->TimerNimekiri().Kaib());
}

TEST(KiirvaadeVorm, ErrorReportsNameTheFormTheGridAndTheTimer)
{
    TahvliKeskkond k;
    QStringList raportid;
    TdmAbaas& dm = k.f.dm();
    TRakendus::SeaVeaKasitleja([&](const QObject* saatja, const std::exception& e) {
        raportid << dm.veaRaportid().KoostaVeaRaport(saatja, &e, QString(), std::nullopt);
    });

    // Settings that fail while the form is created: the form is the sender, nothing is active yet.
    k.seaSeaded(std::nullopt, QVariant(111));
    auto katki = k.looVorm();
    ASSERT_EQ(raportid.size(), 1);
    EXPECT_TRUE(raportid[0].contains(QStringLiteral("\r\nSaatja = TfmKiirvaadeVorm(fmKiirvaadeVorm)\r\n")))
        << qPrintable(raportid[0]);
    katki.reset();

    // A timed refresh that fails while the board is on the wall: its grid takes the focus.
    raportid.clear();
    k.seaSeaded(QVariant(50), QVariant(111));
    auto vorm = k.looVorm();
    vorm->show();
    QApplication::setActiveWindow(vorm.get());
    ASSERT_TRUE(oota([&] { return QApplication::focusWidget() == &vorm->grPatsiendid(); }));
    k.f.baas().takeOffline();
    ASSERT_TRUE(oota([&] { return !raportid.isEmpty(); }));
    k.f.baas().bringOnline();
    EXPECT_TRUE(raportid[0].contains(QStringLiteral("\r\nAktiivne control = fmKiirvaadeVorm.grPatsiendid\r\n")))
        << qPrintable(raportid[0]);
    EXPECT_TRUE(raportid[0].contains(QStringLiteral("\r\nSaatja = TTaimer(fmKiirvaadeVorm.TimerNimekiri)\r\n")))
        << qPrintable(raportid[0]);
}

// A person at the wall who closes each error box a while after it appears.
class VeakastideVaatleja {
public:
    VeakastideVaatleja()
    {
        QObject::connect(&m_taimer, &QTimer::timeout, [this] { vaata(); });
        m_taimer.start(20);
    }

    int korragaLahti() const { return m_korragaLahti; }
    const QStringList& tekstid() const { return m_tekstid; }

private:
    void vaata()
    {
        QList<QMessageBox*> lahti;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* kast = qobject_cast<QMessageBox*>(w); kast && kast->isVisible())
                lahti << kast;
        m_korragaLahti = std::max(m_korragaLahti, int(lahti.size()));
        auto* kast = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!kast)
            return;
        // Stacked boxes are closed from the top at once, so the test ends.
        if (lahti.size() > 1) {
            kast->button(QMessageBox::Ok)->click();
            return;
        }
        if (kast != m_praegune) {
            m_praegune = kast;
            m_tekstid << kast->text();
            m_kell.start();
        } else if (m_kell.elapsed() > 400) {
            kast->button(QMessageBox::Ok)->click();
        }
    }

    QTimer m_taimer;
    QPointer<QMessageBox> m_praegune;
    QElapsedTimer m_kell;
    int m_korragaLahti = 0;
    QStringList m_tekstid;
};

TEST(KiirvaadeVorm, AnOutageShowsOneErrorBoxAtATimeTellingTheLostLink)
{
    TahvliKeskkond k;
    k.seaSeaded(QVariant(50), QVariant(111));
    auto vorm = k.looVorm();
    vorm->show();
    const int ridu = TahvliKeskkond::ridu(*vorm);
    ASSERT_GT(ridu, 0);
    // The exception display as the debug worker installs it, with real boxes.
    TdmAbaas& dm = k.f.dm();
    TRakendus::SeaVeaKasitleja(
        [&dm](const QObject* saatja, const std::exception& e) { dm.veaRaportid().RakenduseVeaKasitleja(saatja, e); });
    platform::setDialogService(nullptr);
    VeakastideVaatleja vaatleja;

    k.f.baas().takeOffline();
    oota([&] { return vaatleja.tekstid().size() >= 2; }, 15000);
    k.f.baas().bringOnline();
    EXPECT_TRUE(oota([&] { return TahvliKeskkond::ridu(*vorm) == ridu; }, 15000));

    EXPECT_EQ(vaatleja.korragaLahti(), 1);
    ASSERT_FALSE(vaatleja.tekstid().isEmpty());
    for (const QString& tekst : vaatleja.tekstid())
        EXPECT_TRUE(tekst.startsWith(QStringLiteral("Communication link failure"))) << qPrintable(tekst);
    // The failures while a box was open went to the log only.
    EXPECT_GT(k.f.loeLogiFail().count(QStringLiteral("Error = Communication link failure")),
              vaatleja.tekstid().size());
}

TEST(KiirvaadeVorm, NewerVersionWithUpdatesDeclinedEndsWithoutUpdate)
{
    TahvliKeskkond::Valikud v;
    v.argumendid = {QStringLiteral("-K"), QStringLiteral("-ARAUUENDA")};
    v.programmiFail = false;  // the database's image is newer than no file at all
    TahvliKeskkond k(v);
    ASSERT_TRUE(k.f.dm().KasBaasisLeidubUuemVersioon(ProgrammiSisemineNimi));
    auto vorm = k.looVorm();
    EXPECT_TRUE(LopetamineSoovitud);
    EXPECT_FALSE(UuendaValjumisel);
    // The settings are still read and the first refresh runs.
    EXPECT_TRUE(k.vead.empty());
    EXPECT_TRUE(vorm->OnYksusTeada());
    EXPECT_GT(TahvliKeskkond::ridu(*vorm), 0);
}

TEST(KiirvaadeVorm, UpToDateProgramKeepsRunning)
{
    TahvliKeskkond k;
    auto vorm = k.looVorm();
    EXPECT_FALSE(LopetamineSoovitud);
}
