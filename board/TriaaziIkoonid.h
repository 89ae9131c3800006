#pragma once
// The triage column's icons: a coloured square with a black outline on a
// transparent 16 x 16 picture, shown scaled to 48 x 48.

#include <QColor>
#include <QImage>
#include <QString>
#include <QVariant>

#include <optional>

namespace tamme::board {

struct TTriaaziTase {
    int kood;
    const char* kirjeldus;  // UTF-8
    QColor varv;
};

inline constexpr int kIkooniAlgKylg = 16;
inline constexpr int kIkooniKylg = 48;

// The level of a triage code; nothing for Null and unknown codes.
std::optional<TTriaaziTase> triaaziTase(const QVariant& kood);

// The 16 x 16 picture of a colour: an 11 x 11 square (columns and rows 2 to
// 12) with a one-pixel black outline and the colour inside.
QImage triaaziAlgPilt(const QColor& varv);

// The icon the column draws for a code (48 x 48); a null image when the code
// has none. Made once per code.
QImage triaaziIkoon(const QVariant& kood);

}  // namespace tamme::board
