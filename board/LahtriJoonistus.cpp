#include "board/LahtriJoonistus.h"

#include "board/PatsientideMudel.h"

#include <QPainter>

namespace tamme::board {

namespace {

bool onTekst(const TLahtriLoend& l, Veerg veerg) { return !l.mudel.kuvaTekst(l.rida, veerg).isEmpty(); }

// Null risk factors draw as none.
bool onOhutegureid(const TLahtriLoend& l) { return l.mudel.vaartus(l.rida, Veerg::Ohutegurid).toBool(); }

void varviOhutegurid(TLahtriLoend& l)
{
    if (onOhutegureid(l)) {
        l.taust = varvid::kollane;
        l.tekstiVarv = varvid::must;
    }
}

// A selected row is drawn like any other: normal colours for its position,
// and in the patient column the risk-factor yellow that the column's own
// rule gave it before the selection colours were put back.
void tyhistaValik(TLahtriLoend& l)
{
    l.taust = l.sisuvarvid.reaTaust(l.rida);
    l.taidaTaustaga();
    l.tekstiVarv = l.sisuvarvid.tekst;
    if (l.veerg == Veerg::PatsiendiNimi)
        varviOhutegurid(l);
}

void varviNimeLipud(TLahtriLoend& l)
{
    const bool raske = onTekst(l, Veerg::HaigusjuhuOmadus633);
    const bool isolatsioon = onTekst(l, Veerg::HaigusjuhuOmadus675);
    l.paks = raske;
    // A selected name takes the window text colour too: white, as selections
    // usually have it, would vanish on the light content colour.
    l.tekstiVarv = raske ? varvid::punane : l.sisuvarvid.aknaTekst;
    if (isolatsioon) {
        l.taust = varvid::helesinine;
        if (!raske)
            l.tekstiVarv = varvid::must;
    }
}

void varviAlgusLipud(TLahtriLoend& l)
{
    if (onTekst(l, Veerg::HaigusjuhuOmadus689) || onTekst(l, Veerg::HaigusjuhuOmadus713)) {
        l.paks = true;
        l.tekstiVarv = varvid::lilla;
    }
}

}  // namespace

TSisuvarvid TSisuvarvid::paletist(const QPalette& palett, bool vahelduvadRead)
{
    const QColor paaris = palett.color(QPalette::Active, QPalette::Base);
    const QColor paaritu = vahelduvadRead ? palett.color(QPalette::Active, QPalette::AlternateBase) : paaris;
    return {paaris, paaritu, palett.color(QPalette::Active, QPalette::Text),
            palett.color(QPalette::Active, QPalette::WindowText)};
}

void TLahtriLoend::taidaTaustaga() const { louend.fillRect(ala, taust); }

void varviPatsiendiNimi(TLahtriLoend& lahter)
{
    varviOhutegurid(lahter);
    lahter.taidaTaustaga();
}

void varviLahter(TLahtriLoend& lahter)
{
    if (lahter.valitud)
        tyhistaValik(lahter);
    switch (lahter.veerg) {
    case Veerg::PatsiendiNimi:
        varviNimeLipud(lahter);
        break;
    case Veerg::AlgusKuup:
    case Veerg::AlgusKell:
        varviAlgusLipud(lahter);
        break;
    default:
        break;
    }
}

}  // namespace tamme::board
