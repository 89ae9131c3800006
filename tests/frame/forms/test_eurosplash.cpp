// The start-up splash of the European Union's support: its picture is the
// flag, twelve gold stars in a circle on blue, beside its texts.

#include "frame/forms/EuroSplash.h"
#include "tests/frame/forms/test_vaade.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using tamme::forms::TfmEuroStartUpSplash;

namespace {

bool kuldne(QRgb v) { return qRed(v) > 200 && qGreen(v) > 160 && qBlue(v) < 100; }
bool sinine(QRgb v) { return qRed(v) < 60 && qBlue(v) > 120; }

TEST(EuroSplash, TheFlagHasTwelveGoldStarsInACircleOnBlue)
{
    int argc = 1;
    char nimi[] = "test";
    char* argv[] = {nimi, nullptr};
    QApplication app(argc, argv);

    const QSize suurus(TfmEuroStartUpSplash::kLaius, TfmEuroStartUpSplash::kPildiKorgus);
    const QImage pilt = TfmEuroStartUpSplash::JoonistaPilt(suurus).toImage();
    const qreal varu = suurus.height() / 10.0;
    const qreal korgus = suurus.height() * 0.45;
    const QPointF kese(varu + korgus * 1.5 / 2, varu + korgus / 2);

    EXPECT_TRUE(sinine(pilt.pixel(kese.toPoint()))) << "the flag's middle";
    for (int i = 0; i < 12; ++i) {
        const qreal nurk = i * std::numbers::pi / 6;
        const qreal r = korgus / 3;
        const QPoint taht = QPointF(kese.x() + r * std::sin(nurk), kese.y() - r * std::cos(nurk)).toPoint();
        EXPECT_TRUE(kuldne(pilt.pixel(taht))) << "star " << i << " at " << taht.x() << "," << taht.y();
        // Between two stars the circle is blue.
        const qreal vahel = nurk + std::numbers::pi / 12;
        const QPoint tyhi = QPointF(kese.x() + r * std::sin(vahel), kese.y() - r * std::cos(vahel)).toPoint();
        EXPECT_TRUE(sinine(pilt.pixel(tyhi))) << "between stars " << i << " and " << (i + 1) % 12;

        // Each star has five points, one straight up, reaching an 18th of the
        // flag's height from its centre, the inner corners at 0.382 of that.
        const qreal tahtR = korgus / 18;
        const QPointF keskpunkt(kese.x() + r * std::sin(nurk), kese.y() - r * std::cos(nurk));
        for (int k = 0; k < 10; ++k) {
            const qreal suund = -std::numbers::pi / 2 + k * std::numbers::pi / 5;
            const qreal kaugus = (k % 2 == 0 ? 0.5 : 0.7) * tahtR;  // along a point, between two
            const QPoint koht = (keskpunkt + kaugus * QPointF(std::cos(suund), std::sin(suund))).toPoint();
            const int kulda = qRed(pilt.pixel(koht));
            EXPECT_TRUE(k % 2 == 0 ? kulda > 170 : kulda < 85) << "star " << i << ", direction " << k << ": " << kulda;
        }
        qreal kuldaPinda = 0;
        const QRect kast = QRectF(keskpunkt - QPointF(tahtR + 2, tahtR + 2), QSizeF(2 * tahtR + 4, 2 * tahtR + 4)).toRect();
        for (int y = kast.top(); y <= kast.bottom(); ++y)
            for (int x = kast.left(); x <= kast.right(); ++x)
                kuldaPinda += qRed(pilt.pixel(x, y)) / 255.0;
        const qreal tahePind = 5 * tahtR * (0.382 * tahtR) * std::sin(std::numbers::pi / 5);
        EXPECT_NEAR(kuldaPinda, tahePind, tahePind * 0.05) << "star " << i;
    }
}

// The window as shown, and the picture's exact colours: white paper, the
// flag's blue, the stars' gold and both texts in the flag's blue.
TEST(EuroSplash, TheWindowAndItsExactColours)
{
    int argc = 1;
    char nimi[] = "test";
    char* argv[] = {nimi, nullptr};
    QApplication app(argc, argv);

    TfmEuroStartUpSplash d;
    tamme::test::kontrolliVaadet(&d, std::vector<tamme::test::VaateRida>{
        {QString(), QStringLiteral("title=Selle programmi arendamist toetas Euroopa Liit|fixed=702x390")},
        {QStringLiteral("Image1"), QStringLiteral("geom=0,0 702x414|icon=1")},
    });
    EXPECT_TRUE(d.findChild<QLabel*>(QStringLiteral("Image1"))->hasScaledContents());
    EXPECT_TRUE(d.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(d.pos(), QGuiApplication::primaryScreen()->availableGeometry().center() - d.rect().center());

    const QColor sinine(0x00, 0x33, 0x99);
    const QColor kuld(0xFF, 0xCC, 0x00);
    const QImage pilt = TfmEuroStartUpSplash::JoonistaPilt({702, 414}).toImage();
    const qreal varu = 41.4, korgus = 414 * 0.45;
    const QPointF kese(varu + korgus * 1.5 / 2, varu + korgus / 2);
    EXPECT_EQ(pilt.pixelColor(5, 5), QColor(Qt::white));
    EXPECT_EQ(pilt.pixelColor(kese.toPoint()), sinine);
    EXPECT_EQ(pilt.pixelColor(QPointF(kese.x(), kese.y() - korgus / 3).toPoint()), kuld) << "the top star";
    const QRect pealkiri(int(varu + korgus * 1.5 + varu), int(varu), 250, int(korgus));
    EXPECT_TRUE(tamme::test::onVarv(pilt, pealkiri, sinine)) << "the title beside the flag";
    EXPECT_FALSE(tamme::test::onVarv(pilt, pealkiri, kuld));
    EXPECT_TRUE(tamme::test::onVarv(pilt, {int(varu), int(varu + korgus + varu), 600, 90}, sinine)) << "the line below";
}

// Where the ink of the blue texts lies: the title, at an eleventh of the
// picture's height, wraps beside the flag and is centred on its height; the
// line below, at a sixteenth, is centred under the whole picture's width.
TEST(EuroSplash, TheTextsSizeAndPlace)
{
    int argc = 1;
    char nimi[] = "test";
    char* argv[] = {nimi, nullptr};
    QApplication app(argc, argv);

    const QImage pilt = TfmEuroStartUpSplash::JoonistaPilt({702, 414}).toImage();
    const qreal varu = 41.4, korgus = 414 * 0.45;
    const auto tint = [&](const QRect& ala) {
        QRect ulatus;
        for (int y = ala.top(); y <= ala.bottom(); ++y)
            for (int x = ala.left(); x <= ala.right(); ++x)
                if (sinine(pilt.pixel(x, y)))
                    ulatus |= QRect(x, y, 1, 1);
        return ulatus;
    };
    const int lipuParem = int(varu + korgus * 1.5) + 1;
    const QRect pealkiri = tint({lipuParem, 0, 702 - lipuParem, int(varu + korgus + varu / 2)});
    const QRect allrida = tint({0, int(varu + korgus + varu / 2), 702, 414 - int(varu + korgus + varu / 2)});

    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(414 / 11);
    EXPECT_NEAR(pealkiri.width(), QFontMetrics(font).horizontalAdvance(QStringLiteral("Regionaalarengu")), 6);
    EXPECT_NEAR(pealkiri.left(), varu + korgus * 1.5 + varu, 5);
    EXPECT_NEAR(pealkiri.center().y(), varu + korgus / 2, 4);
    font.setBold(false);
    font.setPixelSize(414 / 16);
    EXPECT_NEAR(allrida.width(), QFontMetrics(font).horizontalAdvance(QStringLiteral("Investeering Teie tulevikku")), 6);
    EXPECT_NEAR(allrida.center().x(), 702 / 2, 3);
    EXPECT_NEAR(allrida.center().y(), varu + korgus + varu + 414 / 8.0, 4);
}

}  // namespace
