#include "board/TriaaziIkoonid.h"

#include <QHash>

#include <array>

namespace tamme::board {

namespace {

constexpr int kRuuduAlgus = 2;
constexpr int kRuuduKylg = 11;

const std::array<TTriaaziTase, 6>& tasemed()
{
    static const std::array<TTriaaziTase, 6> t{{
        {11201, "Tavaline", QColor(0, 170, 0)},
        {11202, "Tõsine", QColor(255, 255, 0)},
        {11203, "Väga tõsine", QColor(255, 0, 0)},
        {11204, "oranž - 15 min", QColor(255, 165, 0)},
        {11205, "sinine - 6 h", QColor(0, 0, 255)},
        {11206, "puudub", QColor(180, 180, 180)},
    }};
    return t;
}

}  // namespace

std::optional<TTriaaziTase> triaaziTase(const QVariant& kood)
{
    if (kood.isNull())
        return std::nullopt;
    bool arv = false;
    const int k = kood.toInt(&arv);
    if (!arv)
        return std::nullopt;
    for (const TTriaaziTase& t : tasemed())
        if (t.kood == k)
            return t;
    return std::nullopt;
}

QImage triaaziAlgPilt(const QColor& varv)
{
    QImage pilt(kIkooniAlgKylg, kIkooniAlgKylg, QImage::Format_ARGB32);
    pilt.fill(Qt::transparent);
    const QRgb must = qRgb(0, 0, 0);
    const QRgb sisu = varv.rgb();
    const int viimane = kRuuduAlgus + kRuuduKylg - 1;
    for (int y = kRuuduAlgus; y <= viimane; ++y)
        for (int x = kRuuduAlgus; x <= viimane; ++x) {
            const bool serv = x == kRuuduAlgus || y == kRuuduAlgus || x == viimane || y == viimane;
            pilt.setPixel(x, y, serv ? must : sisu);
        }
    return pilt;
}

QImage triaaziIkoon(const QVariant& kood)
{
    const std::optional<TTriaaziTase> tase = triaaziTase(kood);
    if (!tase)
        return {};
    static QHash<int, QImage> valmis;
    auto it = valmis.constFind(tase->kood);
    if (it == valmis.constEnd()) {
        // Nearest-neighbour scaling keeps the outline one sharp line, three pixels wide.
        it = valmis.insert(tase->kood, triaaziAlgPilt(tase->varv).scaled(kIkooniKylg, kIkooniKylg,
                                                                           Qt::IgnoreAspectRatio,
                                                                           Qt::FastTransformation));
    }
    return *it;
}

}  // namespace tamme::board
