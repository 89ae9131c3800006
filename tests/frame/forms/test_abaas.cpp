// The login dialog: its make-up, the keys, the fields reaching the host,
// leaving through the confirmation, the password change and the connection
// settings written to the data-link file.

#include "frame/forms/ABaas.h"
#include "db/ConnectionString.h"
#include "db/DataLink.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"
#include "tests/frame/forms/test_abaas_modaal.h"
#include "tests/frame/forms/test_vaade.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QIcon>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tamme::forms;
using tamme::platform::DialogButton;
using tamme::test::ModaalneJuht;
using tamme::test::kirjuta;
using tamme::test::vajutaKlahvi;
using tamme::test::VaateRida;

namespace {

// The data module's side, as the dialog sees it.
struct Host : IABaasHost {
    QString versioon = QStringLiteral("1.2.3.4");
    // Every value the dialog hands to SetKasutajaNimi and SetParool is appended, so a test can
    // check the last stored value and whether one was stored at all.
    QStringList kasutajad, paroolid;
    // The answer VahetaParooli gives; vahetusi counts the calls, so the two-pass password test
    // expects 2 in the end.
    bool vahetusOnnestub = true;
    int vahetusi = 0;
    // Set only by LopetaRakendus; the leave test expects it false after answering No and true
    // after Yes.
    bool lopetatud = false;
    // Returned by KaivitajaAnnabParameetrid; when true, the launcher test expects the connection
    // action to record InitConnectionString(true) without any settings window being answered.
    bool kaivitaja = false;
    QList<bool> initid;
    // Path returned by UDLFail; left empty, the dialog is expected to edit yhendus through
    // SeaYhenduseString instead of a file.
    QString udl;
    QString yhendus;
    // Counts SeaYhenduseString calls, so a test can tell that an unchanged string was not set
    // again.
    int yhenduseMuutusi = 0;

    QString VersioonNr() const override { return versioon; }
    void SetKasutajaNimi(const QString& n) override { kasutajad << n; }
    void SetParool(const QString& p) override { paroolid << p; }
    bool VahetaParooli(bool tyhistaLubatud) override
    {
        // The dialog must always allow cancelling the change; a false flag fails whichever test
        // clicked the button.
        EXPECT_TRUE(tyhistaLubatud);
        ++vahetusi;
        return vahetusOnnestub;
    }
    void LopetaRakendus() override { lopetatud = true; }
    bool KaivitajaAnnabParameetrid() const override { return kaivitaja; }
    void InitConnectionString(bool k) override { initid << k; }
    QString UDLFail() const override { return udl; }
    QString YhenduseString() const override { return yhendus; }
    void SeaYhenduseString(const QString& uus) override
    {
        yhendus = uus;
        ++yhenduseMuutusi;
    }
};

// Each test gets its own QApplication. argc, nimi and argv are declared before app because members
// are initialised in declaration order, and QApplication needs argc and argv to stay valid for its
// whole lifetime.
class ABaas : public ::testing::Test {
protected:
    int argc = 1;
    char nimi[8] = "test";
    char* argv[2] = {nimi, nullptr};
    QApplication app{argc, argv};

    void SetUp() override
    {
        // The title set here is what later shows in the window title "Programmi 'VOR odevura'
        // sisenemine" and in lbAppTitle.
        tamme::platform::setApplicationTitle(QStringLiteral("VOR odevura"));
        auto skript = std::make_unique<tamme::platform::ScriptedDialogs>();
        // Keeps a raw pointer before the unique_ptr is moved into the platform, so tests can
        // script answers and read the shown questions.
        dialoogid = skript.get();
        tamme::platform::setDialogService(std::move(skript));
    }
    // Puts the dialog service back to null after each test, so the next test starts with the fresh
    // script its SetUp installs.
    void TearDown() override { tamme::platform::setDialogService(nullptr); }

