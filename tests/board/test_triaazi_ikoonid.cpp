// The triage icons, pixel by pixel.

#include "board/TriaaziIkoonid.h"

#include <gtest/gtest.h>

using namespace tamme::board;

namespace {

int loe(const QImage& pilt, QRgb varv)
{
    int n = 0;
    for (int y = 0; y < pilt.height(); ++y)
        for (int x = 0; x < pilt.width(); ++x)
            n += pilt.pixel(x, y) == varv ? 1 : 0;
    return n;
}

}  // namespace

TEST(TriaaziIkoonid, EachLevelIsAnOutlinedSquareOfItsColour)
{
    struct Juhtum {
        int kood;
        const char* kirjeldus;
        QRgb varv;
    };
    const Juhtum juhtumid[] = {
        {11201, "Tavaline", qRgb(0, 170, 0)},      {11202, "Tõsine", qRgb(255, 255, 0)},
        {11203, "Väga tõsine", qRgb(255, 0, 0)},   {11204, "oranž - 15 min", qRgb(255, 165, 0)},
        {11205, "sinine - 6 h", qRgb(0, 0, 255)},  {11206, "puudub", qRgb(180, 180, 180)},
    };
    const QRgb must = qRgb(0, 0, 0);
    const QRgb labipaistev = qRgba(0, 0, 0, 0);
    for (const Juhtum& j : juhtumid) {
        SCOPED_TRACE(j.kood);
        const auto tase = triaaziTase(j.kood);
        ASSERT_TRUE(tase);
        EXPECT_EQ(QString::fromUtf8(tase->kirjeldus), QString::fromUtf8(j.kirjeldus));

        const QImage vaike = triaaziAlgPilt(tase->varv);
        ASSERT_EQ(vaike.size(), QSize(16, 16));
        for (const QPoint nurk : {QPoint(2, 2), QPoint(12, 2), QPoint(2, 12), QPoint(12, 12), QPoint(7, 2)})
            EXPECT_EQ(vaike.pixel(nurk), must);
        for (const QPoint sees : {QPoint(3, 3), QPoint(11, 11), QPoint(7, 7)})
            EXPECT_EQ(vaike.pixel(sees), j.varv);
        for (const QPoint valjas : {QPoint(1, 1), QPoint(13, 13), QPoint(7, 1), QPoint(15, 0)})
            EXPECT_EQ(vaike.pixel(valjas), labipaistev);
        EXPECT_EQ(loe(vaike, j.varv), 9 * 9);
        EXPECT_EQ(loe(vaike, must), 11 * 11 - 9 * 9);
        EXPECT_EQ(loe(vaike, labipaistev), 16 * 16 - 11 * 11);

        // Shown at 48 x 48, each pixel three by three, edges kept sharp.
        const QImage suur = triaaziIkoon(j.kood);
        ASSERT_EQ(suur.size(), QSize(48, 48));
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                ASSERT_EQ(suur.pixel(x, y), vaike.pixel(x / 3, y / 3)) << x << ',' << y;
    }
}

TEST(TriaaziIkoonid, NullAndUnknownCodesHaveNoIcon)
{
    for (const QVariant& kood : {QVariant(), QVariant(11207), QVariant(0), QVariant(QStringLiteral("x"))}) {
        EXPECT_FALSE(triaaziTase(kood)) << kood.toString().toStdString();
        EXPECT_TRUE(triaaziIkoon(kood).isNull());
    }
}
