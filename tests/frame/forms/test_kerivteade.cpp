// The scrollable message dialog: buttons below the text, the size rules, the
// scrolling of long texts, and ending only through a button.

#include "frame/forms/KerivTeade.h"
#include "frame/forms/Alusvorm.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"
#include "platform/PlatformTexts.h"
#include "tests/support/QtPrinters.h"
#include "tests/frame/forms/test_abaas_modaal.h"
#include "tests/frame/forms/test_vaade.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <gtest/gtest.h>

using namespace tamme::forms;
using tamme::platform::DialogButton;
using tamme::platform::DialogKind;

namespace {

class KerivTeade : public ::testing::Test {
protected:
    int argc = 1;
    char nimi[8] = "test";
    char* argv[2] = {nimi, nullptr};
    QApplication app{argc, argv};

    void TearDown() override { TfmAlusvorm::SetMainForm(nullptr); }
};

QString pikkTekst(int ridu)
{
    QStringList read;
    for (int i = 0; i < ridu; ++i)
        read << QStringLiteral("Rida %1").arg(i);
    return read.join(QLatin1Char('\n'));
}

TEST_F(KerivTeade, ButtonsSitBelowTheTextAndTheDialogEndsBelowThem)
{
    TKerivTeade d(QStringLiteral("Teie parool aegub 3 päeva pärast."), DialogKind::Information,
                  {DialogButton::Ok, DialogButton::Cancel}, 7, DialogButton::Cancel);
    const QRect tekst = d.Teade()->geometry();
    const int y = tekst.top() + tekst.height() + TKerivTeade::kNuppudeVahe;
    ASSERT_EQ(d.Nupud().size(), 2);
    for (QPushButton* b : d.Nupud())
        EXPECT_EQ(b->geometry().top(), y);
    EXPECT_EQ(d.height(), y + d.Nupud().last()->height() + TKerivTeade::kAlumineVaru);
    EXPECT_FALSE(d.Keritav());
    EXPECT_EQ(d.HelpContext(), 7);
    EXPECT_EQ(d.Teade()->objectName(), QStringLiteral("Message"));
    EXPECT_TRUE(d.Nupud().at(1)->isDefault());
    EXPECT_FALSE(d.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(d.windowFlags().testFlag(Qt::WindowSystemMenuHint));

    // Without buttons the margin follows the text's gap at once.
    const TKerivTeade tyhi(QStringLiteral("Palun oodake"), DialogKind::Information, {}, 0, DialogButton::None);
    EXPECT_TRUE(tyhi.Nupud().isEmpty());
    EXPECT_EQ(tyhi.height(), tyhi.Teade()->geometry().bottom() + 1 + 20 + 60);
}

// A short text under three buttons: the buttons decide the width and sit
// centred, each of the same size and gap, only the default one marked and
// holding the focus; the icon is the standard one of the message's kind.
TEST_F(KerivTeade, EveryControlAsTheUserSeesIt)
{
    tamme::platform::setApplicationTitle(QStringLiteral("Ravilugu"));
    TKerivTeade d(QStringLiteral("Teade"), DialogKind::Confirmation,
                  {DialogButton::Yes, DialogButton::No, DialogButton::Cancel}, 0, DialogButton::No);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Ravilugu"));
    EXPECT_TRUE(d.isModal());
    const int laius = 2 * 12 + 3 * 75 + 2 * 6;
    tamme::test::kontrolliVaadet(&d, std::vector<tamme::test::VaateRida>{
        {QString(), QStringLiteral("fixed=%1x%2").arg(laius).arg(d.Teade()->geometry().bottom() + 1 + 20 + 25 + 60)},
        {QStringLiteral("Image"), QStringLiteral("geom=12,13 32x32|icon=1")},
        {QStringLiteral("Message"), QStringLiteral("format=plain|wrap=1|text=Teade")},
    });
    EXPECT_EQ(d.Teade()->geometry().topLeft(), QPoint(12 + 32 + 15, 13));
    // The text keeps the active window's colour in every state of the window.
    const QPalette& paleti = d.Teade()->palette();
    for (const QPalette::ColorGroup grupp : {QPalette::Inactive, QPalette::Disabled})
        EXPECT_EQ(paleti.color(grupp, QPalette::WindowText), paleti.color(QPalette::Active, QPalette::WindowText));
    EXPECT_EQ(d.Kerimisala()->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(d.Kerimisala()->geometry(), d.rect());
    EXPECT_EQ(d.Kerimisala()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(d.Kerimisala()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    const QStringList tekstid = {QStringLiteral("&Jah"), QStringLiteral("&Ei"), QStringLiteral("Loobu")};
    const int y = d.Teade()->geometry().bottom() + 1 + TKerivTeade::kNuppudeVahe;
    ASSERT_EQ(d.Nupud().size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QPushButton* const b = d.Nupud().at(i);
        EXPECT_EQ(b->text(), tekstid.at(i));
        EXPECT_EQ(b->geometry(), QRect(12 + i * (75 + 6), y, 75, 25)) << i;
        EXPECT_EQ(b->isDefault(), i == 1) << i;
        EXPECT_FALSE(b->autoDefault()) << i;
    }
    EXPECT_EQ(d.focusWidget(), d.Nupud().at(1));

    // A default that is none of the buttons: none is marked, the first holds the focus.
    const TKerivTeade ilma(QStringLiteral("Teade"), DialogKind::Warning, {DialogButton::Abort, DialogButton::Retry}, 0,
                           DialogButton::None);
    ASSERT_EQ(ilma.Nupud().size(), 2);
    EXPECT_EQ(ilma.focusWidget(), ilma.Nupud().first());
    EXPECT_FALSE(ilma.Nupud().first()->isDefault());
    EXPECT_FALSE(ilma.Nupud().last()->isDefault());

    const struct {
        DialogKind kind;
        QStyle::StandardPixmap ikoon;
    } ikoonid[] = {
        {DialogKind::Information, QStyle::SP_MessageBoxInformation},
        {DialogKind::Warning, QStyle::SP_MessageBoxWarning},
        {DialogKind::Error, QStyle::SP_MessageBoxCritical},
        {DialogKind::Confirmation, QStyle::SP_MessageBoxQuestion},
    };
    for (const auto& j : ikoonid) {
        const TKerivTeade t(QStringLiteral("Teade"), j.kind, {DialogButton::Ok}, 0, DialogButton::Ok);
        const QImage naha = t.findChild<QLabel*>(QStringLiteral("Image"))->pixmap().toImage();
        EXPECT_EQ(naha, t.style()->standardIcon(j.ikoon, nullptr, &t).pixmap(32, 32).toImage()) << int(j.kind);
    }
}

// A long line wraps at half the screen's width, as a standard message
// dialog's does.
TEST_F(KerivTeade, ALongLineWrapsAtHalfTheScreensWidth)
{
    const int pool = QGuiApplication::primaryScreen()->availableGeometry().width() / 2;
    TKerivTeade d(QStringLiteral("Rida ").repeated(400), DialogKind::Information, {DialogButton::Ok}, 0,
                  DialogButton::Ok);
    EXPECT_LE(d.Teade()->width(), pool + 1);
    EXPECT_GT(d.Teade()->width(), pool - 60);
    EXPECT_GT(d.Teade()->height(), 3 * d.Teade()->fontMetrics().height());
    EXPECT_EQ(d.width(), 12 + 32 + 15 + d.Teade()->width() + 12);
}

// The text's box is the extent of the wrapped text, a pixel wider so that
// its last column shows; an empty text still gets a line of one pixel.
TEST_F(KerivTeade, TheTextsBoxFitsTheWrappedText)
{
    const int pool = QGuiApplication::primaryScreen()->availableGeometry().width() / 2;
    for (const QString& tekst : {QStringLiteral("Teie parool aegub 3 päeva pärast. ").repeated(3),
                                 QStringLiteral("veerg\tveerg"), QString()}) {
        SCOPED_TRACE(tekst.toStdString());
        const TKerivTeade d(tekst, DialogKind::Information, {DialogButton::Ok}, 0, DialogButton::Ok);
        const QRect ulatus = QFontMetrics(d.Teade()->font())
                                 .boundingRect(QRect(0, 0, pool, 0), Qt::TextWordWrap | Qt::TextExpandTabs, tekst);
        EXPECT_EQ(d.Teade()->geometry(), QRect(12 + 32 + 15, 13, ulatus.width() + 1, std::max(ulatus.height(), 1)));
        EXPECT_EQ(d.width(), std::max(12 + 32 + 15 + ulatus.width() + 1 + 12, 2 * 12 + 75));
    }
}

// The scroll area has no frame of its own: the dialog shows its whole
// content, none of it under a frame.
TEST_F(KerivTeade, TheWholeContentShowsWithoutAFrame)
{
    for (const int ridu : {1, 200}) {
        SCOPED_TRACE(ridu);
        TKerivTeade d(pikkTekst(ridu), DialogKind::Information, {DialogButton::Ok}, 0, DialogButton::Ok);
        d.show();
        const QWidget* const vaade = d.Kerimisala()->viewport();
        EXPECT_EQ(vaade->mapTo(&d, QPoint(0, 0)), QPoint(0, 0));
        // A text that fits shows whole, to the last pixel of its margins.
        if (!d.Keritav()) {
            EXPECT_EQ(vaade->size(), d.size());
            EXPECT_EQ(d.Kerimisala()->widget()->size(), vaade->size());
        }
        d.Nupud().first()->click();
    }
}

TEST_F(KerivTeade, TextsAreShownAsPlainText)
{
    TKerivTeade d(QStringLiteral("<b>paks</b>"), DialogKind::Error, {DialogButton::Ok}, 0, DialogButton::Ok);
    EXPECT_EQ(d.Teade()->textFormat(), Qt::PlainText);
    EXPECT_EQ(d.Teade()->text(), QStringLiteral("<b>paks</b>"));
}

TEST_F(KerivTeade, ATextTallerThanTheScreenScrollsCentredOnTheMainForm)
{
    QWidget peavorm;
    peavorm.setGeometry(100, 50, 700, 500);
    TfmAlusvorm::SetMainForm(&peavorm);

    TKerivTeade d(pikkTekst(200), DialogKind::Information, {DialogButton::Ok}, 0, DialogButton::Ok);
    EXPECT_TRUE(d.Keritav());
    EXPECT_EQ(d.height(), 600);
    EXPECT_LE(d.width(), TKerivTeade::kMaxLaius);
    EXPECT_EQ(d.geometry().center().y(), peavorm.frameGeometry().center().y());
    d.show();
    EXPECT_TRUE(d.Kerimisala()->verticalScrollBar()->isVisible());
    // The buttons stay below the text, at the end of the scrolled area.
    EXPECT_GT(d.Nupud().first()->geometry().top(), d.Teade()->geometry().bottom());
    d.Nupud().first()->click();

    // A row of buttons wider than the limit scrolls sideways in a dialog of the limit's width.
    const std::vector<DialogButton> nupud(24, DialogButton::Ok);
    TKerivTeade lai(QStringLiteral("Teade"), DialogKind::Information, nupud, 0, DialogButton::Ok);
    EXPECT_TRUE(lai.Keritav());
    EXPECT_EQ(lai.width(), 1800);
    EXPECT_EQ(lai.Kerimisala()->widget()->width(), 24 * 75 + 23 * 6 + 2 * 12);
}

TEST_F(KerivTeade, EndsOnlyThroughItsButtons)
{
    // A close request is refused; Esc presses Cancel, else No, else OK.
    const struct {
        std::vector<DialogButton> nupud;
        DialogButton esc;
    } juhud[] = {
        {{DialogButton::Yes, DialogButton::No, DialogButton::Cancel}, DialogButton::Cancel},
        {{DialogButton::Yes, DialogButton::No}, DialogButton::No},
        {{DialogButton::Ok}, DialogButton::Ok},
        {{DialogButton::Abort, DialogButton::Retry}, DialogButton::None},
    };
    for (const auto& j : juhud) {
        TKerivTeade d(QStringLiteral("tekst"), DialogKind::Warning, j.nupud, 0, j.nupud.front());
        d.show();
        QCloseEvent sulge;
        QApplication::sendEvent(&d, &sulge);
        EXPECT_FALSE(sulge.isAccepted());
        EXPECT_TRUE(d.isVisible());
        d.reject();
        EXPECT_EQ(d.Tulemus(), j.esc);
        EXPECT_EQ(d.isVisible(), j.esc == DialogButton::None);
    }
}

TEST_F(KerivTeade, KuvaKerivTeadeAnswersWithTheButtonPressed)
{
    tamme::test::ModaalneJuht juht;
    QString naidatud;
    juht.lisa([&](QWidget* aken) {
        auto* const d = qobject_cast<TKerivTeade*>(aken);
        ASSERT_NE(d, nullptr);
        naidatud = d->Teade()->text();
        d->Nupud().at(1)->click();
    });
    const DialogButton vastus = KuvaKerivTeade(QStringLiteral("Kas jätkata?"), DialogKind::Confirmation,
                                               {DialogButton::Yes, DialogButton::No}, 0, DialogButton::Yes);
    EXPECT_EQ(vastus, DialogButton::No);
    EXPECT_EQ(naidatud, QStringLiteral("Kas jätkata?"));
}

// In silent mode the message goes to the dialog service, which answers
// without a person; no window is opened.
TEST_F(KerivTeade, InSilentModeNothingWaitsForAPerson)
{
    auto skript = std::make_unique<tamme::platform::ScriptedDialogs>();
    tamme::platform::ScriptedDialogs* const dialoogid = skript.get();
    dialoogid->answers = {DialogButton::No};
    tamme::platform::setDialogService(std::move(skript));
    tamme::platform::silentMode = true;
    tamme::test::ModaalneJuht juht;
    juht.lisa([](QWidget* aken) { qobject_cast<QDialog*>(aken)->done(QDialog::Accepted); });  // not to hang if shown
    const DialogButton vastus = KuvaKerivTeade(QStringLiteral("Kas jätkata?"), DialogKind::Confirmation,
                                               {DialogButton::Yes, DialogButton::No}, 0, DialogButton::Yes);
    tamme::platform::silentMode = false;
    EXPECT_EQ(vastus, DialogButton::No);
    EXPECT_EQ(juht.kasitletud(), 0);
    ASSERT_EQ(dialoogid->shown.size(), 1u);
    const auto& paring = dialoogid->shown.front().request;
    EXPECT_EQ(paring.kind, DialogKind::Confirmation);
    EXPECT_EQ(paring.text, QStringLiteral("Kas jätkata?"));
    EXPECT_EQ(paring.buttons, (std::vector<DialogButton>{DialogButton::Yes, DialogButton::No}));
    EXPECT_EQ(paring.defaultButton, DialogButton::Yes);
    tamme::platform::setDialogService(nullptr);
}

// The dialog is a variant of the standard message box: each button carries
// the term the standard box shows for it, mnemonics aside.
TEST_F(KerivTeade, ButtonsCarryTheStandardMessageBoxTerms)
{
    ASSERT_TRUE(tamme::platform::installPlatformTexts(app, QStringLiteral("et_EE.UTF-8")));
    const struct {
        DialogButton nupp;
        QDialogButtonBox::StandardButton standard;
    } juhud[] = {
        {DialogButton::Ok, QDialogButtonBox::Ok},         {DialogButton::Cancel, QDialogButtonBox::Cancel},
        {DialogButton::Yes, QDialogButtonBox::Yes},       {DialogButton::No, QDialogButtonBox::No},
        {DialogButton::Abort, QDialogButtonBox::Abort},   {DialogButton::Retry, QDialogButtonBox::Retry},
        {DialogButton::Ignore, QDialogButtonBox::Ignore}, {DialogButton::Close, QDialogButtonBox::Close},
    };
    const auto ilmaKiirklahvita = [](QString tekst) { return tekst.remove(QLatin1Char('&')); };
    for (const auto& j : juhud) {
        const TKerivTeade d(QStringLiteral("Teade"), DialogKind::Information, {j.nupp}, 0, j.nupp);
        QDialogButtonBox standardne;
        ASSERT_EQ(d.Nupud().size(), 1);
        EXPECT_EQ(ilmaKiirklahvita(d.Nupud().first()->text()),
                  ilmaKiirklahvita(standardne.addButton(j.standard)->text()));
    }
}

}  // namespace