    // Shows the dialog modally; the action plays the user.
    int naita(TfmABaas& d, std::function<void(TfmABaas&)> kasutaja)
    {
        // The action is queued before exec(), so the helper's timer, running inside exec's event
        // loop, finds this dialog as the active modal widget and plays the user once; exec's
        // result is returned.
        ModaalneJuht juht;
        juht.lisa([&](QWidget*) { kasutaja(d); });
        return d.exec();
    }

    Host host;
    tamme::platform::ScriptedDialogs* dialoogid = nullptr;
};

TEST_F(ABaas, MakeUp)
{
    // A solid red 64x64 icon: after scaling to 38x38, the centre pixel (19,19) must still be red,
    // proving the application icon is used.
    QPixmap ikoon(64, 64);
    ikoon.fill(Qt::red);
    QApplication::setWindowIcon(QIcon(ikoon));
    TfmABaas d(host);
    d.EnsureFormCreated();
    EXPECT_EQ(d.imIkoon()->pixmap().toImage().pixelColor(19, 19), QColor(Qt::red)) << "the application's icon";
    EXPECT_EQ(d.imIkoon()->pixmap().size(), QSize(38, 38));
    EXPECT_EQ(d.size(), QSize(328, 234));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Programmi 'VOR odevura' sisenemine"));
    EXPECT_EQ(d.lbAppTitle()->text(), QStringLiteral("VOR odevura"));
    EXPECT_EQ(d.lbAppTitle()->font().family(), QStringLiteral("Impact"));
    EXPECT_EQ(d.laVersioon()->text(), QStringLiteral("Versioon 1.2.3.4"));
    EXPECT_TRUE(d.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(d.edParool()->echoMode(), QLineEdit::Password);
    // Four characters, õ included, must show as four mask characters.
    d.edParool()->setText(QStringLiteral("sõna"));
    EXPECT_EQ(d.edParool()->displayText(), QStringLiteral("****"));
    EXPECT_EQ(d.bbVahetaParooli()->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(d.bbYhendusParameetrid()->text(), QStringLiteral("Säti ühendus..."));
    EXPECT_EQ(d.imLogo()->pixmap().size(), QSize(200, 50));
    d.show();
    // Shown while not the main form, the exit button stays hidden.
    EXPECT_FALSE(d.bbValju()->isVisible());  // only the main form shows the exit
    d.hide();

    // As the main form it shows the exit, which ends through the form's action.
    TfmAlusvorm::SetMainForm(&d);
    d.SetVisibleFormActions();
    TfmAlusvorm::SetMainForm(nullptr);
    EXPECT_FALSE(d.bbValju()->isHidden());
    int valjumisi = 0;
    // Clicking bbValju must fire acMainValju exactly once.
    QObject::connect(d.acMainValju(), &QAction::triggered, [&] { ++valjumisi; });
    d.bbValju()->click();
    EXPECT_EQ(valjumisi, 1);
}

// Every control where the form places it, with its text, font, colour,
// state and keyboard reach.
TEST_F(ABaas, EveryControlAsTheUserSeesIt)
{
    TfmABaas d(host);
    // Before EnsureFormCreated the title lacks the application title.
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Programmi sisenemine"));  // until the title is known
    d.EnsureFormCreated();
    // Each row names a child and its '|'-separated expected properties; the row with an empty name
    // checks the dialog itself, whose fixed 328x234 matches the size in MakeUp.
    tamme::test::kontrolliVaadet(&d, std::vector<VaateRida>{
        {QString(), QStringLiteral("fixed=328x234|font=Arial 13px")},
        {QStringLiteral("paTop"), QStringLiteral("geom=0,0 328x100")},
        {QStringLiteral("imLogo"), QStringLiteral("geom=-2,-2 200x50|icon=1")},
        {QStringLiteral("imIkoon"), QStringLiteral("geom=278,6 38x38")},
        {QStringLiteral("lbAppTitle"),
         QStringLiteral("geom=5,39 316x42|font=Impact 37px|fg=#ff000080|align=0x81|format=plain")},
        {QStringLiteral("laVersioon"),
         QStringLiteral("geom=5,81 311x15|font=Arial 12px bold|fg=#ff000000|format=plain")},
        {QStringLiteral("paKasutajaNimiParool"), QStringLiteral("geom=0,100 328x97")},
        {QStringLiteral("@edKasutaja"), QStringLiteral("text=&Kasutaja:|geom=5,6 58x16|font=Arial 12px bold|format=plain")},
        {QStringLiteral("@edParool"), QStringLiteral("text=&Parool:|geom=5,35 58x16|font=Arial 12px bold|format=plain")},
        {QStringLiteral("edKasutaja"), QStringLiteral("geom=65,2 247x24|echo=normal|enabled=1")},
        {QStringLiteral("edParool"), QStringLiteral("geom=65,30 247x24|echo=password|enabled=1")},
        {QStringLiteral("bbOK"), QStringLiteral("text=OK|geom=231,65 83x25|icon=1|default=0|autodefault=0")},
        {QStringLiteral("bbVahetaParooli"),
         QStringLiteral("text=Vaheta parooli...|geom=5,63 132x25|icon=0|focus=click|default=0|autodefault=0")},
        {QStringLiteral("bbYhendusParameetrid"),
         QStringLiteral("text=Säti ühendus...|geom=5,203 132x25|icon=1|default=0|autodefault=0")},
        {QStringLiteral("bbValju"), QStringLiteral("text=Välju|geom=234,203 83x25|icon=1|shown=0|autodefault=0")},
    });
    // bbVahetaParooli is absent because it takes focus only by click, and the hidden bbValju is
    // absent as well.
    EXPECT_EQ(tamme::test::tabiJarjekord(d.edKasutaja()),
              (QStringList{QStringLiteral("edKasutaja"), QStringLiteral("edParool"), QStringLiteral("bbOK"),
                           QStringLiteral("bbYhendusParameetrid")}));
    EXPECT_EQ(d.acSatiYhendus()->property("imageIndex").toInt(), 13);
    for (QAction* a : {d.acSatiYhendus(), d.acVahetaParooli()})
        EXPECT_EQ(a->property("category").toString(), QStringLiteral("Abaas"));

    // The title's shadow: sharp, two pixels down and right, in the dark shade.
    const auto* const vari = qobject_cast<QGraphicsDropShadowEffect*>(d.lbAppTitle()->graphicsEffect());
    // ASSERT stops the test before a null effect would be dereferenced.
    ASSERT_NE(vari, nullptr);
    EXPECT_EQ(vari->blurRadius(), 0);
    EXPECT_EQ(vari->offset(), QPointF(2, 2));
    // The shadow colour is compared with the dialog's own palette, not with a fixed value.
    EXPECT_EQ(vari->color(), d.palette().color(QPalette::Dark));
}

// The logo: a green leaf with a light vein, beside the name in dark green.
TEST_F(ABaas, TheLogosColours)
{
    // JoonistaLogo is static and draws at the size it is given; pixels are sampled at chosen
    // points and regions.
    const QImage logo = TfmABaas::JoonistaLogo({200, 50}).toImage();
    EXPECT_EQ(logo.pixelColor(20, 20), QColor(0x2E, 0x7D, 0x32)) << "inside the leaf";
    EXPECT_EQ(logo.pixelColor(5, 5).alpha(), 0) << "around it the form shows through";
    EXPECT_TRUE(tamme::test::onVarv(logo, {15, 15, 20, 20}, QColor(0xC8, 0xE6, 0xC9))) << "the vein";
    EXPECT_TRUE(tamme::test::onVarv(logo, {50, 0, 150, 50}, QColor(0x1B, 0x5E, 0x20))) << "the name";
    // The name's colour must not appear in the leftmost 50 columns, so the name sits beside the
    // leaf, not over it.
    EXPECT_FALSE(tamme::test::onVarv(logo, {0, 0, 50, 50}, QColor(0x1B, 0x5E, 0x20))) << "the name beside the leaf";
}

TEST_F(ABaas, EnterInThePasswordFieldAcceptsLikeOk)
{
    TfmABaas d(host);
    const int tulemus = naita(d, [](TfmABaas& dlg) {
        kirjuta(dlg.edKasutaja(), QStringLiteral("demo"));
        // Return in the user-name field only moves focus to the password; it does not accept.
        vajutaKlahvi(dlg.edKasutaja(), Qt::Key_Return);
        EXPECT_TRUE(dlg.edParool()->hasFocus());
        kirjuta(dlg.edParool(), QStringLiteral("salajane"));
        vajutaKlahvi(dlg.edParool(), Qt::Key_Enter);
    });
    EXPECT_EQ(tulemus, TfmAlusvorm::mrOK);
    // last() on an empty list is undefined, so emptiness is asserted first.
    ASSERT_FALSE(host.kasutajad.isEmpty());
    EXPECT_EQ(host.kasutajad.last(), QStringLiteral("demo"));
    EXPECT_EQ(host.paroolid.last(), QStringLiteral("salajane"));
    // Accepting with OK goes without the exit question, so the scripted service recorded nothing.
    EXPECT_TRUE(dialoogid->shown.empty());  // no exit confirmation on OK
}

// Both Enter keys move from the user name to the password; in the password
// Return, Enter and Tab each accept; any other key only types.
TEST_F(ABaas, EachKeyThatMovesOnOrAccepts)
{
    // paroolis picks the focused field; edasi says whether the key should move on or accept. For
    // example {false, Key_A, false}: not accepted, focus stays on the name, and the field holds
    // "a".
    const struct {
        bool paroolis;
        int klahv;
        bool edasi;
    } juhud[] = {
        {false, Qt::Key_Return, true}, {false, Qt::Key_Enter, true}, {false, Qt::Key_A, false},
        {true, Qt::Key_Return, true},  {true, Qt::Key_Enter, true},  {true, Qt::Key_Tab, true},
        {true, Qt::Key_A, false},
    };
    for (const auto& j : juhud) {
        // Labels any failure with the field flag and the key code of the case.
        SCOPED_TRACE(testing::Message() << j.paroolis << " " << j.klahv);
        // A fresh dialog per case, so no result or text carries over from the previous case.
        TfmABaas d(host);
        bool fookusParoolil = false;
        bool vastuVoetud = false;
        QString kirjutatud;
        naita(d, [&](TfmABaas& dlg) {
            QLineEdit* const vali = j.paroolis ? dlg.edParool() : dlg.edKasutaja();
            vali->setFocus();
            // Only Key_A carries text, so it is the only key that can type a character.
            vajutaKlahvi(vali, j.klahv, j.klahv == Qt::Key_A ? QStringLiteral("a") : QString());
            fookusParoolil = dlg.edParool()->hasFocus();
            kirjutatud = vali->text();
            // Read inside the action: an accepted dialog is already hidden with result OK before
            // the done() below could set it.
            vastuVoetud = !dlg.isVisible() && dlg.result() == TfmAlusvorm::mrOK;
            // Cases that did not accept are ended here, so exec() returns and the loop goes on.
            if (dlg.isVisible())
                dlg.done(TfmAlusvorm::mrOK);
        });
        EXPECT_EQ(vastuVoetud, j.paroolis && j.edasi);
        // Focus is checked only for the name field; in the password field the accepting keys close
        // the dialog.
        if (!j.paroolis) {
            EXPECT_EQ(fookusParoolil, j.edasi);
        }
        EXPECT_EQ(kirjutatud, j.edasi ? QString() : QStringLiteral("a"));
    }
}

TEST_F(ABaas, TabMovesOnAndLeavingAFieldStoresIt)
{
    TfmABaas d(host);
    naita(d, [this](TfmABaas& dlg) {
        kirjuta(dlg.edKasutaja(), QStringLiteral("kasutaja"));
        vajutaKlahvi(dlg.edKasutaja(), Qt::Key_Tab);
        // value(0) gives an empty string if nothing was stored, so a miss fails the check instead
        // of crashing.
        EXPECT_EQ(host.kasutajad.value(0), QStringLiteral("kasutaja"));  // stored on leaving the field
        EXPECT_TRUE(dlg.edParool()->hasFocus());
        kirjuta(dlg.edParool(), QStringLiteral("x"));
        vajutaKlahvi(dlg.edParool(), Qt::Key_Tab);  // Tab in the password clicks OK
    });
    // The result is read after naita returns: Tab in the password ended exec() with OK.
    EXPECT_EQ(d.result(), TfmAlusvorm::mrOK);
    EXPECT_EQ(host.paroolid.last(), QStringLiteral("x"));
}

// Showing the dialog, and every return to it, puts the user at the name.
TEST_F(ABaas, ShowingAndReturningFocusTheUserName)
{
    TfmABaas d(host);
    d.show();
    // Activation arrives through events, so processEvents must run before isActiveWindow and focus
    // are checked.
    d.activateWindow();
    QCoreApplication::processEvents();
    ASSERT_TRUE(d.isActiveWindow());
    EXPECT_TRUE(d.edKasutaja()->hasFocus());
    d.edParool()->setFocus();
    // Another window takes activation, so coming back to d is a new activation that must reset
    // focus to the name.
    QWidget muu;
    muu.show();
    muu.activateWindow();
    QCoreApplication::processEvents();
    ASSERT_FALSE(d.isActiveWindow());
    d.activateWindow();
    QCoreApplication::processEvents();
    ASSERT_TRUE(d.isActiveWindow());
    EXPECT_TRUE(d.edKasutaja()->hasFocus());

    // Shown again, before any activation, the name is the control to type in.
    d.edParool()->setFocus();
    d.hide();
    d.show();
    // No events are processed after show(), so the focus must already be placed by showing itself.
    EXPECT_EQ(d.focusWidget(), d.edKasutaja());
    d.hide();
}

TEST_F(ABaas, EveryShowingStartsWithEmptyFields)
{
    TfmABaas d(host);
    // Text set before showing must be cleared by show().
    d.edKasutaja()->setText(QStringLiteral("vana"));
    d.edParool()->setText(QStringLiteral("vana"));
    d.show();
    EXPECT_TRUE(d.edKasutaja()->text().isEmpty());
    EXPECT_TRUE(d.edParool()->text().isEmpty());
    d.hide();
}

TEST_F(ABaas, LeavingAsksForConfirmation)
{
    // Close, then No: the dialog stays with what was typed; then Esc and Yes:
    // the program is asked to end and the result is not OK.
    dialoogid->answers = {DialogButton::No, DialogButton::Yes};
    TfmABaas d(host);
    const int tulemus = naita(d, [this](TfmABaas& dlg) {
        kirjuta(dlg.edKasutaja(), QStringLiteral("demo"));
        dlg.close();
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.edKasutaja()->text(), QStringLiteral("demo"));
        EXPECT_FALSE(host.lopetatud);
        // Escape goes through the same confirmation as close().
        vajutaKlahvi(&dlg, Qt::Key_Escape);
    });
    EXPECT_NE(tulemus, TfmAlusvorm::mrOK);
    EXPECT_TRUE(host.lopetatud);
    // Both questions are recorded; front() is the first, from close().
    ASSERT_EQ(dialoogid->shown.size(), 2u);
    const auto& kysimus = dialoogid->shown.front().request;
    EXPECT_EQ(kysimus.text, QStringLiteral("Kas te soovite programmist väljuda?"));
    EXPECT_EQ(kysimus.buttons, (std::vector<DialogButton>{DialogButton::Yes, DialogButton::No}));
    EXPECT_EQ(kysimus.defaultButton, DialogButton::No);
}

TEST_F(ABaas, PasswordChangeClearsThePasswordOnlyWhenItSucceeds)
{
    // Both outcomes on fresh dialogs but one host, so vahetusi adds up to 2.
    for (const bool onnestub : {true, false}) {
        host.vahetusOnnestub = onnestub;
        TfmABaas d(host);
        d.edKasutaja()->setText(QStringLiteral("demo"));
        d.edParool()->setText(QStringLiteral("vana"));
        // The click runs synchronously; VahetaParooli here returns at once without any window.
        d.bbVahetaParooli()->click();
        // Success empties the password: true gives "", false leaves "vana".
        EXPECT_EQ(d.edParool()->text().isEmpty(), onnestub);
        EXPECT_EQ(d.edKasutaja()->text(), QStringLiteral("demo"));
    }
    EXPECT_EQ(host.vahetusi, 2);
}

TEST_F(ABaas, ConnectionSettingsCreateAndWriteAMissingDataLinkFile)
{
    // A fresh temporary directory, so Tamme.udl does not exist yet and must be created by the
    // dialog.
    QTemporaryDir kaust;
    host.udl = kaust.filePath(QStringLiteral("Tamme.udl"));
    TfmABaas d(host);
    // Registered before the click, because the settings window opens modally inside click().
    ModaalneJuht juht;
    juht.lisa([](QWidget* aken) {
        auto* const s = qobject_cast<TfmYhenduseSatted*>(aken);
        ASSERT_NE(s, nullptr);
        // Empty because no file existed to read a server from.
        EXPECT_TRUE(s->edServer()->text().isEmpty());
        s->edServer()->setText(QStringLiteral("(embedded)"));
        s->edAndmebaas()->setText(QStringLiteral("demo"));
        s->accept();
    });
    d.bbYhendusParameetrid()->click();
    // An empty optional would mean the file was never written.
    const auto tekst = tamme::db::LoadStringFromStorage(host.udl);
    ASSERT_TRUE(tekst.has_value());
    // A newly created file starts with the MSOLEDBSQL provider.
    EXPECT_TRUE(tekst->startsWith(QStringLiteral("Provider=MSOLEDBSQL;")));
    const TYhenduseSatted satted = LoeYhenduseSatted(*tekst);
    EXPECT_EQ(satted.Server, QStringLiteral("(embedded)"));
    EXPECT_EQ(satted.Andmebaas, QStringLiteral("demo"));
    // The check box was not touched, so integrated security stays off.
    EXPECT_FALSE(satted.IntegreeritudTurve);
}

TEST_F(ABaas, ConnectionSettingsInLauncherModeAndWithoutAFile)
{
    host.kaivitaja = true;
    TfmABaas d(host);
    // No modal handler is registered here; in launcher mode the test expects only
    // InitConnectionString(true) to be recorded.
    d.acSatiYhendus()->trigger();
    EXPECT_EQ(host.initid, QList<bool>{true});

    // Without a data-link file the connection's own string is edited; an
    // unchanged string is not set again.
    host.kaivitaja = false;
    host.yhendus = QStringLiteral("Provider=MSOLEDBSQL;Data Source=a;Initial Catalog=b");
    // Two handlers for the two triggers, used in order: the first accepts unchanged, the second
    // ticks integrated security first.
    ModaalneJuht juht;
    juht.lisa([](QWidget* aken) { qobject_cast<QDialog*>(aken)->accept(); });
    juht.lisa([](QWidget* aken) {
        qobject_cast<TfmYhenduseSatted*>(aken)->cbIntegreeritud()->setChecked(true);
        qobject_cast<QDialog*>(aken)->accept();
    });
    d.acSatiYhendus()->trigger();
    // Accepting an unchanged string must not call SeaYhenduseString.
    EXPECT_EQ(host.yhenduseMuutusi, 0);
    d.acSatiYhendus()->trigger();
    EXPECT_EQ(host.yhenduseMuutusi, 1);
    EXPECT_TRUE(host.yhendus.contains(QStringLiteral("Integrated Security=SSPI")));
}

TEST_F(ABaas, ConnectionSettingsDialogsMakeUp)
{
    // Built from settings with server "srv", database "baas" and integrated security on, which the
    // rows below expect back in the controls.
    TfmYhenduseSatted d({QStringLiteral("srv"), QStringLiteral("baas"), true});
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Ühenduse sätted"));
    EXPECT_EQ(d.width(), 420);
    tamme::test::kontrolliVaadet(&d, std::vector<VaateRida>{
        {QStringLiteral("edServer"), QStringLiteral("text=srv")},
        {QStringLiteral("edAndmebaas"), QStringLiteral("text=baas")},
        {QStringLiteral("@edServer"), QStringLiteral("text=&Server:")},
        {QStringLiteral("@edAndmebaas"), QStringLiteral("text=&Andmebaas:")},
        {QStringLiteral("cbIntegreeritud"),
         QStringLiteral("text=Operatsioonisüsteemi kasutaja (integreeritud turve)|checked=1")},
    });
    // The top layout must hold three items, the button box last.
    const QStringList paigutus = tamme::test::paigutus(d.layout());
    ASSERT_EQ(paigutus.size(), 3);
    EXPECT_TRUE(paigutus.at(1).startsWith(QStringLiteral("["))) << paigutus.at(1).toStdString();
    EXPECT_EQ(paigutus.at(2), QStringLiteral("QDialogButtonBox"));
    const auto* const nupud = d.findChild<QDialogButtonBox*>();
    ASSERT_NE(nupud, nullptr);
    EXPECT_EQ(nupud->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
}

TEST_F(ABaas, SettingsKeepTheOtherEntriesOfTheString)
{
    // Each case gives an input string, the settings to write, and substrings the result must and
    // must not contain.
    const struct {
        QString sisse;
        TYhenduseSatted satted;
        QStringList peabSisaldama;
        QStringList eiTohiSisaldada;
    } juhud[] = {
        {QStringLiteral("Provider=SQLNCLI11;Integrated Security=SSPI;Data Source=x;Initial Catalog=y"),
         {QStringLiteral("srv"), QStringLiteral("baas"), false},
         {QStringLiteral("Provider=SQLNCLI11"), QStringLiteral("Data Source=srv")},
         {QStringLiteral("Integrated Security")}},
        {QString(), {QStringLiteral("srv"), QStringLiteral("b;User ID=sa"), true},
         {QStringLiteral("Provider=MSOLEDBSQL"), QStringLiteral("Integrated Security=SSPI")},
         {}},
    };
    for (const auto& j : juhud) {
        const QString valja = KirjutaYhenduseSatted(j.sisse, j.satted);
        for (const QString& osa : j.peabSisaldama)
            EXPECT_TRUE(valja.contains(osa)) << qPrintable(valja);
        for (const QString& osa : j.eiTohiSisaldada)
            EXPECT_FALSE(valja.contains(osa)) << qPrintable(valja);
        // Parsed instead of searched, because the database value itself contains the text "User
        // ID".
        EXPECT_FALSE(tamme::db::ConnectionString(valja).contains(QStringLiteral("User ID")));
        const TYhenduseSatted tagasi = LoeYhenduseSatted(valja);
        // Reading back must give the same database, semicolon included, and the same flag.
        EXPECT_EQ(tagasi.Andmebaas, j.satted.Andmebaas);
        EXPECT_EQ(tagasi.IntegreeritudTurve, j.satted.IntegreeritudTurve);
    }
}

}  // namespace
