#include "platform/Dialogs.h"
#include "platform/PlatformTexts.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>

#include <functional>
#include <memory>

using namespace tamme::platform;

namespace {

class EstonianApplication : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
        ASSERT_TRUE(installPlatformTexts(*m_app, QStringLiteral("et_EE.UTF-8")));
    }
    void TearDown() override { m_app.reset(); }

private:
    int m_argc = 1;
    char m_name[14] = "platformtexts";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

[[maybe_unused]] auto* const estonianApplication = ::testing::AddGlobalTestEnvironment(new EstonianApplication);

// Acts on the widget that Qt's modal loop (a dialog's or a menu's) shows next.
void onceShown(std::function<QWidget*()> find, std::function<void(QWidget&)> act)
{
    auto* timer = new QTimer(QApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, find, act] {
        if (QWidget* shown = find(); shown && shown->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(*shown);
        }
    });
    timer->start(10);
}

void onceDialogShown(std::function<void(QDialog&)> act)
{
    onceShown([] { return QApplication::activeModalWidget(); },
              [act](QWidget& w) { act(static_cast<QDialog&>(w)); });
}

// Captions without the shortcut Qt appends after a tab; separators left out.
QStringList captions(const QMenu& menu)
{
    QStringList result;
    for (const QAction* action : menu.actions())
        if (!action->isSeparator())
            result << action->text().section(QLatin1Char('\t'), 0, 0);
    return result;
}

QStringList captionsOf(std::unique_ptr<QMenu> menu)
{
    return menu ? captions(*menu) : QStringList{QStringLiteral("<no menu>")};
}

const QStringList kEditMenu{"&Võta tagasi", "&Tee uuesti", "&Lõika", "&Kopeeri", "&Aseta", "Kustuta", "Vali kõik"};

}  // namespace

TEST(PlatformTextsTest, CarriedForEstonianOnly)
{
    const struct {
        const char* locale;
        bool carried;
    } cases[] = {
        {"et_EE.UTF-8", true}, {"et_EE", true},        {"et_EE.ISO-8859-15", true}, {"et_EE@euro", true},
        {"C", false},          {"POSIX", false},       {"en_US.UTF-8", false},      {"fi_FI.UTF-8", false},
        {"ru_EE.UTF-8", false}, {"", false},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<QTranslator> translator = loadPlatformTexts(QString::fromLatin1(c.locale));
        EXPECT_EQ(translator != nullptr, c.carried) << c.locale;
        if (translator) {
            EXPECT_EQ(translator->translate("QPlatformTheme", "Cancel"), QStringLiteral("Loobu")) << c.locale;
        }
    }
}

TEST(PlatformTextsTest, EveryButtonTheDialogServiceShowsHasItsEstonianCaption)
{
    const struct {
        DialogButton button;
        const char* caption;
    } cases[] = {
        {DialogButton::Ok, "OK"},          {DialogButton::Cancel, "Loobu"},
        {DialogButton::Yes, "&Jah"},       {DialogButton::No, "&Ei"},
        {DialogButton::Abort, "Katkesta"}, {DialogButton::Retry, "Proovi uuesti"},
        {DialogButton::Ignore, "Ignoreeri"}, {DialogButton::Close, "Sulge"},
    };
    setDialogService(nullptr);
    for (const auto& c : cases) {
        QStringList shown;
        onceDialogShown([&](QDialog& box) {
            for (const QAbstractButton* button : box.findChildren<QAbstractButton*>())
                shown << button->text();
            box.done(0);
        });
        dialogs().message(DialogRequest{DialogKind::Confirmation, QString(), QStringLiteral("Kas jätkata?"), {c.button}});
        EXPECT_EQ(shown, QStringList{QString::fromUtf8(c.caption)}) << c.caption;
    }

    QStringList inputButtons;
    onceDialogShown([&](QDialog& dialog) {
        for (const QAbstractButton* button : dialog.findChild<QDialogButtonBox*>()->buttons())
            inputButtons << button->text();
        dialog.reject();
    });
    dialogs().inputBox(QStringLiteral("Parool"), QStringLiteral("Uus parool"), QString(), true);
    inputButtons.sort();
    EXPECT_EQ(inputButtons, (QStringList{"Loobu", "OK"}));
}

TEST(PlatformTextsTest, EditMenusOfTextFieldsAreEstonian)
{
    QLineEdit line(QStringLiteral("tekst"));
    QTextEdit rich(QStringLiteral("tekst"));
    QPlainTextEdit plain(QStringLiteral("tekst"));
    EXPECT_EQ(captionsOf(std::unique_ptr<QMenu>(line.createStandardContextMenu())), kEditMenu);
    EXPECT_EQ(captionsOf(std::unique_ptr<QMenu>(rich.createStandardContextMenu())), kEditMenu);
    EXPECT_EQ(captionsOf(std::unique_ptr<QMenu>(plain.createStandardContextMenu())), kEditMenu);

    // A text whose links answer the mouse offers to copy the one under the pointer.
    QTextEdit link;
    link.setTextInteractionFlags(Qt::TextBrowserInteraction);
    link.setHtml(QStringLiteral("<a href=\"https://example.invalid/\">linklinklink</a>"));
    link.resize(300, 100);
    link.show();
    QTextCursor insideLink(link.document());
    insideLink.setPosition(4);
    const QPoint onLink = link.cursorRect(insideLink).center();
    ASSERT_FALSE(link.anchorAt(onLink).isEmpty());
    EXPECT_EQ(captionsOf(std::unique_ptr<QMenu>(link.createStandardContextMenu(onLink))),
              (QStringList{"&Kopeeri", "Kopeeri lingi a&sukoht", "Vali kõik"}));
}

TEST(PlatformTextsTest, ScrollBarMenuIsEstonian)
{
    QScrollBar bar(Qt::Vertical);
    bar.resize(20, 200);
    bar.show();
    QStringList shown;
    onceShown([] { return QApplication::activePopupWidget(); },
              [&](QWidget& popup) {
                  shown = captions(static_cast<QMenu&>(popup));
                  popup.close();
              });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 50), bar.mapToGlobal(QPoint(5, 50)));
    QApplication::sendEvent(&bar, &event);
    EXPECT_EQ(shown, (QStringList{"Keri siia", "Ülaserv", "Alaserv", "Lehekülg üles", "Lehekülg alla", "Keri üles",
                                  "Keri alla"}));
}
