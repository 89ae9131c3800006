// The start-up splash of the European Union's support: its picture is the
// flag, twelve gold stars in a circle on blue, beside its texts.

#include "frame/forms/EuroSplash.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>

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
    }
}

}  // namespace
