#pragma once
// One data cell while it is being drawn: the drawing canvas with the colours
// and font style the grid will draw the cell with, and what the colouring
// rules read (the row, the column, the selection state, the row's values).
// The two colouring rules of the board change these before the grid draws.

#include "board/Veerud.h"

#include <QColor>
#include <QPalette>
#include <QRect>

class QPainter;

namespace tamme::board {

class TPatsientideMudel;

// The grid's normal content colours, by row parity, and the system's window
// text colour.
struct TSisuvarvid {
    QColor paarisRida;
    QColor paarituRida;
    QColor tekst;
    QColor aknaTekst;

    static TSisuvarvid paletist(const QPalette& palett, bool vahelduvadRead);
    const QColor& reaTaust(int rida) const { return rida % 2 != 0 ? paarituRida : paarisRida; }
};

struct TLahtriLoend {
    QPainter& louend;
    QRect ala;
    const TPatsientideMudel& mudel;
    const TSisuvarvid& sisuvarvid;
    int rida = 0;
    Veerg veerg = Veerg::triaaz;
    bool valitud = false;

    // What the grid draws the cell with.
    QColor taust;
    QColor tekstiVarv;
    bool paks = false;

    void taidaTaustaga() const;
};

// Text is set off from the edges of cells and header sections by this much.
inline constexpr int kTekstiVahe = 2;

namespace varvid {
inline const QColor kollane{255, 255, 0};
inline const QColor must{0, 0, 0};
inline const QColor punane{255, 0, 0};
inline const QColor helesinine{0, 255, 255};  // aqua
inline const QColor lilla{255, 0, 255};       // fuchsia
inline const QColor pruunikaspunane{128, 0, 0};  // maroon
}  // namespace varvid

// The patient column's own rule: yellow behind a patient with risk factors.
void varviPatsiendiNimi(TLahtriLoend& lahter);

// The view's rule for every cell: a selected row keeps the normal colours,
// the case flags colour the patient's name and the start date and time.
void varviLahter(TLahtriLoend& lahter);

}  // namespace tamme::board
