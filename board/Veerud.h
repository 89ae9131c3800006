#pragma once
// The patient list's columns: the result columns of the list procedure, in
// the order the board shows them (visible ones first, then the hidden ones
// the drawing reads), with their types, captions and widths.

#include "db/Database.h"

#include <QString>

#include <array>

namespace tamme::board {

enum class Veerg : int {
    triaaz,
    AlgusKuup,
    AlgusKell,
    PatsiendiNimi,
    Ruum,
    TellimusInfo,
    Raviarst,
    OeNimi,
    Tellimus,
    HaigusjuhuOmadus633,
    HaigusjuhuOmadus675,
    HaigusjuhuOmadus689,
    Ohutegurid,
    OdeIsikunimi,
    Olek,
    RTellId,
    HaigusjuhuOmadus713,
};

inline constexpr int kVeergudeArv = 17;

struct TVeeruKirjeldus {
    Veerg veerg;
    const char* vali;        // the result column it is bound to
    db::FieldType tyyp;      // the type the result must carry
    const char* pealkiri;    // UTF-8; nullptr for a hidden column
    int laius;               // pixels; 0 for a hidden column

    bool peidetud() const { return pealkiri == nullptr; }
    QString valiNimi() const { return QString::fromLatin1(vali); }
    QString pealkirjaTekst() const { return pealkiri ? QString::fromUtf8(pealkiri) : QString(); }
};

const std::array<TVeeruKirjeldus, kVeergudeArv>& veerud();
const TVeeruKirjeldus& kirjeldus(Veerg veerg);
inline int veeruNr(Veerg veerg) { return static_cast<int>(veerg); }

// Checks that the result carries every column with its type; raises
// otherwise, naming the dataset, as a failed open does.
void kontrolliTulemuseVeerud(const db::RecordSet& tulemus, const QString& andmestikuNimi);

}  // namespace tamme::board
