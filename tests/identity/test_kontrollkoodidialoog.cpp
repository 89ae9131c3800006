// The verification code's dialog as a person sees it: the question icon at the
// top left, the code beside it, and Cancel below as the default button.

#include "identity/KontrollkoodiDialoog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using tamme::identity::KontrollkoodiDialoog;

namespace {

TEST(KontrollkoodiDialoog, TheIconStandsLeftOfTheCodeAndCancelBelowBoth)
{
    int argc = 1;
    char nimi[] = "test";
    char* argv[] = {nimi, nullptr};
    QApplication app(argc, argv);

    KontrollkoodiDialoog dialoog(QStringLiteral("Mobiil-ID"),
                                 KontrollkoodiDialoog::telefoniTekst(QStringLiteral("+37200000766"), QStringLiteral("1234")));
    dialoog.show();
    QApplication::processEvents();

    const QLabel* ikoon = nullptr;
    const QLabel* tekst = nullptr;
    for (const QLabel* l : dialoog.findChildren<QLabel*>())
        (l->pixmap().isNull() ? tekst : ikoon) = l;
    ASSERT_NE(ikoon, nullptr);
    ASSERT_NE(tekst, nullptr);
    EXPECT_EQ(tekst->text(), dialoog.tekst());

    const QRect i = ikoon->geometry();
    const QRect t = tekst->geometry();
    EXPECT_LT(i.right(), t.left()) << "the icon is left of the text";
    EXPECT_GT(i.left(), 0) << "inside the dialog's margin";
    EXPECT_LE(i.top(), t.top()) << "the icon stands at the top";
    EXPECT_GE(i.width(), ikoon->pixmap().deviceIndependentSize().width()) << "the whole icon shows";

    const auto* nupud = dialoog.findChild<QDialogButtonBox*>();
    ASSERT_NE(nupud, nullptr);
    EXPECT_GT(nupud->geometry().top(), std::max(i.bottom(), t.bottom()));
    EXPECT_TRUE(nupud->button(QDialogButtonBox::Cancel)->isDefault());
}

}  // namespace
